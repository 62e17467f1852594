// The timed bonuses: their lengths, their undo, renewal while running, and requests served together.
#include "fixture.h"

namespace player_test {
namespace {

bool logged(PlayerGame& game, const std::string& line) { return game.engine->log().contains(line); }

// Counts exact matches over the log. logged() cannot tell a second occurrence from the first, so
// the renewal tests compare counts instead.
int countLog(PlayerGame& game, const std::string& line) {
  int n = 0;
  for (const fl::LogLine& l : game.engine->log().lines()) n += l.text == line;
  return n;
}

// The two fists have separate bonus colours but share one startColor. While the magnet blinks, the
// hands switch between this state and ownColours().
bool bonusColours(PlayerGame& game) {
  return game.hand(game.left()).material.color == game.mc->leftFistBonusColor &&
         game.hand(game.right()).material.color == game.mc->rightFistBonusColor;
}
bool ownColours(PlayerGame& game) {
  return game.hand(game.left()).material.color == game.mc->startColor &&
         game.hand(game.right()).material.color == game.mc->startColor;
}

// Runs frames until the predicate holds; the game time then, or -1.
double until(PlayerGame& game, const std::function<bool()>& p, float limit = 30.f) {
  // The limit is in game seconds from now, not frames or real time.
  const double end = game.engine->time().now + limit;
  while (game.engine->time().now < end) {
    // The frame runs before the predicate is checked, so the returned time is at least one tick
    // after the call even if the condition already held.
    game.frame();
    if (p()) return game.engine->time().now;
  }
  return -1.0;
}

TEST(Bonus, MagnetLastsTenSecondsAndBlinksFromSeven) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  ASSERT_TRUE(ownColours(game));
  mc.restartMagneteBonus = true;
  game.frame();
  const double start = game.engine->time().now;
  EXPECT_FALSE(mc.restartMagneteBonus);
  EXPECT_TRUE(mc.magneteBonus);
  EXPECT_TRUE(mc.magneteBonusCOU);
  EXPECT_TRUE(mc.LightingBoltEffect->activeSelf());
  EXPECT_TRUE(bonusColours(game));
  EXPECT_TRUE(logged(game, "Start bonus"));

  const double blink = until(game, [&] { return logged(game, "Start anim"); });
  EXPECT_NEAR(blink - start, 7.0, 0.05);
  EXPECT_TRUE(mc.animColorCOU);
  game.frame();
  const double firstOwn = until(game, [&] { return ownColours(game); });
  EXPECT_NEAR(firstOwn - blink, 0.25, 0.05) << "the blink alternates every quarter second";

  const double end = until(game, [&] { return !mc.magneteBonus; });
  EXPECT_NEAR(end - start, 10.0, 0.1);
  EXPECT_FALSE(mc.LightingBoltEffect->activeSelf());
  EXPECT_FALSE(mc.magneteBonusCOU);
  EXPECT_TRUE(logged(game, "End bonus"));
  // Allows the blink 0.6 s after the magnet's flag drops to log its end and clear its handle.
  game.frames(30);
  EXPECT_TRUE(logged(game, "End anim"));
  EXPECT_FALSE(mc.animColorCOU);
  EXPECT_TRUE(ownColours(game));
}

TEST(Bonus, MagnetRenewedDuringTheBlinkRunsTenMoreSeconds) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  mc.restartMagneteBonus = true;
  game.frame();
  game.run(8.f);
  ASSERT_TRUE(mc.animColorCOU) << "blinking at 8 s";
  mc.restartMagneteBonus = true;  // a second "MAGNET!"
  game.frame();
  const double renewed = game.engine->time().now;
  EXPECT_TRUE(bonusColours(game));
  EXPECT_TRUE(mc.magneteBonus);
  EXPECT_EQ(countLog(game, "Start bonus"), 2);
  // Without a renewal the first magnet would have ended 2 s from here, and its blink would go on
  // switching colours until then.
  game.run(1.f);
  EXPECT_TRUE(bonusColours(game)) << "the old blink was stopped with its magnet";

  const double blink = until(game, [&] { return countLog(game, "Start anim") == 2; });
  EXPECT_NEAR(blink - renewed, 7.0, 0.05);
  const double end = until(game, [&] { return !mc.magneteBonus; });
  EXPECT_NEAR(end - renewed, 10.0, 0.1);
  // Two starts but one end: the renewed run replaced the first, which must be stopped without
  // reaching its own ending.
  EXPECT_EQ(countLog(game, "End bonus"), 1);
}

fl::Vec3 scaleOf(fl::Object& o) { return o.localScale(); }

