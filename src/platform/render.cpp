// The logic of what the renderer draws: mesh ids, shaders by name, cameras, particles, the null backend.
#include "platform/render.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "platform/behaviour.h"
#include "platform/draw_list.h"
#include "platform/random.h"
#include "platform/portable_math.h"

namespace fl {

// Ids count up from 1, so the default 0 never belongs to a mesh made here. The result is const
// because the backend caches its upload by id.
MeshRef makeMesh(Mesh m) {
  static uint64_t next = 1;
  m.id = next++;
  if (!m.positions.empty()) {
    // Starts inside out so that the first position replaces both corners; without positions the
    // bounds are left as passed in.
    Vec3 lo(1e30f), hi(-1e30f);
    for (const Vec3& p : m.positions) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    m.boundsCenter = (lo + hi) * 0.5f;
    m.boundsHalfSize = (hi - lo) * 0.5f;
    // Half the box's diagonal, so the sphere round boundsCenter holds every corner: a 2 x 2 x 2
    // box gives about 1.73.
    m.boundsRadius = glm::length(hi - lo) * 0.5f;
  }
  return std::make_shared<const Mesh>(std::move(m));
}

ShaderRef findShader(const std::string& name) {
  static std::map<std::string, ShaderRef> shaders;
  // A reference into the map: a new name inserts an empty entry, which the assignment below fills
  // for later calls. Any name gets a shader, never nullptr.
  ShaderRef& s = shaders[name];
  if (!s) s = std::make_shared<const Shader>(Shader{name, name == "holo"});
  return s;
}

float Material::getFloat(const std::string& n, float def) const {
  auto it = floats.find(n);
  return it == floats.end() ? def : it->second;
}

Vec4 Material::getVector(const std::string& n, Vec4 def) const {
  auto it = vectors.find(n);
  return it == vectors.end() ? def : it->second;
}

// ---- camera ----------------------------------------------------------------------------------------
// The camera looks along its own +z with +y up and +x right (left-handed, like the world).

namespace {

// glm::perspectiveLH_NO with our own tangent: the library's differs between the desktop and the web
// build, and what is placed on the screen from a projection (a caption by a cube) is in the trace.
Mat4 perspective(float fovRadians, float aspect, float zNear, float zFar) {
  const float t = pm::tan(fovRadians * 0.5f);
  Mat4 m(0.f);
  m[0][0] = 1.f / (aspect * t);
  m[1][1] = 1.f / t;
  // With the two terms below, view depth zNear lands on -1 and zFar on +1 once divided by w, which
  // is the view depth itself.
  m[2][2] = (zFar + zNear) / (zFar - zNear);
  m[2][3] = 1.f;
  m[3][2] = -(2.f * zFar * zNear) / (zFar - zNear);
  return m;
}

}  // namespace

Mat4 Camera::viewProjection(Vec2 screenSize) const {
  const float aspect = screenSize.y > 0.f ? screenSize.x / screenSize.y : 1.f;
  const Mat4 proj = perspective(glm::radians(fieldOfView), aspect, nearPlane, farPlane);
  const Object& o = object();
  // Built from position and rotation only, so the object's scale never distorts the view.
  const Mat4 camToWorld = glm::translate(Mat4(1.f), o.position()) * glm::mat4_cast(o.rotation());
  return proj * glm::inverse(camToWorld);
}

Mat4 Camera::viewProjection(Vec2 screenSize, Vec3 position, Quat rotation) const {
  const float aspect = screenSize.y > 0.f ? screenSize.x / screenSize.y : 1.f;
  const Mat4 proj = perspective(glm::radians(fieldOfView), aspect, nearPlane, farPlane);
  const Mat4 camToWorld = glm::translate(Mat4(1.f), position) * glm::mat4_cast(rotation);
  return proj * glm::inverse(camToWorld);
}

void Camera::screenRay(Vec2 p, Vec2 screenSize, Vec3& origin, Vec3& direction) const {
  const float aspect = screenSize.y > 0.f ? screenSize.x / screenSize.y : 1.f;
  // Pixels to [-1, 1]: x = 600 on a screen 800 wide gives 0.5. A screen without size falls back to
  // the centre.
  const Vec2 ndc{screenSize.x > 0.f ? p.x / screenSize.x * 2.f - 1.f : 0.f,
                 screenSize.y > 0.f ? p.y / screenSize.y * 2.f - 1.f : 0.f};
  const float t = pm::tan(glm::radians(fieldOfView) * 0.5f);
  // Depth is exactly 1 here, so scaling by nearPlane below reaches the near plane; normalizing
  // first would fall short of it off-centre.
  const Vec3 local{ndc.x * t * aspect, ndc.y * t, 1.f};
  const Object& o = object();
  const Quat r = o.rotation();
  origin = o.position() + r * (local * nearPlane);  // on the near plane, as drawn
  direction = glm::normalize(r * local);
}

// ---- particles -------------------------------------------------------------------------------------

void ParticleEmitter::play() {
  ++plays;
  playing_ = true;
  Object* o = objectOrNull();
  // Without an object there is no position to burst from, so update() plays the burst once there
  // is one.
  if (!o) {
    pendingBurst_ = true;
    return;
  }
  Random rng(rng_);
  const Vec3 at = o->position();
  for (int i = 0; i < burstCount; ++i) {
    // A uniform direction on the sphere: z uniform in [-1, 1], the angle uniform round it.
    const float z = rng.value() * 2.f - 1.f;
    const float a = rng.value() * 6.2831853f;
    // Radius of the unit sphere's circle at height z: z = 0.6 gives 0.8. The max keeps rounding
    // from handing sqrt a negative number.
    const float r = std::sqrt(std::max(0.f, 1.f - z * z));
    particles.push_back({at, Vec3(r * pm::cos(a), r * pm::sin(a), z) * speed, startColor, 0.f});
  }
  rng_ = rng.next();  // the next burst scatters differently
}

void ParticleEmitter::stop() {
  playing_ = false;
  pendingBurst_ = false;
  particles.clear();
}

void ParticleEmitter::update(float dt) {
  if (pendingBurst_ && objectOrNull()) {
    pendingBurst_ = false;
    play();
  }
  for (Particle& p : particles) {
    p.age += dt;
    p.position += p.velocity * dt;
  }
  // Runs after ageing, so a particle reaching its lifetime goes in the same update.
  particles.erase(std::remove_if(particles.begin(), particles.end(), [&](const Particle& p) { return p.age >= lifetime; }),
                  particles.end());
  // A burst still waiting for its object counts as playing although no particle exists yet.
  if (particles.empty() && !pendingBurst_) playing_ = false;
}

bool Animator::getBool(const std::string& name) const {
  auto it = flags_.find(name);
  return it != flags_.end() && it->second;
}

void Animator::advance(float dt) {
  for (Pose& p : poses) {
    const float target = getBool(p.flag) ? 1.f : 0.f;
    // Share of the whole way covered in this call: dt 0.016 over 0.08 seconds is 0.2, so five
    // calls. Zero seconds switches at once, and a negative dt moves nothing.
    const float rate = p.seconds > 0.f ? std::max(dt, 0.f) / p.seconds : 1.f;
    p.weight = p.weight < target ? std::min(target, p.weight + rate) : std::max(target, p.weight - rate);
  }
}

bool Animator::posed() const {
  for (const Pose& p : poses)
    if (p.weight > 0.f) return true;
  return false;
}

Mat4 Animator::poseMatrix() const {
  Mat4 m(1.f);
  for (const Pose& p : poses) {
    if (p.weight <= 0.f) continue;
    // Smoothstep: the pose leaves and lands gently.
    const float w = p.weight * p.weight * (3.f - 2.f * p.weight);
    const Quat turn = glm::slerp(Quat(1.f, 0.f, 0.f, 0.f), p.turn, w);
    // Each pose scales, then turns, then shifts. Later poses act within the frame of earlier ones,
    // so their order in the list matters.
    m = m * glm::translate(Mat4(1.f), p.offset * w) * glm::mat4_cast(turn) * glm::scale(Mat4(1.f), glm::mix(Vec3(1.f), p.scale, w));
  }
  return m;
}

// ---- graphics --------------------------------------------------------------------------------------

void Graphics::blit(Picture& src, Picture& dst, const Material* material) { recordImagePass(src, dst, material); }

// Still calls the base, so the pass is recorded in the draw list even though nothing is drawn.
void NullGraphics::blit(Picture& src, Picture& dst, const Material* material) {
  ++blits;
  lastMaterial = material;
  Graphics::blit(src, dst, material);
}

}  // namespace fl
