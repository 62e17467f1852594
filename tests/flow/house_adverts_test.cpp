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
  game.loseWithAContinueOffered();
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
    ASSERT_TRUE(game.until([&] { return close->activeSelf(); }, 400)) << "the close control never showed";
    game.frame();  // laid out
    game.tapAt(close->get<fl::UiRect>()->screenRect.center());
    fl::Object* answer = ads.closeAnswer(true);
    ASSERT_TRUE(answer && answer->activeInHierarchy()) << "no question before losing the reward";
    game.frame();
    game.tapAt(answer->get<fl::UiRect>()->screenRect.center());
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

// A full-screen advert takes the whole app away on a phone: under it the game stands still and
// silent, and goes on only once it has ended.

struct PausedWorld {
  uint64_t fixedStep;
  double now;
};
PausedWorld snapshot(const FlowGame& game) { return {game.engine->time().fixedStep, game.engine->time().now}; }
void expectStill(const FlowGame& game, const PausedWorld& w) {
  EXPECT_TRUE(game.engine->time().paused);
  EXPECT_EQ(game.engine->time().fixedStep, w.fixedStep) << "fixed steps ran under the advert";
  EXPECT_EQ(game.engine->time().now, w.now);
  EXPECT_TRUE(static_cast<fl::NullAudio&>(game.engine->audio()).paused);
}

// A game over with the house adverts ready (the continue cube up too).
void toChoiceCubes(FlowGame& game) {
  game.finishIntro();
  game.run(3.f);
  game.loseTheGame();
  game.frames(2);
}

TEST(AdvertPause, RetryWaitsUnderTheInterstitialThenTheNewGameStartsFromItsIntro) {
  Options o;
  o.localAds = fistlane::AdsMode::Normal;
  FlowGame game(o);
  toChoiceCubes(game);
  const fistlane::LocalAds& ads = *game.local->ads;
  game.tapCube(game.mc()->RetryCubeInst);
  ASSERT_EQ(ads.state().showing, "video");
  const PausedWorld w = snapshot(game);
  const float fog = game.fog()->FogColor.w;
  game.run(4.f);  // the advert counts down on its own clock meanwhile
  EXPECT_EQ(ads.state().showing, "video");
  EXPECT_LT(ads.state().remaining, 1.1f);
  expectStill(game, w);
  EXPECT_EQ(game.fog()->FogColor.w, fog) << "the fade went on under the advert";
  EXPECT_EQ(game.gameLoads, 1) << "the new game started unseen";

  ASSERT_TRUE(game.until([&] { return ads.state().showing.empty(); }, 100));
  EXPECT_FALSE(game.engine->time().paused);
  ASSERT_TRUE(game.until([&] { return game.gameLoads == 2; }, 100)) << "the fade never ended";
  MovingChar& fresh = *game.mc();
  EXPECT_TRUE(fresh.initPlayer);
  const uint64_t loadedAt = game.engine->time().fixedStep;
  ASSERT_TRUE(game.until([&] { return !fresh.initPlayer; }, 600)) << "the new game's intro never ran";
  EXPECT_GT(game.engine->time().fixedStep, loadedAt);
}

// However the game came to be loaded under an advert (the advert goes on over a scene change), its
// intro does not begin until the advert ends.
TEST(AdvertPause, AGameLoadedUnderAnAdvertStaysInItsIntro) {
  Options o;
  o.localAds = fistlane::AdsMode::Normal;
  FlowGame game(o);
  game.run(3.f);
  fistlane::LocalAds& ads = *game.local->ads;
  ASSERT_TRUE(ads.isReady("video"));
  ads.show("video");
  game.engine->loadScene("Game");
  game.frame();
  ASSERT_EQ(game.gameLoads, 2);
  MovingChar& fresh = *game.mc();
  fl::Object& hand = *fresh.leftfist->child(0);  // the pivot the intro slides home and turns
  const fl::Vec3 handAt = hand.localPosition();
  const fl::Quat handTurn = hand.localRotation();
  const PausedWorld w = snapshot(game);
  game.run(4.f);
  ASSERT_EQ(ads.state().showing, "video");
  expectStill(game, w);
  EXPECT_TRUE(fresh.initPlayer);
  EXPECT_TRUE(fresh.initsound) << "the in-game intro began under the advert";
  EXPECT_EQ(hand.localPosition(), handAt);
  EXPECT_EQ(hand.localRotation(), handTurn);
  ASSERT_TRUE(game.until([&] { return ads.state().showing.empty(); }, 100));
  ASSERT_TRUE(game.until([&] { return !fresh.initPlayer; }, 600));
  EXPECT_FALSE(fresh.initsound);
  EXPECT_FALSE(fl::approxEqual(hand.localRotation(), handTurn));
}

// The rewarded advert watched to the end still gives the continue, but only once the game runs again:
// a window that lost its focus meanwhile holds the game until it is back, whichever ends first.
struct FocusCase {
  const char* name;
  bool backBeforeTheEnd;  // focus returns while the advert is still up
};
void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }
class AdvertAndFocus : public ::testing::TestWithParam<FocusCase> {};

