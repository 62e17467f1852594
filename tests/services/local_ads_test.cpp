// House adverts: readiness timing, the modes, shown results, the banner and listener safety.
#include "services/local/local_ads.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"

namespace {

using fistlane::AdsMode;
using fistlane::LocalAds;
using fl::ShowResult;

// These words become the last part of the recorded finish entries, so the tests' expected strings
// depend on the exact spelling. The "?" after the switch answers for a value outside the three
// enumerators.
const char* resultName(ShowResult r) {
  switch (r) {
    case ShowResult::Failed: return "failed";
    case ShowResult::Skipped: return "skipped";
    case ShowResult::Finished: return "finished";
  }
  return "?";
}

// Writes what it hears as "ready:video", "start:video", "finish:video:skipped", "error".
class Recorder : public fl::AdsListener {
 public:
  // Both arguments are kept as references, so the vector and the flag must outlive the recorder.
  // The flag is read afresh at each notification, not at construction.
  Recorder(std::vector<std::string>& heard, const bool& inUpdate) : heard_(heard), inUpdate_(inUpdate) {}
  void onAdsReady(const std::string& p) override { note("ready:" + p); }
  // The error text is dropped, so the tests check that an error came and where it stood in the
  // order, not its wording.
  void onAdsDidError(const std::string&) override { note("error"); }
  void onAdsDidStart(const std::string& p) override { note("start:" + p); }
  void onAdsDidFinish(const std::string& p, ShowResult r) override { note("finish:" + p + ":" + resultName(r)); }
  // Optional hook run with each entry after it is stored. The listener test uses it to add, remove
  // and delete listeners in the middle of a delivery.
  std::function<void(const std::string&)> then;
  // Counts notifications that arrive while the update flag is false. Tests expect 0, which shows
  // that the service speaks only from its frame update.
  int outsideUpdate = 0;

 private:
  void note(const std::string& s) {
    if (!inUpdate_) ++outsideUpdate;
    heard_.push_back(s);
    if (then) then(s);
  }
  std::vector<std::string>& heard_;
  const bool& inUpdate_;
};

class AdsTest : public svtest::ServicesTest {
 protected:
  std::vector<std::string> heard;
  // The service is handed a raw pointer to this recorder, so it must be removed as a listener
  // before it is destroyed or replaced.
  std::unique_ptr<Recorder> rec;

