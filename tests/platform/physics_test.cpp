// Physics: bodies moved by their velocities, one trigger entry per new overlap and who hears it, casts.
#include <gtest/gtest.h>

#include "helpers.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/render.h"

namespace {

using fl::Object;
using fl::Vec3;
using fltest::Recorder;

// Fifty frames of 0.02 s make one second, so each body should end up displaced by exactly its
// velocity.
TEST(Physics, BodiesMoveByTheirVelocitiesInEachStep) {
  fltest::TestEngine t;
  auto& s = t.scene();
  Object& o = s.create("o");
  auto& b = o.add<fl::Body>();
  b.velocity = {1, 0, -10};
  // Radians per second, unlike fl::euler, which takes degrees: pi/2 for one second gives the 90
  // degrees checked below.
  b.angularVelocity = {0, 3.14159265f / 2, 0};  // a quarter turn per second about world y
  Object& parent = s.create("parent");
  // Scale and turn would both show if the velocity were taken in the parent's space: (0, 0, 1)
  // doubled and turned 90 degrees about y would carry the child to (2, 0, 0).
  parent.setLocalScale({2, 2, 2});
  parent.setLocalRotation(fl::euler(0, 90, 0));
  Object& child = s.create("child", &parent);
  child.add<fl::Body>().velocity = {0, 0, 1};  // world units, whatever the parent does
  for (int i = 0; i < 50; ++i) t.engine.frame(0.02f);
  EXPECT_LT(glm::length(o.position() - Vec3(1, 0, -10)), 1e-3f);
  EXPECT_LT(fl::angleBetween(o.rotation(), fl::euler(0, 90, 0)), 0.05f);
  EXPECT_LT(glm::length(child.position() - Vec3(0, 0, 1)), 1e-3f);
}

// An engine with a journal shared by the recorders it hands out. Each recorder keeps the address
// of j, so a Scenario has to stay where it was built while its objects live.
struct Scenario {
  fltest::TestEngine t;
  std::vector<std::string> j;
  // size is the full width for both shapes, hence the halved radius: the default sphere and box
  // both reach 0.5 from their centre. Without a body the object is a still collider.
  Object& make(const std::string& name, Vec3 at, bool body, bool sphere, float size = 1.f) {
    Object& o = t.scene().create(name);
    o.setLocalPosition(at);
    if (body) o.add<fl::Body>();
    if (sphere)
      o.add<fl::SphereCollider>().radius = size * 0.5f;
    else
      o.add<fl::BoxCollider>().size = Vec3(size);
    o.add<Recorder>(&j, name);
    return o;
  }
  // Keeps the "who:trigger:whom" lines in the order they were written and drops the notes of the
  // other hooks.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& s : j)
      if (s.find(":trigger:") != std::string::npos) out.push_back(s);
    return out;
  }
};

// Fist and cube each reach 0.5, so they overlap while the fist's x is between -1 and 1. Seven
// steps take it from -3 to 4, through the cube and out the far side.
TEST(Physics, OneEntryPerNewOverlap) {
  Scenario sc;
  Object& fist = sc.make("fist", {-3, 0, 0}, true, true);
  sc.make("cube", {0, 0, 0}, false, false);
  fist.get<fl::Body>()->velocity = {50, 0, 0};  // 1 unit per step: overlaps for several steps
  for (int i = 0; i < 7; ++i) sc.t.engine.frame(0.02f);
  // Several steps of overlap still give one entry for each side, the older collider's first.
  EXPECT_EQ(sc.entries(), (std::vector<std::string>{"fist:trigger:cube", "cube:trigger:fist"}));
  // Out, then back in: a new overlap, a new entry.
  fist.get<fl::Body>()->velocity = {-50, 0, 0};
  // Fourteen steps back lead from 4 to -10, through the cube once more, which adds two entries.
  for (int i = 0; i < 14; ++i) sc.t.engine.frame(0.02f);
  EXPECT_EQ(sc.entries().size(), 4u);
}