TEST_P(AdvertAndFocus, TheContinueWaitsUntilNeitherHoldsTheGame) {
  Options o;
  o.localAds = fistlane::AdsMode::Normal;
  FlowGame game(o);
  toChoiceCubes(game);
  MovingChar& m = *game.mc();
  const fistlane::LocalAds& ads = *game.local->ads;
  ASSERT_TRUE(m.GoOnCubeInst);
  game.tapCube(m.GoOnCubeInst);
  ASSERT_EQ(ads.state().showing, "rewardedVideo");
  const PausedWorld w = snapshot(game);
  game.run(2.f);
  game.engine->setPaused(true);  // the window loses its focus, as the backends tell it
  game.run(2.f);
  if (GetParam().backBeforeTheEnd) game.engine->setPaused(false);
  game.run(1.f);
  EXPECT_EQ(ads.state().showing, "rewardedVideo");
  expectStill(game, w);
  EXPECT_TRUE(m.GameOver);

  ASSERT_TRUE(game.until([&] { return ads.state().showing.empty(); }, 300));
  if (!GetParam().backBeforeTheEnd) {
    game.run(2.f);  // longer than the continue's wait, were time passing
    expectStill(game, w);
    EXPECT_TRUE(m.GameOver) << "the continue ran while the window was away";
    EXPECT_FALSE(m.rewardAdd) << "the end was heard at once";
    game.engine->setPaused(false);
  }
  EXPECT_FALSE(game.engine->time().paused);
  ASSERT_TRUE(game.until([&] { return !m.GameOver; }, 100));
  EXPECT_EQ(m.lifescount, 4);
  EXPECT_GT(game.engine->time().fixedStep, w.fixedStep);
  EXPECT_FALSE(static_cast<fl::NullAudio&>(game.engine->audio()).paused);
}

INSTANTIATE_TEST_SUITE_P(Flow, AdvertAndFocus,
                         ::testing::Values(FocusCase{"FocusBackUnderTheAdvert", true},
                                           FocusCase{"AdvertEndsWhileAway", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tap on a widget over a choice cube (an advert's close control, the banner) is the widget's alone:
// the tap ray behind it picks nothing, also when press and release fall into one frame.
struct OverlayTapCase {
  const char* name;
  bool advert;   // a full-screen advert's close control; otherwise the banner
  bool oneFrame;  // press and release delivered in the same frame
};
void PrintTo(const OverlayTapCase& c, std::ostream* os) { *os << c.name; }
class TapsThroughOverlays : public ::testing::TestWithParam<OverlayTapCase> {};

TEST_P(TapsThroughOverlays, ATapOnAWidgetOverAChoiceCubeChoosesNothing) {
  const OverlayTapCase& c = GetParam();
  Options o;
  o.localAds = fistlane::AdsMode::Normal;
  FlowGame game(o);
  toChoiceCubes(game);
  fistlane::LocalAds& ads = *game.local->ads;
  MovingChar& m = *game.mc();
  if (c.advert) {
    ASSERT_TRUE(ads.isReady("video"));
    ads.show("video");
    game.frames(2);  // built and laid out
  }
  fl::Object* widget = c.advert ? ads.closeControl() : ads.bannerStrip();
  ASSERT_NE(widget, nullptr);
  if (!c.advert) widget = widget->child(0);  // the strip under the banner's canvas
  ASSERT_NE(widget->get<fl::UiRect>(), nullptr);
  const fl::Vec2 at = widget->get<fl::UiRect>()->screenRect.center();

  // Bring the retry cube under the widget, as far from the camera as it was.
  fl::Object& cube = *m.RetryCubeInst;
  fl::Object& piece = *cube.child(0)->child(0);
  fl::Camera* cam = game.engine->scene().mainCamera();
  fl::Vec3 origin, dir;
  cam->screenRay(at, game.engine->screenSize(), origin, dir);
  const fl::Vec3 target = origin + dir * glm::length(piece.position() - origin);
  cube.setPosition(cube.position() + (target - piece.position()));
  if (fl::Body* b = cube.get<fl::Body>()) b->angularVelocity = fl::Vec3(0.f);
  const auto hit = game.engine->physics().rayFromCamera(at, 100.f);
  ASSERT_TRUE(hit && hit->collider && &hit->collider->object() == &piece) << "the cube is not under the widget";

  if (c.oneFrame) {
    game.press(at);
    game.release(at);
    game.frame();
  } else {
    game.tapAt(at);
  }
  if (c.advert) {
    EXPECT_EQ(ads.state().showing, "") << "the close control did not close the advert";
  }
  EXPECT_FALSE(game.gm()->choose);
  game.frames(60);
  EXPECT_EQ(game.menuLoads, 0);
  ASSERT_EQ(game.gameLoads, 1) << "the tap went through and retried";  // the cube went with the scene
  EXPECT_FALSE(game.gm()->choose);
  EXPECT_TRUE(whole(cube));
}

INSTANTIATE_TEST_SUITE_P(Flow, TapsThroughOverlays,
                         ::testing::Values(OverlayTapCase{"AdvertCloseQuickTap", true, true},
                                           OverlayTapCase{"AdvertClose", true, false},
                                           OverlayTapCase{"BannerQuickTap", false, true},
                                           OverlayTapCase{"Banner", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flow_test
