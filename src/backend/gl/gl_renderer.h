// The OpenGL ES 3.0 renderer: the scene through its main camera, the camera's image passes, then
// the widgets. The same code draws into a window and into SDL's offscreen driver.
#pragma once

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/gl/gl_font.h"
#include "backend/gl/gl_program.h"
#include "backend/gl/gl_sprites.h"
#include "backend/gl/scene_scale.h"
#include "platform/draw_list.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace fistlane::gl {

// A colour (+ depth) target of the image pass; id 0 is the screen.
class Target : public fl::Picture {
 public:
  int width() const override { return w; }
  int height() const override { return h; }
  int w = 0, h = 0;
  GLuint fbo = 0, color = 0, depth = 0;  // depth: a renderbuffer; eye depth travels in color's alpha
  void ensure(int width, int height, bool withDepth);
  void release();
};

struct FrameStats {
  float sceneScale = 1.f;  // of the screen's width and height the 3D scene was drawn at
  int meshDraws = 0;
  int hazeFreeDraws = 0;  // lit meshes wholly nearer than the haze's start, drawn by the program without it
  int culled = 0;
  int particles = 0;
  int widgetBatches = 0;
  int glyphs = 0;
  int imagePasses = 0;
};

// Where init() spent its time, milliseconds of the wall clock (the start-up benchmark's timeline).
struct InitTimes {
  double programs = 0.0;  // compiling and linking the shaders every frame needs (copy, sprites, widgets)
  double textures = 0.0;  // buffers, the white texel, the sparks' disc, the sprite atlas
  double font = 0.0;      // reading the font file
};

class Renderer : public fl::Graphics {
 public:
  Renderer();  // needs a current context; call init() next
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Compiles the shaders, bakes the sprites and opens the font; false with the reason on failure.
  bool init(std::string& error);
  // Frees every GPU object while the context still exists; later calls draw nothing. The owner of
  // the context calls it before destroying the context (the engine may outlive the window).
  void releaseGl();
  bool live() const { return live_; }

  // Uploads what the list needs and submits it in its order; walks nothing of the game.
  void drawFrame(const fl::DrawList& list) override;
  fl::Vec2 screenSize() const override { return fl::Vec2(float(w_), float(h_)); }

  void setScreenSize(int w, int h);
  // The frame just drawn as RGB, rows bottom-up (GL order); call before the window swaps.
  std::vector<uint8_t> readPixels() const;
  const FrameStats& stats() const { return stats_; }
  const InitTimes& initTimes() const { return initTimes_; }
  // Builds every material program not built yet (they are built on first use); false with the
  // compiler's messages when any does not build. Those draw as lit instead.
  bool buildAllPrograms(std::string& error) const;
  const std::string& programErrors() const { return programErrors_; }
  std::size_t builtPrograms() const {
    return std::size_t(std::count_if(programs_.begin(), programs_.end(), [](const Program& p) { return p.id != 0; }));
  }
  // Waits until the GPU (here: the CPU rasteriser) has finished everything submitted.
  void finish() const { glFinish(); }
  void flush() const { glFlush(); }  // hands the queued drawing to the rasteriser, waits for nothing
  // Ends a frame that no swap paces (headless): hands it to the rasteriser and waits until the frame
  // before it is done, so that at most one frame is in flight. A glFlush alone lets the game run
  // ahead of the CPU rasteriser and its queue (and memory) grow without end.
  void endUnpacedFrame();
  // A full-screen textured pass of the current size (the benchmark's baseline).
  void drawBaselinePass();
  // The 3D scene is drawn at `scale` (0.5..1) of the screen's size and stretched once onto it;
  // widgets and text stay sharp at the full size. Fixed: the same scale every frame (headless runs
  // draw the same pictures every time). Adaptive: while frames come later than `targetSeconds`
  // apart the scale moves to the cheapest level it has measured, the sharper of two that cost the
  // same, and back up while they are on time (SceneScaleController; the default target 1/60 s).
  void setSceneScale(float scale);
  void setAdaptiveSceneScale(double targetSeconds);
  float sceneScale() const { return scale_; }
  // The adaptive scale's rule, given the time from the last frame to this one (drawFrame measures it).
  void noteFramePeriod(double seconds);
  static constexpr float kMinSceneScale = SceneScaleController::kMinScale;
  // Distance over which meshes fade into the sky colour (world units from the camera).
  void setHaze(float start, float end) { hazeStart_ = start; hazeEnd_ = end; }