// A pair needs a body on at least one side, and colliders under the same body do not meet each
// other. Disabled colliders and inactive objects take no part.
TEST(Physics, WhichPairsCount) {
  struct C {
    const char* name;
    bool bodyA, bodyB;
    bool sameBody;
    bool disableB, inactiveB;
    bool entry;
  };
  const C cases[] = {
      {"body meets still", true, false, false, false, false, true},
      {"still meets body", false, true, false, false, false, true},
      {"two bodies", true, true, false, false, false, true},
      {"two still colliders", false, false, false, false, false, false},
      {"under the same body", false, false, true, false, false, false},
      {"disabled collider", true, false, false, true, false, false},
      {"inactive object", true, false, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario sc;
    // The sphere at 0 and the box at 0.5 overlap in each case, so the pairing rules alone decide
    // the outcome.
    Object& a = sc.make("a", {0, 0, 0}, c.bodyA, true);
    Object& b = sc.make("b", {0.5f, 0, 0}, c.bodyB, false);
    // Neither object has a body of its own in this case; both find the one on their common parent.
    // The root stands at the origin, so adopting them moves nothing.
    if (c.sameBody) {
      Object& root = sc.t.scene().create("root");
      root.add<fl::Body>();
      a.setParent(&root);
      b.setParent(&root);
    }
    if (c.disableB) b.get<fl::BoxCollider>()->enabled = false;
    if (c.inactiveB) b.setActive(false);
    sc.t.engine.frame(0.02f);
    EXPECT_EQ(!sc.entries().empty(), c.entry);
  }
}

TEST(Physics, EntriesReachTheColliderObjectAndItsBodyObject) {
  // A cube root with the body; its piece two levels down carries the collider (the game's cube shape).
  Scenario sc;
  auto& s = sc.t.scene();
  Object& root = s.create("cubeRoot");
  root.add<fl::Body>();
  root.add<Recorder>(&sc.j, "cubeRoot");
  Object& holder = s.create("holder", &root);
  // The holder sits between the collider and the body and has a recorder too. Its absence from the
  // entries shows that objects in between are not told.
  holder.add<Recorder>(&sc.j, "holder");
  Object& piece = s.create("piece", &holder);
  piece.setTag("Enemy");
  piece.add<fl::BoxCollider>();
  piece.add<Recorder>(&sc.j, "piece");
  Object& fist = s.create("fist");
  fist.setTag("Player");
  fist.add<fl::SphereCollider>();
  fl::Collider* seen = nullptr;
  auto& fr = fist.add<Recorder>(&sc.j, "fist");
  // The fist is handed the collider that touched it, which belongs to the piece and not to the
  // body's object. That is why its tag reads Enemy although the root has none set.
  fr.onTrigger = [&](Recorder&, fl::Collider& other) { seen = &other; };
  sc.t.engine.frame(0.02f);
  // The older collider's side first: the piece, then its body's object, then the fist.
  EXPECT_EQ(sc.entries(), (std::vector<std::string>{"piece:trigger:fist", "cubeRoot:trigger:fist", "fist:trigger:piece"}));
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->tag(), "Enemy");
}

