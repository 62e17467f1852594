// Widgets: scaler, anchored layout, grid, cast order, button clicks, slider drags and scroll drags.
#include <gtest/gtest.h>

#include "helpers.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace {

using fl::Object;
using fl::Vec2;

TEST(CanvasScaler, ScaleAtThreeScreenSizes) {
  struct C {
    Vec2 screen;
    float match, want;
  };
  // With match 0 only the width ratio to 1080 x 1920 counts, with 1 only the height ratio. In
  // between the two are blended as powers, not averaged: 540 x 1920 at 0.5 has ratios 0.5 and 1
  // and must give sqrt(0.5) = 0.7071, where a plain average would give 0.75.
  const C cases[] = {{{1080, 1920}, 0.f, 1.f},  {{540, 960}, 0.f, 0.5f},   {{1440, 1920}, 0.f, 4.f / 3},
                     {{1440, 1920}, 1.f, 1.f},  {{540, 1920}, 0.5f, 0.70710678f}, {{2160, 1920}, 0.5f, 1.41421356f}};
  for (const auto& c : cases) {
    fl::CanvasScaler s;
    s.matchWidthOrHeight = c.match;
    EXPECT_NEAR(s.scaleFor(c.screen), c.want, 1e-5f) << c.screen.x << "x" << c.screen.y << " match " << c.match;
  }
}

// Builds one fresh engine with a stretched root canvas per test. The members depend on their
// order: t has to be constructed before canvas, because the initializer of canvas calls make(),
// which creates the object in t's scene.
struct UiFixture {
  fltest::TestEngine t;
  Object& canvas = make();
  Object& make() {
    Object& c = t.scene().create("Canvas");
    c.add<fl::Canvas>();
    c.add<fl::CanvasScaler>();
    auto& r = c.add<fl::UiRect>();
    // Anchors at opposite corners with a zero sizeDelta make the root rectangle equal to the whole
    // screen.
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 1};
    r.sizeDelta = {0, 0};
    return c;
  }
  // A null parent means the fixture's canvas. Every widget gets an Image, which is what makes it a
  // target for cast() and for pointer events, so even plain containers in these tests can be hit.
  Object& widget(const std::string& name, Object* parent, Vec2 aMin, Vec2 aMax, Vec2 pivot, Vec2 pos, Vec2 size) {
    Object& o = t.scene().create(name, parent ? parent : &canvas);
    auto& r = o.add<fl::UiRect>();
    r.anchorMin = aMin;
    r.anchorMax = aMax;
    r.pivot = pivot;
    r.anchoredPosition = pos;
    r.sizeDelta = size;
    o.add<fl::Image>();
    return o;
  }
  // The cast is unchecked and relies on the test engine running with NullGraphics.
  void setScreen(Vec2 s) { static_cast<fl::NullGraphics&>(t.engine.graphics()).setScreenSize(s); }
  // Returns the rectangle from the latest layout pass, in screen units. After changing anchors,
  // scale or grid settings, call layout() before reading it.
  fl::Rect rect(Object& o) { return o.get<fl::UiRect>()->screenRect; }
  void layout() { t.engine.ui().layout(t.scene(), t.engine.screenSize()); }
};

void expectRect(const fl::Rect& r, Vec2 mn, Vec2 mx) {
  EXPECT_NEAR(r.min.x, mn.x, 1e-3f);
  EXPECT_NEAR(r.min.y, mn.y, 1e-3f);
  EXPECT_NEAR(r.max.x, mx.x, 1e-3f);
  EXPECT_NEAR(r.max.y, mx.y, 1e-3f);
}

