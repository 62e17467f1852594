// Scene objects, their transforms and hierarchy, template copies and deferred destruction.
#include "platform/scene.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "platform/behaviour.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace fl {

// ---- handles ---------------------------------------------------------------------------------------

ObjectRef::ObjectRef(Object* o) {
  if (o) {
    ref_ = o->weak_from_this();
    object_ = o;
  }
}

Object* ObjectRef::get() const {
  // The scene holds the only owning pointer and releases it on destruction: while it lives the raw
  // pointer is good, and asking whether it has gone costs one load where a lock would take and give
  // back a count (two atomic operations on every read of a reference).
  return ref_.expired() ? nullptr : object_;
}

// ---- objects ---------------------------------------------------------------------------------------

Object::Object(Scene& s, std::string name) : scene_(&s), name_(std::move(name)) {}
Object::~Object() = default;

Engine& Object::engine() const { return scene_->engine(); }

bool Object::activeInHierarchy() const {
  for (const Object* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return true;
}

void Object::setActive(bool a) {
  if (a && !active_) snapDrawn();  // shown: no glide from where it was hidden
  active_ = a;
}

void Object::noteMove() {
  if (movedInStep_ == scene_->step_) return;
  before_ = {localPos_, localRot_, localScale_};
  movedInStep_ = scene_->step_;
}

void Object::snapDrawn() { snappedInStep_ = scene_->step_; }

namespace {
// Longer than any motion of one 0.02 s step (a fist covers 0.35, a cube 0.2): a jump, such as a road
// segment sent back to the far end, is drawn where it lands.
constexpr float kJumpDistance = 4.f;
constexpr float kJumpCos = 0.866f;  // |dot| of unit quaternions = cos(half the turn): a turn over 60 degrees

Mat4 localMatrixOf(Vec3 p, Quat r, Vec3 s) {
  return glm::translate(Mat4(1.f), p) * glm::mat4_cast(r) * glm::scale(Mat4(1.f), s);
}
}  // namespace

bool Object::interpolates() const {
  if (movedInStep_ != scene_->step_ || snappedInStep_ == scene_->step_) return false;
  if (glm::length(localPos_ - before_.position) > kJumpDistance) return false;
  return std::abs(glm::dot(localRot_, before_.rotation)) >= kJumpCos;
}

Mat4 Object::drawLocalMatrix(float alpha) const {
  if (!interpolates()) return localMatrixOf(localPos_, localRot_, localScale_);
  const float a = std::clamp(alpha, 0.f, 1.f);
  Quat from = before_.rotation;
  if (glm::dot(from, localRot_) < 0.f) from = -from;  // the short way round
  return localMatrixOf(glm::mix(before_.position, localPos_, a), glm::normalize(glm::slerp(from, localRot_, a)),
                       glm::mix(before_.scale, localScale_, a));
}

std::size_t Object::siblingIndex() const {
  const std::vector<Object*>& list = parent_ ? parent_->children_ : scene_->roots_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? 0 : static_cast<std::size_t>(it - list.begin());
}

Object* Object::findChild(std::string_view name) const {
  for (Object* c : children_)
    if (c->name_ == name) return c;
  return nullptr;
}

void Object::markDirty() {
  // A dirty object's subtree is always dirty already (a world matrix is computed parent first).
  if (worldDirty_) return;
  worldDirty_ = true;
  inverseValid_ = false;
  ++placements_;
  for (Object* c : children_) c->markDirty();
}

void Object::setTemplateFlag(bool t) {
  template_ = t;
  for (Object* c : children_) c->setTemplateFlag(t);
}

void Object::setLocalPosition(Vec3 p) {
  noteMove();
  localPos_ = p;
  markDirty();
}
void Object::setLocalRotation(Quat r) {
  noteMove();
  localRot_ = glm::normalize(r);
  markDirty();
}
void Object::setLocalScale(Vec3 s) {
  noteMove();
  localScale_ = s;
  markDirty();
}

const Mat4& Object::worldMatrix() const {
  if (worldDirty_) {
    // translate * rotate * scale, written out: the rotation's columns scaled, the position last.
    // Two full 4 x 4 products fewer per object moved, and the same numbers (those products only add
    // zeros and multiply by one).
    const glm::mat3 r = glm::mat3_cast(localRot_);
    const Mat4 local(Vec4(r[0] * localScale_.x, 0.f), Vec4(r[1] * localScale_.y, 0.f), Vec4(r[2] * localScale_.z, 0.f),
                     Vec4(localPos_, 1.f));
    world_ = parent_ ? parent_->worldMatrix() * local : local;
    worldDirty_ = false;
  }
  return world_;
}

const Mat4& Object::worldInverse() const {
  const Mat4& m = worldMatrix();
  if (!inverseValid_) {
    worldInverse_ = glm::inverse(m);
    inverseValid_ = true;
  }
  return worldInverse_;
}

Vec3 Object::position() const { return Vec3(worldMatrix()[3]); }

Quat Object::rotation() const {
  Quat r = localRot_;
  for (const Object* p = parent_; p; p = p->parent_) r = p->localRot_ * r;
  return r;
}

Vec3 Object::lossyScale() const {
  // The scale left once the world rotation is taken out; exact unless a parent's scale shears.
  const glm::mat3 m = glm::mat3_cast(glm::inverse(rotation())) * glm::mat3(worldMatrix());
  return {m[0][0], m[1][1], m[2][2]};
}

void Object::setPosition(Vec3 world) {
  if (parent_)
    setLocalPosition(Vec3(parent_->worldInverse() * Vec4(world, 1.f)));
  else
    setLocalPosition(world);
}

void Object::setRotation(Quat world) {
  setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * world : world);
}

