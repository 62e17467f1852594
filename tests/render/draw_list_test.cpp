// The frame's draw list on the engine's null graphics (no GL): what is drawn, in which order, where
// the objects are drawn between fixed steps, and that the real game moves smoothly on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "player/moving_char.h"
#include "platform/behaviour.h"
#include "platform/draw_list.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/helpers.h"
#include "scenes/assets.h"
#include "scenes/scenes.h"

namespace {

using fl::DrawList;
using Kind = fl::DrawList::Kind;
using Layer = fl::DrawList::Layer;

class DrawListTest : public ::testing::Test {
 protected:
  DrawListTest() : engine(fltest::quietDesc(dir.path)) {
    static_cast<fl::NullGraphics&>(engine.graphics()).setScreenSize({540.f, 960.f});
  }
  fl::Object& camera(fl::Vec3 at = fl::Vec3(0.f)) {
    fl::Object& c = engine.scene().create("Main Camera");
    c.add<fl::Camera>();
    c.setLocalPosition(at);
    return c;
  }
  fl::Object& mesh(const char* name, fl::Vec3 at, const char* shader = "lit", float alpha = 1.f) {
    fl::Object& o = engine.scene().create(name);
    auto& r = o.add<fl::MeshRenderer>();
    r.mesh = scenes::assets::cube();
    r.material.shader = fl::findShader(shader);
    r.material.color.w = alpha;
    o.setLocalPosition(at);
    return o;
  }
  fl::Object& widget(fl::Object& parent, const char* name, fl::Vec2 pos, fl::Vec2 size) {
    fl::Object& o = engine.scene().create(name, &parent);
    auto& r = o.add<fl::UiRect>();
    r.anchoredPosition = pos;
    r.sizeDelta = size;
    return o;
  }
  const DrawList& list() const { return engine.drawList(); }
  // Names of the objects of the mesh items of one layer, in submission order.
  std::vector<std::string> meshes(Layer layer) const {
    std::vector<std::string> out;
    for (const auto& it : list().items)
      if (it.kind == Kind::Mesh && it.layer == layer) out.push_back(list().meshes[it.index].object->name());
    return out;
  }
  const fl::MeshDraw* drawnOf(const fl::Object& o) const {
    for (const auto& m : list().meshes)
      if (m.object == &o) return &m;
    return nullptr;
  }

