// Score and multiplier: every tenth hit in a row, the captions, the reward flags, the achievement
// report, and a lost life ending the run.
#include "config.h"
#include "fixture.h"

namespace player_test {
namespace {

// Maps the angle from 0..360 to -180..180, so 350 reads as -10. Otherwise a slight tilt below zero
// would look almost like a full turn and spoil the minimum and maximum taken from it.
float tilt(const fl::ObjectRef& o) {
  float z = fl::eulerAngles(o->get<fl::UiRect>()->rotation).z;
  return z > 180.f ? z - 360.f : z;
}

struct Rise {
  int multiplier;
  const char* praise;
  bool magnet, lives;
};

// The magnet comes at multiples of 3 and the life at multiples of 5, so 15 is the row that expects
// both flags at once.
const Rise kRises[] = {
    {2, "NICE!", false, false},      {3, "PERFECT!", true, false},   {4, "PERFECT!", false, false},
    {5, "AWESOME!", false, true},    {6, "AWESOME!", true, false},   {7, "AWESOME!", false, false},
    {8, "AMAZING!", false, false},   {9, "AMAZING!", true, false},   {10, "OH MY GOD!", false, true},
    {11, "OH MY GOD!", false, false}, {12, "OH MY GOD!", true, false}, {13, "OH MY GOD!", false, false},
    {14, "OH MY GOD!", false, false}, {15, "OH MY GOD!", true, true},
};

TEST(Score, MultiplierRisesEveryTenthHitWithCaptions) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  ASSERT_EQ(mc.Multipler, 1);
  const int baseFeedbackSize = game.text(mc.FeedBackTxt).fontSize;
  const int baseScoreSize = game.text(mc.scoreTxt).fontSize;
  int hits = 0;
  for (const Rise& r : kRises) {
    SCOPED_TRACE(r.multiplier);
    // Nine hits must leave the multiplier and both reward flags alone; the tenth, after the loop,
    // makes the rise.
    for (int i = 0; i < 9; ++i) {
      mc.PlusScore();
      ++hits;
      EXPECT_FALSE(mc.initmagBonus || mc.initlifeBonus);
      EXPECT_EQ(mc.Multipler, r.multiplier - 1);
    }
    mc.PlusScore();
    ++hits;
    const int k = r.multiplier - 1;  // rises so far
    EXPECT_EQ(hits, 10 * k);
    // Ten hits at each multiplier from 1 to k add 10 + 20 + ... + 10k. For k = 2 that is 30, which
    // is 5 * 2 * 3. The tenth hit still scores at the old multiplier.
    EXPECT_EQ(mc.Score, 5 * k * (k + 1));
    EXPECT_EQ(mc.Multipler, r.multiplier);
    EXPECT_EQ(mc.scoreToMultipler, 0);
    EXPECT_TRUE(mc.MultiplerTxt->activeSelf());
    EXPECT_EQ(game.text(mc.MultiplerTxt).text, "x" + std::to_string(r.multiplier));
    EXPECT_TRUE(mc.FeedBackTxt->activeSelf()) << "shown inside the hit";
    EXPECT_EQ(game.text(mc.FeedBackTxt).text, r.praise);
    EXPECT_EQ(game.text(mc.scoreTxt).text, std::to_string(mc.Score));
    EXPECT_EQ(mc.initmagBonus, r.magnet);
    EXPECT_EQ(mc.initlifeBonus, r.lives);
    EXPECT_EQ(game.count("mult"), k);
    EXPECT_TRUE(mc.multanimCou);
    // The hit handler grants and clears the rewards.
    mc.initmagBonus = mc.initlifeBonus = false;

    game.frames(60);  // the praise (48 steps) and the pulses end
    EXPECT_FALSE(mc.FeedBackTxt->activeSelf());
    // The size must return exactly, or the growth would add up over the fourteen rises.
    EXPECT_EQ(game.text(mc.FeedBackTxt).fontSize, baseFeedbackSize);
    EXPECT_NEAR(tilt(mc.FeedBackTxt), 0.f, 1e-3f);
    EXPECT_EQ(game.text(mc.scoreTxt).fontSize, baseScoreSize);
  }
}

TEST(Score, OneWobbleOnlyAndItSwingsTwelveDegrees) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  for (int i = 0; i < 10; ++i) mc.PlusScore();
  // The limits start reversed, so the first sample replaces both.
  float lo = 1e9f, hi = -1e9f;
  for (int f = 0; f < 36; ++f) {
    game.frame();
    lo = std::min(lo, tilt(mc.MultiplerTxt));
    hi = std::max(hi, tilt(mc.MultiplerTxt));
  }
  EXPECT_NEAR(lo, 0.f, 1e-2f);
  EXPECT_NEAR(hi, 12.f, 1e-2f);
  // A second rise keeps the one wobble: two would swing 24 degrees.
  for (int i = 0; i < 10; ++i) mc.PlusScore();
  lo = 1e9f, hi = -1e9f;
  for (int f = 0; f < 36; ++f) {
    game.frame();
    lo = std::min(lo, tilt(mc.MultiplerTxt));
    hi = std::max(hi, tilt(mc.MultiplerTxt));
  }
  // Compares the width of the swing, not its ends, so it does not depend on where the wobble
  // stands when sampling starts.
  EXPECT_NEAR(hi - lo, 12.f, 1e-2f);
}