Vec3 Object::transformPoint(Vec3 local) const { return Vec3(worldMatrix() * Vec4(local, 1.f)); }

Vec3 Object::inverseTransformPoint(Vec3 world) const {
  return Vec3(worldInverse() * Vec4(world, 1.f));
}

namespace {
// Splits an affine matrix into translation, rotation and scale. A mirror (negative determinant) is put
// on the x scale, as the game's mirrored left fist has it, so that re-parenting under mirrored parents
// keeps the world matrix.
void decompose(const Mat4& m, Vec3& t, Quat& r, Vec3& s) {
  t = Vec3(m[3]);
  glm::mat3 a(m);
  s = {glm::length(a[0]), glm::length(a[1]), glm::length(a[2])};
  if (glm::determinant(a) < 0.f) s.x = -s.x;
  for (int i = 0; i < 3; ++i)
    if (s[i] != 0.f) a[i] /= s[i];
  // Orthonormalise what is left (a shear from a non-uniformly scaled, rotated parent cannot be kept).
  a[0] = glm::normalize(a[0]);
  a[1] = glm::normalize(a[1] - glm::dot(a[1], a[0]) * a[0]);
  a[2] = glm::cross(a[0], a[1]);
  r = glm::normalize(glm::quat_cast(a));
}
}  // namespace

void Object::setParent(Object* newParent, bool keepWorld) {
  if (newParent == parent_) return;
  for (Object* p = newParent; p; p = p->parent_)
    if (p == this) {
      assert(!"setParent: an object cannot go under itself or its own children");
      return;
    }
  Mat4 world = worldMatrix();
  scene_->detachFromParent(*this);
  parent_ = newParent;
  if (newParent) {
    newParent->children_.push_back(this);
    setTemplateFlag(newParent->template_);
  } else {
    // A template root stays out of the live tree; anything else becomes a live root.
    if (!template_) scene_->roots_.push_back(this);
  }
  snapDrawn();  // its local placement now means something else
  if (keepWorld) {
    Mat4 local = newParent ? newParent->worldInverse() * world : world;
    decompose(local, localPos_, localRot_, localScale_);
  }
  worldDirty_ = false;  // force markDirty to descend
  markDirty();
}

