// Velocity-driven bodies, sphere and box trigger volumes, trigger entries and casts.
#pragma once

#include <optional>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"

namespace fl {

// Moves its object by its velocities in each physics step (after the fixed ticks). It also gathers
// the trigger entries of the colliders below it that have no body of their own.
class Body final : public ComponentOf<Body> {
 public:
  Vec3 velocity{0.f};         // world units per second
  Vec3 angularVelocity{0.f};  // radians per second, about the world axes
};

class Collider : public Component {
 public:
  bool enabled = true;
  Vec3 center{0.f};  // local offset
  const std::string& tag() const { return object().tag(); }
  // Nearest body on this object or above it, or nullptr.
  Body* attachedBody() const { return object().getInParent<Body>(); }
};

class SphereCollider final : public ComponentOf<SphereCollider, Collider> {
 public:
  float radius = 0.5f;  // local units; scaled by the largest absolute world scale
};

class BoxCollider final : public ComponentOf<BoxCollider, Collider> {
 public:
  Vec3 size{1.f};  // local units; oriented and scaled with the object
};

struct RayHit {
  Collider* collider = nullptr;
  Vec3 point{0.f};
  float distance = 0.f;
};

// The engine's physics world over the live scene.
//
// Trigger entries: a pair of enabled colliders on active objects counts when at least one of them has a
// body (on its object or above) and they are not under the same body. One entry per pair when the
// overlap begins, delivered after the step to the behaviours on each collider's object and, when the
// collider's body sits on another object, to the behaviours on the body's object too.
class Physics {
 public:
  virtual ~Physics() = default;
  // First collider met on the straight line from a to b, if any.
  virtual Collider* lineCast(Vec3 a, Vec3 b) = 0;
  // A ray from the main camera through a screen point (pixels, y up), at most maxDistance long.
  virtual std::optional<RayHit> rayFromCamera(Vec2 screenPoint, float maxDistance = 100.f) = 0;
  // All colliders overlapping a sphere (tests and the bot).
  virtual std::vector<Collider*> overlapSphere(Vec3 center, float radius) = 0;
};

}  // namespace fl
