// What the game scene shows a player beside its play, so the game explains itself: the result board
// while the choice cubes are up (score and best score), the score and lives kept clear of the advert
// banner, the continue caption by its cube, the pause control with its panel, and a word when a video
// could not be shown. Owned by the game manager and driven from its frame tick; none of it is game
// state, so none of it is in the trace.
#pragma once

#include <string>

#include "platform/math.h"
#include "platform/scene.h"
#include "platform/ui.h"

class MovingChar;
namespace fl {
class Engine;
}

namespace flow {

class GameScreens {
 public:
  // The stored setting that keeps the best final score of every game played on this device.
  static constexpr const char* kBestScoreKey = "BestScore";
  static constexpr const char* kVideoFailed = "The video could not be shown.";

  // Scene content, wired by the scene builder.
  fl::ObjectRef board;              // plate with the title, the score and the best score
  fl::Ref<fl::Text> boardScore;     // "SCORE 12"
  fl::Ref<fl::Text> boardBest;      // "BEST 30" or "NEW BEST!"
  fl::ObjectRef boardPlace;         // anchor of the board and caption: centred under `captionAt`
  fl::Vec3 captionAt{0.f};          // world point just under the continue cube
  std::vector<fl::ObjectRef> hud;   // score, lives, multiplier: moved under the banner at game over
  float hudDrop = 0.f;              // canvas units they move down while the banner may show
  fl::ObjectRef pauseControl;       // the corner button
  fl::ObjectRef pausePanel;         // resume and menu
  fl::ObjectRef message;            // a short word to the player
  fl::Ref<fl::Text> messageText;

  // Every frame tick of the game manager (game time runs).
  void update(fl::Engine& engine, MovingChar& m);

  // Pause: game time stops as when the window loses focus, the panel shows resume and menu.
  void pause(fl::Engine& engine, MovingChar& m);
  void resume(fl::Engine& engine);
  // Out of a paused game to the menu: no leaderboard report, no advert.
  void leaveToMenu(fl::Engine& engine);
  bool paused(const fl::Engine& engine) const;

  // Shows `text` for `seconds` of game time.
  void tell(fl::Engine& engine, const std::string& text, double seconds);

  // The board's values as shown: the final score and the best one (after this game).
  int shownScore() const { return shownScore_; }
  int shownBest() const { return shownBest_; }

 private:
  void showBoard(fl::Engine& engine, MovingChar& m);
  void placeUnderCaptionPoint(fl::Engine& engine);
  void dropHud(bool down);

  bool boardShown_ = false;
  bool hudDown_ = false;
  int shownScore_ = 0, shownBest_ = 0;
  double messageUntil_ = -1.0;
};

}  // namespace flow
