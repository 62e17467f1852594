// Velocity-driven bodies, trigger pairs by sort-and-sweep on x, and segment casts against the colliders.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/behaviour.h"
#include "platform/engine.h"
#include "platform/physics_world.h"
#include "platform/portable_math.h"

namespace fl {

namespace {

bool inLiveTree(const Object& o) { return !o.isTemplate() && !o.isDestroyed() && o.activeInHierarchy(); }

// Fills `s` in world space: the exact shape for the narrow tests and the box lo..hi for the sweep.
// On false `s` is only partly filled, and gather() drops it.
bool makeShape(Collider& c, PhysicsWorld::Shape& s) {
  Object& o = c.object();
  const Mat4& m = o.worldMatrix();
  s.collider = &c;
  s.body = c.attachedBody();
  std::size_t index = 0;
  for (std::size_t i = 0; i < o.components().size(); ++i)
    if (o.components()[i].get() == &c) index = i;
  // Orders and identifies colliders by object, then by place among its components: serial 3, index
  // 2 gives 770. The index must stay below 256, or the key runs into those of the next serial.
  s.key = o.serial() * 256u + index;
  s.center = Vec3(m * Vec4(c.center, 1.f));
  // The lengths of the matrix's first three columns are the world scale along each local axis.
  const Vec3 len{glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))};
  if (auto* sp = componentAs<SphereCollider>(&c)) {
    s.sphere = true;
    // A sphere stays a sphere under uneven scale by taking the largest one: radius 0.5 under scale
    // (1, 2, 3) becomes 1.5.
    s.radius = std::fabs(sp->radius) * std::max(len.x, std::max(len.y, len.z));
    s.lo = s.center - Vec3(s.radius);
    s.hi = s.center + Vec3(s.radius);
    return true;
  }
  if (auto* bx = componentAs<BoxCollider>(&c)) {
    s.sphere = false;
    // An axis scaled to zero has no direction to normalise, so a unit axis stands in and avoids a
    // division by zero; its half extent below is 0 anyway.
    for (int i = 0; i < 3; ++i) s.axis[i] = len[i] > 0.f ? Vec3(m[i]) / len[i] : Vec3(i == 0, i == 1, i == 2);
    s.half = 0.5f * glm::abs(bx->size) * len;
    Vec3 ext{0.f};
    // Each box axis adds its reach along x, y and z. A cube with half extents of 1 turned 45
    // degrees about y reaches 0.707 + 0.707 = 1.414 along x.
    for (int k = 0; k < 3; ++k) ext += glm::abs(s.axis[k]) * s.half[k];
    s.lo = s.center - ext;
    s.hi = s.center + ext;
    return true;
  }
  return false;  // an unknown collider kind takes no part
}

Vec3 closestOnBox(const PhysicsWorld::Shape& b, Vec3 p) {
  const Vec3 d = p - b.center;
  Vec3 q = b.center;
  // The offset is clamped along each box axis, so a point inside comes back as itself, at distance
  // 0.
  for (int k = 0; k < 3; ++k) q += glm::clamp(glm::dot(d, b.axis[k]), -b.half[k], b.half[k]) * b.axis[k];
  return q;
}

bool sphereVsShape(Vec3 c, float r, const PhysicsWorld::Shape& s) {
  if (s.sphere) {
    const Vec3 d = c - s.center;
    // Squared distances save the root; touching exactly counts as overlapping.
    return glm::dot(d, d) <= (r + s.radius) * (r + s.radius);
  }
  const Vec3 d = c - closestOnBox(s, c);
  return glm::dot(d, d) <= r * r;
}

