// One frame's drawing as a flat list: the engine turns the scene (meshes, particles, glows, the
// camera's image passes) and the widgets (rectangles, images, text, clip rectangles) into items in
// submission order; a graphics backend only uploads and submits them, walking nothing of the game.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/render.h"
#include "platform/ui.h"

namespace fl {

class Behaviour;

// What the scene is seen through: the main camera as drawn this frame (between fixed steps).
struct DrawView {
  bool hasCamera = false;
  Mat4 viewProjection{1.f};
  Vec3 position{0.f}, forward{0.f, 0.f, 1.f}, right{1.f, 0.f, 0.f}, up{0.f, 1.f, 0.f};
  Color background{0.f, 0.f, 0.f, 1.f};
  float farPlane = 1000.f;
  float pixelsPerUnit = 0.f;  // screen pixels a unit spans at a depth of one unit (0: no camera)
};

struct MeshDraw {
  MeshRef mesh;  // the object's mesh, or the stand-in its size on the screen picks (Mesh::lods)
  const Material* material = nullptr;  // the renderer's own; valid until the frame's end
  Mat4 model{1.f};
  float depth = 0.f;            // of the bounds' centre along the view direction
  float radius = 0.f;           // of the bounds' sphere in the world (the object's mesh, scaled)
  const Object* object = nullptr;
};

// A camera-facing soft disc, added to what is behind it (sparks, glows).
struct SoftSprite {
  Vec3 center{0.f};
  Vec2 halfSize{0.f};  // along the view's right and up
  Color color{1.f};
};

// Pictures of the image passes: 0 is the scene as drawn, the last pass writes the screen (-1), the
// ones between go through temporaries 1, 2, 1, 2...
struct ImagePassDraw {
  int source = 0, destination = -1;
  bool plainCopy = true;  // no material: the picture passes unchanged
  Material material;      // a copy: what the pass was given when it ran
};

// A widget rectangle or image; corners counter-clockwise from the bottom left, pixels, y up.
struct WidgetQuad {
  Vec2 corners[4];
  Color color{1.f};
  TextureRef texture;   // or
  std::string sprite;   // a built-in picture by name; neither: plain colour
};

struct TextDraw {
  std::string text;
  Rect rect;                     // unrotated, pixels
  glm::mat3 transform{1.f};      // the widget's (and its parents') turn and scale about their pivots
  float pixelSize = 0.f;
  Color color{1.f};
  Text::Align align = Text::Align::Center;
  bool bold = true;
};

class DrawList {
 public:
  enum class Kind : uint8_t { Mesh, Sprites, ImagePass, Quad, Text, Clip };
  enum class Layer : uint8_t { Opaque, Transparent, Sprites, ImagePasses, Widgets };
  struct Item {
    Kind kind;
    Layer layer;
    uint32_t index;  // into the list of its kind (Sprites: all of them, Clip: clips, -1 lifts the clip)
    uint64_t key;    // the order of submission
  };

  DrawView view;
  Vec2 screenSize{0.f};
  float time = 0.f;  // game seconds (shaders that shimmer)
  std::vector<Item> items;  // sorted by key
  std::vector<MeshDraw> meshes;
  std::vector<SoftSprite> sprites;
  std::vector<ImagePassDraw> passes;
  std::vector<WidgetQuad> quads;
  std::vector<TextDraw> texts;
  std::vector<Rect> clips;  // each already inside the clip it nests in
  int culled = 0;

  void clear();
  // The scene and the widgets of this frame, drawn `alpha` of a fixed step past the placements
  // before the last step. Runs the image passes of the main camera's behaviours: they record here
  // through Graphics::blit.
  // `shown` false: a run that shows nothing collects no meshes, sprites or widgets; the camera's
  // image passes still run, since they are the game's own code, but their numbers are not eased
  // between steps (only a drawing reads that).
  void build(Scene& scene, Vec2 screenSize, float alpha, bool shown = true);

  // Inside an image pass (Graphics::blit): records a pass between two of this list's pictures.
  bool recordPass(Picture& source, Picture& destination, const Material* material);

 private:
  void collect(const Object& o, const Mat4& parentDrawn, bool parentExact, float alpha, const Vec4 planes[6]);
  void addMesh(const MeshRenderer& r, const Object& o, const Mat4& model, const Vec4 planes[6]);
  // The mesh to draw for one of `radius` (world units) whose bounds' centre lies `depth` ahead.
  const MeshRef& standIn(const MeshRef& mesh, float radius, float depth) const;
  void addParticles(const ParticleEmitter& e);
  void runImagePasses(Scene& scene, float alpha, bool shown);
  void widgets(Scene& scene);
  void widgetTree(const Object& o, const glm::mat3& parent, float scale, int clip);
  void push(Kind kind, Layer layer, uint32_t index, uint64_t order);
  void drawPassBetweenSteps(const Scene& scene, const Behaviour& owner, std::size_t slot, Material& material, float alpha);

  // An image pass's numbers (the fog colour, its distances) as they were before their first change
  // in the current fixed step, so a fade glides between steps like a placement does. One per
  // behaviour on the camera, in their order; a new scene or another behaviour starts afresh.
  struct PassHistory {
    const Scene* scene = nullptr;
    uint64_t owner = 0;         // the camera object's serial
    const Behaviour* behaviour = nullptr;
    uint64_t changedInStep = 0;  // the step whose first change `before` was taken at
    uint64_t seenStep = 0;       // the step of the last frame that drew it
    std::map<std::string, Vec4> before, last;  // floats kept in x
  };
  std::vector<PassHistory> history_;
  uint32_t sequence_ = 0;
  float frameSeconds_ = 0.f;  // game time of this frame: poses ease by it
};

// Records a pass into the draw list that `destination` belongs to (Graphics::blit); false when the
// pictures are not of one list.
bool recordImagePass(Picture& source, Picture& destination, const Material* material);

}  // namespace fl