// The bar reaches x = 2 and y = 0.5. A sphere of radius 0.5 at (2.3, 0.8) is 0.3 away from that
// corner on both axes, 0.42 in all, and touches; at (2.4, 0.9) it is 0.57 away and misses. The box
// at y = 1.2 has its underside at 0.7, but turned by 45 degrees its corner comes down to 0.493.
TEST(Physics, OrientedBoxesAndSpheres) {
  struct C {
    const char* name;
    Vec3 at;
    Vec3 angles;
    bool sphere;
    bool overlap;
  };
  // Against a box 4 x 1 x 1 along x at the origin.
  const C cases[] = {
      {"sphere at the end", {2.3f, 0, 0}, {0, 0, 0}, true, true},
      {"sphere past the end", {2.6f, 0, 0}, {0, 0, 0}, true, false},
      {"sphere over the corner", {2.3f, 0.8f, 0}, {0, 0, 0}, true, true},    // 0.42 from the corner
      {"sphere off the corner", {2.4f, 0.9f, 0}, {0, 0, 0}, true, false},    // 0.57 from the corner
      {"box beside", {0, 1.2f, 0}, {0, 0, 0}, false, false},
      {"box turned into it", {0, 1.2f, 0}, {0, 0, 45}, false, true},       // its corner reaches 0.707
      {"box behind", {0, 0, 2.2f}, {0, 0, 0}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario sc;
    Object& bar = sc.t.scene().create("bar");
    bar.add<fl::BoxCollider>().size = {4, 1, 1};
    // The body goes on the tested object, because the bar has none and two still colliders would
    // not pair.
    Object& o = sc.make("o", c.at, true, c.sphere);
    o.setLocalRotation(fl::euler(c.angles));
    sc.t.engine.frame(0.02f);
    EXPECT_EQ(!sc.entries().empty(), c.overlap);
  }
  // The bar turned 90 degrees about y now lies along z.
  Scenario sc;
  Object& bar = sc.t.scene().create("bar");
  bar.add<fl::BoxCollider>().size = {4, 1, 1};
  bar.setLocalRotation(fl::euler(0, 90, 0));
  // Turned, the bar reaches z = 2 and takes in the sphere's centre at 1.8. Unturned it would end
  // at 0.5, short of the sphere's near side at 1.3.
  sc.make("o", {0, 0, 1.8f}, true, true);
  sc.t.engine.frame(0.02f);
  // A single entry, as the bar has no recorder to note its own side.
  EXPECT_EQ(sc.entries().size(), 1u);
}

TEST(Physics, ScaledSpheresUseTheLargestScale) {
  Scenario sc;
  Object& a = sc.make("a", {0, 0, 0}, true, true);
  // The factor 2 makes the radius 1, and 1 + 0.5 exceeds the distance of 1.4. Taking the signed
  // maximum, 1, would leave the radius at 0.5 and the spheres apart.
  a.setLocalScale({-2, 1, 1});  // mirrored: the absolute scale counts
  sc.make("b", {1.4f, 0, 0}, false, true);
  sc.t.engine.frame(0.02f);
  EXPECT_EQ(sc.entries().size(), 2u);
}

TEST(Physics, LineCastReturnsTheFirstCollider) {
  fltest::TestEngine t;
  auto& s = t.scene();
  Object& near = s.create("near");
  near.setLocalPosition({0, 0, 5});
  near.add<fl::SphereCollider>();
  Object& far = s.create("far");
  far.setLocalPosition({0, 0, 10});
  far.add<fl::BoxCollider>();
  Object& off = s.create("off");
  off.setLocalPosition({0, 0, 2});
  // Nearest to the start of the first cast, so it would be the answer there if disabled colliders
  // were hit.
  off.add<fl::BoxCollider>().enabled = false;
  auto& phys = t.engine.physics();
  EXPECT_EQ(&phys.lineCast({0, 0, 0}, {0, 0, 20})->object(), &near);
  // From the other end the box comes first: the order follows the direction of the cast and not
  // the order of creation.
  EXPECT_EQ(&phys.lineCast({0, 0, 20}, {0, 0, 0})->object(), &far);
  // The sphere's near side is at 4.5, half a unit beyond the end of the line.
  EXPECT_EQ(phys.lineCast({0, 0, 0}, {0, 0, 4}), nullptr) << "ends short of it";
  EXPECT_EQ(phys.lineCast({3, 0, 0}, {3, 0, 20}), nullptr);
  EXPECT_EQ(&phys.lineCast({0.4f, 0, 0}, {0.4f, 0, 20})->object(), &near);
  Object& tpl = s.createTemplate("tpl");
  // Large enough to enclose each cast and query below, so a template that counted would change
  // their results.
  tpl.add<fl::SphereCollider>().radius = 100.f;
  EXPECT_EQ(&phys.lineCast({0, 0, 0}, {0, 0, 20})->object(), &near) << "templates are not hit";
  // This sphere spans z from 8 to 10 and reaches the box at 9.5, but not the near sphere, which
  // ends at 5.5. The wider query spans 4.5 to 10.5 and meets both.
  EXPECT_EQ(phys.overlapSphere({0, 0, 9}, 1.f).size(), 1u);
  EXPECT_EQ(phys.overlapSphere({0, 0, 7.5f}, 3.f).size(), 2u);
}

// A cast reuses the shapes of the last one (or of the step) only while nothing they came from has
// changed: each change below, made between two casts and with no frame between them, must be seen.
TEST(Physics, CastsSeeEveryChangeSinceTheLastCast) {
  // References to the live objects of one case, so that a change acts on the scene itself.
  struct World {
    Object& parent;
    Object& target;  // a collider 0.4 off the cast's line: hit while its radius (or half size) is 0.5
    // Held as the base type. The changes that cast it back rely on the case's box flag, which
    // decides which kind was made.
    fl::Collider& collider;
    Object& elsewhere;
  };
  struct Case {
    const char* what;
    bool box;
    std::function<void(fl::Scene&, World&)> change;
    const char* hitAfter;  // nullptr: nothing
  };
  // The cast runs along z at x = 0, with the target at (0.4, 0, 5). Turning its parent by 90
  // degrees carries it to (5, 0, -0.4), off the line. A radius or half size of 0.3 falls short of
  // the 0.4 offset.
  const Case cases[] = {
      {"the object moved", false, [](fl::Scene&, World& w) { w.target.setLocalPosition({3, 0, 5}); }, nullptr},
      {"its parent moved", false, [](fl::Scene&, World& w) { w.parent.setLocalPosition({3, 0, 0}); }, nullptr},
      {"its parent turned", false, [](fl::Scene&, World& w) { w.parent.setLocalRotation(fl::euler(0, 90, 0)); }, nullptr},
      {"a new parent", false, [](fl::Scene&, World& w) { w.target.setParent(&w.elsewhere, false); }, nullptr},
      {"collider disabled", false, [](fl::Scene&, World& w) { w.collider.enabled = false; }, nullptr},
      {"parent hidden", false, [](fl::Scene&, World& w) { w.parent.setActive(false); }, nullptr},
      {"object marked for destruction", false, [](fl::Scene&, World& w) { w.target.destroy(); }, nullptr},
      {"smaller radius", false,
       [](fl::Scene&, World& w) { static_cast<fl::SphereCollider&>(w.collider).radius = 0.3f; }, nullptr},
      {"smaller box", true, [](fl::Scene&, World& w) { static_cast<fl::BoxCollider&>(w.collider).size = Vec3(0.6f); },
       nullptr},
      {"centre moved off the line", false, [](fl::Scene&, World& w) { w.collider.center = {1, 0, 0}; }, nullptr},
      {"a nearer collider made", false,
       [](fl::Scene& s, World&) { s.create("nearer").add<fl::SphereCollider>().center = {0, 0, 2}; }, "nearer"},
      {"hidden collider shown", false,
       [](fl::Scene&, World& w) {
         // Its collider centre is at z = 1, so once it is shown at the origin it is hit before the
         // target at 5.
         w.elsewhere.setLocalPosition({0, 0, 0});
         w.elsewhere.setActive(true);
       },
       "elsewhere"},
  };
  for (const Case& c : cases) {
    fltest::TestEngine t;
    auto& s = t.scene();
    Object& parent = s.create("parent");
    Object& target = s.create("target", &parent);
    target.setLocalPosition({0.4f, 0, 5});
    // The casts give both branches of the conditional one type, as references to two different
    // collider classes have none in common by themselves.
    fl::Collider& collider = c.box ? static_cast<fl::Collider&>(target.add<fl::BoxCollider>())
                                   : static_cast<fl::Collider&>(target.add<fl::SphereCollider>());
    Object& elsewhere = s.create("elsewhere");
    elsewhere.setLocalPosition({50, 0, 0});
    // Inactive and 50 units aside, it stays out of the first cast. The new-parent case uses it as
    // well: the target keeps its local position and so lands beside it.
    elsewhere.add<fl::SphereCollider>().center = {0, 0, 1};
    elsewhere.setActive(false);
    World w{parent, target, collider, elsewhere};
    auto& phys = t.engine.physics();
    // This cast must hit, and it also leaves gathered shapes behind that the second one could
    // wrongly reuse.
    const fl::Collider* before = phys.lineCast({0, 0, 0}, {0, 0, 20});
    ASSERT_NE(before, nullptr) << c.what;
    EXPECT_EQ(&before->object(), &target) << c.what;
    c.change(s, w);
    const fl::Collider* after = phys.lineCast({0, 0, 0}, {0, 0, 20});
    EXPECT_EQ(after ? after->object().name() : "nothing", c.hitAfter ? c.hitAfter : "nothing") << c.what;
  }
}

// Nothing moves here, so the step could keep the shapes it gathered before; a body put above one of
// two overlapping colliders makes their pair count from the next step on all the same.
TEST(Physics, ABodyAttachedAboveAStillColliderCountsInTheNextStep) {
  Scenario sc;
  Object& holder = sc.t.scene().create("holder");
  Object& cube = sc.make("cube", {0, 0, 0}, false, false);
  // Keeps the world position, so the cube goes on overlapping the wall.
  cube.setParent(&holder, true);
  sc.make("wall", {0.5f, 0, 0}, false, false);
  // Several steps without a change give the engine shapes that it could carry over.
  for (int i = 0; i < 3; ++i) sc.t.engine.frame(0.02f);
  EXPECT_TRUE(sc.entries().empty()) << "no body, no pair";
  // Neither collider moves or changes its shape; what changes is that the cube now has a body
  // above it.
  holder.add<fl::Body>();
  sc.t.engine.frame(0.02f);
  // The cube is the older collider and goes first. The holder, where the body sits, has no
  // recorder, so nothing is noted for it.
  EXPECT_EQ(sc.entries(), (std::vector<std::string>{"cube:trigger:wall", "wall:trigger:cube"}));
}

TEST(Physics, RayFromTheMainCameraIsLimitedTo100Units) {
  fltest::TestEngine t;
  auto& s = t.scene();
  Object& cam = s.create("cam");
  cam.add<fl::Camera>();
  cam.setLocalPosition({0, 1, -10});
  Object& cube = s.create("cube");
  cube.add<fl::BoxCollider>();
  cube.setLocalPosition({0, 1, 20});
  Object& farCube = s.create("farCube");
  farCube.add<fl::BoxCollider>();
  // Its near face is at z = 94.5, 104.5 from the camera, beyond the default reach of 100.
  farCube.setLocalPosition({0, 1, 95});
  const fl::Vec2 screen = t.engine.screenSize();
  auto hit = t.engine.physics().rayFromCamera(screen * 0.5f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(&hit->collider->object(), &cube);
  // The cube's near face at 19.5 is 29.5 from the camera at -10; the ray starts 0.3 ahead of the
  // camera, which leaves 29.2.
  EXPECT_NEAR(hit->distance, 29.2f, 0.01f) << "from the near plane, where the ray starts";
  EXPECT_NEAR(hit->point.z, 19.5f, 0.01f);
  cube.setActive(false);
  EXPECT_FALSE(t.engine.physics().rayFromCamera(screen * 0.5f)) << "the far cube is 104 units away";
  auto longer = t.engine.physics().rayFromCamera(screen * 0.5f, 1000.f);
  ASSERT_TRUE(longer);
  EXPECT_EQ(&longer->collider->object(), &farCube);
  farCube.destroy();
  t.engine.frame(0.f);
  // A point right of the centre sees something to the right.
  cube.setActive(true);
  cube.setLocalPosition({3, 1, 20});
  // The cube now spans x from 2.5 to 3.5, so the ray through the centre passes it.
  EXPECT_FALSE(t.engine.physics().rayFromCamera(screen * 0.5f));
  // Half the vertical field of view. At the cube's depth of 30 the picture's half height is 30 *
  // tan(30) = 17.3, and its half width is that times the aspect.
  const float t30 = std::tan(glm::radians(30.f));
  const float aspect = screen.x / screen.y;
  // The sideways offset as a share of the half width, from -1 to 1. On a square screen it would be
  // 3 / 17.3 = 0.17, which the next line maps to 0.59 of the width.
  const float ndcX = 3.f / 30.f / (t30 * aspect);
  auto side = t.engine.physics().rayFromCamera({screen.x * (0.5f + 0.5f * ndcX), screen.y * 0.5f});
  ASSERT_TRUE(side);
  EXPECT_EQ(&side->collider->object(), &cube);
}

TEST(Physics, ManyMovingCollidersFindAllTheirOverlaps) {
  // The broad phase must not lose pairs: entries against a brute-force count of overlapping spheres.
  fltest::TestEngine t;
  auto& s = t.scene();
  int entries = 0;
  // A fixed seed, so each run lays out the same spheres.
  fl::Random rng(5);
  std::vector<Object*> objs;
  for (int i = 0; i < 200; ++i) {
    Object& o = s.create("o" + std::to_string(i));
    // The centres fall within about 8 units either way in x and 2 in y and z, crowded enough for
    // many overlaps. The braces fix the order of the three draws.
    o.setLocalPosition({rng.range(-400, 400) * 0.02f, rng.range(-100, 100) * 0.02f, rng.range(-100, 100) * 0.02f});
    o.add<fl::Body>();
    o.add<fl::SphereCollider>().radius = 0.3f;
    // Without a journal the recorder notes nothing; the callback does the counting.
    o.add<Recorder>().onTrigger = [&](Recorder&, fl::Collider&) { ++entries; };
    objs.push_back(&o);
  }
  // No velocity is set, so the spheres stay put and the positions compared below are those the
  // step saw.
  t.engine.frame(0.02f);
  int pairs = 0;
  for (std::size_t i = 0; i < objs.size(); ++i)
    for (std::size_t j = i + 1; j < objs.size(); ++j)
      if (glm::length(objs[i]->position() - objs[j]->position()) <= 0.6f) ++pairs;
  // Guards against a layout with hardly any overlaps, where the comparison below would prove
  // little.
  EXPECT_GT(pairs, 10);
  // Collider and body share one object here, so each overlapping pair is reported twice, once for
  // each side.
  EXPECT_EQ(entries, 2 * pairs);
}

}  // namespace
