// Scene graph: hierarchy and transforms, re-parenting under mirrors, templates and copies, destruction.
#include <gtest/gtest.h>

#include "helpers.h"
#include "platform/physics.h"

namespace {

using fl::Object;
using fl::Vec3;
using fltest::Recorder;

// Matrices are stored by column, so the first index is the column. The tolerance is absolute.
void expectMatNear(const fl::Mat4& a, const fl::Mat4& b, float eps = 1e-4f) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], eps) << "col " << c << " row " << r;
}

TEST(Scene, HierarchyFindAndOrder) {
  fltest::TestEngine t;
  auto& s = t.scene();
  Object& a = s.create("A");
  Object& b = s.create("B", &a);
  Object& c = s.create("C", &a);
  Object& b2 = s.create("B");
  // Two objects share this name, one of them a child and the other a root; the child was created
  // first and wins.
  EXPECT_EQ(s.find("B"), &b) << "first in creation order";
  EXPECT_EQ(s.find("nothing"), nullptr);
  EXPECT_EQ(a.childCount(), 2u);
  EXPECT_EQ(a.child(0), &b);
  EXPECT_EQ(a.child(1), &c);
  // An index past the last child gives null and is not an error.
  EXPECT_EQ(a.child(2), nullptr);
  EXPECT_EQ(c.siblingIndex(), 1u);
  EXPECT_EQ(a.findChild("C"), &c);
  EXPECT_EQ(b.parent(), &a);
  ASSERT_EQ(s.roots().size(), 2u);
  EXPECT_EQ(s.roots()[1], &b2);
  EXPECT_EQ(s.objectCount(), 4u);
  std::vector<std::string> order;
  s.forEach([&](Object& o) { order.push_back(o.name()); });
  // Iteration covers the whole tree, with a parent before its children.
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C", "B"}));

  a.setActive(false);
  // Switching off a parent switches off what is below it in effect, while each child keeps its own
  // flag.
  EXPECT_FALSE(b.activeInHierarchy());
  EXPECT_TRUE(b.activeSelf());
  EXPECT_EQ(s.find("C"), &c) << "inactive objects are still found";
  EXPECT_EQ(b.tag(), "Untagged");
  b.setTag("Enemy");
  EXPECT_TRUE(b.compareTag("Enemy"));
}

TEST(Scene, WorldPlacementFollowsParentsAndStaysCachedCorrectly) {
  fltest::TestEngine t;
  auto& s = t.scene();
  Object& p = s.create("P");
  Object& c = s.create("C", &p);
  Object& g = s.create("G", &c);
  p.setLocalPosition({10, 0, 0});
  p.setLocalRotation(fl::euler(0, 90, 0));
  c.setLocalPosition({1, 0, 0});
  g.setLocalPosition({0, 0, 2});
  // +x of P is world -z; P's +z is world +x.
  EXPECT_TRUE(fl::approxEqual(c.position(), Vec3(10, 0, -1)));
  // C sits at (10, 0, -1), and two units along P's +z add 2 to world x.
  EXPECT_TRUE(fl::approxEqual(g.position(), Vec3(12, 0, -1)));
  p.setLocalScale({2, 2, 2});
  // Doubling P's scale doubles both offsets: C moves to z = -2, and G lies 4 units along x from
  // it, at 14. The position was read just before, so a stale cached value would show here.
  EXPECT_TRUE(fl::approxEqual(g.position(), Vec3(14, 0, -2))) << "a change above reaches the grandchild";
  p.setLocalPosition({0, 0, 0});
  EXPECT_TRUE(fl::approxEqual(g.position(), Vec3(4, 0, -2)));
  EXPECT_TRUE(fl::approxEqual(g.rotation(), fl::euler(0, 90, 0)));
  EXPECT_NEAR(g.lossyScale().x, 2.f, 1e-5f);
  // A world position is set under a parent that is rotated and scaled, so it has to be converted
  // into local space first.
  g.setPosition({1, 2, 3});
  EXPECT_TRUE(fl::approxEqual(g.position(), Vec3(1, 2, 3)));
  EXPECT_TRUE(fl::approxEqual(g.inverseTransformPoint(g.transformPoint({1, 1, 1})), Vec3(1, 1, 1)));
  g.setRotation(fl::euler(10, 20, 30));
  EXPECT_TRUE(fl::approxEqual(g.rotation(), fl::euler(10, 20, 30)));
}

