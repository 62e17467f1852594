#include "flow/game_screens.h"

#include <algorithm>

#include "platform/engine.h"
#include "player/moving_char.h"
#include "scenes/widgets.h"

namespace flow {

void GameScreens::update(fl::Engine& engine, MovingChar& m) {
  // The board is up exactly while the choice cubes are: from the end of the game-over pose until a
  // continue takes them away.
  const bool choosing = m.GameOver && m.ExitCubeInst;
  if (choosing && !boardShown_) showBoard(engine, m);
  if (!choosing && boardShown_) {
    boardShown_ = false;
    if (board) board->setActive(false);
  }
  // The banner comes with the game over and goes with the next choice; the score and lives stay clear
  // of it throughout.
  dropHud(m.GameOver);
  if (boardShown_ || (m.AdDescription && m.AdDescription->activeSelf())) placeUnderCaptionPoint(engine);

  if (pauseControl) pauseControl->setActive(!m.GameOver);
  if (message && messageUntil_ >= 0.0 && engine.time().now >= messageUntil_) {
    message->setActive(false);
    messageUntil_ = -1.0;
  }
}

void GameScreens::showBoard(fl::Engine& engine, MovingChar& m) {
  boardShown_ = true;
  fl::Settings& settings = engine.settings();
  const int before = settings.getInt(kBestScoreKey, 0);
  shownScore_ = m.Score;
  shownBest_ = std::max(before, m.Score);
  if (m.Score > before) settings.setInt(kBestScoreKey, m.Score);
  if (boardScore) boardScore->text = "SCORE " + std::to_string(shownScore_);
  if (boardBest) boardBest->text = m.Score > before ? "NEW BEST!" : "BEST " + std::to_string(shownBest_);
  if (board) board->setActive(true);
}

// The caption sits just under the continue cube and the board under the caption, wherever the
// screen's shape puts the cube: the point is projected through the main camera each frame.
void GameScreens::placeUnderCaptionPoint(fl::Engine& engine) {
  fl::UiRect* rect = boardPlace ? boardPlace->get<fl::UiRect>() : nullptr;
  if (!rect) return;
  if (const auto at = scenes::canvasPointOver(engine, *boardPlace, captionAt)) rect->anchoredPosition = *at;
}

void GameScreens::dropHud(bool down) {
  if (down == hudDown_) return;
  hudDown_ = down;
  for (const fl::ObjectRef& o : hud)
    if (fl::UiRect* r = o ? o->get<fl::UiRect>() : nullptr) r->anchoredPosition.y += down ? -hudDrop : hudDrop;
}

void GameScreens::pause(fl::Engine& engine, MovingChar& m) {
  if (paused(engine) || m.GameOver) return;
  engine.setPaused(fl::Engine::PauseReason::Player, true);
  m.ForgetPress();  // the press that paused is not a throw, nor is the release that resumes
  if (pausePanel) pausePanel->setActive(true);
  if (pauseControl) pauseControl->setActive(false);
}

void GameScreens::resume(fl::Engine& engine) {
  if (!paused(engine)) return;
  engine.setPaused(fl::Engine::PauseReason::Player, false);
  if (pausePanel) pausePanel->setActive(false);
  if (pauseControl) pauseControl->setActive(true);
}

void GameScreens::leaveToMenu(fl::Engine& engine) {
  engine.setPaused(fl::Engine::PauseReason::Player, false);
  engine.loadScene("Menu");
}

bool GameScreens::paused(const fl::Engine& engine) const { return engine.pausedFor(fl::Engine::PauseReason::Player); }

void GameScreens::tell(fl::Engine& engine, const std::string& text, double seconds) {
  if (!message) return;
  if (messageText) messageText->text = text;
  message->setActive(true);
  messageUntil_ = engine.time().now + seconds;
}

}  // namespace flow