  LocalAds& ads() { return *local.ads; }
  // Builds the services in the given mode, then registers the recorder before initialize so that
  // it misses no notification from start-up.
  void startAds(AdsMode mode) {
    fistlane::LocalServiceOptions o;
    o.ads = mode;
    start(o);
    // This assignment destroys the previous recorder, which is why the tests that loop over cases
    // call removeListener at the end of each pass.
    rec = std::make_unique<Recorder>(heard, inUpdate);
    ads().addListener(rec.get());
    ads().initialize("3719205", false);
  }
  // Unregisters before the base class tears down and before rec is destroyed. Both pointers are
  // checked because either may be null, for instance if startAds never ran.
  void TearDown() override {
    if (local.ads && rec) local.ads->removeListener(rec.get());
    ServicesTest::TearDown();
  }
  // Copies the entries from an index to the end. The index must not exceed heard.size(); callers
  // take the size just before the action they study.
  std::vector<std::string> heardSince(size_t from) const { return {heard.begin() + long(from), heard.end()}; }
  bool heardAny(const std::string& s) const { return std::find(heard.begin(), heard.end(), s) != heard.end(); }
};

TEST_F(AdsTest, BecomesInitialisedThenReadyAndSpeaksOnlyFromUpdate) {
  startAds(AdsMode::Normal);
  EXPECT_FALSE(ads().isInitialized());
  ads().show("video");  // too early: refused, but the answer waits for the frame too
  EXPECT_TRUE(heard.empty());
  frames(1);
  // A refused show gives two entries, the error first and then a failed finish, so a caller
  // waiting for the finish still gets its answer.
  EXPECT_EQ(heard, (std::vector<std::string>{"error", "finish:video:failed"}));
  heard.clear();

  // The times bracket each change: initialised somewhere between 0.45 and 0.55 s, ready between
  // 1.45 and 1.55 s, about one second later.
  runUntil(0.45);
  EXPECT_FALSE(ads().isInitialized());
  runUntil(0.55);
  EXPECT_TRUE(ads().isInitialized());
  EXPECT_FALSE(ads().isReady("video"));
  EXPECT_TRUE(heard.empty());
  runUntil(1.45);
  EXPECT_FALSE(ads().isReady("rewardedVideo"));
  runUntil(1.55);
  EXPECT_EQ(heard, (std::vector<std::string>{"ready:banner", "ready:video", "ready:rewardedVideo"}));
  for (const char* p : {"banner", "video", "rewardedVideo"}) EXPECT_TRUE(ads().isReady(p)) << p;
  EXPECT_FALSE(ads().isReady("nonsense"));

  // Each game scene initialises again: nothing starts over.
  ads().initialize("3719205", false);
  // Three seconds is longer than the 1.55 s the first start needed, so a second start would have
  // added ready entries to the three already heard.
  runFor(3.0);
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_EQ(rec->outsideUpdate, 0);
}

TEST_F(AdsTest, ALateListenerHearsWhatIsAlreadyReadyAndNobodyElseHearsItTwice) {
  startAds(AdsMode::Normal);
  runUntil(1.55);
  ASSERT_TRUE(ads().isReady("rewardedVideo"));
  // The count taken here shows further down that the catch-up notices go to the new listener
  // alone.
  const size_t before = heard.size();

  // A new game scene registers after the placements became ready (a retry reloads "Game").
  std::vector<std::string> lateHeard;
  Recorder late(lateHeard, inUpdate);
  ads().addListener(&late);
  EXPECT_TRUE(lateHeard.empty());  // notifications still come from the frame only
  frames(1);
  EXPECT_EQ(lateHeard, (std::vector<std::string>{"ready:banner", "ready:video", "ready:rewardedVideo"}));
  EXPECT_EQ(heard.size(), before);
  EXPECT_EQ(late.outsideUpdate, 0);
  // The late recorder is a local, and TearDown removes only rec, so it has to be unregistered
  // before it goes out of scope.
  ads().removeListener(&late);
}

TEST_F(AdsTest, NothingHappensWithoutTheUpdateHook) {
  startAds(AdsMode::Normal);
  // Works on a copy of the services with just the update hook cleared. The adverts still exist and
  // were initialised, so only the missing hook can hold them back.
  fl::Services s = local.services;
  s.update = nullptr;
  engine->setServices(s);
  runFor(5.0);
  EXPECT_FALSE(ads().isInitialized());
  EXPECT_TRUE(heard.empty());
}

TEST_F(AdsTest, EachModeInitialisesReadiesAndEndsAdvertsAsItSays) {
  struct Case {
    AdsMode mode;
    double initialisedBy;  // < 0: never within the run
    bool ready;
    const char* rewardedEnds;  // how a rewarded advert shown after 25 s ends, watched to the end
  };
  const Case cases[] = {
      {AdsMode::Normal, 0.55, true, "finish:rewardedVideo:finished"},
      {AdsMode::Off, -1.0, false, "finish:rewardedVideo:failed"},
      {AdsMode::Slow, 20.05, true, "finish:rewardedVideo:finished"},
      {AdsMode::Fail, 0.55, true, "finish:rewardedVideo:failed"},
      {AdsMode::NeverReady, 0.55, false, "finish:rewardedVideo:failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fistlane::adsModeName(c.mode));
    heard.clear();
    startAds(c.mode);
    // Applies to Slow alone: at 20.05 - 0.2 = 19.85 s it must still be uninitialised, so the delay
    // is checked from both sides.
    if (c.initialisedBy > 1.0) {
      runUntil(c.initialisedBy - 0.2);
      EXPECT_FALSE(ads().isInitialized());
    }
    // Off has -1.0 here, so it runs straight to 25 s and must still be uninitialised then.
    runUntil(c.initialisedBy < 0 ? 25.0 : c.initialisedBy);
    EXPECT_EQ(ads().isInitialized(), c.initialisedBy >= 0);
    runUntil(25.0);
    EXPECT_EQ(ads().isReady("rewardedVideo"), c.ready);
    EXPECT_EQ(heardAny("ready:rewardedVideo"), c.ready);
    // Marks where the show begins, so the ready entries from loading are kept out of the checks
    // below.
    const size_t before = heard.size();
    ads().show("rewardedVideo");
    // Nine seconds outlasts the 8 s rewarded advert, so a shown one has time to reach its end.
    runFor(9.0);
    const auto after = heardSince(before);
    ASSERT_FALSE(after.empty());
    EXPECT_NE(std::find(after.begin(), after.end(), c.rewardedEnds), after.end()) << ::testing::PrintToString(after);
    // Exactly one finish entry per show, whether the advert ran, broke off or was refused; a
    // second one would tell the caller the result twice.
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const std::string& s) { return s.rfind("finish:", 0) == 0; }),
              1);
    EXPECT_EQ(rec->outsideUpdate, 0);
    ads().removeListener(rec.get());
  }
}