  fltest::TempDir dir;
  fl::Engine engine;
};

TEST_F(DrawListTest, OpaqueFrontToBackThenSeeThroughBackToFrontThenSpritesPassesAndWidgets) {
  camera();
  mesh("far", {0.f, 0.f, 30.f});
  mesh("near", {0.f, 0.f, 5.f});
  mesh("middle", {1.f, 0.f, 12.f});
  mesh("holo-near", {0.f, 1.f, 8.f}, "holo");
  mesh("faded-far", {0.f, -1.f, 40.f}, "lit", 0.5f);
  mesh("holo-middle", {-1.f, 0.f, 20.f}, "holo");
  mesh("behind", {0.f, 0.f, -10.f});
  fl::Object& sparks = engine.scene().create("Sparks");
  sparks.setLocalPosition({0.f, 0.f, 10.f});
  sparks.add<fl::ParticleEmitter>().play();
  engine.frame(1.f / 60.f);

  EXPECT_EQ(meshes(Layer::Opaque), (std::vector<std::string>{"near", "middle", "far"}));
  EXPECT_EQ(meshes(Layer::Transparent), (std::vector<std::string>{"faded-far", "holo-middle", "holo-near"}));
  EXPECT_EQ(list().culled, 1) << "the cube behind the camera";
  EXPECT_FALSE(list().sprites.empty());
  // Layers never go back: the scene, its sprites, the image passes, then the widgets.
  for (std::size_t i = 1; i < list().items.size(); ++i)
    EXPECT_LE(int(list().items[i - 1].layer), int(list().items[i].layer)) << i;
}

TEST_F(DrawListTest, WidgetsFollowTheSceneInCanvasAndTreeOrderWithNestedClips) {
  camera();
  mesh("cube", {0.f, 0.f, 5.f});
  fl::Object& back = engine.scene().create("Back");
  back.add<fl::Canvas>().sortOrder = 0;
  fl::Object& front = engine.scene().create("Front");
  front.add<fl::Canvas>().sortOrder = 5;
  // Made first but drawn last: the higher sort order is in front.
  widget(front, "On top", {0.f, 0.f}, {50.f, 50.f}).add<fl::Image>();
  fl::Object& outer = widget(back, "Outer", {0.f, 0.f}, {200.f, 200.f});
  outer.add<fl::ScrollView>();
  outer.add<fl::Image>().color = {1.f, 0.f, 0.f, 1.f};
  fl::Object& inner = widget(outer, "Inner", {80.f, 80.f}, {100.f, 100.f});
  inner.add<fl::ScrollView>();
  widget(inner, "Caption", {0.f, 0.f}, {60.f, 20.f}).add<fl::Text>().text = "Hi";
  widget(outer, "After", {0.f, 0.f}, {10.f, 10.f}).add<fl::Image>().sprite = "heart";
  widget(back, "Hidden", {0.f, 0.f}, {10.f, 10.f}).add<fl::Image>().color.w = 0.f;
  engine.frame(1.f / 60.f);

  std::vector<std::string> order;
  std::size_t firstWidget = list().items.size(), lastScene = 0;
  for (std::size_t i = 0; i < list().items.size(); ++i) {
    const auto& it = list().items[i];
    if (it.layer == Layer::Widgets) firstWidget = std::min(firstWidget, i);
    else lastScene = i;
    switch (it.kind) {
      case Kind::Quad: order.push_back(list().quads[it.index].sprite.empty() ? "quad" : list().quads[it.index].sprite); break;
      case Kind::Text: order.push_back("text:" + list().texts[it.index].text); break;
      case Kind::Clip: order.push_back(it.index < list().clips.size() ? "clip" + std::to_string(it.index) : "unclip"); break;
      default: break;
    }
  }
  EXPECT_LT(lastScene, firstWidget);
  EXPECT_EQ(order, (std::vector<std::string>{"quad", "clip0", "clip1", "text:Hi", "clip0", "heart", "unclip", "quad"}));
  ASSERT_EQ(list().clips.size(), 2u);
  const fl::Rect& o = list().clips[0];
  const fl::Rect& n = list().clips[1];
  // The inner clip is the inner rectangle cut to the outer one.
  const fl::Rect innerRect = inner.get<fl::UiRect>()->screenRect;
  EXPECT_EQ(n.min, glm::max(innerRect.min, o.min));
  EXPECT_EQ(n.max, glm::min(innerRect.max, o.max));
  EXPECT_GT(innerRect.max.x, o.max.x) << "the fixture must stick out of the outer rectangle";
}

TEST_F(DrawListTest, GlowIsTheMaterialsAndOnlyOpaqueThingsShine) {
  camera();
  struct Case {
    const char* shader;
    float glow, alpha;
    bool shines;
  };
  const Case cases[] = {{"lit", 1.5f, 1.f, true}, {"emission", 0.f, 1.f, false}, {"holo", 1.5f, 1.f, false},
                        {"lit", 1.5f, 0.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shader) + " glow " + std::to_string(c.glow) + " alpha " + std::to_string(c.alpha));
    fl::Object& o = mesh("thing", {0.f, 0.f, 6.f}, c.shader, c.alpha);
    o.get<fl::MeshRenderer>()->material.glow = c.glow;
    engine.frame(1.f / 60.f);
    ASSERT_EQ(list().sprites.size(), c.shines ? 1u : 0u);
    if (c.shines) {
      const fl::MeshDraw* d = drawnOf(o);
      ASSERT_NE(d, nullptr);
      // A cube seen face on is as wide as it is high: a round glow of the radius times the glow.
      EXPECT_NEAR(list().sprites[0].halfSize.x, scenes::assets::cube()->boundsRadius * c.glow, 1e-4f);
      EXPECT_NEAR(list().sprites[0].halfSize.y, scenes::assets::cube()->boundsRadius * c.glow, 1e-4f);
      EXPECT_GT(list().sprites[0].center.z, 6.f) << "behind the object";
    }
    o.destroy();
    engine.frame(1.f / 60.f);
  }
}

