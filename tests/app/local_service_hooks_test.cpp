// The runner glue: the flags' values become the services' options, and the set-up installs them.
#include "app/local_service_hooks.h"

#include <gtest/gtest.h>

#include "../platform/helpers.h"

namespace {

using fistlane::AdsMode;

TEST(LocalServiceFlags, BecomeOptions) {
  struct Case {
    std::map<std::string, std::string> extra;
    bool ok;
    AdsMode ads;
    bool signedOut;
    std::string gallery;
    // The default lets a row end after gallery. This value is compared with the flags themselves,
    // while the other three are read from their options.
    bool signedIn = false;
  };
  const Case cases[] = {
      {{}, true, AdsMode::Normal, false, ""},
      {{{"--ads", "off"}}, true, AdsMode::Off, false, ""},
      {{{"--ads", "slow"}, {"--signed-out", "1"}}, true, AdsMode::Slow, true, ""},
      {{{"--ads", "fail"}, {"--gallery", "/tmp/pics"}}, true, AdsMode::Fail, false, "/tmp/pics"},
      {{{"--ads", "never-ready"}}, true, AdsMode::NeverReady, false, ""},
      {{{"--ads", "sometimes"}}, false, AdsMode::Normal, false, ""},
      {{{"--gallery", ""}}, false, AdsMode::Normal, false, ""},
      {{{"--signed-in", "1"}}, true, AdsMode::Normal, false, "", true},
      {{{"--signed-in", "1"}, {"--signed-out", "1"}}, false, AdsMode::Normal, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.extra));
    fistlane::LocalServiceFlags f;
    // A reference, so it shows the values the call below fills into f; a copy taken here would
    // still hold the defaults.
    const fistlane::LocalServiceOptions& o = f.options;
    std::string error;
    EXPECT_EQ(fistlane::localServiceOptionsFrom(c.extra, f, error), c.ok);
    // A refused row must leave a reason and an accepted one must not, so c.ok answers for both
    // checks. The options of a refused row are not compared.
    EXPECT_EQ(error.empty(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(o.ads, c.ads);
    EXPECT_EQ(o.signedOut, c.signedOut);
    EXPECT_EQ(o.galleryDir.string(), c.gallery);
    EXPECT_EQ(f.signedIn, c.signedIn);
  }
}

TEST(LocalServiceFlags, TheSetUpInstallsTheServices) {
  fistlane::AppHooks hooks;
  fistlane::addLocalServiceHooks(hooks);
  ASSERT_EQ(hooks.extraFlags.size(), 4u);
  std::string error;
  // The flag is found by position: the one at index 0 has to be the one that takes the advert
  // mode, so adding a flag in front of it breaks these two lines.
  EXPECT_FALSE(hooks.extraFlags[0].check("loud", error));
  EXPECT_TRUE(hooks.extraFlags[0].check("fail", error));
  ASSERT_EQ(hooks.setups.size(), 1u);

  fltest::TestEngine t;
  fistlane::AppOptions options;
  fistlane::RunParts run;
  options.extra = {{"--signed-out", "1"}, {"--ads", "off"}};
  // options.extra is filled by hand, so the flag checks tried above do not run first. The set-up
  // has to reject a bad value by itself, as the last case with "loud" expects.
  ASSERT_TRUE(hooks.setups[0](t.engine, options, run, error)) << error;
  // The run owns the services and knows the adverts; nothing is kept anywhere else.
  ASSERT_NE(run.ads, nullptr);
  EXPECT_EQ(t.engine.services().ads, run.ads);
  EXPECT_EQ(run.ads->mode(), AdsMode::Off);
  EXPECT_EQ(run.owned.size(), 1u);
  t.engine.services().games->signIn(nullptr);
  EXPECT_FALSE(t.engine.services().games->isSignedIn());
  ASSERT_TRUE(t.engine.services().update);
  t.engine.services().update();

  // --signed-in: a run that never sees the menu can still report its score.
  fltest::TestEngine t2;
  fistlane::RunParts run2;
  options.extra = {{"--signed-in", "1"}};
  ASSERT_TRUE(hooks.setups[0](t2.engine, options, run2, error)) << error;
  EXPECT_TRUE(t2.engine.services().games->isSignedIn());

  fistlane::RunParts run3;
  options.extra = {{"--ads", "loud"}};
  EXPECT_FALSE(hooks.setups[0](t.engine, options, run3, error));
}

}  // namespace