TEST(Bonus, BigFistGrowsWaitsShrinksAndRestores) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  // Copied before the bonus starts, because the bonus shifts these fields themselves while it
  // runs.
  const fl::Vec3 leftRest = mc.leftfistPos, rightRest = mc.rightfistPos;
  const float radius = game.left().get<fl::SphereCollider>()->radius;
  mc.restartBigFist = true;
  game.frame();
  EXPECT_FALSE(mc.restartBigFist);
  EXPECT_TRUE(mc.bigFistBonusCou);
  EXPECT_EQ(mc.oldradius, radius);
  EXPECT_EQ(game.left().get<fl::SphereCollider>()->radius, 4.f);
  EXPECT_EQ(game.right().get<fl::SphereCollider>()->radius, 4.f);
  EXPECT_TRUE(near(mc.leftfistPos, leftRest + fl::Vec3(-0.15f, 0.f, 0.5f)));
  EXPECT_TRUE(near(mc.rightfistPos, rightRest + fl::Vec3(0.15f, 0.f, 0.5f)));
  EXPECT_EQ(mc.oldLeftFistPos, leftRest);

  // The scale goes from 0.1 to 0.2 in steps of 0.002. The frame that served the request already
  // took the first step, so 49 remain. The left fist is mirrored, hence its negative x.
  game.frames(49);  // 50 grow steps, one a frame
  EXPECT_TRUE(near(scaleOf(game.left()), {-0.2f, 0.2f, 0.2f}));
  EXPECT_TRUE(near(scaleOf(game.right()), {0.2f, 0.2f, 0.2f}));
  game.run(9.9f);
  EXPECT_TRUE(near(scaleOf(game.right()), {0.2f, 0.2f, 0.2f})) << "still big before 10 s";
  // This makes 11.1 s since the growth ended: 10 s of waiting, 50 shrink steps of 0.02 s, and five
  // frames to spare.
  game.run(0.2f + 50 * PlayerGame::kDt);
  EXPECT_TRUE(near(scaleOf(game.left()), {-0.1f, 0.1f, 0.1f}));
  EXPECT_TRUE(near(scaleOf(game.right()), {0.1f, 0.1f, 0.1f}));
  EXPECT_EQ(game.left().get<fl::SphereCollider>()->radius, radius);
  // Compared exactly, unlike the shifted position above: the resting place has to come back
  // without any rounding drift.
  EXPECT_EQ(mc.leftfistPos, leftRest);
  EXPECT_EQ(mc.rightfistPos, rightRest);
  EXPECT_TRUE(mc.bigFistBonusCou) << "the handle stays set after the run";
}

TEST(Bonus, BigFistRenewedMidRunSnapsBackThenGrowsAgain) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  const fl::Vec3 leftRest = mc.leftfistPos, rightRest = mc.rightfistPos;
  const float radius = game.left().get<fl::SphereCollider>()->radius;
  mc.restartBigFist = true;
  game.frame();
  game.run(3.f);
  ASSERT_TRUE(near(scaleOf(game.left()), {-0.2f, 0.2f, 0.2f}));
  mc.restartBigFist = true;  // a second "BIG!"
  game.frame();
  // Undone first, then the first grow step of the new run.
  EXPECT_TRUE(near(scaleOf(game.left()), {-0.102f, 0.102f, 0.102f}));
  EXPECT_TRUE(near(scaleOf(game.right()), {0.102f, 0.102f, 0.102f}));
  EXPECT_TRUE(near(mc.leftfistPos, leftRest + fl::Vec3(-0.15f, 0.f, 0.5f))) << "shifted once, not twice";
  // The saved values must be taken after the old run is undone. Saved earlier, they would hold the
  // shifted position and the radius of 4, and the final restore would keep the fists displaced and
  // large.
  EXPECT_EQ(mc.oldLeftFistPos, leftRest);
  EXPECT_EQ(mc.oldRightFistPos, rightRest);
  EXPECT_EQ(mc.oldradius, radius);

  // A full run takes 1 s to grow, 10 s to wait and 1 s to shrink, so 13 s leaves a second to
  // spare.
  game.run(11.f + 100 * PlayerGame::kDt);
  EXPECT_TRUE(near(scaleOf(game.left()), {-0.1f, 0.1f, 0.1f}));
  EXPECT_EQ(mc.leftfistPos, leftRest);
  EXPECT_EQ(mc.rightfistPos, rightRest);
  EXPECT_EQ(game.right().get<fl::SphereCollider>()->radius, radius);
}