TEST_F(AdsTest, AnAdvertWatchedToTheEndFinishesAndTheNextOneLoads) {
  struct Case {
    const char* placement;
    double length;
  };
  for (const Case c : {Case{"video", 5.0}, Case{"rewardedVideo", 8.0}}) {
    SCOPED_TRACE(c.placement);
    heard.clear();
    startAds(AdsMode::Normal);
    runUntil(2.0);
    heard.clear();
    ads().show(c.placement);
    // Showing uses up the loaded advert at once, before any frame has run.
    EXPECT_FALSE(ads().isReady(c.placement));
    frames(1);
    EXPECT_EQ(heard, (std::vector<std::string>{std::string("start:") + c.placement}));
    ASSERT_NE(ads().advertOverlay(), nullptr);
    EXPECT_EQ(ads().state().showing, c.placement);
    // The countdown shows whole seconds left.
    const auto texts = svtest::textsUnder(*ads().advertOverlay());
    // One frame in, the countdown still reads the full length: "5" for video, "8" for
    // rewardedVideo.
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::to_string(int(c.length))), texts.end())
        << ::testing::PrintToString(texts);

    // Taken one frame after show, so the margins absorb that frame. For video, nothing has ended
    // at 4.8 s and the finish is in by 5.1 s.
    const double shownAt = now();
    runUntil(shownAt + c.length - 0.2);
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_NE(ads().advertOverlay(), nullptr);
    EXPECT_FALSE(ads().isReady(c.placement));
    runUntil(shownAt + c.length + 0.1);
    EXPECT_EQ(heard.back(), std::string("finish:") + c.placement + ":finished");
    EXPECT_EQ(ads().advertOverlay(), nullptr);
    // The service lets go of the overlay together with the finish; the scene is searched for the
    // object one frame later.
    frames(1);
    EXPECT_EQ(engine->scene().find("HouseAdvert"), nullptr);
    EXPECT_FALSE(ads().isReady(c.placement));
    // The next advert takes about a second to load: not ready just after the end, ready again
    // after 1.1 s more, with a new ready entry.
    runFor(1.1);
    EXPECT_TRUE(ads().isReady(c.placement));
    EXPECT_EQ(heard.back(), std::string("ready:") + c.placement);
    ads().removeListener(rec.get());
  }
}

