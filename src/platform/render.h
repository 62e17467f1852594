// What the renderer draws: meshes, per-object materials, cameras, particles and animation flags.
// The drawing itself lives in a backend behind Graphics; game code only sets these components.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"
#include "platform/texture.h"

namespace fl {

// Mesh data built in code; the backend caches its upload by `id`.
struct Mesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<uint32_t> indices;
  // Optional: the triangles that can be seen when the mesh is drawn opaque, leaving out those buried
  // inside its other parts (a see-through material shows them all). Empty: all of `indices`.
  std::vector<uint32_t> opaqueIndices;
  // Optional: coarser stand-ins for a mesh seen small, each drawn instead of it while the mesh's
  // bounding sphere spans at most `maxScreenRadius` pixels of radius on the screen; the one with the
  // smallest such radius that still holds wins. A stand-in keeps to the same shape (its bounds and
  // glow are the mesh's own), only with fewer triangles.
  struct Lod {
    std::shared_ptr<const Mesh> mesh;
    float maxScreenRadius = 0.f;
  };
  std::vector<Lod> lods;
  uint64_t id = 0;  // unique per mesh, set by makeMesh()
  Vec3 boundsCenter{0.f};  // of the positions' box, set by makeMesh()
  Vec3 boundsHalfSize{0.f};
  float boundsRadius = 0.f;
};
using MeshRef = std::shared_ptr<const Mesh>;
MeshRef makeMesh(Mesh m);

// A shader program by name ("lit", "emission", "holo", "fog", ...); the backend owns the code.
struct Shader {
  std::string name;
  bool seeThrough = false;  // drawn blended, after the opaque ones ("holo")
};
using ShaderRef = std::shared_ptr<const Shader>;
ShaderRef findShader(const std::string& name);  // the same instance for the same name

struct Material {
  ShaderRef shader;
  Color color{1.f};
  TextureRef mainTexture;
  Vec2 mainTextureOffset{0.f};
  Vec2 mainTextureScale{1.f};
  std::map<std::string, float> floats;
  std::map<std::string, Vec4> vectors;
  float glow = 0.f;  // > 0: a soft disc of this many times the mesh's radius shines behind it
  bool blended() const { return shader && shader->seeThrough; }

  void setFloat(const std::string& n, float v) { floats[n] = v; }
  float getFloat(const std::string& n, float def = 0.f) const;
  void setVector(const std::string& n, Vec4 v) { vectors[n] = v; }
  Vec4 getVector(const std::string& n, Vec4 def = Vec4(0.f)) const;
};

// Draws a mesh with its own material instance (copied with the object).
class MeshRenderer final : public ComponentOf<MeshRenderer> {
 public:
  MeshRef mesh;
  Material material;
  bool visible = true;
};

class Camera final : public ComponentOf<Camera> {
 public:
  float fieldOfView = 60.f;  // vertical, degrees
  float nearPlane = 0.3f;
  float farPlane = 1000.f;
  Color background{0.f, 0.f, 0.f, 1.f};
  bool isMain = true;
  bool wantsDepthTexture = false;  // the image pass reads depth
  // World to clip for a screen of this size (pixels).
  Mat4 viewProjection(Vec2 screenSize) const;
  // The same from another placement of the camera (as drawn between fixed steps).
  Mat4 viewProjection(Vec2 screenSize, Vec3 position, Quat rotation) const;
  // The world-space ray through a screen point (pixels, y up): origin and unit direction.
  void screenRay(Vec2 screenPoint, Vec2 screenSize, Vec3& origin, Vec3& direction) const;
};

// A burst of coloured particles from its object's position; simulated by the engine, drawn as quads.
class ParticleEmitter final : public ComponentOf<ParticleEmitter> {
 public:
  Color startColor{1.f};
  int burstCount = 40;
  float lifetime = 0.6f;
  float speed = 4.f;
  float size = 0.12f;
  void play();
  void stop();
  bool isPlaying() const { return playing_; }
  int plays = 0;  // calls of play() so far (the trace shows it)

  struct Particle {
    Vec3 position, velocity;
    Color color;
    float age;
  };
  std::vector<Particle> particles;  // engine-updated each frame
  void update(float dt);            // engine use

 private:
  bool playing_ = false;
  bool pendingBurst_ = false;
  uint32_t rng_ = 12345u;
};

// Animation flags by name ("FistIn") and the poses they turn on. A pose is drawn only: it moves,
// turns and scales the object in its own frame on the way to the screen, easing in and out over
// `seconds`, while the game goes on reading and setting the object's own placement.
class Animator final : public ComponentOf<Animator> {
 public:
  struct Pose {
    std::string flag;             // on while this flag is
    Vec3 offset{0.f};             // in the object's own frame
    Quat turn{1.f, 0.f, 0.f, 0.f};
    Vec3 scale{1.f};
    float seconds = 0.08f;        // from off to fully on (and back)
    float weight = 0.f;           // how far it is on, as drawn (the draw list eases it each frame)
  };
  std::vector<Pose> poses;

  void setBool(const std::string& name, bool v) { flags_[name] = v; }
  bool getBool(const std::string& name) const;
  // Engine use (the draw list, once a frame): ease the poses toward their flags.
  void advance(float dt);
  // The poses at their weights, to apply after the object's local matrix.
  Mat4 poseMatrix() const;
  bool posed() const;

 private:
  std::map<std::string, bool> flags_;
};

// A picture during the image pass: the scene as drawn (source) or the screen (destination).
class Picture {
 public:
  virtual ~Picture() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
};

class DrawList;

// The drawing backend. Once per frame (frame step 6) the engine builds the frame's draw list, which
// runs the image passes of the behaviours on the main camera's object (Behaviour::pictureRendered),
// and hands it to drawFrame(). The backend draws what the list says and walks nothing else.
class Graphics {
 public:
  virtual ~Graphics() = default;
  virtual void drawFrame(const DrawList& list) = 0;
  // Inside an image pass: fill dst from src through a material (nullptr: plain copy). Recorded in
  // the draw list the pictures belong to and drawn with it.
  virtual void blit(Picture& src, Picture& dst, const Material* material);
  // Screen size in pixels.
  virtual Vec2 screenSize() const = 0;
};

// Draws nothing.
class NullGraphics : public Graphics {
 public:
  explicit NullGraphics(Vec2 size) : size_(size) {}
  void drawFrame(const DrawList&) override {}
  void blit(Picture& src, Picture& dst, const Material* material) override;
  Vec2 screenSize() const override { return size_; }
  void setScreenSize(Vec2 s) { size_ = s; }
  int blits = 0;
  const Material* lastMaterial = nullptr;

 private:
  Vec2 size_;
};

}  // namespace fl