// A mesh seen small is drawn as the smallest of its stand-ins that its size on the screen allows;
// its glow still comes from the mesh itself.
TEST_F(DrawListTest, AMeshSeenSmallIsDrawnAsItsStandIn) {
  camera();
  fl::Mesh withLods = *scenes::assets::cube();
  const fl::MeshRef coarse = scenes::assets::cube(), coarser = scenes::assets::photoCube();
  withLods.lods = {{coarse, 40.f}, {coarser, 15.f}};
  const fl::MeshRef full = fl::makeMesh(std::move(withLods));
  // The cube's bounding radius, 0.87, spans 720 / depth pixels on this 960-pixel-high screen.
  struct Case {
    float depth;
    const fl::MeshRef* drawn;
    const char* why;
  };
  const Case cases[] = {{10.f, &full, "72 px: itself"},         {17.5f, &full, "41 px: still itself"},
                        {18.5f, &coarse, "39 px: the first"},   {30.f, &coarse, "24 px: the first"},
                        {100.f, &coarser, "7 px: the second"},  {0.5f, &full, "the camera inside its bounds"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fl::Object& o = mesh("thing", {0.f, 0.f, c.depth});
    o.get<fl::MeshRenderer>()->mesh = full;
    o.get<fl::MeshRenderer>()->material.glow = 1.f;
    engine.frame(1.f / 60.f);
    const fl::MeshDraw* d = drawnOf(o);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->mesh, *c.drawn);
    if (c.depth > 1.f) {
      ASSERT_EQ(list().sprites.size(), 1u);
      EXPECT_NEAR(list().sprites[0].halfSize.y, full->boundsRadius, 1e-4f);
    }
    o.destroy();
    engine.frame(1.f / 60.f);
  }
}

// A behaviour that draws its picture through a material, or leaves it.
class Pass : public fl::BehaviourOf<Pass> {
 public:
  const char* typeName() const override { return "Pass"; }
  void pictureRendered(fl::Picture& src, fl::Picture& dst) override {
    if (draws) engine().graphics().blit(src, dst, &material);
  }
  bool draws = true;
  fl::Material material;
};

TEST_F(DrawListTest, ImagePassesChainFromTheSceneToTheScreen) {
  fl::Object& cam = camera();
  auto& fog = cam.add<Pass>();
  fog.material.shader = fl::findShader("fog");
  fog.material.setVector("_FogColor", {1.f, 0.f, 0.f, 0.5f});
  auto& idle = cam.add<Pass>();
  idle.draws = false;
  auto& last = cam.add<Pass>();
  last.material.shader = fl::findShader("fog");
  engine.frame(1.f / 60.f);
  ASSERT_EQ(list().passes.size(), 3u);
  const int want[3][2] = {{0, 1}, {1, 2}, {2, -1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list().passes[std::size_t(i)].source, want[i][0]) << i;
    EXPECT_EQ(list().passes[std::size_t(i)].destination, want[i][1]) << i;
  }
  EXPECT_FALSE(list().passes[0].plainCopy);
  EXPECT_EQ(list().passes[0].material.getVector("_FogColor"), fl::Vec4(1.f, 0.f, 0.f, 0.5f));
  EXPECT_TRUE(list().passes[1].plainCopy) << "a pass that drew nothing hands the picture on";
  // The pass copies the material as it was: a change after the frame is the next frame's.
  fog.material.setVector("_FogColor", fl::Vec4(0.f));
  EXPECT_EQ(list().passes[0].material.getVector("_FogColor").w, 0.5f);
}

// A run that shows nothing (headless without drawing, a server's replay) collects nothing to draw,
// but the camera's image passes are the game's own code and run all the same.
TEST(DrawListShown, ARunThatShowsNothingCollectsNothingButRunsTheImagePasses) {
  for (const bool shown : {true, false}) {
    fltest::TempDir dir;
    fl::EngineDesc desc = fltest::quietDesc(dir.path);
    desc.draw = shown;
    fl::Engine engine(desc);
    fl::Object& cam = engine.scene().create("Main Camera");
    cam.add<fl::Camera>();
    auto& pass = cam.add<Pass>();
    pass.material.shader = fl::findShader("fog");
    fl::Object& cube = engine.scene().create("cube");
    cube.add<fl::MeshRenderer>().mesh = scenes::assets::cube();
    cube.setLocalPosition({0.f, 0.f, 10.f});
    fl::Object& canvas = engine.scene().create("Canvas");
    canvas.add<fl::Canvas>();
    engine.scene().create("panel", &canvas).add<fl::UiRect>().sizeDelta = {100.f, 100.f};
    engine.frame(1.f / 60.f);
    const DrawList& list = engine.drawList();
    EXPECT_EQ(list.meshes.empty(), !shown) << shown;
    EXPECT_EQ(list.items.size() > list.passes.size(), shown) << "widgets and meshes only when shown";
    EXPECT_EQ(list.passes.size(), 1u) << shown;
  }
}

