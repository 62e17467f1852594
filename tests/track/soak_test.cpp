// The bot plays whole games to game over on several run seeds; nothing may pile up across reloads.
#include "app/bot.h"
#include "scenes/tuning.h"
#include "track_fixture.h"

namespace {

using tracktest::Game;
using tracktest::GameOptions;

constexpr int kEngines = 4;
constexpr int kGamesPerEngine = 5;

TEST(Soak, TheBotPlaysGamesToGameOverAndReloadsLeaveNothingBehind) {
  int games = 0, scored = 0;
  for (int e = 0; e < kEngines; ++e) {
    GameOptions o;
    o.seed = 100u + static_cast<uint32_t>(e);
    o.tutorialDone = e % 2 == 1;  // every other run starts with the lesson
    o.loadScene = false;
    Game g(o);
    fistlane::BotOptions bo;
    bo.seed = o.seed;
    bo.retry = false;  // this test reloads the scene itself
    std::size_t startObjects = 0, startRoutines = 0;
    for (int k = 0; k < kGamesPerEngine; ++k) {
      SCOPED_TRACE("engine " + std::to_string(e) + " game " + std::to_string(k));
      bo.skill = 0.25f + 0.1f * static_cast<float>((e + k) % 5);
      fistlane::Bot bot(*g.engine, bo);
      g.load();
      // The tutorial's own cubes make the first game of a lesson run bigger; compare like with like.
      const bool lesson = g.engine->settings().getInt("GetTutorial", 0) == 0;
      const std::size_t objects = g.scene().objectCount();
      const std::size_t routines = g.engine->routines().running();
      if (k == 1 || (k == 0 && !lesson)) startObjects = objects, startRoutines = routines;
      if (k >= 1) {
        EXPECT_EQ(objects, startObjects);
        EXPECT_EQ(routines, startRoutines);
      }
      // Each life lost belongs to its own cube: in no step may more lives go than unbroken cubes
      // reached the body (centre lane) or the base line (every other lane) in that step.
      struct Seen {
        fl::ObjectRef cube;
        int lane;
        float z;
      };
      std::vector<Seen> ahead;
      int lives = g.moving().lifescount, lost = 0;
      const float half = 0.5f * scenes::tuning::track::cubeSize;
      const float bodyFront = scenes::tuning::bodyCentre.z + 0.5f * scenes::tuning::bodySize.z + half;
      const float baseFront = scenes::tuning::track::baseCentre.z + 0.5f * scenes::tuning::track::baseSize.z + half;
      g.engine->afterFixedStep = [&] {
        int arrived = 0;
        for (const Seen& s : ahead) {
          const float line = s.lane == 0 ? bodyFront : baseFront;
          if (s.cube && s.z > line && s.cube->position().z <= line + 1e-4f) ++arrived;
        }
        const int now = g.moving().lifescount;
        if (now < lives) {
          EXPECT_LE(lives - now, arrived);
          lost += lives - now;
        }
        lives = now;
        ahead.clear();
        for (fl::Object* c : g.liveCubes())
          if (c->compareTag("Enemy")) ahead.push_back({c, c->get<Enemy>()->lane, c->position().z});
      };
      int frames = 0;
      for (; frames < 40000 && !g.moving().GameOver; ++frames) {
        bot.beforeFrame();
        g.engine->frame(1.f / 30.f);
      }
      g.engine->afterFixedStep = nullptr;
      ASSERT_TRUE(g.moving().GameOver) << "no game over after " << frames << " frames";
      EXPECT_GE(lost, 4);
      EXPECT_TRUE(g.moving().StopMoving);
      EXPECT_FALSE(g.moving().tutorial);
      EXPECT_GT(bot.throwsMade(), 0);
      // The lesson takes each of the nine gestures only when it is the one asked for, so a lesson
      // finished means the bot's taps and swipes select the lanes it means.
      if (lesson) {
        EXPECT_EQ(g.engine->settings().getInt("GetTutorial", 0), 1);
      }
      scored += g.moving().Score > 0;
      ++games;
    }
  }
  EXPECT_EQ(games, kEngines * kGamesPerEngine);
  EXPECT_GE(scored, games / 2);
}

}  // namespace