void Object::attach(std::unique_ptr<Component> c) {
  c->object_ = this;
  Component& ref = *c;
  components_.push_back(std::move(c));
  scene_->registerComponent(ref);
}

void Object::markSubtreeDestroyed() {
  destroyed_ = true;
  for (Object* c : children_) c->markSubtreeDestroyed();
}

void Object::destroy() {
  if (destroyed_) return;
  markSubtreeDestroyed();
  scene_->pendingDestroy_.push_back(this);
}

// ---- scene -----------------------------------------------------------------------------------------

Scene::Scene(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {
  static uint64_t made = 0;
  loadSerial_ = ++made;
}

Scene::~Scene() {
  roots_.clear();
  behaviours_.clear();
  uncreated_.clear();
  // Release children before parents is not needed: children_ holds plain pointers only.
  objects_.clear();
}

Object& Scene::makeObject(std::string name) {
  std::shared_ptr<Object> o(new Object(*this, std::move(name)));
  o->serial_ = nextSerial_++;
  o->snappedInStep_ = step_;  // new: drawn where it is
  Object& ref = *o;
  objects_.push_back(std::move(o));
  return ref;
}

void Scene::registerComponent(Component& c) {
  ++attached_;
  if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    behaviours_.push_back(b);
    uncreated_.push_back(b);
  } else if (auto* body = dynamic_cast<Body*>(&c)) {
    bodies_.push_back(body);
  } else if (auto* col = dynamic_cast<Collider*>(&c)) {
    colliders_.push_back(col);
  } else if (auto* cam = dynamic_cast<Camera*>(&c)) {
    cameras_.push_back(cam);
  } else if (auto* em = dynamic_cast<ParticleEmitter*>(&c)) {
    emitters_.push_back(em);
  } else if (auto* cv = dynamic_cast<Canvas*>(&c)) {
    canvases_.push_back(cv);
  }
}

Object& Scene::create(std::string name, Object* parent) {
  Object& o = makeObject(std::move(name));
  if (parent) {
    o.parent_ = parent;
    parent->children_.push_back(&o);
    o.template_ = parent->template_;
  } else {
    roots_.push_back(&o);
  }
  return o;
}

Object& Scene::createTemplate(std::string name) {
  Object& o = makeObject(std::move(name));
  o.template_ = true;
  return o;
}

void Scene::detachFromParent(Object& o) {
  std::vector<Object*>& list = o.parent_ ? o.parent_->children_ : roots_;
  auto it = std::find(list.begin(), list.end(), &o);
  if (it != list.end()) list.erase(it);
  o.parent_ = nullptr;
}

Object& Scene::copyTree(const Object& src, Object* parent, std::vector<std::pair<const Object*, Object*>>& map) {
  Object& o = makeObject(src.name_);
  o.tag_ = src.tag_;
  o.active_ = src.active_;
  o.copy_ = true;
  o.localPos_ = src.localPos_;
  o.localRot_ = src.localRot_;
  o.localScale_ = src.localScale_;
  if (parent) {
    o.parent_ = parent;
    parent->children_.push_back(&o);
    o.template_ = parent->template_;
  }
  map.emplace_back(&src, &o);
  for (const auto& c : src.components_) o.attach(c->clone());
  for (Object* child : src.children_) copyTree(*child, &o, map);
  return o;
}

namespace {
// Points references that lead into the source tree at the matching copies; a copy starts without
// routines of its own, so routine handles copied from the source are cleared.
class Repointer : public FieldVisitor {
 public:
  explicit Repointer(const std::unordered_map<const Object*, Object*>& m) : map_(m) {}
  void field(const char*, ObjectRef& v) override { fix(v); }
  void field(const char*, std::vector<ObjectRef>& v) override {
    for (ObjectRef& r : v) fix(r);
  }
  void field(const char*, RoutineHandle& v) override { v.reset(); }

