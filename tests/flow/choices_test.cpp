// The game-over screen: the choice cubes, each choice's effects, the latch, the fade and the sound
// setting.
#include "flow_fixture.h"

namespace flow_test {
namespace {

// One row of the table: whether the rewarded placement is ready before the intro, and how many
// choice cubes must follow. Menu and retry make 2; the continue cube makes 3.
struct CubesCase {
  const char* name;
  bool rewardReady;
  int cubes;
};

class GameOverCubes : public ::testing::TestWithParam<CubesCase> {};

TEST_P(GameOverCubes, TwoOrThreeByTheRewardedOffer) {
  const CubesCase& c = GetParam();
  FlowGame game;
  // This comes before the first frame. If the scene's listener is registered before the queued
  // notification is delivered, it hears that one; if it is registered later, addListener queues
  // one for it from the ready set. The offer arrives in both orders.
  if (c.rewardReady) game.ads.becomeReady("rewardedVideo");
  game.finishIntro();
  MovingChar& m = *game.mc();
  EXPECT_EQ(m.rewardAdd, c.rewardReady);
  game.loseTheGame();

  int count = 0;
  // A reference converts to false when it holds no cube, so without an offer the sum is 1 + 1 + 0
  // = 2.
  for (const fl::ObjectRef& cube : {m.ExitCubeInst, m.RetryCubeInst, m.GoOnCubeInst}) count += cube ? 1 : 0;
  EXPECT_EQ(count, c.cubes);
  EXPECT_EQ(m.AdDescription->activeSelf(), c.rewardReady);
  // Stops the case here if either cube is missing, because the lines below dereference both.
  ASSERT_TRUE(m.ExitCubeInst && m.RetryCubeInst);
  // Held by the fists, on mirror-image sides.
  EXPECT_EQ(m.ExitCubeInst->parent(), m.leftfist.get());
  EXPECT_EQ(m.RetryCubeInst->parent(), m.rightfist.get());
  // In front of the resting fists, where the scene puts them, the menu cube the mirror image.
  ASSERT_TRUE(m.heldChoiceCubeAt);
  const fl::Vec3 held = *m.heldChoiceCubeAt;
  EXPECT_LT(glm::distance(m.RetryCubeInst->position(), held), 1e-4f);
  // Only x changes sign: with the retry cube held at (0.3, y, z), the menu cube must sit at (-0.3,
  // y, z).
  EXPECT_LT(glm::distance(m.ExitCubeInst->position(), fl::Vec3(-held.x, held.y, held.z)), 1e-4f);
  // The tag is on the intact piece, two levels below the cube's root. That is the same object
  // whose position tapCube aims at.
  EXPECT_EQ(m.ExitCubeInst->child(0)->child(0)->tag(), "MenuButton");
  EXPECT_EQ(m.RetryCubeInst->child(0)->child(0)->tag(), "PlayButton");
  if (m.GoOnCubeInst) {
    EXPECT_EQ(m.GoOnCubeInst->child(0)->child(0)->tag(), "GoOn");
    // Unlike the other two, the continue cube hangs from no fist, so moving or turning a fist does
    // not carry it along.
    EXPECT_EQ(m.GoOnCubeInst->parent(), nullptr);
    EXPECT_EQ(m.GoOnCubeInst->get<fl::Body>()->angularVelocity, fl::Vec3(0.f, 1.f, 1.f));
  }
  EXPECT_EQ(m.RetryCubeInst->get<fl::Body>()->angularVelocity, fl::Vec3(0.f, 1.f, 1.f));
  EXPECT_TRUE(whole(*m.ExitCubeInst) && whole(*m.RetryCubeInst));
  EXPECT_FALSE(m.object().get<fl::BoxCollider>()->enabled) << "cubes no longer cost lives";
  EXPECT_TRUE(fl::approxEqual(m.leftfist->localRotation(), fl::euler(0.f, -70.f, 90.f)));
  EXPECT_TRUE(fl::approxEqual(m.rightfist->localRotation(), fl::euler(0.f, 70.f, -90.f)));
  // The flow's frame tick in the frame the pose completed took the banner request.
  EXPECT_FALSE(m.initAds);
  EXPECT_EQ(game.ads.bannerShows, std::vector<std::string>{"banner"});
  EXPECT_TRUE(game.ads.bannerVisible);
}

INSTANTIATE_TEST_SUITE_P(Flow, GameOverCubes,
                         ::testing::Values(CubesCase{"NoRewardedAdvert", false, 2}, CubesCase{"RewardedReady", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GameOverPose, UndoesEveryBonusAndTheLightning) {
  FlowGame game;
  game.finishIntro();
  MovingChar& m = *game.mc();
  // A big fist and a magnet running, and the one-armed mode on the left fist.
  m.restartBigFist = true;
  m.restartMagneteBonus = true;
  game.frames(60);
  m.FistThatPunch = m.leftfist;
  m.AlphaHandBonus();
  game.frames(5);
  // Proves that the magnet and the one-armed mode really took hold. Without this the checks after
  // the game over could pass with nothing to undo.
  ASSERT_TRUE(m.magneteBonus);
  ASSERT_FALSE(m.leftfist->get<fl::SphereCollider>()->enabled);
  game.loseTheGame();

  // The left fist is the right one mirrored, so its normal scale has a negative x. Resetting it to
  // a plain 0.1 on all axes would turn the hand inside out.
  EXPECT_TRUE(fl::approxEqual(m.leftfist->localScale(), fl::Vec3(-0.1f, 0.1f, 0.1f)));
  EXPECT_TRUE(fl::approxEqual(m.rightfist->localScale(), fl::Vec3(0.1f, 0.1f, 0.1f)));
  EXPECT_EQ(m.leftfistPos, m.oldLeftFistPos);
  EXPECT_EQ(m.leftfist->get<fl::SphereCollider>()->radius, m.oldradius);
  EXPECT_TRUE(m.leftfist->get<fl::SphereCollider>()->enabled);
  for (const fl::ObjectRef& f : {m.leftfist, m.rightfist}) {
    const fl::Material& mat = f->child(0)->child(1)->get<fl::MeshRenderer>()->material;
    EXPECT_EQ(mat.color, m.startColor);
    EXPECT_EQ(mat.shader, m.emission);
  }
  EXPECT_FALSE(m.LightingBoltEffect->activeSelf());
  EXPECT_FALSE(m.bigFistBonusCou.running());
  // Stopped routines stay stopped: nothing puts the bonus look back later.
  game.run(12.f);
  EXPECT_TRUE(fl::approxEqual(m.leftfist->localScale(), fl::Vec3(-0.1f, 0.1f, 0.1f)));
  EXPECT_FALSE(m.LightingBoltEffect->activeSelf());
}

enum class Choice { Retry, Menu };
struct ChoiceCase {
  const char* name;
  Choice choice;
  bool interstitialReady;
  const char* loaded;
};

class Choices : public ::testing::TestWithParam<ChoiceCase> {};

// Runs each choice with and without an interstitial ready. The missing advert changes only what is
// shown and logged: the fade and the scene load must follow either way.
TEST_P(Choices, FadeThenReload) {
  const ChoiceCase& c = GetParam();
  FlowGame game;
  if (c.interstitialReady) game.ads.becomeReady("video");
  game.loseWithAContinueOffered();
  game.frame();
  MovingChar& m = *game.mc();
  fl::Object* canvas = game.engine->scene().find("Canvas");
  // A usable baseline because finishIntro has already waited for the intro's own fade, after which
  // nothing but the choice moves this value.
  const float w0 = game.fog()->FogColor.w;
  const fl::ObjectRef chosen = c.choice == Choice::Retry ? m.RetryCubeInst : m.ExitCubeInst;
  const int loadsBefore = game.gameLoads;

  // A bare press and one frame, not tapCube, which runs two frames: the fog check below needs the
  // moment after exactly one fade step.
  game.press(game.screenPointOf(chosen->child(0)->child(0)->position()));
  game.frame();
  EXPECT_EQ(game.logCount("menu"), 1);
  EXPECT_TRUE(game.gm()->choose);
  EXPECT_FALSE(m.AdDescription->activeSelf());
  EXPECT_TRUE(shattered(*chosen));
  EXPECT_FALSE(game.ads.bannerVisible);
  EXPECT_NEAR(game.fog()->FogColor.w, w0 + 0.04f, 1e-6f) << "the first step comes at once";
  EXPECT_EQ(canvas->activeSelf(), c.choice == Choice::Retry) << "only the way to the menu hides the display";
  if (c.interstitialReady) {
    EXPECT_EQ(game.ads.shown, std::vector<std::string>{"video"});
  } else {
    EXPECT_TRUE(game.ads.shown.empty());
    EXPECT_EQ(game.logCount("Interstitial ad not ready at the moment! Please try again later!"), 1);
  }

  // Retry loads a scene with the same name, so the name alone would not show it. The load counter
  // covers that case, going from 1 to 2, and the name covers the menu.
  ASSERT_TRUE(game.until([&] { return game.sceneName() != "Game" || game.gameLoads != loadsBefore; }, 100));
  EXPECT_EQ(game.sceneName(), c.loaded);
  if (c.choice == Choice::Retry) {
    EXPECT_EQ(game.gameLoads, loadsBefore + 1);
  }
  if (c.choice == Choice::Menu) {
    EXPECT_EQ(game.menuLoads, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flow, Choices,
    ::testing::Values(ChoiceCase{"RetryWithInterstitial", Choice::Retry, true, "Game"},
                      ChoiceCase{"RetryWithoutInterstitial", Choice::Retry, false, "Game"},
                      ChoiceCase{"MenuWithInterstitial", Choice::Menu, true, "Menu"},
                      ChoiceCase{"MenuWithoutInterstitial", Choice::Menu, false, "Menu"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Choices, RetryStartsAFreshSceneWithTheOfferReArmed) {
  FlowGame game;
  game.loseWithAContinueOffered();
  game.tapCube(game.mc()->RetryCubeInst);
  ASSERT_TRUE(game.until([&] { return game.gameLoads == 2; }, 100));
  // The new scene's listener has its ready notification queued when it registers, and a later
  // service update delivers it, hence the extra frames before rewardAdd is read.
  game.frames(2);
  // Fetched again because the controller used before the reload went with the old scene.
  MovingChar& m = *game.mc();
  EXPECT_FALSE(m.GameOver);
  EXPECT_EQ(m.lifescount, 4);
  EXPECT_TRUE(m.rewardAdd) << "the new scene hears the rewarded placement is ready";
  EXPECT_TRUE(game.gm()->award == false);
  EXPECT_FALSE(game.gm()->choose);
  EXPECT_EQ(game.ads.listeners.size(), 1u) << "the old scene's listener left with it";
}

TEST(Choices, ContinueRefillsLivesAndKeepsTheScore) {
  FlowGame game;
  game.ads.becomeReady("rewardedVideo");
  game.finishIntro();
  MovingChar& m = *game.mc();
  // An arbitrary nonzero score, so that a continue that reset it to 0 would be noticed.
  m.Score = 137;
  game.loseTheGame();
  // Copies of the references, so the test can follow these three cubes until their destruction
  // whatever happens to the controller's own members.
  const fl::ObjectRef goOn = m.GoOnCubeInst, exitCube = m.ExitCubeInst, retryCube = m.RetryCubeInst;
  game.tapCube(goOn);
  EXPECT_EQ(game.ads.shown, std::vector<std::string>{"rewardedVideo"});
  EXPECT_TRUE(game.gm()->choose);
  EXPECT_FALSE(m.AdDescription->activeSelf());
  EXPECT_EQ(game.ads.bannerHides, 1);
  EXPECT_TRUE(whole(*goOn)) << "nothing happens before the advert ends";

  game.ads.finish("rewardedVideo", fl::ShowResult::Finished);
  game.frame();
  EXPECT_FALSE(m.rewardAdd);
  EXPECT_TRUE(shattered(*goOn) && shattered(*exitCube) && shattered(*retryCube));
  EXPECT_TRUE(m.GameOver) << "the cubes fly apart for a second first";
  // One second is 50 frames of 0.02 s. The further frame leaves room for a wait that ends on the
  // first frame at or after its time.
  game.run(1.f);
  game.frame();
  EXPECT_FALSE(goOn || exitCube || retryCube) << "all three destroyed";
  EXPECT_EQ(m.lifescount, 4);
  EXPECT_FALSE(m.GameOver);
  EXPECT_TRUE(m.initMenu);
  EXPECT_FALSE(game.gm()->choose);
  EXPECT_EQ(m.Score, 137);

  // Taken before the fists return, so the later check measures just the one sound of the return
  // and not those played earlier.
  const int lifesSounds = game.played("lifes");
  ASSERT_TRUE(game.until([&] { return !m.GoOn; }, 200)) << "the fists never came back";
  EXPECT_FALSE(m.StopMoving);
  EXPECT_TRUE(fl::approxEqual(m.leftfist->localRotation(), fl::Quat(1.f, 0.f, 0.f, 0.f)));
  EXPECT_TRUE(m.object().get<fl::BoxCollider>()->enabled);
  EXPECT_EQ(game.played("lifes"), lifesSounds + 1);
  EXPECT_EQ(m.leftfist->get<fl::ParticleEmitter>()->startColor, fl::blueColor);
  EXPECT_EQ(m.rightfist->get<fl::ParticleEmitter>()->startColor, fl::redColor);
  game.frame();
  EXPECT_TRUE(m.magneteBonus) << "every continue grants a fresh magnet";
  // Still 1, because a continue resumes the running scene; only retry loads it again.
  EXPECT_EQ(game.gameLoads, 1);
}

TEST(Choices, SecondGameOverInTheSameSceneOffersNoContinue) {
  FlowGame game;
  game.ads.becomeReady("rewardedVideo");
  game.finishIntro();
  MovingChar& m = *game.mc();
  game.loseTheGame();
  game.tapCube(m.GoOnCubeInst);
  game.ads.finish("rewardedVideo", fl::ShowResult::Finished);
  // Both flags must clear before the game is lost again. While GameOver is still set, loseTheGame
  // skips its MinusHP loop, and no second game over would be produced.
  ASSERT_TRUE(game.until([&] { return !m.GameOver && !m.GoOn; }, 300));
  // The service announces the placement again after showing it; the offer was granted once already.
  game.ads.announce("rewardedVideo");
  game.frames(3);
  EXPECT_FALSE(m.rewardAdd);

  game.loseTheGame();
  EXPECT_TRUE(m.ExitCubeInst && m.RetryCubeInst);
  EXPECT_FALSE(m.GoOnCubeInst);
  EXPECT_FALSE(m.AdDescription->activeSelf());
  game.frame();
  EXPECT_EQ(game.ads.bannerShows.size(), 2u) << "one banner per game over";
}

TEST(Choices, TapsAfterAChoiceAreIgnored) {
  FlowGame game;
  game.ads.becomeReady("video");
  game.finishIntro();
  game.loseTheGame();
  MovingChar& m = *game.mc();
  const float w0 = game.fog()->FogColor.w;
  // Both screen points are worked out while the cubes are whole and held, so the later taps land
  // where the cubes stood when the first choice was made.
  const fl::Vec2 retryAt = game.screenPointOf(m.RetryCubeInst->child(0)->child(0)->position());
  const fl::Vec2 menuAt = game.screenPointOf(m.ExitCubeInst->child(0)->child(0)->position());
  game.tapAt(retryAt);
  game.tapAt(retryAt);
  game.tapAt(menuAt);
  EXPECT_EQ(game.logCount("menu"), 3) << "every press still casts";
  EXPECT_EQ(game.ads.shown.size(), 1u) << "one interstitial";
  EXPECT_TRUE(game.engine->scene().find("Canvas")->activeSelf()) << "the menu tap did nothing";
  float before = w0;
  game.ads.shown.clear();
  ASSERT_TRUE(game.until([&] {
    // Keeps the last fog value seen in the old scene. Once the counter reaches 2, fog() belongs to
    // the new scene and its starting value would spoil the difference.
    if (game.gameLoads == 1) before = game.fog()->FogColor.w;
    return game.gameLoads == 2;
  }, 100));
  // One fade adds 25 steps of 0.04, which is 1. A second fade running beside it would push the sum
  // beyond that.
  EXPECT_NEAR(before - w0, 1.f, 1e-4f) << "one fade, not two";
  EXPECT_EQ(game.menuLoads, 0);
}

TEST(Choices, TapsBeforeGameOverOrOffTheCubesDoNothing) {
  FlowGame game;
  game.finishIntro();
  game.tapAt({540.f, 960.f});
  EXPECT_EQ(game.logCount("menu"), 0) << "not even the log line while playing";
  game.loseTheGame();
  game.tapAt({5.f, 5.f});  // a corner of the screen: no cube there
  EXPECT_EQ(game.logCount("menu"), 1);
  EXPECT_FALSE(game.gm()->choose);
}

TEST(Choices, OperationsForOnScreenControls) {
  FlowGame game;
  game.finishIntro();
  // This reference is good only until the menu replaces the scene, which is why the Retry call
  // further down asks for the manager afresh.
  GameManager& gm = *game.gm();
  MovingChar& m = *game.mc();
  const int score = m.Score, lives = m.lifescount;
  gm.GamePause();
  EXPECT_EQ(m.Score, score);
  EXPECT_EQ(m.lifescount, lives);
  gm.ExitGame();
  game.frame();
  EXPECT_EQ(game.sceneName(), "Menu");
  game.engine->loadScene("Game");
  game.frame();
  game.gm()->Retry();
  game.frame();
  // The fixture's constructor made the first load, the explicit loadScene the second and Retry the
  // third.
  EXPECT_EQ(game.gameLoads, 3);
}

// The fade counts 25 steps whatever the frame rate; only its length follows the frame rate.
class FadeSteps : public ::testing::TestWithParam<float> {};

TEST_P(FadeSteps, ExactlyTwentyFiveStepsOfPointZeroFour) {
  Options o;
  o.dt = 1.f / GetParam();
  FlowGame game(o);
  game.finishIntro();
  game.loseTheGame();
  MovingChar& m = *game.mc();
  const float w0 = game.fog()->FogColor.w;
  // Starts with the value before the press and grows only when the fog changes, so frames without
  // a step add nothing. A full fade gives 1 + 25 = 26 entries.
  std::vector<float> seen{w0};
  game.press(game.screenPointOf(m.RetryCubeInst->child(0)->child(0)->position()));
  // The cap of 400 frames ends the loop if the reload never comes, and the load check after it
  // then reports the failure.
  for (int i = 0; i < 400 && game.gameLoads == 1; ++i) {
    game.frame();
    // The last step has to be visible for a frame before the reload, or it would be missed here
    // and the count would be 25.
    if (game.gameLoads == 1 && game.fog()->FogColor.w != seen.back()) seen.push_back(game.fog()->FogColor.w);
  }
  ASSERT_EQ(game.gameLoads, 2);
  ASSERT_EQ(seen.size(), 26u);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_NEAR(seen[i] - seen[i - 1], 0.04f, 1e-5f);
  EXPECT_NEAR(seen.back() - w0, 1.f, 1e-4f);
}

// Test names allow no dot, so the rate is cut to an integer first: 30.f becomes "30fps".
INSTANTIATE_TEST_SUITE_P(Flow, FadeSteps, ::testing::Values(30.f, 240.f),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)) + "fps"; });

// With stored false the setting is never written and offSound is ignored, which keeps a missing
// setting apart from a stored 0.
struct SoundCase {
  const char* name;
  bool stored;
  int offSound;
  float volume;
};

class SoundSetting : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundSetting, OnlyZeroSilences) {
  const SoundCase& c = GetParam();
  Options o;
  o.beforeLoad = [c](fl::Engine& e) {
    // A volume that is neither silent nor full shows whether the scene left it alone: a reset to 1
    // would fail just as a wrong silence would.
    e.audio().setMasterVolume(0.7f);
    if (c.stored) e.settings().setInt("OffSound", c.offSound);
  };
  FlowGame game(o);
  game.frame();
  EXPECT_FLOAT_EQ(game.engine->audio().masterVolume(), c.volume);
}

INSTANTIATE_TEST_SUITE_P(Flow, SoundSetting,
                         ::testing::Values(SoundCase{"Absent", false, 0, 0.7f}, SoundCase{"Off", true, 0, 0.f},
                                           SoundCase{"On", true, 1, 0.7f}, SoundCase{"Other", true, 5, 0.7f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Flow, FieldsInTheTrace) {
  FlowGame game;
  game.ads.becomeReady("video");
  game.finishIntro();
  // Records the names in the order they are visited, which the maps alone would lose, and keeps
  // flags and texts by name for the value checks.
  struct Names : fl::FieldVisitor {
    std::vector<std::string> names;
    std::map<std::string, std::string> text;
    std::map<std::string, bool> flags;
    void field(const char* n, bool& v) override { names.push_back(n), flags[n] = v; }
    void field(const char* n, std::string& v) override { names.push_back(n), text[n] = v; }
    void field(const char* n, fl::ObjectRef&) override { names.push_back(n); }
  } seen;
  game.gm()->visitFields(seen);
  const std::vector<std::string> own{"gameId",       "testMode", "BannerId", "RewardId", "InterId",
                                     "moving",       "occlusionFog", "choose", "award"};
  // Guards the next line, which reads nine names from the front. The order matters as well as the
  // set: these nine come first, and the advert state fields are looked up by name.
  ASSERT_GE(seen.names.size(), own.size());
  EXPECT_EQ(std::vector<std::string>(seen.names.begin(), seen.names.begin() + 9), own);
  EXPECT_EQ(seen.text["gameId"].size(), 7u);
  EXPECT_EQ(seen.text["gameId"], game.ads.gameId);
  EXPECT_FALSE(game.ads.testMode);
  EXPECT_EQ(game.ads.bannerPosition, fl::BannerPosition::TopCenter);
  EXPECT_TRUE(seen.flags["adsInitialized"]);
  EXPECT_EQ(seen.text["adsReady"], "video");
  EXPECT_EQ(seen.text["adsShowing"], "");
}

}  // namespace
}  // namespace flow_test
