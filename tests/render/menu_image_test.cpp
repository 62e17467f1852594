// The menu as a player sees it at the four phone sizes: the game's name at the top, each turning
// object whole on the screen at every angle of its turn, and its name drawn under it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/render.h"
#include "platform/ui.h"
#include "render_fixture.h"
#include "scenes/scenes.h"

namespace rendertest {
namespace {

// Builds the menu scene at a phone size, runs it for 20 frames and checks the layout against the
// last picture. Label rectangles are looked up by object name, the room a turning object needs is
// worked out by sending its corners through project(), and drawn text is detected by counting
// near-white pixels. All boxes are in screen pixels with y up. openMenu() has to run before a
// rectangle or pixel is read.
class MenuScreen : public RenderTest, public ::testing::WithParamInterface<PhoneSize> {
 protected:
  void openMenu() {
    const PhoneSize s = GetParam();
    dataDir = std::filesystem::temp_directory_path() / ("fistlane-render-menu-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dataDir);
    run([](fl::Scene& scene) { scenes::buildMenu(scene); }, 20, s.w, s.h);
  }
  fl::Rect rectOf(const char* name) const { return engine->scene().find(name)->get<fl::UiRect>()->screenRect; }

  // The screen box a turning object can reach: its corners at every angle of its turn about z.
  fl::Rect reachOf(const char* name) const {
    const fl::Object& o = *engine->scene().find(name);
    // Starts inside out, so the first projected corner sets both ends of the box.
    fl::Rect r{fl::Vec2(1e9f), fl::Vec2(-1e9f)};
    // A square cross-section repeats after a quarter turn, so these 30 angles stand for the whole
    // turn as long as the x and y scales are equal.
    for (int deg = 0; deg < 90; deg += 3) {
      const fl::Quat turn = fl::euler(0.f, 0.f, float(deg));
      for (int k = 0; k < 8; ++k) {
        // The bits of k pick the signs: k = 5 gives (0.5, -0.5, 0.5).
        const fl::Vec3 corner((k & 1) ? 0.5f : -0.5f, (k & 2) ? 0.5f : -0.5f, (k & 4) ? 0.5f : -0.5f);
        const fl::Vec3 world = o.position() + turn * (corner * o.localScale());
        const fl::Vec2 p = project(world);
        r.min = glm::min(r.min, p);
        r.max = glm::max(r.max, p);
      }
    }
    return r;
  }
  int whiteIn(const fl::Rect& r) const {
    int n = 0;
    for (int y = std::max(0, int(r.min.y)); y < std::min(h, int(r.max.y)); ++y)
      for (int x = std::max(0, int(r.min.x)); x < std::min(w, int(r.max.x)); ++x) {
        const Pixel p = at(x, y);
        n += p.r > 225 && p.g > 225 && p.b > 225;
      }
    return n;
  }
  // Strict comparisons: boxes that only share an edge do not overlap.
  static bool overlap(const fl::Rect& a, const fl::Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
  }
};

TEST_P(MenuScreen, NamesTheGameAndEachObjectAndShowsEveryObjectWhole) {
  openMenu();
  const fl::Rect title = rectOf("GameTitle");
  EXPECT_GT(whiteIn(title), 200) << "the name is drawn";
  EXPECT_GT(title.min.y, 0.75f * float(h)) << "along the top";
  EXPECT_FALSE(overlap(title, rectOf("SoundButton")));

  struct Object {
    const char* cube;
    const char* label;
  };
  const Object objects[] = {{"PlayButton", "PlayLabel"}, {"Reitings", "RatingsLabel"}, {"ImageBox", "PhotosLabel"}};
  for (const Object& o : objects) {
    SCOPED_TRACE(o.cube);
    const fl::Rect reach = reachOf(o.cube);
    EXPECT_GE(reach.min.x, 0.f);
    EXPECT_LE(reach.max.x, float(w));
    EXPECT_GE(reach.min.y, 0.f);
    EXPECT_LE(reach.max.y, float(h));
    EXPECT_FALSE(overlap(reach, title));
    const fl::Rect label = rectOf(o.label);
    EXPECT_GT(whiteIn(label), 50) << "the name is drawn";
    for (const Object& other : objects) EXPECT_FALSE(overlap(label, reachOf(other.cube))) << "clear of " << other.cube;
    // With y up, this is the object's lowest reach minus the label's top edge, negative when the
    // label starts higher than that. At 540x960 the gap must stay under 57.6 pixels and the
    // centres within 10.8.
    const float gap = reach.min.y - label.max.y;  // under its object
    EXPECT_GE(gap, 0.f);
    EXPECT_LT(gap, 0.06f * float(h)) << "by its object";
    EXPECT_NEAR(label.center().x, (reach.min.x + reach.max.x) * 0.5f, 0.02f * float(w));
  }
}

INSTANTIATE_TEST_SUITE_P(Phones, MenuScreen,
                         phoneSizes(),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace rendertest
