// A whole first run of the built game through the runner, the bot playing: the lesson, play, game
// over, a continue through the rewarded house advert, a second game over and a retry, watched after
// every fixed step in the order they must happen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/game_hooks.h"
#include "flow/game_manager.h"
#include "platform/engine.h"
#include "player/moving_char.h"
#include "tutorial/tutorial.h"

namespace {

// Plays the game from an empty data directory and checks that named moments come in a fixed order.
// Each Step pairs a name with a condition on the game's objects; a hook run after every fixed step
// tests only the condition now awaited and moves on when it holds. The run's exit code and the
// number of steps reached decide the result.
struct Step {
  const char* name;
  std::function<bool(const MovingChar&, const Tutorial&, const GameManager&)> reached;
};

TEST(FirstRun, LessonPlayGameOverContinueGameOverRetry) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("fistlane_first_run_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  int scoreAtGameOver = -1;
  const std::vector<Step> steps{
      {"lesson running", [](auto& m, auto&, auto&) { return m.tutorial && m.StopMoving; }},
      {"countdown", [](auto&, auto& t, auto&) { return t.tutorialStage == 8 && t.timer->activeSelf(); }},
      {"play", [](auto& m, auto&, auto&) { return !m.tutorial && !m.StopMoving; }},
      {"game over with a continue offered",
       [&](auto& m, auto&, auto&) {
         // Written on every tick this step is awaited, so the value that stays is the score of the
         // tick on which the condition held; the continue must not fall below it.
         scoreAtGameOver = m.Score;
         return m.GameOver && !m.initMenu && m.GoOnCubeInst;
       }},
      {"rewarded advert chosen", [](auto&, auto&, auto& g) { return g.choose && !g.award; }},
      {"continued", [&](auto& m, auto&, auto&) { return !m.GameOver && m.lifescount == 4 && m.Score >= scoreAtGameOver; }},
      {"second game over, no continue",
       [](auto& m, auto&, auto&) { return m.GameOver && !m.initMenu && !m.GoOnCubeInst && m.RetryCubeInst; }},
      {"retried", [](auto& m, auto&, auto& g) { return !m.GameOver && m.Score == 0 && g.award; }},
  };
  std::size_t next = 0;

  fistlane::AppHooks hooks;
  fistlane::addGameHooks(hooks);
  hooks.setups.push_back([&](fl::Engine& engine, const fistlane::AppOptions&, fistlane::RunParts&, std::string&) {
    engine.afterFixedStep = [&engine, &steps, &next] {
      // Once all steps are reached the index equals the size, so this check must come before
      // steps[next] is read.
      if (next >= steps.size() || !engine.hasSceneLoaded()) return;
      // Looked up again each tick, so no pointer is kept across a scene change.
      fl::Object* ch = engine.scene().find("Char");
      fl::Object* flow = engine.scene().find("GameManager");
      const MovingChar* m = ch ? ch->get<MovingChar>() : nullptr;
      const Tutorial* t = ch ? ch->get<Tutorial>() : nullptr;
      const GameManager* g = flow ? flow->get<GameManager>() : nullptr;
      // The null and isCreated checks come first because the conditions read the objects' fields.
      // At most one step is passed per tick.
      if (m && t && g && m->isCreated() && steps[next].reached(*m, *t, *g)) ++next;
    };
    return true;
  });
  std::vector<std::string> args{"fistlane", "--headless", "--no-draw",           "--autoplay", "--scene", "Game",
                                "--frames", "30000",      "--data-dir", (dir / "data").string()};
  std::vector<char*> argv;
  // The pointers refer into args, which must not grow or change from here until runApp returns.
  for (std::string& a : args) argv.push_back(a.data());
  ASSERT_EQ(fistlane::runApp(static_cast<int>(argv.size()), argv.data(), hooks), 0);
  EXPECT_EQ(next, steps.size()) << "the run never got to: " << (next < steps.size() ? steps[next].name : "");

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
