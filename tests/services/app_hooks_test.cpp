// The runner glue: the flags' values become the services' options, and the set-up installs them.
#include "services/local/app_hooks.h"

#include <gtest/gtest.h>

#include "platform/helpers.h"

namespace {

using fistlane::AdsMode;

// Each row goes through localServiceOptionsFrom as a flag map. Accepted rows are compared field by
// field, while rejected ones need only a false return and a message.
TEST(LocalServiceFlags, BecomeOptions) {
  struct Case {
    std::map<std::string, std::string> extra;
    bool ok;
    AdsMode ads;
    bool signedOut;
    std::string gallery;
  };
  const Case cases[] = {
      {{}, true, AdsMode::Normal, false, ""},
      {{{"--ads", "off"}}, true, AdsMode::Off, false, ""},
      {{{"--ads", "slow"}, {"--signed-out", "1"}}, true, AdsMode::Slow, true, ""},
      {{{"--ads", "fail"}, {"--gallery", "/tmp/pics"}}, true, AdsMode::Fail, false, "/tmp/pics"},
      {{{"--ads", "never-ready"}}, true, AdsMode::NeverReady, false, ""},
      {{{"--ads", "sometimes"}}, false, AdsMode::Normal, false, ""},
      {{{"--gallery", ""}}, false, AdsMode::Normal, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.extra));
    // Options and error are fresh for each row, because a message left by a rejected row would
    // fail the next row's error.empty() check.
    fistlane::LocalServiceOptions o;
    std::string error;
    EXPECT_EQ(fistlane::localServiceOptionsFrom(c.extra, o, error), c.ok);
    EXPECT_EQ(error.empty(), c.ok);
    // The last three columns of a rejected row are therefore never compared.
    if (!c.ok) continue;
    EXPECT_EQ(o.ads, c.ads);
    EXPECT_EQ(o.signedOut, c.signedOut);
    EXPECT_EQ(o.galleryDir.string(), c.gallery);
  }
}

TEST(LocalServiceFlags, TheSetUpInstallsTheServices) {
  fistlane::AppHooks hooks;
  fistlane::addLocalServiceHooks(hooks);
  ASSERT_EQ(hooks.extraFlags.size(), 3u);
  std::string error;
  // Index 0 must be the flag that takes the advert modes, so the order of registration matters
  // here.
  EXPECT_FALSE(hooks.extraFlags[0].check("loud", error));
  EXPECT_TRUE(hooks.extraFlags[0].check("fail", error));
  ASSERT_EQ(hooks.setups.size(), 1u);

  fltest::TestEngine t;
  fistlane::AppOptions options;
  options.extra = {{"--signed-out", "1"}, {"--ads", "off"}};
  ASSERT_TRUE(hooks.setups[0](t.engine, options, error)) << error;
  ASSERT_NE(fistlane::installedLocalServices(), nullptr);
  // Comparing pointers shows that the engine uses the installed object itself, not a second one.
  EXPECT_EQ(t.engine.services().ads, fistlane::installedLocalServices()->ads.get());
  EXPECT_EQ(fistlane::installedLocalServices()->ads->mode(), AdsMode::Off);
  // With --signed-out set, a sign-in attempt must leave the player signed out.
  t.engine.services().games->signIn(nullptr);
  EXPECT_FALSE(t.engine.services().games->isSignedIn());
  ASSERT_TRUE(t.engine.services().update);
  t.engine.services().update();

  // This replaces the whole map, and the set-up must refuse the bad value itself, as no flag check
  // runs first.
  options.extra = {{"--ads", "loud"}};
  EXPECT_FALSE(hooks.setups[0](t.engine, options, error));
}

}  // namespace