TEST(UiLayout, AnchoredRectanglesAtThreeScreenSizes) {
  struct C {
    const char* name;
    Vec2 aMin, aMax, pivot, pos, size;
    Vec2 mn, mx;  // canvas units, reference 1080 x 1920
  };
  // Expected corners come from the anchor point plus pos, with size spread around it by the pivot.
  // Top left: (0, 1920) + (20, -30) = (20, 1890) is the upper left corner, so y runs from 1790 to
  // 1890. When the anchors differ on an axis, size is added to the anchored span: 1080 - 40 = 1040
  // wide, centred on 540, gives 20 to 1060.
  const C cases[] = {
      {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {490, 935}, {590, 985}},
      {"top left", {0, 1}, {0, 1}, {0, 1}, {20, -30}, {200, 100}, {20, 1790}, {220, 1890}},
      {"stretched across the bottom", {0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {-40, 80}, {20, 10}, {1060, 90}},
      {"top right, pivot centre", {1, 1}, {1, 1}, {0.5f, 0.5f}, {-60, -60}, {120, 120}, {960, 1800}, {1080, 1920}},
  };
  const float scales[] = {1.f, 0.5f, 2.f};
  for (float k : scales) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " at scale " << k);
      UiFixture f;
      f.setScreen(Vec2(1080, 1920) * k);
      Object& w = f.widget("w", nullptr, c.aMin, c.aMax, c.pivot, c.pos, c.size);
      f.layout();
      expectRect(f.rect(w), c.mn * k, c.mx * k);
      // The screen rectangle grows with k but the parent size does not: it stays in canvas units
      // at each scale.
      EXPECT_EQ(f.t.engine.ui().parentSize(w), Vec2(1080, 1920));
    }
  }
}

TEST(UiLayout, ChildrenAreRelativeToTheirParentAndScaleWithIt) {
  UiFixture f;
  Object& panel = f.widget("panel", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 200}, {400, 300});
  // The panel spans (100, 200) to (500, 500). Anchor and pivot are both the upper right corner, so
  // this 50 x 50 child ends exactly at (500, 500).
  Object& inner = f.widget("inner", &panel, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 50});
  f.layout();
  expectRect(f.rect(inner), {450, 450}, {500, 500});
  EXPECT_EQ(f.t.engine.ui().parentSize(inner), Vec2(400, 300));
  panel.get<fl::UiRect>()->scale = {2, 2};  // about the panel's pivot at (100, 200)
  f.layout();
  expectRect(f.rect(panel), {100, 200}, {900, 800});
  // Doubling the panel moves its upper right corner to (900, 800) and also doubles the child to
  // 100 x 100.
  expectRect(f.rect(inner), {800, 700}, {900, 800});
}

TEST(UiLayout, GridPlacesChildrenInRowsFromTheTopLeft) {
  UiFixture f;
  Object& grid = f.widget("grid", nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {340, 1000});
  auto& g = grid.add<fl::GridLayout>();
  g.cellSize = {100, 100};
  g.spacing = {10, 20};
  g.paddingLeft = 5;
  g.paddingTop = 7;
  std::vector<Object*> cells;
  // The centred anchors and 1 x 1 size are deliberately unlike a grid cell, so the expected
  // rectangles can only come from the grid overriding them.
  for (int i = 0; i < 5; ++i) cells.push_back(&f.widget("c" + std::to_string(i), &grid, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1, 1}));
  cells[1]->setActive(false);  // skipped, takes no cell
  f.layout();
  // Width 340 - 5 padding: three cells of 100 with two gaps of 10 fit (325).
  expectRect(f.rect(*cells[0]), {5, 893}, {105, 993});
  expectRect(f.rect(*cells[2]), {115, 893}, {215, 993});
  expectRect(f.rect(*cells[3]), {225, 893}, {325, 993});
  expectRect(f.rect(*cells[4]), {5, 773}, {105, 873});
  g.columns = 1;
  f.layout();
  // With a single column, cell 2 drops to the second row, not the third, because the inactive cell
  // 1 still takes no place.
  expectRect(f.rect(*cells[2]), {5, 773}, {105, 873});
}

