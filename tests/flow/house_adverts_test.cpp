// The game-over flow in the game's own scene and with the house adverts of the local service in each
// of its modes: what the player can see and tap, and where each advert's end leads.
#include "flow_fixture.h"

namespace flow_test {
namespace {

// The choice cubes must be on screen and the tap ray must reach each one's intact piece, past the
// fists' own volumes and the track's colliders.
TEST(HouseAdverts, EveryChoiceCubeIsInViewAndTappable) {
  Options o;
  o.fullScene = true;
  FlowGame game(o);
  game.ads.becomeReady("rewardedVideo");
  game.finishIntro();
  game.loseTheGame();
  MovingChar& m = *game.mc();
  const fl::Vec2 size = game.engine->screenSize();
  for (const fl::ObjectRef& cube : {m.ExitCubeInst, m.RetryCubeInst, m.GoOnCubeInst}) {
    ASSERT_TRUE(cube);
    fl::Object& piece = *cube->child(0)->child(0);
    SCOPED_TRACE(piece.tag());
    const fl::Vec2 at = game.screenPointOf(piece.position());
    EXPECT_GT(at.x, 0.f);
    EXPECT_LT(at.x, size.x);
    EXPECT_GT(at.y, 0.f);
    EXPECT_LT(at.y, size.y);
    const auto hit = game.engine->physics().rayFromCamera(at, 100.f);
    ASSERT_TRUE(hit && hit->collider);
    EXPECT_EQ(&hit->collider->object(), &piece);
  }
}

enum class Expect { Continue, StillChoosing, Menu, NoOffer };
struct ModeCase {
  const char* name;
  fistlane::AdsMode mode;
  bool skip;  // close the rewarded advert early
  Expect expect;
};

class HouseAdverts : public ::testing::TestWithParam<ModeCase> {};

TEST_P(HouseAdverts, FromGameOverToWhereTheAdvertLeads) {
  const ModeCase& c = GetParam();
  Options o;
  o.localAds = c.mode;
  FlowGame game(o);
  game.finishIntro();
  game.run(3.f);  // long enough for the normal service to be ready
  MovingChar& m = *game.mc();
  const int score = m.Score = 42;
  game.loseTheGame();
  game.frames(2);
  const fistlane::LocalAds& ads = *game.local->ads;

  if (c.expect == Expect::NoOffer) {
    EXPECT_FALSE(m.GoOnCubeInst);
    game.tapCube(m.RetryCubeInst);
    EXPECT_EQ(game.logCount("Interstitial ad not ready at the moment! Please try again later!"), 1);
    ASSERT_TRUE(game.until([&] { return game.gameLoads == 2; }, 100));
    return;
  }
  ASSERT_TRUE(m.GoOnCubeInst);
  EXPECT_TRUE(ads.state().bannerShown);
  game.tapCube(m.GoOnCubeInst);
  game.frame();
  EXPECT_EQ(ads.state().showing, "rewardedVideo");
  EXPECT_FALSE(ads.state().bannerShown) << "hidden once the choice is taken";
  if (c.skip) {
    fl::Object* close = ads.closeControl();
    ASSERT_NE(close, nullptr);
    game.frame();  // laid out
    game.tapAt(close->get<fl::UiRect>()->screenRect.center());
  }
  switch (c.expect) {
    case Expect::Continue:
      ASSERT_TRUE(game.until([&] { return !m.GameOver; }, 1000));
      EXPECT_EQ(m.lifescount, 4);
      EXPECT_EQ(m.Score, score);
      break;
    case Expect::StillChoosing:
      ASSERT_TRUE(game.until([&] { return !game.gm()->choose; }, 1000));
      EXPECT_TRUE(game.warned("The ad did not finish due to an error."));
      game.tapCube(m.ExitCubeInst);
      ASSERT_TRUE(game.until([&] { return game.sceneName() == "Menu"; }, 100));
      break;
    case Expect::Menu:
      ASSERT_TRUE(game.until([&] { return game.sceneName() == "Menu"; }, 100));
      EXPECT_EQ(game.gameLoads, 1);
      break;
    case Expect::NoOffer:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flow, HouseAdverts,
    ::testing::Values(ModeCase{"Watched", fistlane::AdsMode::Normal, false, Expect::Continue},
                      ModeCase{"Closed", fistlane::AdsMode::Normal, true, Expect::Menu},
                      ModeCase{"Failing", fistlane::AdsMode::Fail, false, Expect::StillChoosing},
                      ModeCase{"Off", fistlane::AdsMode::Off, false, Expect::NoOffer},
                      ModeCase{"NeverReady", fistlane::AdsMode::NeverReady, false, Expect::NoOffer}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flow_test