TEST(Score, AchievementFromOneHundredOnEveryHit) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  for (int hit = 1; hit <= 45; ++hit) {
    mc.PlusScore();
    // Four runs of ten score 10 + 20 + 30 + 40 = 100, so hit 40 sends the first report. Each later
    // hit sends another, making six by hit 45.
    const std::size_t expected = hit >= 40 ? static_cast<std::size_t>(hit - 39) : 0u;
    ASSERT_EQ(game.games.progressReports.size(), expected) << "hit " << hit << ", score " << mc.Score;
  }
  EXPECT_EQ(game.games.progressReports.front().first, config::achievement_one_hundred);
  EXPECT_EQ(game.games.progressReports.front().second, 100.0);
  EXPECT_EQ(std::string(config::achievement_one_hundred).size(), 18u);
}

TEST(Score, From99To101ReportsAndWithoutServicesNothingBreaks) {
  PlayerGame game;
  // At multiplier 2 the score jumps from 99 to 101 without ever being 100, so a test for equality
  // with 100 would miss the report.
  game.mc->Score = 99;
  game.mc->Multipler = 2;
  game.mc->PlusScore();
  EXPECT_EQ(game.mc->Score, 101);
  EXPECT_EQ(game.games.progressReports.size(), 1u);

  Options o;
  o.withServices = false;
  PlayerGame offline(o);
  // 200 is already past the reporting score, so this hit takes the achievement path with no
  // services present.
  offline.mc->Score = 200;
  offline.mc->PlusScore();
  EXPECT_EQ(offline.mc->Score, 201);
}

TEST(Score, LostLifeEndsTheRun) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  for (int i = 0; i < 10; ++i) mc.PlusScore();
  ASSERT_EQ(mc.Multipler, 2);
  // Stops one hit short of the next rise, so a run count that survived the loss would show up on
  // the very next hit.
  for (int i = 0; i < 9; ++i) mc.PlusScore();
  ASSERT_EQ(mc.scoreToMultipler, 9);
  mc.MinusHP();
  EXPECT_EQ(mc.Multipler, 1);
  EXPECT_EQ(mc.scoreToMultipler, 0);
  EXPECT_FALSE(mc.MultiplerTxt->activeSelf());
  EXPECT_FALSE(mc.multanimCou);
  // Sampled after the loss and compared exactly, so even a small movement in the next 20 frames
  // fails.
  const float frozen = tilt(mc.MultiplerTxt);
  game.frames(20);
  EXPECT_EQ(tilt(mc.MultiplerTxt), frozen) << "the wobble was stopped";

  const int score = mc.Score;
  mc.PlusScore();  // one more hit after nine and a loss: no rise
  EXPECT_EQ(mc.Multipler, 1);
  EXPECT_EQ(mc.Score, score + 1);
  // Together with the hit above these make ten since the loss, so the rise starts over at 2 with
  // the first praise and a new wobble.
  for (int i = 0; i < 9; ++i) mc.PlusScore();
  EXPECT_EQ(mc.Multipler, 2);
  EXPECT_EQ(game.text(mc.MultiplerTxt).text, "x2");
  EXPECT_EQ(game.text(mc.FeedBackTxt).text, "NICE!");
  EXPECT_TRUE(mc.multanimCou);
}

}  // namespace
}  // namespace player_test