TEST(UiCast, FrontToBackAndTargetsOnly) {
  UiFixture f;
  Object& back = f.widget("back", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  Object& child = f.widget("child", &back, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 200});
  Object& front = f.widget("front", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
  Object& ghost = f.widget("ghost", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
  ghost.get<fl::Image>()->raycastTarget = false;
  Object& hidden = f.widget("hidden", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
  hidden.setActive(false);
  // No layout() call comes first, so the cast has to work with widgets that were only just
  // created.
  auto hits = f.t.engine.ui().cast({540, 960});
  // Children come before their parent and later siblings before earlier ones. The two excluded
  // widgets were created last and would otherwise head the list.
  EXPECT_EQ(hits, (std::vector<Object*>{&front, &child, &back}));
  EXPECT_EQ(f.t.engine.ui().cast({10, 10}), std::vector<Object*>{&back});
  // A second canvas with a higher sort order is in front of the first.
  Object& top = f.t.scene().create("Top");
  top.add<fl::Canvas>().sortOrder = 5;
  Object& over = f.widget("over", &top, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {50, 50});
  EXPECT_EQ(f.t.engine.ui().cast({10, 10}), (std::vector<Object*>{&over, &back}));
  f.layout();
  // The draw order runs the opposite way to cast(): the frontmost widget is painted last.
  EXPECT_EQ(f.t.engine.ui().drawOrder().back(), &over);
}

// Gives each pointer event a frame of its own, so a test can look at the state between press, move
// and release.
struct PointerScript {
  UiFixture& f;
  void at(fl::PointerEvent::Kind k, Vec2 p) {
    f.t.engine.input().push({k, p});
    f.t.engine.frame(0.02f);
  }
};

TEST(UiEvents, AClickIsAReleaseOverTheButtonThatWasPressed) {
  struct C {
    const char* name;
    Vec2 down, up;
    bool interactable;
    int clicks;
  };
  const C cases[] = {{"press and release on it", {540, 960}, {545, 965}, true, 1},
                     {"release elsewhere", {540, 960}, {100, 100}, true, 0},
                     {"press elsewhere, release on it", {100, 100}, {540, 960}, true, 0},
                     {"not interactable", {540, 960}, {540, 960}, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UiFixture f;
    Object& b = f.widget("button", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100});
    int clicks = 0;
    auto& btn = b.add<fl::Button>();
    btn.onClick = [&] { ++clicks; };
    btn.interactable = c.interactable;
    // A caption on the button is hit first; the click still goes to the button.
    Object& label = f.widget("label", &b, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    (void)label;
    PointerScript s{f};
    s.at(fl::PointerEvent::Kind::Down, c.down);
    // A button that is not interactable still counts as a widget under the pointer. It only
    // refuses the click.
    EXPECT_EQ(f.t.engine.ui().pointerOverWidget(), c.down == Vec2(540, 960));
    s.at(fl::PointerEvent::Kind::Up, c.up);
    EXPECT_EQ(clicks, c.clicks);
  }
}

TEST(UiEvents, ButtonPressAndReleaseInOneFrame) {
  UiFixture f;
  Object& b = f.widget("button", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100});
  int clicks = 0;
  b.add<fl::Button>().onClick = [&] { ++clicks; };
  f.t.engine.input().push({fl::PointerEvent::Kind::Down, {540, 960}});
  f.t.engine.input().push({fl::PointerEvent::Kind::Up, {540, 960}});
  // Both events wait in the queue for this one frame. Reading only the pointer's final state would
  // miss the press and lose the click.
  f.t.engine.frame(0.02f);
  EXPECT_EQ(clicks, 1);
}

// A paused game still routes taps to its widgets: a full-screen advert's close control must work
// while the game under it stands still.
TEST(UiEvents, ButtonsStillClickWhileTheGameIsPaused) {
  UiFixture f;
  Object& b = f.widget("button", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100});
  int clicks = 0;
  b.add<fl::Button>().onClick = [&] { ++clicks; };
  f.t.engine.setPaused(fl::Engine::PauseReason::Advert, true);
  PointerScript s{f};
  s.at(fl::PointerEvent::Kind::Down, {540, 960});
  EXPECT_TRUE(f.t.engine.ui().pointerOverWidget());
  s.at(fl::PointerEvent::Kind::Up, {540, 960});
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(f.t.engine.time().paused);
}

TEST(UiEvents, SliderFollowsThePointerAndNotifiesChanges) {
  UiFixture f;
  Object& o = f.widget("slider", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 40});
  auto& s = o.add<fl::Slider>();
  s.minValue = 0;
  s.maxValue = 10;
  std::vector<float> seen;
  s.onValueChanged = [&](float v) { seen.push_back(v); };
  PointerScript p{f};
  // The bar runs from x = 100 to 500, so x = 200 is a quarter of the way and gives 2.5. The press
  // alone already sets the value.
  p.at(fl::PointerEvent::Kind::Down, {200, 120});
  p.at(fl::PointerEvent::Kind::Move, {300, 300});  // off the bar vertically: still dragging
  p.at(fl::PointerEvent::Kind::Move, {900, 120});  // past the end: clamped
  p.at(fl::PointerEvent::Kind::Move, {900, 120});  // no change, no notification
  p.at(fl::PointerEvent::Kind::Up, {900, 120});
  p.at(fl::PointerEvent::Kind::Move, {100, 120});  // released: no longer dragging
  EXPECT_EQ(seen, (std::vector<float>{2.5f, 5.f, 10.f}));
  // This leaves seen untouched, so the clamped setValue(-5) that follows is a real change from 3
  // to 0 and adds the fourth entry.
  s.setValueWithoutNotify(3);
  EXPECT_EQ(s.value(), 3.f);
  s.setValue(-5);
  EXPECT_EQ(s.value(), 0.f);
  EXPECT_EQ(seen.back(), 0.f);
  s.setValue(0);
  EXPECT_EQ(seen.size(), 4u);
}

TEST(UiEvents, ScrollViewDragMovesItsContentAndCancelsTheClick) {
  UiFixture f;
  Object& view = f.widget("view", nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {500, 500});
  view.add<fl::ScrollView>();
  // The content hangs from the top edge of the view and is 1500 high in a 500 high window, which
  // leaves 1000 units of scroll.
  Object& content = f.widget("content", &view, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 1500});
  Object& tile = f.widget("tile", &content, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {100, 100});
  int clicks = 0;
  tile.add<fl::Button>().onClick = [&] { ++clicks; };
  PointerScript p{f};
  p.at(fl::PointerEvent::Kind::Down, {50, 450});
  p.at(fl::PointerEvent::Kind::Move, {50, 650});
  p.at(fl::PointerEvent::Kind::Up, {50, 650});
  // The tile moved 200 units with the pointer and now spans y 600 to 700, so the release at 650 is
  // over the pressed button. Only the drag stops it from being a click.
  EXPECT_EQ(clicks, 0);
  EXPECT_NEAR(view.get<fl::ScrollView>()->position, 200.f, 1e-3f);
  EXPECT_NEAR(f.rect(tile).max.y, 700.f, 1e-3f) << "content moved up";
  p.at(fl::PointerEvent::Kind::Down, {50, 100});
  p.at(fl::PointerEvent::Kind::Move, {50, 5000});
  p.at(fl::PointerEvent::Kind::Up, {50, 5000});
  EXPECT_NEAR(view.get<fl::ScrollView>()->position, 1000.f, 1e-3f) << "clamped to the content";
  // A small wobble is still a click (the tile now sits 1000 units higher).
  p.at(fl::PointerEvent::Kind::Down, {50, 1450});
  p.at(fl::PointerEvent::Kind::Up, {53, 1453});
  EXPECT_EQ(clicks, 1);
  (void)content;
}

}  // namespace