// Separating axes of two oriented boxes: 3 + 3 face normals and 9 edge cross products.
bool boxVsBox(const PhysicsWorld::Shape& a, const PhysicsWorld::Shape& b) {
  float R[3][3], AbsR[3][3];
  const float eps = 1e-6f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = glm::dot(a.axis[i], b.axis[j]);
      // The cross product of two nearly parallel edges is almost zero, and rounding alone could
      // then seem to separate the boxes. The small addition widens the radii to prevent that.
      AbsR[i][j] = std::fabs(R[i][j]) + eps;
    }
  const Vec3 d = b.center - a.center;
  // The offset between the centres, in a's frame. Below, a gap along one tested axis is enough to
  // return false.
  const float t[3] = {glm::dot(d, a.axis[0]), glm::dot(d, a.axis[1]), glm::dot(d, a.axis[2])};
  const Vec3& ea = a.half;
  const Vec3& eb = b.half;
  for (int i = 0; i < 3; ++i) {
    const float ra = ea[i], rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
    if (std::fabs(t[i]) > ra + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j], rb = eb[j];
    // Column j of R is b's axis j in a's frame, so this sum is the offset projected on that axis.
    if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // For the axis a[i] x b[j], a's own axis i and b's own axis j project to nothing, so only
      // the other two of each box count. For i = 0 those are a's axes 1 and 2.
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
      const float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
      if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
    }
  return true;
}

bool overlap(const PhysicsWorld::Shape& a, const PhysicsWorld::Shape& b) {
  if (a.sphere) return sphereVsShape(a.center, a.radius, b);
  if (b.sphere) return sphereVsShape(b.center, b.radius, a);
  return boxVsBox(a, b);
}

// First point of the segment o + t d (t in [0, 1]) inside the shape, as t; negative when none.
float segmentHit(const PhysicsWorld::Shape& s, Vec3 o, Vec3 d) {
  if (s.sphere) {
    const Vec3 m = o - s.center;
    const float c = glm::dot(m, m) - s.radius * s.radius;
    if (c <= 0.f) return 0.f;  // starts inside
    const float a = glm::dot(d, d);
    if (a <= 0.f) return -1.f;
    const float b = glm::dot(m, d);
    const float disc = b * b - a * c;
    if (disc < 0.f) return -1.f;
    // The smaller root is the entry point. Radius 1 centred at x = 5, from 0 with d = (10, 0, 0):
    // a = 100, b = -50, c = 24, disc = 100, so t = 0.4, at x = 4. A negative t means the sphere
    // lies behind the start.
    const float t = (-b - std::sqrt(disc)) / a;
    return t >= 0.f && t <= 1.f ? t : -1.f;
  }
  // The segment is cut down by the three pairs of parallel faces; what remains is tmin..tmax.
  // Since tmin starts at 0, a segment that starts inside returns 0.
  float tmin = 0.f, tmax = 1.f;
  const Vec3 p = o - s.center;
  for (int k = 0; k < 3; ++k) {
    const float po = glm::dot(p, s.axis[k]), pd = glm::dot(d, s.axis[k]);
    // Parallel to these faces there is nothing to divide by: the segment is between them for its
    // whole length or misses the box.
    if (std::fabs(pd) < 1e-12f) {
      if (po < -s.half[k] || po > s.half[k]) return -1.f;
    } else {
      float t1 = (-s.half[k] - po) / pd, t2 = (s.half[k] - po) / pd;
      if (t1 > t2) std::swap(t1, t2);
      tmin = std::max(tmin, t1);
      tmax = std::min(tmax, t2);
      if (tmin > tmax) return -1.f;
    }
  }
  return tmin;
}

}  // namespace

namespace {
// Comparing bytes lets an unchanged NaN count as unchanged, where == would force a new gather
// every time. 0 and -0 differ here, which costs only a needless gather.
template <class T>
bool sameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A collider's own numbers that its shape is made from, besides its object's world matrix.
void readOwn(Collider& c, Vec3& size, float& radius) {
  if (auto* sp = componentAs<SphereCollider>(&c)) radius = sp->radius;
  if (auto* bx = componentAs<BoxCollider>(&c)) size = bx->size;
}
}  // namespace

bool PhysicsWorld::gatheredStillHolds(const Scene& scene) const {
  // A new collider or body anywhere (a body can be attached above a collider) gathers again.
  if (seenScene_ != scene.loadSerial() || seenAttached_ != scene.componentsAttached()) return false;
  const std::vector<Collider*>& list = scene.colliders();
  if (list.size() != seen_.size()) return false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    Collider* c = list[i];
    const Seen& was = seen_[i];
    if (c != was.collider) return false;
    const bool live = c->enabled && inLiveTree(c->object());
    if (live != was.live) return false;
    // A collider that is not live has no shape, so changes to its numbers do not matter until
    // `live` itself changes.
    if (!live) continue;
    // Moved, or an ancestor moved or changed (a new parent drops the matrices below it too).
    if (c->object().placementCount() != was.placements) return false;
    // Starts from the remembered values, so a number this kind of collider lacks, such as a
    // sphere's size, compares as equal.
    Vec3 size = was.size;
    float radius = was.radius;
    readOwn(*c, size, radius);
    if (!sameBits(c->center, was.center) || !sameBits(size, was.size) || !sameBits(radius, was.radius)) return false;
  }
  return true;
}

