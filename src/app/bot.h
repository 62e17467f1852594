// The autoplay bot: watches the live cubes and makes the taps and swipes a player would make.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine.h"
#include "platform/random.h"

class MovingChar;

namespace fistlane {

struct AppHooks;

// "--autoplay" (the bot plays) and "--autoplay-skill 0..1" (implies --autoplay).
void addBotFlags(AppHooks& hooks);

struct BotOptions {
  float skill = 0.85f;       // 0..1: the share of decisions that pick the right lane
  bool retry = true;         // tap the retry cube (or the menu's play object) when one is shown
  uint32_t seed = 1;         // the bot's own draws; it never takes a seed from the engine
};

// The bot only reads game state and pushes pointer events into engine.input(); BotInput calls
// beforeFrame() before every frame after the first.
class Bot {
 public:
  Bot(fl::Engine& engine, BotOptions options);
  void beforeFrame();

  int throwsMade() const { return throws_; }
  int missesMade() const { return misses_; }

 private:
  struct Pending {
    bool up = false;
    fl::Vec2 at{0.f};
  };
  void playGame(MovingChar& m);
  void tapWorld(fl::Vec3 world);  // a tap on the screen point over a world position
  void gesture(int lane);
  bool leftTakes(const MovingChar& m, int lane) const;
  fl::Vec2 screenCentre() const;

  fl::Engine& engine_;
  BotOptions options_;
  fl::Random rnd_;
  Pending pending_;        // the release that follows the press of the last frame
  int waitFrames_ = 0;     // frames to let pass before the next gesture
  double laneThrownAt_[9];
  double fistBusyUntil_[2] = {-1e9, -1e9};
  int tutorialLaneThrown_ = -1;  // the lesson's last gesture, and when it was made
  double tutorialThrownAt_ = -1e9;  // left, right: out on a throw of the bot until then
  uint64_t sceneSeen_ = 0;  // Scene::loadSerial (an address can come back with the next scene)
  int throws_ = 0, misses_ = 0;
};

}  // namespace fistlane
