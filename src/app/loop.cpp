// The frame of every front end.
#include "app/loop.h"

#include "player/moving_char.h"

namespace fistlane {

// Runs one frame in a fixed order: the sources feed the engine, the journal record copies the
// queued events and screen state before the engine runs, and the services' calls and answers are
// taken afterwards. A replay checks the answers before they are moved into the record. A failed
// check or write returns before the frame counter advances.
GameLoop::Step GameLoop::frame(float dt, std::string& error) {
  for (auto& s : sources_)
    if (!s->feed(engine_, frame_)) return Step::Ended;
  if (journal_) {
    // What reaches the engine is what the journal keeps, whichever source it came from.
    record_.dt = dt;
    record_.events = engine_.input().queued();
    record_.paused = engine_.pausedFor(fl::Engine::PauseReason::Focus);
    const fl::Vec2 size = engine_.screenSize();
    record_.width = static_cast<int>(size.x);
    record_.height = static_cast<int>(size.y);
  }
  engine_.frame(dt);
  calls_ = services_.takeCalls();
  std::vector<std::string> answers = services_.takeAnswers();
  if (replay_ && !replay_->check(frame_, answers, error)) return Step::Failed;
  if (journal_) {
    record_.answers = std::move(answers);
    if (!journal_->write(record_, error)) return Step::Failed;
  }
  ++frame_;
  return Step::Ran;
}

bool GameLoop::finish(std::string& error) {
  // Without a journal there is nothing to close, so this succeeds and leaves `error` untouched.
  return journal_ ? journal_->close(gameSummary(engine_), error) : true;
}

JournalSummary gameSummary(fl::Engine& engine) {
  JournalSummary s;
  if (!engine.hasSceneLoaded() || engine.scene().name() != "Game") return s;
  fl::Object* ch = engine.scene().find("Char");
  if (const MovingChar* m = ch ? ch->get<MovingChar>() : nullptr) {
    s.score = m->Score;
    s.lives = m->lifescount;
  }
  return s;
}

}  // namespace fistlane