// Moves its object along x by `speed` units per fixed step.
class Slide : public fl::BehaviourOf<Slide> {
 public:
  const char* typeName() const override { return "Slide"; }
  void fixedTick() override { object().setLocalPosition(object().localPosition() + fl::Vec3(speed, 0.f, 0.f)); }
  float speed = 0.01f;
};

// x where the list draws the object, per frame.
std::vector<float> drawnXs(fl::Engine& engine, const fl::Object& o, float dt, int frames) {
  std::vector<float> xs;
  for (int i = 0; i < frames; ++i) {
    engine.frame(dt);
    for (const auto& m : engine.drawList().meshes)
      if (m.object == &o) xs.push_back(m.model[3].x);
  }
  return xs;
}

TEST_F(DrawListTest, MotionIsDrawnBetweenFixedStepsAtEveryFrameRate) {
  camera({0.f, 0.f, -10.f});
  fl::Object& o = mesh("slider", {0.f, 0.f, 0.f});
  fl::Object& child = mesh("rider", {0.f, 0.f, 0.f});
  child.setParent(&o, false);
  o.add<Slide>();
  for (float hz : {30.f, 50.f, 60.f, 144.f}) {
    SCOPED_TRACE(hz);
    o.setLocalPosition(fl::Vec3(0.f));
    const std::vector<float> xs = drawnXs(engine, child, 1.f / hz, 120);
    ASSERT_EQ(xs.size(), 120u);
    const float step = 0.01f * 50.f / hz;  // 0.01 per 0.02 s step, per frame of 1/hz
    for (std::size_t i = 60; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], step, step * 0.02f) << i;
    // Never ahead of the game: what is drawn lies between the last two steps.
    EXPECT_LE(xs.back(), o.position().x + 1e-4f);
    EXPECT_GE(xs.back(), o.position().x - 0.01f - 1e-4f);
  }
}

