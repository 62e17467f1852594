// Engine-internal: the physics world behind fl::Physics (bodies, trigger pairs, casts).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/physics.h"

namespace fl {

class Engine;

class PhysicsWorld : public Physics {
 public:
  explicit PhysicsWorld(Engine& e) : engine_(e) {}
  Collider* lineCast(Vec3 a, Vec3 b) override;
  std::optional<RayHit> rayFromCamera(Vec2 screenPoint, float maxDistance = 100.f) override;
  std::vector<Collider*> overlapSphere(Vec3 center, float radius) override;

  // One physics step: bodies move by their velocities, then the overlaps that began are buffered.
  void step(Scene& scene, float dt);
  // Delivers the buffered trigger entries (after the step, never inside it).
  void dispatch();
  // Forget every tracked pair (the scene is being replaced).
  void reset();
  std::size_t overlappingPairs() const { return pairs_.size(); }

  // A collider in world space, as the step and the casts see it.
  struct Shape {
    Collider* collider = nullptr;
    Body* body = nullptr;
    uint64_t key = 0;  // object serial and component index: never reused within a scene
    bool sphere = true;
    Vec3 center{0.f};
    float radius = 0.f;
    Vec3 axis[3];
    Vec3 half{0.f};
    Vec3 lo{0.f}, hi{0.f};  // bounding box
  };

 private:
  // The shapes of the scene's colliders, computed again unless nothing they depend on has changed
  // since the last gathering (a cast in the frame after a step finds them as the step left them).
  void gather(Scene& scene);
  bool gatheredStillHolds(const Scene& scene) const;
  Engine& engine_;
  std::vector<Shape> shapes_;
  // What the last gathering read of each of the scene's colliders, in the scene's order.
  struct Seen {
    Collider* collider = nullptr;
    bool live = false;  // enabled, on an active object of the live tree
    uint64_t placements = 0;
    Vec3 center{0.f}, size{0.f};
    float radius = 0.f;
  };
  std::vector<Seen> seen_;
  uint64_t seenScene_ = 0;  // Scene::loadSerial(); 0: nothing gathered
  uint64_t seenAttached_ = 0;
  std::vector<std::size_t> order_;
  std::vector<std::pair<uint64_t, uint64_t>> pairs_;  // overlapping at the end of the last step, sorted
  struct Pair {
    uint64_t ka, kb;
    Collider* a;
    Collider* b;
  };
  std::vector<Pair> current_;
  std::vector<std::pair<Collider*, Collider*>> entries_;
};

}  // namespace fl