 private:
  struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    GLsizei opaqueCount = 0;  // the opaque triangles' indices follow the full list in the buffer
    std::weak_ptr<const fl::Mesh> source;
  };
  struct GpuTexture {
    GLuint id = 0;
    uint64_t version = 0;
    fl::WrapMode wrap = fl::WrapMode::Repeat;
    std::weak_ptr<fl::Texture> source;
  };
  struct SpriteVertex {
    fl::Vec3 pos;
    fl::Vec4 color;
    fl::Vec2 uv;
  };
  struct UiVertex {
    fl::Vec2 pos;
    fl::Vec4 color;
    fl::Vec3 uvMode;
  };

  // The program of a material's shader ("lit" when it has none), its textured kind if it has one.
  const Program* programFor(const fl::ShaderRef& shader, bool textured = false) const;
  const Program& builtProgram(size_t index) const;  // builds it on first use
  // An image pass that leaves the picture as it is (no material, not a pass shader, no fog).
  bool copiesPicture(const fl::ImagePassDraw& pass, const Program*& program) const;
  Target& picture(int id);  // of the list's image passes: 0 the scene, -1 the screen
  void runPass(const fl::ImagePassDraw& pass);
  GpuMesh* meshFor(const fl::MeshRef& mesh);
  GLuint textureFor(const fl::TextureRef& tex);
  void purgeCaches();

  void drawScene(const fl::DrawList& list);
  void drawItem(const fl::MeshDraw& d, const GpuMesh& mesh, const Program* program, bool opaque);
  void drawSprites(const fl::DrawList& list);

  // Widgets (gl_widgets.cpp).
  void drawWidgets(const fl::DrawList& list);
  void quad(const fl::Vec2 corners[4], const fl::Vec4& uv, const fl::Vec4& color, float mode, GLuint tex);
  void drawText(const fl::TextDraw& t);
  void flushUi();
  void scissor(const fl::Rect* clip);  // nullptr: none

  int w_ = 540, h_ = 960;
  mutable std::vector<Program> programs_;  // of materialShaders(), in its order
  mutable std::string programErrors_;
  std::map<std::string, size_t> programIndex_;
  size_t lit_ = 0, litBeforeHaze_ = 0;  // indexes into programs_, found once: drawScene asks per draw
  Program copy_, sprite_, ui_, uiText_;
  GLuint emptyVao_ = 0, spriteVao_ = 0, spriteVbo_ = 0, uiVao_ = 0, uiVbo_ = 0, white_ = 0, softDisc_ = 0;
  std::unordered_map<uint64_t, GpuMesh> meshes_;
  std::unordered_map<const fl::Texture*, GpuTexture> textures_;
  Target scene_, temp_[2], screen_, baseline_;
  Font font_;          // bold: captions
  Font fontRegular_;   // opened on the first text that is not bold
  bool regularTried_ = false;
  Sprites spritesAtlas_;

  // Per frame.
  std::vector<SpriteVertex> spriteVerts_;
  std::vector<UiVertex> uiVerts_;
  GLuint uiTex_ = 0;
  float uiMode_ = 0.f;  // of the batch: 0 images, 1 text
  float time_ = 0.f;
  float hazeStart_ = 70.f, hazeEnd_ = 170.f;
  uint64_t frame_ = 0;
  FrameStats stats_;
  InitTimes initTimes_;
  bool live_ = false;
  GLsync inFlight_ = nullptr;
  void adaptScale();
  float scale_ = 1.f;
  bool adaptive_ = true;
  SceneScaleController scaleController_;
  double lastFrameAt_ = -1.0;  // seconds, steady clock
};

}  // namespace fistlane::gl
