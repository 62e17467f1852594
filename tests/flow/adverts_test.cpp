// The advertising half of the game-scene flow: set-up, readiness, results and the banner routine.
#include "flow_fixture.h"

namespace flow_test {
namespace {

TEST(Adverts, SetUpAndListenerLifetime) {
  FlowGame game;
  game.frame();
  EXPECT_EQ(game.ads.initializeCalls, 1);
  EXPECT_EQ(game.ads.gameId.size(), 7u);
  EXPECT_TRUE(std::all_of(game.ads.gameId.begin(), game.ads.gameId.end(), [](char c) { return c >= '0' && c <= '9'; }));
  EXPECT_FALSE(game.ads.testMode);
  EXPECT_EQ(game.ads.bannerPosition, fl::BannerPosition::TopCenter);
  ASSERT_EQ(game.ads.listeners.size(), 1u);
  EXPECT_EQ(game.ads.listeners[0], static_cast<fl::AdsListener*>(game.gm()));
  game.engine->loadScene("Menu");
  game.frame();
  EXPECT_TRUE(game.ads.listeners.empty()) << "removed when the scene is replaced";
  // A notification after that reaches nobody (and must not reach freed memory).
  game.ads.becomeReady("rewardedVideo");
  game.frames(2);
}

struct ReadyCase {
  const char* name;
  std::vector<std::string> notifications;
  bool rewardAdd;
};

class Readiness : public ::testing::TestWithParam<ReadyCase> {};

TEST_P(Readiness, OnlyTheFirstRewardedReadyCounts) {
  const ReadyCase& c = GetParam();
  FlowGame game;
  game.ads.announceReadyToNewListeners = false;
  game.frame();
  for (const std::string& p : c.notifications) game.ads.announce(p);
  game.frames(2);
  EXPECT_EQ(game.mc()->rewardAdd, c.rewardAdd);
  const bool anyRewarded =
      std::find(c.notifications.begin(), c.notifications.end(), "rewardedVideo") != c.notifications.end();
  EXPECT_EQ(game.gm()->award, !anyRewarded);
}

INSTANTIATE_TEST_SUITE_P(
    Flow, Readiness,
    ::testing::Values(ReadyCase{"Nothing", {}, false}, ReadyCase{"Interstitial", {"video"}, false},
                      ReadyCase{"Banner", {"banner"}, false}, ReadyCase{"OtherName", {"rewarded"}, false},
                      ReadyCase{"Rewarded", {"rewardedVideo"}, true},
                      ReadyCase{"RewardedAmongOthers", {"banner", "rewardedVideo", "video"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Readiness, ASecondRewardedReadyAfterTheOfferWasUsedChangesNothing) {
  FlowGame game;
  game.frame();
  game.ads.announce("rewardedVideo");
  game.frame();
  game.mc()->rewardAdd = false;  // as a watched advert leaves it
  game.ads.announce("rewardedVideo");
  game.frames(2);
  EXPECT_FALSE(game.mc()->rewardAdd);
}

// The ways a rewarded advert can end, and the end of an interstitial, which changes nothing.
enum class After { Continue, Menu, StillChoosing, Nothing };
struct ResultCase {
  const char* name;
  const char* placement;
  fl::ShowResult result;
  After after;
};

class AdvertResults : public ::testing::TestWithParam<ResultCase> {};

TEST_P(AdvertResults, EachEnd) {
  const ResultCase& c = GetParam();
  FlowGame game;
  game.loseWithAContinueOffered();
  MovingChar& m = *game.mc();
  const fl::ObjectRef goOn = m.GoOnCubeInst;
  game.tapCube(goOn);
  ASSERT_TRUE(game.gm()->choose);
  game.ads.finish(c.placement, c.result);
  game.frame();

  switch (c.after) {
    case After::Continue:
      EXPECT_FALSE(m.rewardAdd);
      ASSERT_TRUE(game.until([&] { return !m.GameOver; }, 100));
      EXPECT_EQ(m.lifescount, 4);
      EXPECT_EQ(game.menuLoads, 0);
      break;
    case After::Menu:
      ASSERT_TRUE(game.until([&] { return game.sceneName() == "Menu"; }, 30)) << "loaded in the background";
      EXPECT_EQ(game.menuLoads, 1);
      break;
    case After::StillChoosing: {
      EXPECT_TRUE(game.warned("The ad did not finish due to an error."));
      EXPECT_FALSE(game.gm()->choose) << "retry and menu can still be chosen";
      EXPECT_TRUE(m.GameOver);
      EXPECT_TRUE(shattered(*goOn)) << "the spent continue cube cannot be tapped again";
      // Its collider went with the intact piece: a tap there starts nothing.
      game.tapCube(goOn);
      EXPECT_EQ(game.ads.shown.size(), 1u);
      EXPECT_FALSE(game.gm()->choose);
      game.tapCube(m.RetryCubeInst);
      EXPECT_TRUE(game.gm()->choose);
      ASSERT_TRUE(game.until([&] { return game.gameLoads == 2; }, 100)) << "retry still works";
      break;
    }
    case After::Nothing:
      game.frames(60);
      EXPECT_TRUE(m.GameOver);
      EXPECT_TRUE(game.gm()->choose);
      EXPECT_TRUE(m.rewardAdd);
      EXPECT_EQ(game.menuLoads, 0);
      EXPECT_TRUE(whole(*goOn));
      EXPECT_FALSE(game.warned("The ad did not finish due to an error."));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flow, AdvertResults,
    ::testing::Values(ResultCase{"RewardedFinished", "rewardedVideo", fl::ShowResult::Finished, After::Continue},
                      ResultCase{"RewardedSkipped", "rewardedVideo", fl::ShowResult::Skipped, After::Menu},
                      ResultCase{"RewardedFailed", "rewardedVideo", fl::ShowResult::Failed, After::StillChoosing},
                      ResultCase{"InterstitialFinished", "video", fl::ShowResult::Finished, After::Nothing},
                      ResultCase{"InterstitialSkipped", "video", fl::ShowResult::Skipped, After::Nothing},
                      ResultCase{"InterstitialFailed", "video", fl::ShowResult::Failed, After::Nothing}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdvertResults, FailedThenMenuStillWorks) {
  FlowGame game;
  game.loseWithAContinueOffered();
  MovingChar& m = *game.mc();
  game.tapCube(m.GoOnCubeInst);
  game.ads.finish("rewardedVideo", fl::ShowResult::Failed);
  game.frame();
  game.tapCube(m.ExitCubeInst);
  ASSERT_TRUE(game.until([&] { return game.sceneName() == "Menu"; }, 100));
}

// The pose completes in a fixed tick and the flow's frame tick of that same frame starts the banner.
TEST(Banner, AlreadyInitialisedShowsInTheSameFrame) {
  FlowGame game;
  game.finishIntro();
  MovingChar& m = *game.mc();
  while (!m.GameOver) m.MinusHP();
  int framesRun = 0;
  while (m.initMenu && framesRun < 200) {
    EXPECT_TRUE(game.ads.bannerShows.empty());
    game.frame();
    ++framesRun;
  }
  ASSERT_FALSE(m.initMenu);
  EXPECT_EQ(game.ads.bannerShows, std::vector<std::string>{"banner"});
  const int queries = game.ads.initializedQueries;
  game.run(3.f);
  EXPECT_EQ(game.ads.bannerShows.size(), 1u);
  EXPECT_EQ(game.ads.initializedQueries, queries) << "the routine ended; no more polls";
}

// Polls: the first at once, then one each 0.5 s (a wait ends on the first frame at or after it).
void expectHalfSecondPolls(const std::vector<double>& times, std::size_t from, double frame) {
  for (std::size_t i = from + 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], 0.5 - 1e-6) << "poll " << i;
    EXPECT_LE(times[i] - times[i - 1], 0.5 + frame + 1e-6) << "poll " << i;
  }
}

// A service that finishes its set-up late: the routine asks every 0.5 s, then shows the banner once.
TEST(Banner, SlowServicePollsEveryHalfSecondThenShows) {
  FlowGame game;
  game.ads.initialized = false;  // its set-up has not finished (and will not by itself)
  game.finishIntro();
  game.ads.queryTimes.clear();
  game.loseTheGame();
  ASSERT_EQ(game.ads.queryTimes.size(), 1u) << "the first check comes at once";
  EXPECT_TRUE(game.ads.bannerShows.empty());
  game.run(2.2f);
  EXPECT_GE(game.ads.queryTimes.size(), 4u);
  expectHalfSecondPolls(game.ads.queryTimes, 0, 0.02);
  game.ads.initialized = true;
  game.run(0.6f);
  EXPECT_EQ(game.ads.bannerShows, std::vector<std::string>{"banner"});
  const std::size_t polls = game.ads.queryTimes.size();
  game.run(2.f);
  EXPECT_EQ(game.ads.queryTimes.size(), polls) << "done once shown";
  EXPECT_EQ(game.ads.bannerShows.size(), 1u);
}

TEST(Banner, NeverInitialisedServiceKeepsPollingAndShowsNothing) {
  FlowGame game;
  game.ads.initialized = false;  // its set-up has not finished (and will not by itself)
  game.finishIntro();
  game.ads.queryTimes.clear();
  game.loseTheGame();
  game.run(10.f);
  EXPECT_GE(game.ads.queryTimes.size(), 19u);
  expectHalfSecondPolls(game.ads.queryTimes, 0, 0.02);
  EXPECT_TRUE(game.ads.bannerShows.empty());
}

// Once the player has chosen, the banner belongs to a screen that is gone: a service that initialises
// during the fade, the advert or the continued game must not show it.
struct LateCase {
  const char* name;
  bool continueChoice;
};

class BannerAfterChoice : public ::testing::TestWithParam<LateCase> {};

TEST_P(BannerAfterChoice, ALateServiceNeverShowsIt) {
  const LateCase& c = GetParam();
  FlowGame game;
  game.ads.initialized = false;  // its set-up has not finished (and will not by itself)
  game.loseWithAContinueOffered();
  game.frame();
  MovingChar& m = *game.mc();
  game.tapCube(c.continueChoice ? m.GoOnCubeInst : m.RetryCubeInst);
  ASSERT_TRUE(game.gm()->choose);
  game.ads.initialized = true;
  if (c.continueChoice) {
    game.run(1.f);
    game.ads.finish("rewardedVideo", fl::ShowResult::Finished);
    game.run(2.f);
    EXPECT_FALSE(m.GameOver);
  } else {
    game.frames(23);  // still fading, and past the routine's next poll (0.5 s after the game over)
  }
  EXPECT_TRUE(game.ads.bannerShows.empty());
  EXPECT_FALSE(game.ads.bannerVisible);
}

INSTANTIATE_TEST_SUITE_P(Flow, BannerAfterChoice,
                         ::testing::Values(LateCase{"Retry", false}, LateCase{"Continue", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Adverts, NoServiceAtAll) {
  Options o;
  o.withAds = false;
  FlowGame game(o);
  game.finishIntro();
  game.loseTheGame();
  MovingChar& m = *game.mc();
  EXPECT_FALSE(m.GoOnCubeInst);
  game.tapCube(m.RetryCubeInst);
  EXPECT_EQ(game.logCount("Interstitial ad not ready at the moment! Please try again later!"), 1);
  ASSERT_TRUE(game.until([&] { return game.gameLoads == 2; }, 100));
}

}  // namespace
}  // namespace flow_test