TEST_F(AdsTest, TheCloseControlSkipsAndTheShadeTakesOtherTaps) {
  startAds(AdsMode::Normal);
  runUntil(2.0);
  heard.clear();
  ads().show("rewardedVideo");
  frames(2);
  ASSERT_NE(ads().advertOverlay(), nullptr);
  // A tap beside the close control lands on the advert, which covers the screen, and does nothing.
  engine->input().push({fl::PointerEvent::Kind::Down, {270.f, 300.f}});
  frames(1);
  // Checked between the press and the release, while the pointer is still down on the shade.
  EXPECT_TRUE(engine->ui().pointerOverWidget());
  engine->input().push({fl::PointerEvent::Kind::Up, {270.f, 300.f}});
  frames(1);
  EXPECT_EQ(heard, (std::vector<std::string>{"start:rewardedVideo"}));
  runFor(3.0);  // the rewarded advert's close control shows after 3 s
  const fl::Rect close = ads().closeControl()->get<fl::UiRect>()->screenRect;
  EXPECT_GT(close.min.x, 400.f);  // the top right corner of a 540 x 960 screen
  EXPECT_GT(close.min.y, 800.f);
  tap(ads().closeControl());
  // True confirms closing and ends the advert as skipped; false, used in the next test, goes on
  // watching.
  tap(ads().closeAnswer(true));
  EXPECT_EQ(heard, (std::vector<std::string>{"start:rewardedVideo", "finish:rewardedVideo:skipped"}));
  EXPECT_EQ(ads().advertOverlay(), nullptr);
  runFor(10.0);  // no second end when the time would have run out
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "finish:rewardedVideo:skipped"), 1);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "finish:rewardedVideo:finished"), 0);
}

// Closing the rewarded advert loses the reward: its close control shows only after 3 s and asks once.
// Keeping on watching gives the advert back the time the question was up.
TEST_F(AdsTest, TheRewardedCloseWaitsThreeSecondsAndAsksFirst) {
  startAds(AdsMode::Normal);
  runUntil(2.0);
  heard.clear();
  ads().show("rewardedVideo");
  frames(2);
  ASSERT_NE(ads().closeControl(), nullptr);
  EXPECT_FALSE(ads().closeControl()->activeSelf()) << "not live at once";
  // Two frames plus 2.6 s is still short of 3 s. The 0.4 s that follows makes 3.0 s, and the two
  // frames carry it just past the limit.
  runFor(2.6);
  EXPECT_FALSE(ads().closeControl()->activeSelf());
  runFor(0.4);
  ASSERT_TRUE(ads().closeControl()->activeSelf());

  tap(ads().closeControl());
  ASSERT_NE(ads().closeQuestion(), nullptr);
  EXPECT_TRUE(ads().closeQuestion()->activeSelf());
  EXPECT_EQ(ads().closeQuestion()->findChild("Question")->get<fl::Text>()->text, "Close and lose the reward?");
  EXPECT_EQ(heard, (std::vector<std::string>{"start:rewardedVideo"})) << "asked, not closed";
  // Compared with exact equality after 4 s of waiting, which holds only if the countdown stands
  // still while the question is up.
  const float left = ads().state().remaining;
  runFor(4.0);
  EXPECT_EQ(ads().state().remaining, left) << "the advert waits for the answer";
  tap(ads().closeAnswer(false));
  EXPECT_FALSE(ads().closeQuestion()->activeSelf());
  EXPECT_TRUE(ads().closeControl()->activeSelf());
  // Stops 0.2 s before the end; the next 0.4 s crosses it. Had the 4 s of the question been
  // charged to the advert, it would have finished already.
  runFor(left - 0.2);
  EXPECT_EQ(heard, (std::vector<std::string>{"start:rewardedVideo"})) << "its full length, less the time before the question";
  runFor(0.4);
  EXPECT_EQ(heard, (std::vector<std::string>{"start:rewardedVideo", "finish:rewardedVideo:finished"}));
}

// The interstitial carries no reward: its close control is live at once and closes without a question.
TEST_F(AdsTest, TheInterstitialClosesAtOnce) {
  startAds(AdsMode::Normal);
  runUntil(2.0);
  heard.clear();
  ads().show("video");
  frames(2);
  ASSERT_TRUE(ads().closeControl() && ads().closeControl()->activeSelf());
  // For this placement there is no question object at all, not merely a hidden one.
  EXPECT_EQ(ads().closeQuestion(), nullptr);
  tap(ads().closeControl());
  EXPECT_EQ(heard, (std::vector<std::string>{"start:video", "finish:video:skipped"}));
}