// Rebuilds everything or nothing. seen_ gets an entry for each collider, live or not, in the
// scene's order, because gatheredStillHolds() compares by index; shapes_ holds only the live ones
// of a known kind.
void PhysicsWorld::gather(Scene& scene) {
  if (gatheredStillHolds(scene)) return;
  shapes_.clear();
  seen_.clear();
  for (Collider* c : scene.colliders()) {
    Seen& was = seen_.emplace_back();
    was.collider = c;
    was.live = c->enabled && inLiveTree(c->object());
    if (!was.live) continue;
    Shape s;
    if (makeShape(*c, s)) shapes_.push_back(s);
    // Read after makeShape: its worldMatrix() has made the object's matrix current.
    was.placements = c->object().placementCount();
    was.center = c->center;
    readOwn(*c, was.size, was.radius);
  }
  seenScene_ = scene.loadSerial();
  seenAttached_ = scene.componentsAttached();
}

// Moves the bodies first, then gathers, so pairs are found at the new places. Newly overlapping
// pairs are only queued in entries_; dispatch() tells the behaviours.
void PhysicsWorld::step(Scene& scene, float dt) {
  const Vec3 still{0.f};
  for (Body* b : scene.bodies()) {
    // Most bodies stand still (the templates' among them): that is read from the body itself,
    // before the walk through its object and the objects above.
    if (b->velocity == still && b->angularVelocity == still) continue;
    Object& o = b->object();
    if (!inLiveTree(o)) continue;
    if (b->velocity != Vec3(0.f)) {
      if (o.parent())
        o.setPosition(o.position() + b->velocity * dt);
      else
        o.setLocalPosition(o.localPosition() + b->velocity * dt);
    }
    const float w = glm::length(b->angularVelocity);
    // The vector's direction is the axis and its length the speed in radians. Multiplying on the
    // left turns about axes outside the object's own rotation, and the test on w avoids dividing
    // by zero.
    if (w > 0.f) o.setRotation(pm::angleAxis(w * dt, b->angularVelocity / w) * o.rotation());
  }

  gather(scene);
  order_.resize(shapes_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
  // Equal left edges fall back to the index, so the order does not depend on how std::sort treats
  // ties.
  std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
    return shapes_[a].lo.x < shapes_[b].lo.x || (shapes_[a].lo.x == shapes_[b].lo.x && a < b);
  });
  current_.clear();
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const Shape& a = shapes_[order_[i]];
    for (std::size_t j = i + 1; j < order_.size(); ++j) {
      const Shape& b = shapes_[order_[j]];
      // Later shapes start no further left, so none of them can reach `a` either: if `a` ends at 2
      // and this one starts at 2.5, the rest are skipped.
      if (b.lo.x > a.hi.x) break;
      if (b.lo.y > a.hi.y || a.lo.y > b.hi.y || b.lo.z > a.hi.z || a.lo.z > b.hi.z) continue;
      // A pair counts when a body is involved, and never within one body.
      if (!a.body && !b.body) continue;
      if (a.body == b.body) continue;
      if (!overlap(a, b)) continue;
      // The smaller key goes first, so a pair has the same form whichever shape the sweep met
      // first; the comparison with pairs_ relies on it.
      if (a.key < b.key)
        current_.push_back({a.key, b.key, a.collider, b.collider});
      else
        current_.push_back({b.key, a.key, b.collider, a.collider});
    }
  }
  std::sort(current_.begin(), current_.end(),
            [](const Pair& x, const Pair& y) { return x.ka < y.ka || (x.ka == y.ka && x.kb < y.kb); });
  // New pairs are those not overlapping after the last step; both lists are sorted.
  std::vector<std::pair<uint64_t, uint64_t>> next;
  next.reserve(current_.size());
  std::size_t k = 0;
  for (const Pair& p : current_) {
    const std::pair<uint64_t, uint64_t> key{p.ka, p.kb};
    while (k < pairs_.size() && pairs_[k] < key) ++k;
    // With pairs_ (1,2), (3,4) and current_ (1,2), (2,5), the walk finds (1,2), then stops at
    // (3,4) and queues (2,5) as new.
    if (k == pairs_.size() || pairs_[k] != key) entries_.emplace_back(p.a, p.b);
    next.push_back(key);
  }
  // A pair that has come apart is missing from the new list, so it counts as new when it overlaps
  // again.
  pairs_.swap(next);
}