// The cached inverse must be exactly the inverse of the current world matrix after any change that
// reaches the object: its own placement, an ancestor's, or a new parent. A stale cache would move a
// body under a moving parent to the wrong place (physics calls setPosition for those every step).
TEST(Scene, CachedWorldInverseFollowsEveryChange) {
  fltest::TestEngine t;
  auto& s = t.scene();
  Object& top = s.create("Top");
  Object& mid = s.create("Mid", &top);
  Object& leaf = s.create("Leaf", &mid);
  Object& other = s.create("Other");
  other.setLocalPosition({0, 5, 0});
  other.setLocalRotation(fl::euler(0, 0, 45));
  mid.setLocalPosition({1, 2, 3});
  leaf.setLocalScale({1, 2, 1});
  // The changes run in order on the same objects and add up, so each one starts from the placement
  // the earlier ones left.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"own position", [&] { leaf.setLocalPosition({0.5f, 0, 0}); }},
      {"own rotation", [&] { leaf.setLocalRotation(fl::euler(30, 0, 0)); }},
      {"own scale", [&] { leaf.setLocalScale({3, 1, 1}); }},
      {"parent position", [&] { mid.setLocalPosition({-4, 0, 1}); }},
      {"grandparent rotation", [&] { top.setLocalRotation(fl::euler(0, 70, 0)); }},
      {"grandparent scale", [&] { top.setLocalScale({2, 2, 2}); }},
      {"world position set", [&] { leaf.setPosition({7, 1, -2}); }},
      {"new parent, world kept", [&] { mid.setParent(&other, true); }},
      {"new parent, local kept", [&] { leaf.setParent(&top, false); }},
      {"to the top level", [&] { leaf.setParent(nullptr, true); }},
  };
  for (const auto& [what, change] : changes) {
    // Read both first so that the change finds a filled cache to invalidate.
    (void)leaf.worldInverse();
    (void)mid.worldInverse();
    change();
    // Mid is checked as well, because changes to it and to Top reach it, and changes to Leaf alone
    // must leave its cache correct.
    for (const Object* o : {&leaf, &mid}) {
      const fl::Mat4 expected = glm::inverse(o->worldMatrix());
      const fl::Mat4& cached = o->worldInverse();
      // Equality is exact, without a tolerance: the cache has to hold the very result of
      // glm::inverse on the current matrix.
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
          EXPECT_EQ(cached[c][r], expected[c][r]) << what << ": " << o->name() << " col " << c << " row " << r;
    }
  }
  leaf.setParent(&mid, false);
  // Mid now hangs under Other, so this converts through a parent chain that the loop has rebuilt.
  leaf.setPosition({1, 1, 1});
  EXPECT_TRUE(fl::approxEqual(leaf.position(), Vec3(1, 1, 1)));
}

// Only scales and angles vary between cases; the positions are the same for each case and are set
// in the test body. A negative scale on one axis makes a mirror.
struct ReparentCase {
  const char* name;
  Vec3 parentScale, parentAngles, childScale, childAngles, newParentScale, newParentAngles;
};