TEST_F(AdsTest, TheFailModeShowsBrieflyThenFails) {
  startAds(AdsMode::Fail);
  runUntil(2.0);
  heard.clear();
  ads().show("video");
  frames(1);
  EXPECT_NE(ads().advertOverlay(), nullptr);
  // In this mode the advert starts normally, then breaks off within about a second, well before
  // video's 5 s, with the error ahead of the failed finish.
  runFor(1.1);
  EXPECT_EQ(heard, (std::vector<std::string>{"start:video", "error", "finish:video:failed"}));
  EXPECT_EQ(ads().advertOverlay(), nullptr);
}

TEST_F(AdsTest, AnAdvertGoesOnOverTheNextScene) {
  startAds(AdsMode::Normal);
  runUntil(2.0);
  heard.clear();
  ads().show("video");  // the retry choice shows it, then reloads the game scene under it
  runFor(1.0);
  const fl::Object* before = ads().advertOverlay();
  ASSERT_NE(before, nullptr);
  engine->loadScene("Game");
  frames(1);
  ASSERT_NE(ads().advertOverlay(), nullptr);
  EXPECT_NE(engine->scene().find("HouseAdvert"), nullptr);
  // With the 1.0 s before the load this passes video's 5 s. An advert restarted by the scene
  // change would still be running after 4.5 s.
  runFor(4.5);
  EXPECT_EQ(heard, (std::vector<std::string>{"start:video", "finish:video:finished"}));
}

TEST_F(AdsTest, RefusedShowsEndAsFailedAndLeaveTheRunningAdvertAlone) {
  startAds(AdsMode::Normal);
  runUntil(2.0);
  heard.clear();
  ads().show("video");
  ads().show("rewardedVideo");  // one at a time
  ads().show("banner");         // not a full-screen placement
  ads().show("nonsense");
  frames(1);
  // Four shows in one frame give 1 + 3 x 2 = 7 entries: the accepted start, then an error and a
  // failed finish for each refusal, in call order.
  EXPECT_EQ(heard, (std::vector<std::string>{"start:video", "error", "finish:rewardedVideo:failed", "error",
                                             "finish:banner:failed", "error", "finish:nonsense:failed"}));
  EXPECT_EQ(ads().state().showing, "video");
  runFor(5.1);
  EXPECT_EQ(heard.back(), "finish:video:finished");
}

TEST_F(AdsTest, TheBannerWaitsUntilLoadedSitsTopCentreAndHidesForALaterShow) {
  startAds(AdsMode::Normal);
  ads().setBannerPosition(fl::BannerPosition::TopCenter);
  ads().showBanner("banner");
  // The request made before loading is remembered: no strip at 1.4 s, and by 1.6 s it appears
  // without a second showBanner.
  runUntil(1.4);
  EXPECT_EQ(ads().bannerStrip(), nullptr);  // initialised, not loaded yet
  runUntil(1.6);
  fl::Object* banner = ads().bannerStrip();
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(ads().state().bannerShown);
  // Measures the strip's first child on the 540 x 960 screen: its upper edge is at y = 960, as y
  // grows upwards, and its centre at x = 540 / 2 = 270.
  const fl::Rect r = banner->child(0)->get<fl::UiRect>()->screenRect;
  EXPECT_FLOAT_EQ(r.max.y, 960.f);
  EXPECT_NEAR(r.center().x, 270.f, 0.01f);
  EXPECT_LT(r.size().y, 120.f);
  const auto texts = svtest::textsUnder(*banner);
  ASSERT_EQ(texts.size(), 1u);
  // The text need only be a piece of this joined string, so the test does not depend on which
  // slogan comes up.
  EXPECT_NE(std::string("BIG! MAGNET! ONE-ARMED! +4 HP!").find(texts[0]), std::string::npos) << texts[0];

  ads().hideBanner();
  frames(1);
  EXPECT_FALSE(banner->activeSelf());
  EXPECT_FALSE(ads().state().bannerShown);
  ads().showBanner("banner");
  frames(1);
  // Hiding only deactivates the strip, so the later show must give back the same object rather
  // than build another.
  EXPECT_EQ(ads().bannerStrip(), banner);  // the same banner again
  EXPECT_TRUE(banner->activeSelf());

  engine->loadScene("Menu");  // a banner lives in the service, not in a scene
  frames(1);
  ASSERT_NE(ads().bannerStrip(), nullptr);
  EXPECT_EQ(engine->scene().name(), "Menu");
  EXPECT_NE(engine->scene().find("HouseBanner"), nullptr);
  ads().hideBanner();
  frames(1);
  EXPECT_FALSE(ads().bannerStrip()->activeSelf());
}

