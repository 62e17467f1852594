// The house adverts as drawn: every text on them reads at a contrast of at least 4.5 to 1 against
// what is drawn behind it, measured from the picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/render.h"
#include "platform/ui.h"
#include "render_fixture.h"
#include "services/local/local_ads.h"
#include "services/local/overlay.h"

namespace rendertest {
namespace {

struct AdvertCase {
  const char* name;
  const char* placement;  // "banner" for the banner strip
  double seconds;         // how long it has been up (the captions change every 2 s)
  bool asked;             // the rewarded advert's close question is up
};

class AdvertText : public RenderTest, public ::testing::WithParamInterface<AdvertCase> {};

TEST_P(AdvertText, EveryTextReadsAtFourAndAHalfToOne) {
  const AdvertCase& c = GetParam();
  // The brightest thing of the game (its sun) fills the view behind the adverts' shades and panels.
  run([](fl::Scene& s) { addCamera(s, {0.f, 0.f, -5.f}, {1.f, 0.55f, 0.35f, 1.f}); }, 1, 540, 960);
  fistlane::LocalAds ads(*engine, fistlane::AdsMode::Normal);
  fl::Services services;
  services.ads = &ads;
  services.update = [&ads] { ads.update(); };
  engine->setServices(services);
  ads.initialize("1234567", false);
  while (engine->time().real < 2.0) frame();
  const std::string placement = c.placement;
  if (placement == "banner") {
    ads.setBannerPosition(fl::BannerPosition::TopCenter);
    ads.showBanner("banner");
  } else {
    ads.show(placement);
  }
  const double from = engine->time().real;
  while (engine->time().real < from + c.seconds) frame();
  if (c.asked) {
    ASSERT_TRUE(ads.closeControl() && ads.closeControl()->activeSelf());
    const fl::Vec2 at = fistlane::overlay::screenCentre(*ads.closeControl());
    engine->input().push({fl::PointerEvent::Kind::Down, at});
    frame();
    engine->input().push({fl::PointerEvent::Kind::Up, at});
    frame();
    ASSERT_TRUE(ads.closeQuestion() && ads.closeQuestion()->activeSelf());
  }
  frame();
  // With the question up, its panel covers what is behind it: its own texts are the ones to read.
  fl::Object* root = placement == "banner" ? ads.bannerStrip() : c.asked ? ads.closeQuestion() : ads.advertOverlay();
  ASSERT_NE(root, nullptr);

  int texts = 0;
  std::vector<fl::Object*> all{root};
  for (std::size_t i = 0; i < all.size(); ++i)
    for (fl::Object* child : all[i]->children()) all.push_back(child);
  for (fl::Object* each : all) {
    fl::Object& o = *each;
    const fl::Text* t = o.get<fl::Text>();
    if (!t || t->text.empty() || !o.activeInHierarchy()) continue;
    SCOPED_TRACE("\"" + t->text + "\"");
    std::size_t glyphs = 0;
    const float ratio = textContrast(o.get<fl::UiRect>()->screenRect, t->color, glyphs);
    ASSERT_GT(glyphs, 20u) << "not drawn in its colour";
    EXPECT_GE(ratio, 4.5f);
    ++texts;
  }
  EXPECT_GT(texts, 0);
}

INSTANTIATE_TEST_SUITE_P(
    HouseAdverts, AdvertText,
    ::testing::Values(AdvertCase{"RewardedFirstSlide", "rewardedVideo", 0.5, false},
                      AdvertCase{"RewardedSecondSlide", "rewardedVideo", 2.5, false},
                      AdvertCase{"RewardedFourthSlide", "rewardedVideo", 6.5, false},
                      AdvertCase{"RewardedCloseQuestion", "rewardedVideo", 3.2, true},
                      AdvertCase{"Interstitial", "video", 0.5, false},
                      AdvertCase{"BannerFirstSlide", "banner", 0.1, false},
                      AdvertCase{"BannerSecondSlide", "banner", 2.0, false},
                      AdvertCase{"BannerFourthSlide", "banner", 6.0, false}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace rendertest