TEST_F(DrawListTest, WhatAppearsJumpsOrChangesParentIsDrawnWhereItIs) {
  camera({0.f, 0.f, -10.f});
  fl::Object& o = mesh("slider", {0.f, 0.f, 0.f});
  o.add<Slide>();
  fl::Object& holder = mesh("holder", {3.f, 0.f, 0.f});
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a jump", [&] { o.setLocalPosition(o.localPosition() + fl::Vec3(0.f, 0.f, 50.f)); }},
      {"shown again", [&] { o.setActive(false); engine.frame(1.f / 60.f); o.setActive(true); }},
      {"a new parent", [&] { o.setParent(&holder, true); }},
      {"back to the top", [&] { o.setParent(nullptr, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 5; ++i) engine.frame(1.f / 60.f);
    c.change();
    engine.frame(0.f);  // no step falls due: drawn with the last step's alpha
    const fl::MeshDraw* d = drawnOf(o);
    ASSERT_NE(d, nullptr);
    const fl::Vec3 at = fl::Vec3(d->model[3]);
    EXPECT_LT(glm::length(at - o.position()), 1e-4f) << at.x << " " << at.y << " " << at.z;
  }
  // A copy made during a step is drawn at its place, not at the template's or the origin.
  fl::Object& tpl = engine.scene().createTemplate("Template");
  tpl.add<fl::MeshRenderer>().mesh = scenes::assets::cube();
  fl::Object& made = engine.scene().copy(tpl, {1.f, 1.f, 2.f}, fl::Quat(1.f, 0.f, 0.f, 0.f));
  engine.frame(0.f);
  const fl::MeshDraw* d = drawnOf(made);
  ASSERT_NE(d, nullptr);
  EXPECT_LT(glm::length(fl::Vec3(d->model[3]) - fl::Vec3(1.f, 1.f, 2.f)), 1e-5f);
}

TEST_F(DrawListTest, TheCameraIsDrawnBetweenStepsToo) {
  fl::Object& cam = camera({0.f, 0.f, -10.f});
  cam.add<Slide>().speed = 0.05f;  // drawn between x and x - 0.05
  mesh("still", {0.f, 0.f, 0.f});
  engine.frame(1.f / 60.f);
  engine.frame(1.f / 60.f);
  engine.frame(0.01f);
  const fl::Vec3 drawn = list().view.position;
  EXPECT_LT(drawn.x, cam.position().x - 1e-3f) << "between the last two steps";
  EXPECT_GT(drawn.x, cam.position().x - 0.05f);
  const fl::Mat4 want = cam.get<fl::Camera>()->viewProjection({540.f, 960.f}, drawn, cam.rotation());
  EXPECT_EQ(list().view.viewProjection, want);
}

// Fades its pass's fog colour by `perStep` each fixed step, or each frame (as the game's fades do).
class Fade : public Pass {
 public:
  const char* typeName() const override { return "Fade"; }
  void fixedTick() override {
    if (!perFrame) change();
  }
  void frameTick() override {
    if (perFrame) change();
  }
  void change() {
    fl::Vec4 c = material.getVector("_FogColor");
    material.setVector("_FogColor", c + fl::Vec4(0.f, 0.f, 0.5f, 1.f) * perStep);
  }
  float perStep = 0.01f;
  bool perFrame = false;
};

TEST_F(DrawListTest, AnImagePassFadesBetweenStepsLikeAPlacement) {
  fl::Object& cam = camera();
  auto& fade = cam.add<Fade>();
  fade.material.shader = fl::findShader("fog");
  fade.material.setVector("_FogColor", fl::Vec4(0.f));
  fade.material.setFloat("_FogMinDistance", 3.f);
  auto drawnW = [&] { return list().passes.at(0).material.getVector("_FogColor").w; };
  for (float hz : {30.f, 60.f, 144.f}) {
    SCOPED_TRACE(hz);
    fade.material.setVector("_FogColor", fl::Vec4(0.f));
    std::vector<float> ws;
    for (int i = 0; i < 120; ++i) {
      engine.frame(1.f / hz);
      const float w = fade.material.getVector("_FogColor").w;
      ws.push_back(drawnW());
      // Never ahead of the game, and at most one step behind it.
      EXPECT_LE(ws.back(), w + 1e-5f) << i;
      EXPECT_GE(ws.back(), w - 0.01f - 1e-5f) << i;
      EXPECT_NEAR(list().passes[0].material.getVector("_FogColor").z, ws.back() * 0.5f, 1e-5f) << "every channel";
    }
    const float step = 0.01f * 50.f / hz;
    for (std::size_t i = 60; i < ws.size(); ++i) EXPECT_NEAR(ws[i] - ws[i - 1], step, step * 0.02f) << i;
    EXPECT_EQ(list().passes[0].material.getFloat("_FogMinDistance"), 3.f) << "what does not change stays";
  }
  // Changed in frames (the game's fades are routines of one change a frame): still never ahead,
  // never more than a step's changes behind, and the game's own value is untouched.
  fade.perFrame = true;
  fade.material.setVector("_FogColor", fl::Vec4(0.f));
  for (int i = 0; i < 60; ++i) {
    engine.frame(1.f / 60.f);
    const float w = fade.material.getVector("_FogColor").w;
    EXPECT_NEAR(w, 0.01f * float(i + 1), 1e-4f) << "the fade's own value moves by whole changes";
    EXPECT_LE(drawnW(), w + 1e-5f) << i;
    EXPECT_GE(drawnW(), w - 0.02f - 1e-5f) << i;
  }
  // Once it stops, what is drawn arrives where the game is at the next step.
  fade.perFrame = false;
  fade.perStep = 0.f;
  engine.frame(1.f / 50.f);
  engine.frame(1.f / 50.f);
  EXPECT_EQ(drawnW(), fade.material.getVector("_FogColor").w);
}

TEST_F(DrawListTest, APoseIsDrawnWhileItsFlagIsOnAndEasesInAndOut) {
  camera({0.f, 0.f, -10.f});
  fl::Object& fist = mesh("fist", {0.f, 0.f, 0.f});
  auto& anim = fist.add<fl::Animator>();
  anim.poses.push_back({"FistIn", fl::Vec3(0.f, 1.f, 0.f), fl::euler(30.f, 0.f, 0.f), fl::Vec3(1.2f), 0.1f});
  const fl::Mat4 own = fist.worldMatrix();
  auto drawn = [&] { return drawnOf(fist)->model; };
  engine.frame(1.f / 60.f);
  EXPECT_EQ(drawn(), own) << "off: drawn where it is";
  anim.setBool("FistIn", true);
  engine.frame(1.f / 60.f);
  const float partway = fl::Vec3(drawn()[3]).y;
  EXPECT_GT(partway, 0.f);
  EXPECT_LT(partway, 1.f) << "easing in, not there at once";
  for (int i = 0; i < 10; ++i) engine.frame(1.f / 60.f);
  const fl::Mat4 posed = own * glm::translate(fl::Mat4(1.f), fl::Vec3(0.f, 1.f, 0.f)) *
                         glm::mat4_cast(fl::euler(30.f, 0.f, 0.f)) * glm::scale(fl::Mat4(1.f), fl::Vec3(1.2f));
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(drawn()[c][r], posed[c][r], 1e-5f) << c << "," << r;
  EXPECT_EQ(fist.worldMatrix(), own) << "the game's own placement is left alone";
  anim.setBool("FistIn", false);
  for (int i = 0; i < 10; ++i) engine.frame(1.f / 60.f);
  EXPECT_EQ(drawn(), own);
}

// ---- the real game -------------------------------------------------------------------------------

// The busiest moment of a track the player does not touch: rows keep coming until the lives are
// gone. Every drawn frame of the cube followed moves it on screen by nearly what the last one did.
struct RateCase {
  const char* name;
  float dt;
};
class GameMotion : public ::testing::TestWithParam<RateCase> {};

TEST_P(GameMotion, CubesMoveEvenlyOnScreenFrameByFrame) {
  const float dt = GetParam().dt;
  fltest::TempDir dir;
  fl::Engine engine(fltest::quietDesc(dir.path, 7));
  static_cast<fl::NullGraphics&>(engine.graphics()).setScreenSize({540.f, 960.f});
  scenes::registerAll(engine);
  engine.settings().setInt("GetTutorial", 1);
  engine.loadScene("Game");
  const fl::Object* followed = nullptr;
  fl::Vec2 last{0.f};
  float lastStep = -1.f;
  int measured = 0, running = 0;
  for (int frame = 0; frame < 600 + int(4.f / dt); ++frame) {
    engine.frame(dt);
    const fl::Object* ch = engine.scene().find("Char");
    const MovingChar* m = ch ? ch->get<MovingChar>() : nullptr;
    if (!m || m->StopMoving || m->initPlayer) {
      if (measured > 0) break;  // the game is over: the world stands still
      running = 0;
      continue;
    }
    ++running;
    const DrawList& list = engine.drawList();
    std::map<const fl::Object*, fl::Vec2> onScreen;
    for (const auto& d : list.meshes) {
      if (!d.object->compareTag("Enemy") || !d.object->parent()) continue;
      const fl::Vec4 c = list.view.viewProjection * d.model[3];
      if (c.w > 1.f) onScreen[d.object] = (fl::Vec2(c) / c.w * 0.5f + 0.5f) * list.screenSize;
    }
    auto it = followed ? onScreen.find(followed) : onScreen.end();
    if (it == onScreen.end()) {  // gone (broken, past the line): follow the farthest one there is
      followed = nullptr;
      lastStep = -1.f;
      float best = 1e9f;
      for (const auto& [o, p] : onScreen)
        if (p.y < best && p.y > list.screenSize.y * 0.5f) {
          best = p.y;
          followed = o;
          last = p;
        }
      continue;
    }
    const float stepLength = glm::length(it->second - last);
    last = it->second;
    if (running > 10 && lastStep >= 0.f) {
      EXPECT_GT(stepLength, 0.f) << "frame " << frame << ": a frame without motion";
      EXPECT_NEAR(stepLength, lastStep, lastStep * 0.1f) << "frame " << frame;
      ++measured;
    }
    lastStep = stepLength;
  }
  EXPECT_GE(measured, 300) << "the cubes must have been followed over most of the run";
}

INSTANTIATE_TEST_SUITE_P(Rates, GameMotion, ::testing::Values(RateCase{"At60Hz", 1.f / 60.f}, RateCase{"At144Hz", 1.f / 144.f}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