TEST(Bonus, BigFistRenewedLongAfterAnEndedRunStartsFromNormal) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  const fl::Vec3 leftRest = mc.leftfistPos;
  mc.restartBigFist = true;
  game.frame();
  game.run(13.f);
  ASSERT_TRUE(near(scaleOf(game.left()), {-0.1f, 0.1f, 0.1f}));
  // The handle of the finished run is still set at this point, so the renewal meets an old handle
  // with nothing left to undo and must not move the fists twice.
  mc.restartBigFist = true;
  game.frame();
  EXPECT_TRUE(near(mc.leftfistPos, leftRest + fl::Vec3(-0.15f, 0.f, 0.5f)));
  EXPECT_EQ(mc.oldLeftFistPos, leftRest);
}

TEST(Bonus, MagnetAndBigFistRequestsServedInOneFrameTick) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  // Both requests raised by one hit are served by the next frame tick together.
  mc.restartMagneteBonus = true;
  mc.restartBigFist = true;
  game.frame();
  EXPECT_FALSE(mc.restartMagneteBonus);
  EXPECT_FALSE(mc.restartBigFist);
  EXPECT_TRUE(mc.magneteBonus);
  EXPECT_TRUE(mc.magneteBonusCOU);
  EXPECT_TRUE(bonusColours(game));
  EXPECT_TRUE(mc.bigFistBonusCou);
  // One grow step, 0.1 + 0.002, shows that the big fist run really began in this frame and was not
  // just scheduled behind the magnet.
  EXPECT_TRUE(near(scaleOf(game.right()), {0.102f, 0.102f, 0.102f}));
  EXPECT_EQ(game.left().get<fl::SphereCollider>()->radius, 4.f);
}

TEST(Bonus, OneArmedFadesTheHandThenRestoresIt) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  fl::Object& left = game.left();
  fl::Material& mat = game.hand(left).material;
  // AlphaHandBonus() takes no argument: the hand to fade is the one in FistThatPunch, so this has
  // to be set first.
  mc.FistThatPunch = left;
  mc.AlphaHandBonus();
  ASSERT_TRUE(mc.alphaHandCou);
  EXPECT_TRUE(mc.alphaHandCou->RunHandle);
  EXPECT_EQ(mat.shader, mc.holo);
  EXPECT_FALSE(left.get<fl::SphereCollider>()->enabled);
  EXPECT_FLOAT_EQ(mat.getFloat("_DotProduct"), 0.985f) << "the first fade step runs inside the call";
  game.frames(49);
  // Each step lowers the value by 0.015, so 50 steps take it from 1 to 0.25.
  EXPECT_NEAR(mat.getFloat("_DotProduct"), 0.25f, 1e-4f);

  // Meanwhile every gesture goes to the right fist.
  game.tap({540.f, 1000.f});
  // tap() has already run two frames, and the throw only happens on the fixed tick of this third
  // one.
  game.frame();
  EXPECT_EQ(mc.currentFlyTarhetRight, game.aim(0));
  EXPECT_EQ(mc.currentFlyTarhetLeft, mc.leftfistPos);

  game.run(4.5f);
  // About 4.56 s have passed since the fade ended, counting the three frames of the tap. The next
  // 0.6 s crosses the 5 s mark.
  EXPECT_FALSE(left.get<fl::SphereCollider>()->enabled) << "off for 5 s after the fade";
  game.run(0.6f);
  EXPECT_TRUE(left.get<fl::SphereCollider>()->enabled);
  EXPECT_EQ(mat.getFloat("_DotProduct"), 1.f);
  EXPECT_EQ(mat.shader, mc.emission);
  EXPECT_TRUE(game.right().get<fl::SphereCollider>()->enabled);
}

TEST(Bonus, OneArmedPickedAgainRunsBesideTheFirst) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  fl::Object& left = game.left();
  mc.FistThatPunch = left;
  mc.AlphaHandBonus();
  std::shared_ptr<GoodCoroutine> first = mc.alphaHandCou;
  game.run(2.f);
  mc.AlphaHandBonus();
  EXPECT_NE(mc.alphaHandCou, first);
  // The test's own copy has to go as well, or it would keep the handle alive and hide a run that
  // depends on it.
  first.reset();  // the controller no longer holds the first handle; its run must go on
  // The first run ends 5.5 s after it began (2 s ago) and gives the hand back, although the second
  // one is still waiting.
  game.run(4.2f);
  // This is 6.2 s after the first pick, past its 1 s fade and 5 s wait. The second pick, made at 2
  // s, does not finish until about 8 s.
  EXPECT_TRUE(left.get<fl::SphereCollider>()->enabled);
  EXPECT_EQ(game.hand(left).material.shader, mc.emission);
  game.run(2.f);
  // The second run has now ended too, and its own restore must leave the hand in the same normal
  // state.
  EXPECT_TRUE(left.get<fl::SphereCollider>()->enabled);
  EXPECT_EQ(game.hand(left).material.getFloat("_DotProduct"), 1.f);
}

}  // namespace
}  // namespace player_test
