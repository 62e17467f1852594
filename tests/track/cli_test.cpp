// The runner with the bot: a headless autoplay run plays from the first throw to game over, and the
// trace shows the generator and every live cube.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/bot.h"
#include "track_fixture.h"

namespace {

// Runs the app inside the test process and returns its exit code. The bot's flags are added to
// hooks before runApp gets the arguments. argv points into args, so args must stay unchanged
// during the call.
int run(std::vector<std::string> args) {
  fistlane::AppHooks hooks;
  fistlane::addBotFlags(hooks);
  args.insert(args.begin(), "fistlane");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return fistlane::runApp(static_cast<int>(argv.size()), argv.data(), hooks);
}

TEST(Autoplay, AHeadlessRunPlaysFromTheFirstThrowToGameOver) {
  const auto dir = tracktest::freshDataDir();
  const std::string trace = (dir / "trace.jsonl").string();
  // 3000 frames of 0.05 s give the bot 150 seconds of game time.
  ASSERT_EQ(run({"--headless", "--no-draw", "--autoplay-skill", "0.5", "--seed", "1", "--scene", "Game", "--dt",
                 "0.05", "--frames", "3000", "--data-dir", (dir / "data").string(), "--trace", trace,
                 "--setting", "GetTutorial=1"}),
            0);

  std::ifstream in(trace);
  std::string line;
  // For the two frame numbers, -1 means not seen yet. lastLives starts at 4, so lives gets no
  // entry until the count first differs from 4, and after that one entry per change.
  int firstThrow = -1, gameOverAt = -1, lastLives = 4, broken = 0, withGenerator = 0;
  std::vector<int> lives;
  bool cubesListed = false;
  while (std::getline(in, line)) {
    const auto j = nlohmann::json::parse(line);
    const auto& objects = j.at("objects");
    if (!objects.contains("Char")) continue;
    const auto& m = objects.at("Char").at("MovingChar");
    const int frame = j.at("frame").get<int>();
    if (firstThrow < 0 && m.at("onPunch").get<bool>()) firstThrow = frame;
    const int l = m.at("lifescount").get<int>();
    if (l != lastLives) lives.push_back(l);
    lastLives = l;
    if (objects.contains("Generator")) {
      const auto& g = objects.at("Generator").at("Generator");
      // Adds 1 for a frame in which all five fields are present.
      withGenerator += g.contains("cubesspeed") && g.contains("timeToSpawn") && g.contains("bonusAble") &&
                       g.contains("cubeTimer") && g.contains("deltaDifficult");
    }
    for (const auto& c : j.at("copies")) {
      if (!c.contains("Enemy")) continue;
      cubesListed = cubesListed || (c.contains("tag") && c.contains("position") && c.at("Enemy").contains("lane") &&
                                    c.at("Enemy").contains("destr"));
      // A shattered cube counts again in every frame that lists it, so broken is not a number of
      // cubes; the test only needs it above 0.
      broken += c.at("tag") == "Breaks" && c.at("Enemy").at("destr").get<bool>();
    }
    // Later game overs are ignored, so the checks inside run at most once.
    if (gameOverAt < 0 && m.at("GameOver").get<bool>()) {
      gameOverAt = frame;
      EXPECT_TRUE(m.at("StopMoving").get<bool>());
      EXPECT_GT(m.at("Score").get<int>(), 0);
    }
  }
  EXPECT_GE(firstThrow, 0);
  EXPECT_GT(gameOverAt, firstThrow);
  EXPECT_GT(broken, 0);
  EXPECT_TRUE(cubesListed);
  EXPECT_GT(withGenerator, 0);
  ASSERT_FALSE(lives.empty());
  // Every life went (the bot retries after a game over, so the run may end in a fresh game).
  EXPECT_NE(std::find(lives.begin(), lives.end(), 0), lives.end());
  std::filesystem::remove_all(dir);
}

TEST(Autoplay, ABadSkillIsAUsageError) {
  // nan compares false with both bounds, so a test for below 0 or above 1 alone would let it
  // through.
  for (const char* bad : {"1.5", "-0.1", "high", "", "nan"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(run({"--headless", "--no-draw", "--frames", "1", "--autoplay-skill", bad}), 2);
  }
}

}  // namespace