 private:
  void fix(ObjectRef& r) {
    Object* o = r.get();
    if (!o) return;
    auto it = map_.find(o);
    if (it != map_.end()) r = ObjectRef(it->second);
  }
  const std::unordered_map<const Object*, Object*>& map_;
};
}  // namespace

Object& Scene::copy(const Object& source, Vec3 worldPosition, Quat worldRotation, Object* parent) {
  Object& root = copy(source, nullptr);
  root.setLocalPosition(worldPosition);
  root.setLocalRotation(worldRotation);
  if (parent) root.setParent(parent, true);
  return root;
}

Object& Scene::copy(const Object& source, Object* parent) {
  std::vector<std::pair<const Object*, Object*>> pairs;
  Object& root = copyTree(source, parent, pairs);
  if (!parent) roots_.push_back(&root);
  std::unordered_map<const Object*, Object*> map(pairs.begin(), pairs.end());
  Repointer fix(map);
  for (auto& [src, dst] : pairs)
    for (auto& c : dst->components_)
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) b->visitFields(fix);
  return root;
}

Object* Scene::find(std::string_view name) const {
  for (const auto& o : objects_)
    if (!o->template_ && !o->destroyed_ && o->name_ == name) return o.get();
  return nullptr;
}

std::size_t Scene::objectCount() const {
  std::size_t n = 0;
  for (const auto& o : objects_)
    if (!o->template_) ++n;
  return n;
}

Camera* Scene::mainCamera() const {
  for (Camera* c : cameras_) {
    const Object& o = c->object();
    if (c->isMain && !o.isTemplate() && !o.isDestroyed() && o.activeInHierarchy()) return c;
  }
  return nullptr;
}

void Scene::flushDestroyed() {
  std::unordered_set<const Object*> notified;
  while (!pendingDestroy_.empty()) {
    pendingDestroy_.clear();
    // Something put under a marked object after the marking (a copy, a re-parent) goes with it.
    for (const auto& o : objects_)
      if (o->destroyed_) o->markSubtreeDestroyed();
    std::vector<Object*> dying;
    for (const auto& o : objects_)
      if (o->destroyed_) dying.push_back(o.get());
    // destroyed() may mark more objects (loop again) or make new ones (they live on).
    for (Object* o : dying)
      if (notified.insert(o).second)
      for (std::size_t i = 0; i < o->components_.size(); ++i)
        if (auto* b = dynamic_cast<Behaviour*>(o->components_[i].get())) {
          if (b->isCreated()) b->destroyed();
          engine_->routines().stopAll(*b);
        }
    if (!pendingDestroy_.empty()) continue;  // gather the newly marked ones too, then release all at once
    for (Object* o : dying)
      if (!o->parent_ || !o->parent_->destroyed_) detachFromParent(*o);
    auto gone = [](auto* c) { return c->object().isDestroyed(); };
    behaviours_.erase(std::remove_if(behaviours_.begin(), behaviours_.end(), gone), behaviours_.end());
    uncreated_.erase(std::remove_if(uncreated_.begin(), uncreated_.end(), gone), uncreated_.end());
    bodies_.erase(std::remove_if(bodies_.begin(), bodies_.end(), gone), bodies_.end());
    colliders_.erase(std::remove_if(colliders_.begin(), colliders_.end(), gone), colliders_.end());
    cameras_.erase(std::remove_if(cameras_.begin(), cameras_.end(), gone), cameras_.end());
    emitters_.erase(std::remove_if(emitters_.begin(), emitters_.end(), gone), emitters_.end());
    canvases_.erase(std::remove_if(canvases_.begin(), canvases_.end(), gone), canvases_.end());
    // Keep the owning pointers until the lists above no longer name them, then let them go.
    std::vector<std::shared_ptr<Object>> release;
    auto keep = std::stable_partition(objects_.begin(), objects_.end(), [](const auto& o) { return !o->destroyed_; });
    release.assign(std::make_move_iterator(keep), std::make_move_iterator(objects_.end()));
    objects_.erase(keep, objects_.end());
    release.clear();
  }
}

}  // namespace fl
