// The whole "Game" scene as the game loads it: the player's part is wired to the track's, and a tap
// after the intro throws the left fist at lane 0.
#include "fixture.h"

namespace player_test {
namespace {

TEST(GameScene, TapAfterTheIntroThrowsTheLeftFistAtLaneZero) {
  // The process id keeps runs side by side from sharing a data directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("fistlane_player_game_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    // The inner block ends the engine's life before the directory it uses is removed.
    fl::EngineDesc desc;
    desc.dataDir = dir;
    desc.echoLog = false;
    fl::Engine engine(desc);
    // Marks the lesson as done before the scene loads, so that the tap below falls in ordinary
    // play.
    engine.settings().setInt("GetTutorial", 1);
    scenes::registerAll(engine);
    engine.loadScene("Game");
    fl::Object* ch = engine.scene().find("Char");
    ASSERT_NE(ch, nullptr);
    MovingChar& mc = *ch->get<MovingChar>();
    ASSERT_TRUE(mc.cubekeeper);
    ASSERT_TRUE(mc.occlusionFog);
    ASSERT_EQ(mc.leftfist->parent(), mc.rightfist->parent());
    EXPECT_EQ(mc.leftfist->siblingIndex(), 0u);
    EXPECT_EQ(mc.rightfist->siblingIndex(), 1u);
    EXPECT_EQ(mc.leftfist->localScale(), fl::Vec3(-0.1f, 0.1f, 0.1f));
    EXPECT_EQ(mc.rightfist->localScale(), fl::Vec3(0.1f, 0.1f, 0.1f));
    ASSERT_EQ(mc.Targets->childCount(), 9u);

    for (int i = 0; i < 400 && mc.initPlayer; ++i) engine.frame(0.02f);
    ASSERT_FALSE(mc.initPlayer);
    ASSERT_EQ(mc.accTarget.size(), 9u);
    // The aim points are a 3 x 3 grid around lane 0, clockwise from straight up.
    const fl::Vec3 c = mc.accTarget[0]->position();
    // Only the signs are compared, and a 0 asks for an exact match: lane 2 must lie at larger x
    // and y than lane 0, lane 3 at larger x and the very same y.
    const fl::Vec2 dirs[9] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    for (std::size_t lane = 1; lane < 9; ++lane) {
      const fl::Vec3 d = mc.accTarget[lane]->position() - c;
      EXPECT_EQ(d.x > 0.f ? 1 : (d.x < 0.f ? -1 : 0), static_cast<int>(dirs[lane].x)) << "lane " << lane;
      EXPECT_EQ(d.y > 0.f ? 1 : (d.y < 0.f ? -1 : 0), static_cast<int>(dirs[lane].y)) << "lane " << lane;
      EXPECT_EQ(d.z, 0.f);
    }

    // Both events carry the same point, which makes a tap. The first frame turns it into a
    // request, and the throw follows on the next frame's tick.
    engine.input().push({fl::PointerEvent::Kind::Down, {540.f, 900.f}});
    engine.input().push({fl::PointerEvent::Kind::Up, {540.f, 900.f}});
    engine.frame(0.02f);
    EXPECT_TRUE(mc.initpunch);
    engine.frame(0.02f);
    EXPECT_EQ(mc.currentFlyTarhetLeft, mc.accTarget[0]->position());
    EXPECT_EQ(mc.leftfist->tag(), "Player");
    for (int i = 0; i < 60; ++i) engine.frame(0.02f);
    EXPECT_NEAR(mc.occlusionFog->FogColor.w, 0.f, 1e-5f) << "the fog cleared";
  }
  std::error_code ec;
  // With an error code passed in, a failed removal does not throw and leaves the result of the
  // test alone.
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace player_test