TEST_F(AdsTest, ListenersMayComeAndGoWhileNotificationsAreDelivered) {
  startAds(AdsMode::Normal);
  std::vector<std::string> heardB, heardC;
  auto b = std::make_unique<Recorder>(heardB, inUpdate);
  auto c = std::make_unique<Recorder>(heardC, inUpdate);
  ads().addListener(b.get());
  // The first listener, on the first ready notification, removes and deletes the second and adds a
  // third; the second must never be called again, the third only from the next notification on,
  // and on the next frame it hears of the banner it arrived too late for.
  rec->then = [&](const std::string& s) {
    // Acts once: after the first pass b is null. Removal comes before the reset, so the service
    // does not keep a pointer to a deleted listener.
    if (s != "ready:banner" || !b) return;
    ads().removeListener(b.get());
    b.reset();
    ads().addListener(c.get());
    ads().addListener(c.get());  // twice is once
  };
  runUntil(1.6);
  EXPECT_EQ(heard, (std::vector<std::string>{"ready:banner", "ready:video", "ready:rewardedVideo"}));
  EXPECT_TRUE(heardB.empty());
  // The third listener joined during the banner notice, so it hears the other two first and the
  // banner last, as its catch-up.
  EXPECT_EQ(heardC, (std::vector<std::string>{"ready:video", "ready:rewardedVideo", "ready:banner"}));

  // A listener that removes itself while hearing.
  c->then = [&](const std::string&) { ads().removeListener(c.get()); };
  // The start notice makes the third listener remove itself, so the removal after the frame is of
  // one already gone.
  ads().show("video");
  frames(1);
  ads().removeListener(c.get());
  EXPECT_EQ(heardC.back(), "start:video");
  // Long enough for the 5 s video to end: the first listener hears the finish, while the third
  // still has the start as its last entry.
  runFor(5.5);
  EXPECT_EQ(heardC.back(), "start:video");
  EXPECT_EQ(heard.back(), "finish:video:finished");
}

TEST_F(AdsTest, TheTraceSeesTheState) {
  startAds(AdsMode::Normal);
  runUntil(2.0);
  ads().show("rewardedVideo");
  ads().showBanner("banner");
  runFor(1.0);
  // Turns each visited field into text by type; floats are rounded to whole numbers, so a frame's
  // difference in the remaining time does not matter.
  struct Fields : fl::FieldVisitor {
    std::map<std::string, std::string> v;
    void field(const char* n, bool& b) override { v[n] = b ? "true" : "false"; }
    void field(const char* n, float& f) override { v[n] = std::to_string(int(std::round(f))); }
    void field(const char* n, std::string& s) override { v[n] = s; }
  } f;
  ads().visitFields(f);
  EXPECT_EQ(f.v["initialized"], "true");
  // The rewarded advert is missing from the ready list because it is the one being shown.
  EXPECT_EQ(f.v["ready"], "banner,video");
  EXPECT_EQ(f.v["showing"], "rewardedVideo");
  // One second into the 8 s advert leaves about 7.
  EXPECT_EQ(f.v["remaining"], "7");
  EXPECT_EQ(f.v["bannerShown"], "true");
}

}  // namespace