namespace {
void deliverTo(Object& o, Collider& other) {
  // The count is taken before any handler runs, so components added by a handler are not called in
  // this round. The list must not get shorter meanwhile.
  const std::size_t n = o.components().size();
  for (std::size_t i = 0; i < n; ++i) {
    auto* b = dynamic_cast<Behaviour*>(o.components()[i].get());
    if (!b || !b->isCreated() || !b->enabled) continue;
    // Asked again before each call, since the handler before it may have destroyed or deactivated
    // the object.
    if (o.isDestroyed() || !o.activeInHierarchy()) return;
    b->triggerEntered(other);
  }
}
void deliver(Collider& self, Collider& other) {
  Object& own = self.object();
  deliverTo(own, other);
  // A body also hears of colliders on objects below it; the comparison keeps a collider on the
  // body's own object from being reported twice.
  if (Body* body = self.attachedBody(); body && &body->object() != &own) deliverTo(body->object(), other);
}
}  // namespace

void PhysicsWorld::dispatch() {
  std::vector<std::pair<Collider*, Collider*>> list;
  // The queue is emptied before any handler runs, so pairs queued meanwhile wait for the next
  // dispatch() and do not disturb this loop. The colliders are held by plain pointer and must
  // still exist here.
  list.swap(entries_);
  for (auto& [a, b] : list) {
    deliver(*a, *b);
    deliver(*b, *a);
  }
}

void PhysicsWorld::reset() {
  shapes_.clear();
  seen_.clear();
  seenScene_ = 0;
  // With no remembered pairs, everything that overlaps in the next step is reported as new.
  pairs_.clear();
  current_.clear();
  entries_.clear();
}

Collider* PhysicsWorld::lineCast(Vec3 a, Vec3 b) {
  if (!engine_.hasSceneLoaded()) return nullptr;
  gather(engine_.scene());
  Collider* best = nullptr;
  // Hits lie in 0..1, so 2 loses to any of them. On equal t the shape gathered first wins.
  float bestT = 2.f;
  for (const Shape& s : shapes_) {
    const float t = segmentHit(s, a, b - a);
    if (t >= 0.f && t < bestT) {
      bestT = t;
      best = s.collider;
    }
  }
  return best;
}

std::optional<RayHit> PhysicsWorld::rayFromCamera(Vec2 screenPoint, float maxDistance) {
  if (!engine_.hasSceneLoaded()) return std::nullopt;
  Scene& scene = engine_.scene();
  Camera* cam = scene.mainCamera();
  if (!cam) return std::nullopt;
  Vec3 o, dir;
  cam->screenRay(screenPoint, engine_.screenSize(), o, dir);
  gather(scene);
  // The segment spans the full range, so t is a fraction of maxDistance: t = 0.25 of 100 gives 25,
  // a true distance as long as dir has unit length.
  const Vec3 d = dir * maxDistance;
  std::optional<RayHit> hit;
  float bestT = 2.f;
  for (const Shape& s : shapes_) {
    const float t = segmentHit(s, o, d);
    if (t >= 0.f && t < bestT) {
      bestT = t;
      hit = RayHit{s.collider, o + d * t, t * maxDistance};
    }
  }
  return hit;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(Vec3 center, float radius) {
  std::vector<Collider*> out;
  if (!engine_.hasSceneLoaded()) return out;
  // Gathers again if something moved since the last step, so the answer fits the current
  // placements.
  gather(engine_.scene());
  for (const Shape& s : shapes_)
    if (sphereVsShape(center, radius, s)) out.push_back(s.collider);
  return out;
}

}  // namespace fl