TEST(Scene, ReparentKeepsTheWorldPlacementAlsoUnderMirrors) {
  const ReparentCase cases[] = {
      {"plain", {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
      {"rotated", {1, 1, 1}, {0, 45, 0}, {1, 1, 1}, {10, 0, 5}, {1, 1, 1}, {30, 0, 0}},
      {"scaled", {2, 2, 2}, {0, 45, 0}, {0.5f, 1, 1}, {0, 0, 0}, {3, 3, 3}, {0, -20, 0}},
      {"from mirrored", {-0.1f, 0.1f, 0.1f}, {0, 0, 0}, {1, 1, 1}, {0, 90, 0}, {1, 1, 1}, {0, 0, 0}},
      {"to mirrored", {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {0, 30, 0}, {-0.1f, 0.1f, 0.1f}, {0, 0, 0}},
      {"mirrored rotated to mirrored", {-0.1f, 0.1f, 0.1f}, {0, 20, 0}, {1, 2, 1}, {5, 40, 0}, {-1, 1, 1}, {0, 0, 30}},
      {"mirrored child", {1, 1, 1}, {0, 0, 0}, {-0.1f, 0.1f, 0.1f}, {0, 10, 0}, {0.1f, 0.1f, 0.1f}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fltest::TestEngine t;
    auto& s = t.scene();
    Object& from = s.create("from");
    from.setLocalPosition({1, 2, 3});
    from.setLocalScale(c.parentScale);
    from.setLocalRotation(fl::euler(c.parentAngles));
    Object& to = s.create("to");
    to.setLocalPosition({-4, 0, 7});
    to.setLocalScale(c.newParentScale);
    to.setLocalRotation(fl::euler(c.newParentAngles));
    Object& child = s.create("child", &from);
    child.setLocalPosition({0.5f, -1, 2});
    child.setLocalScale(c.childScale);
    child.setLocalRotation(fl::euler(c.childAngles));
    // The grandchild shows that what hangs below the moved object stays in place too, although
    // only the child is re-parented.
    Object& grand = s.create("grand", &child);
    grand.setLocalPosition({1, 1, 1});

    // Held by value, since the matrix to compare with must not change along with the object.
    const fl::Mat4 before = child.worldMatrix();
    const Vec3 grandBefore = grand.position();
    // Without the second argument, setParent keeps the world placement.
    child.setParent(&to);
    EXPECT_EQ(child.parent(), &to);
    // Whole matrices are compared because a mirror can be split into rotation and scale in more
    // than one way: scale (-1, 1, 1) equals scale (1, -1, 1) with a half turn about z. The local
    // values may therefore differ from those first set.
    expectMatNear(child.worldMatrix(), before);
    EXPECT_TRUE(glm::length(grand.position() - grandBefore) < 1e-3f);
    child.setParent(nullptr);
    // This second move starts from the result of the first, so the comparison with the original
    // matrix covers the error of both.
    expectMatNear(child.worldMatrix(), before);
    // An object moved to the top level goes to the end of the roots.
    EXPECT_EQ(s.roots().back(), &child);
  }
}

TEST(Scene, ReparentWithoutKeepingWorldKeepsLocal) {
  fltest::TestEngine t;
  auto& s = t.scene();
  Object& p = s.create("p");
  p.setLocalPosition({5, 0, 0});
  Object& c = s.create("c");
  c.setLocalPosition({1, 0, 0});
  c.setParent(&p, false);
  // The local position stays (1, 0, 0), so the object moves in the world from x = 1 to 5 + 1 = 6.
  EXPECT_TRUE(fl::approxEqual(c.position(), Vec3(6, 0, 0)));
  EXPECT_EQ(s.roots().size(), 1u);
}

TEST(Scene, TemplatesStayOutOfTheLiveTree) {
  fltest::TestEngine t;
  std::vector<std::string> j;
  auto& s = t.scene();
  Object& tpl = s.createTemplate("Cube");
  // The piece is made with the ordinary create call and becomes a template only through its
  // parent.
  Object& piece = s.create("Piece", &tpl);
  piece.add<Recorder>(&j, "tpl");
  EXPECT_TRUE(tpl.isTemplate());
  EXPECT_TRUE(piece.isTemplate());
  EXPECT_EQ(s.find("Cube"), nullptr);
  EXPECT_EQ(s.find("Piece"), nullptr);
  // Templates are left out of the count, the roots and the lookup by name.
  EXPECT_EQ(s.objectCount(), 0u);
  EXPECT_TRUE(s.roots().empty());
  for (int i = 0; i < 3; ++i) t.engine.frame(0.02f);
  EXPECT_TRUE(j.empty()) << "a template's behaviours are never created or ticked";
}

TEST(Scene, CopyIsDeepAndRepointsReferencesIntoTheCopy) {
  fltest::TestEngine t;
  std::vector<std::string> j;
  auto& s = t.scene();
  Object& outside = s.create("Outside");
  Object& tpl = s.createTemplate("Cube");
  tpl.setTag("Enemy");
  tpl.setLocalScale({2, 2, 2});
  Object& holder = s.create("Holder", &tpl);
  Object& piece = s.create("Piece", &holder);
  piece.setTag("Enemy");
  Object& frag = s.create("Frag", &holder);
  frag.setActive(false);
  frag.setLocalPosition({0, 1, 0});
  piece.add<fl::BoxCollider>().size = {3, 3, 3};
  auto& rec = tpl.add<Recorder>(&j, "cube");
  rec.target = &piece;
  // The list covers the kinds of reference a copy meets: inside the tree, outside it, to an
  // inactive object, and none.
  rec.targets = {&holder, &outside, &frag, nullptr};
  rec.count = 7;

  // The placement given replaces the template's position and rotation, while its scale of 2 is
  // kept.
  Object& copy = s.copy(tpl, {10, 0, 5}, fl::euler(0, 90, 0));
  EXPECT_FALSE(copy.isTemplate());
  EXPECT_TRUE(copy.isCopy());
  EXPECT_EQ(copy.tag(), "Enemy");
  EXPECT_TRUE(fl::approxEqual(copy.position(), Vec3(10, 0, 5)));
  EXPECT_TRUE(fl::approxEqual(copy.rotation(), fl::euler(0, 90, 0)));
  EXPECT_TRUE(fl::approxEqual(copy.localScale(), Vec3(2, 2, 2)));
  ASSERT_EQ(copy.childCount(), 1u);
  Object* h = copy.child(0);
  ASSERT_EQ(h->childCount(), 2u);
  Object* p2 = h->child(0);
  Object* f2 = h->child(1);
  EXPECT_NE(p2, &piece);
  EXPECT_EQ(p2->name(), "Piece");
  EXPECT_FALSE(f2->activeSelf());
  EXPECT_TRUE(fl::approxEqual(f2->localPosition(), Vec3(0, 1, 0)));
  ASSERT_NE(p2->get<fl::BoxCollider>(), nullptr);
  EXPECT_EQ(p2->get<fl::BoxCollider>()->size, Vec3(3, 3, 3));
  // The copied component has to belong to the copied object and not point back to the template's
  // piece.
  EXPECT_EQ(&p2->get<fl::BoxCollider>()->object(), p2);

  auto* r2 = copy.get<Recorder>();
  ASSERT_NE(r2, nullptr);
  EXPECT_NE(r2, &rec);
  EXPECT_EQ(&r2->object(), &copy);
  EXPECT_EQ(r2->count, 7);
  EXPECT_EQ(r2->target.get(), p2) << "a reference inside the copied tree leads into the copy";
  ASSERT_EQ(r2->targets.size(), 4u);
  EXPECT_EQ(r2->targets[0].get(), h);
  EXPECT_EQ(r2->targets[1].get(), &outside) << "a reference outside stays";
  EXPECT_EQ(r2->targets[2].get(), f2);
  EXPECT_FALSE(r2->targets[3]);
  EXPECT_EQ(rec.target.get(), &piece) << "the template keeps its own";
  // Copying does not run creation; the new behaviour is still waiting for it.
  EXPECT_FALSE(r2->isCreated());
  // The template has the same name and is older, so finding the copy also shows that the template
  // is skipped.
  EXPECT_EQ(s.find("Cube"), &copy) << "a copy is a live object";

  // Under a parent, keeping the world placement given.
  Object& keeper = s.create("keeper");
  keeper.setLocalPosition({100, 0, 0});
  Object& c2 = s.copy(tpl, {1, 2, 3}, fl::Quat(1, 0, 0, 0), &keeper);
  EXPECT_EQ(c2.parent(), &keeper);
  // The placement given is in world space: under a parent at x = 100, the local x has to become
  // -99.
  EXPECT_TRUE(fl::approxEqual(c2.position(), Vec3(1, 2, 3)));
}

TEST(Scene, ComponentRefIsRepointedThroughItsObject) {
  struct Holder : fl::BehaviourOf<Holder> {
    const char* typeName() const override { return "Holder"; }
    // The reference is reported here, which is how a visitor gets to see the field and replace it.
    void visitFields(fl::FieldVisitor& v) override { v.field("box", box); }
    fl::Ref<fl::BoxCollider> box;
  };
  fltest::TestEngine t;
  auto& s = t.scene();
  Object& tpl = s.createTemplate("T");
  Object& child = s.create("child", &tpl);
  // A collider of another type comes first on the object, so the reference has to lead to the
  // matching type and not just to the first component.
  child.add<fl::SphereCollider>();
  auto& box = child.add<fl::BoxCollider>();
  tpl.add<Holder>().box = &box;
  Object& copy = s.copy(tpl);
  auto* h = copy.get<Holder>();
  ASSERT_TRUE(h->box);
  // The reference names a component, so it is followed through the object that owns it: the
  // template's child maps to the copy's child, and the box is then found there.
  EXPECT_EQ(&h->box->object(), copy.child(0));
  EXPECT_EQ(h->box.get(), copy.child(0)->get<fl::BoxCollider>());
}

TEST(Scene, DestroyIsDeferredAndHandlesReadAsNone) {
  fltest::TestEngine t;
  std::vector<std::string> j;
  auto& s = t.scene();
  Object& a = s.create("A");
  Object& b = s.create("B", &a);
  Object& other = s.create("Other");
  a.add<Recorder>(&j, "a");
  b.add<Recorder>(&j, "b");
  auto& killer = other.add<Recorder>(&j, "killer");
  // Both are taken before the destruction, and they must read as none afterwards, where a plain
  // pointer would dangle.
  fl::ObjectRef ra = &a, rb = &b;
  killer.onFrame = [&](Recorder& self) {
    // Only the parent is destroyed by hand; B has to go because it hangs below it.
    if (ra) ra->destroy();
    self.count++;
  };
  t.engine.frame(0.01f);  // no fixed step; marked in the frame ticks, gone at the end of the frame
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rb);
  EXPECT_EQ(s.find("A"), nullptr);
  EXPECT_EQ(s.objectCount(), 1u);
  // The parent's callback comes before the child's, and each runs once.
  EXPECT_EQ(fltest::only(j, "destroyed"), (std::vector<std::string>{"a:destroyed", "b:destroyed"}));
}

TEST(Scene, DestroyedDuringIterationIsSkippedLaterInTheSamePhase) {
  fltest::TestEngine t;
  std::vector<std::string> j;
  auto& s = t.scene();
  Object& first = s.create("first");
  Object& second = s.create("second");
  auto& r1 = first.add<Recorder>(&j, "first");
  second.add<Recorder>(&j, "second");
  fl::ObjectRef victim = &second;
  r1.onFrame = [&](Recorder&) {
    if (victim) victim->destroy();
  };
  bool stillThereAfterTicks = false;
  t.engine.afterFrame = nullptr;
  // The probe is created last, so its tick comes after the first object has marked the victim and
  // sees the state in between.
  s.create("probe").add<Recorder>().onFrame = [&](Recorder&) { stillThereAfterTicks = static_cast<bool>(victim); };
  t.engine.frame(0.01f);
  EXPECT_TRUE(stillThereAfterTicks) << "marked objects stay until the end of the frame";
  EXPECT_EQ(fltest::only(j, "frame"), (std::vector<std::string>{"first:frame"})) << "but get no more ticks";
  EXPECT_FALSE(victim);
}

TEST(Scene, WhatIsPutUnderADyingObjectGoesWithIt) {
  fltest::TestEngine t;
  auto& s = t.scene();
  Object& dying = s.create("dying");
  Object& late = s.create("late");
  fl::ObjectRef rl = &late;
  dying.destroy();
  // Destruction only marks the object, so it can still be given children until the end of the
  // frame. Moving under it does not save either side.
  late.setParent(&dying);
  Object& tpl = s.createTemplate("tpl");
  // The copy is a new live object, yet it goes as well, because its parent is already marked.
  fl::ObjectRef copy = &s.copy(tpl, &dying);
  // A frame of zero length still carries out the pending destruction.
  t.engine.frame(0.f);
  EXPECT_FALSE(rl);
  EXPECT_FALSE(copy);
  EXPECT_EQ(s.objectCount(), 0u);
  EXPECT_TRUE(s.roots().empty());
}

TEST(Scene, DestroyedCallbackMayDestroyMore) {
  fltest::TestEngine t;
  std::vector<std::string> j;
  auto& s = t.scene();
  Object& a = s.create("A");
  Object& b = s.create("B");
  struct Chain : fl::BehaviourOf<Chain> {
    const char* typeName() const override { return "Chain"; }
    void destroyed() override {
      // This runs while the engine is already removing objects, so the list of what has to go
      // grows during that work.
      if (next) next->destroy();
      ++*calls;
    }
    fl::ObjectRef next;
    // The counter lives outside and is shared by both behaviours, so it can be read after they are
    // gone.
    int* calls = nullptr;
  };
  int calls = 0;
  // A leads to B, and B leads nowhere, which ends the chain.
  a.add<Chain>().next = &b;
  a.get<Chain>()->calls = &calls;
  b.add<Chain>().calls = &calls;
  t.engine.frame(0.01f);  // create both
  a.destroy();
  t.engine.frame(0.01f);
  // One frame is enough for both: B is marked from A's callback and goes in the same round.
  EXPECT_EQ(s.objectCount(), 0u);
  EXPECT_EQ(calls, 2) << "each destroyed() once";
}

}  // namespace
