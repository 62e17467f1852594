// Lives: the icons down to game over, the leaderboard report, refills, and the body volume.
#include "config.h"
#include "fixture.h"

namespace player_test {
namespace {

// Reads the alpha of icons 0 to 3 by index, so entry 0 of the result is the icon that dims first
// when lives are lost.
std::vector<float> alphas(const PlayerGame& game) {
  std::vector<float> a;
  for (int k = 0; k < 4; ++k) a.push_back(game.icon(k).color.w);
  return a;
}

// `want` must hold four values, since the loop indexes it without checking its size.
void expectAlphas(const PlayerGame& game, std::vector<float> want) {
  const std::vector<float> got = alphas(game);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1e-5f) << "icon " << k;
}

TEST(Lives, DownToGameOverWithIcons) {
  for (bool signedIn : {false, true}) {
    SCOPED_TRACE(signedIn ? "signed in" : "nobody signed in");
    PlayerGame game;
    MovingChar& mc = *game.mc;
    game.games.signedIn = signedIn;
    expectAlphas(game, {1.f, 1.f, 1.f, 1.f});
    // Row `loss` holds the icons after `loss + 1` losses. They go to half alpha from index 0
    // upward, so the third row has only icon 3 still at full.
    const std::vector<std::vector<float>> after = {
        {0.5f, 1.f, 1.f, 1.f}, {0.5f, 0.5f, 1.f, 1.f}, {0.5f, 0.5f, 0.5f, 1.f}, {0.5f, 0.5f, 0.5f, 0.5f}};
    for (int loss = 0; loss < 4; ++loss) {
      mc.MinusHP();
      // The count goes 3, 2, 1, 0. Reaching 0 does not end the game, as the checks below show; it
      // takes one more loss.
      EXPECT_EQ(mc.lifescount, 3 - loss);
      expectAlphas(game, after[static_cast<std::size_t>(loss)]);
      EXPECT_FALSE(mc.GameOver);
      EXPECT_FALSE(mc.StopMoving);
    }
    EXPECT_TRUE(game.games.scoreReports.empty());

    // Three hits at multiplier 1 bring 37 to 40, the score reported below. Three are too few to
    // raise the multiplier. The magnet flag and fist colours are set so that their reset is
    // visible.
    mc.Score = 37;
    mc.magneteBonus = true;
    game.hand(game.left()).material.color = mc.leftFistBonusColor;
    game.hand(game.right()).material.color = mc.rightFistBonusColor;
    for (int i = 0; i < 3; ++i) mc.PlusScore();
    mc.MinusHP();  // the fifth loss
    EXPECT_TRUE(mc.GameOver);
    EXPECT_TRUE(mc.StopMoving);
    EXPECT_FALSE(mc.magneteBonus);
    EXPECT_EQ(mc.lifescount, 0);
    EXPECT_EQ(mc.Multipler, 1);
    EXPECT_FALSE(mc.MultiplerTxt->activeSelf());
    expectAlphas(game, after[3]);
    EXPECT_EQ(game.hand(game.left()).material.color, mc.startColor);
    EXPECT_EQ(game.hand(game.right()).material.color, mc.startColor);
    // This has to be an ASSERT, because the first report is indexed next.
    ASSERT_EQ(game.games.scoreReports.size(), signedIn ? 1u : 0u);
    if (signedIn) {
      EXPECT_EQ(game.games.scoreReports[0].first, 40);
      EXPECT_EQ(game.games.scoreReports[0].second, config::leaderboard_ratings);
    }
    // Again while over: the game-over steps repeat, the icons stay.
    mc.MinusHP();
    EXPECT_EQ(game.games.scoreReports.size(), signedIn ? 2u : 0u);
    expectAlphas(game, after[3]);
    EXPECT_EQ(mc.lifescount, 0);
  }
}

TEST(Lives, GameOverWithScoreZeroStillReports) {
  PlayerGame game;
  game.games.signedIn = true;
  // With the count set straight to 0, a single loss is enough to end the game.
  game.mc->lifescount = 0;
  game.mc->MinusHP();
  ASSERT_EQ(game.games.scoreReports.size(), 1u);
  EXPECT_EQ(game.games.scoreReports[0].first, 0);
}

TEST(Lives, GameOverWithoutServices) {
  Options o;
  o.withServices = false;
  PlayerGame game(o);
  game.mc->lifescount = 0;
  game.mc->MinusHP();
  EXPECT_TRUE(game.mc->GameOver);
}

// `lives` is the count before the gain, and `full` picks GetFullHP over PlusHP.
struct GainCase {
  const char* name;
  int lives;
  bool full;
  int livesAfter;
  std::vector<float> icons;
};

TEST(Lives, GainsLightFromTheEnd) {
  const GainCase cases[] = {
      {"+1 at 2", 2, false, 3, {0.5f, 1.f, 1.f, 1.f}},
      {"+1 at 0", 0, false, 1, {0.5f, 0.5f, 0.5f, 1.f}},
      {"+1 at 4", 4, false, 4, {1.f, 1.f, 1.f, 1.f}},
      {"full at 0", 0, true, 4, {1.f, 1.f, 1.f, 1.f}},
      {"full at 3", 3, true, 4, {1.f, 1.f, 1.f, 1.f}},
      {"full at 4", 4, true, 4, {1.f, 1.f, 1.f, 1.f}},
  };
  for (const GainCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerGame game;
    MovingChar& mc = *game.mc;
    // Takes at most four losses (4 - 0), so no case reaches game over before its gain.
    for (int i = 0; i < 4 - c.lives; ++i) mc.MinusHP();
    // The resting size is read after these frames, so a size change begun by the losses has time
    // to end.
    game.frames(20);
    const fl::Vec2 size = mc.LifesImg->get<fl::UiRect>()->sizeDelta;
    if (c.full) {
      mc.GetFullHP();
    } else {
      mc.PlusHP();
    }
    EXPECT_EQ(mc.lifescount, c.livesAfter);
    expectAlphas(game, c.icons);
    // The pulse runs also when nothing changed, and ends at the size it started from.
    EXPECT_EQ(mc.LifesImg->get<fl::UiRect>()->sizeDelta, size + fl::Vec2(4.f));
    // The call itself already added 4; four more steps of 4 make 20.
    game.frames(4);  // one step a frame: the fifth and widest
    EXPECT_EQ(mc.LifesImg->get<fl::UiRect>()->sizeDelta, size + fl::Vec2(20.f));
    game.frames(20);
    EXPECT_EQ(mc.LifesImg->get<fl::UiRect>()->sizeDelta, size);
  }
}

// A cube-like object with its own body that travels into the player's body volume.
fl::Object& sendInto(PlayerGame& game, const char* tag) {
  fl::Object& cube = game.engine->scene().create("Cube");
  cube.setTag(tag);
  // Starts 4 units ahead on z, and the velocity below carries it back through the player.
  cube.setPosition(game.mc->object().position() + fl::Vec3(0.f, 0.f, 4.f));
  cube.add<fl::Body>().velocity = {0.f, 0.f, -10.f};
  cube.add<fl::BoxCollider>().size = fl::Vec3(0.5f);
  return cube;
}

TEST(Lives, BodyVolumeCostsALifeOnlyForOrdinaryCubes) {
  const std::pair<const char*, int> cases[] = {{"Enemy", 3}, {"Bonus", 4}, {"Breaks", 4}, {"Player", 4}};
  for (const auto& [tag, lives] : cases) {
    SCOPED_TRACE(tag);
    PlayerGame game;
    sendInto(game, tag);
    game.frames(40);  // 8 units at 10 a second: in and out again
    EXPECT_EQ(game.mc->lifescount, lives);
    // One life lost gives 4 - 3 = 1 for "Enemy" and 0 for the rest, so leaving the volume must not
    // count as a second hit.
    EXPECT_EQ(game.count("damage"), 4 - lives);
  }
}

}  // namespace
}  // namespace player_test
