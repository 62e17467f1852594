// The OpenGL ES 3.0 renderer: the scene through its main camera, the camera's image passes, then
// the widgets. The same code draws into a window and into SDL's offscreen driver.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/gl/gl_font.h"
#include "backend/gl/gl_program.h"
#include "backend/gl/gl_sprites.h"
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
  bool written = false;  // a blit filled it during the current pass
  bool onScreen = false; // the scene picture was drawn straight onto the screen this frame
  void ensure(int width, int height, bool withDepth);
  void release();
};

struct FrameStats {
  int meshDraws = 0;
  int culled = 0;
  int particles = 0;
  int widgetBatches = 0;
  int glyphs = 0;
  int imagePasses = 0;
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

  void drawFrame(fl::Scene& scene) override;
  void blit(fl::Picture& src, fl::Picture& dst, const fl::Material* material) override;
  fl::Vec2 screenSize() const override { return fl::Vec2(float(w_), float(h_)); }

  void setScreenSize(int w, int h);
  // The frame just drawn as RGB, rows bottom-up (GL order); call before the window swaps.
  std::vector<uint8_t> readPixels() const;
  const FrameStats& stats() const { return stats_; }
  // Waits until the GPU (here: the CPU rasteriser) has finished everything submitted.
  void finish() const { glFinish(); }
  // Ends a frame that no swap paces (headless): hands it to the rasteriser and waits until the frame
  // before it is done, so that at most one frame is in flight. A glFlush alone lets the game run
  // ahead of the CPU rasteriser and its queue (and memory) grow without end.
  void endUnpacedFrame();
  // A full-screen textured pass of the current size (the benchmark's baseline).
  void drawBaselinePass();
  // Distance over which meshes fade into the sky colour (world units from the camera).
  void setHaze(float start, float end) { hazeStart_ = start; hazeEnd_ = end; }

 private:
  struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    fl::Vec3 center{0.f};
    float radius = 0.f;
    std::weak_ptr<const fl::Mesh> source;
  };
  struct GpuTexture {
    GLuint id = 0;
    uint64_t version = 0;
    fl::WrapMode wrap = fl::WrapMode::Repeat;
    std::weak_ptr<fl::Texture> source;
  };
  struct DrawItem {
    const fl::MeshRenderer* renderer;
    const Program* program;
    const GpuMesh* mesh;
    fl::Mat4 model;
    float depth;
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

  const Program* programFor(const fl::ShaderRef& shader) const;
  // An image-pass material that leaves the picture as it is (none, not a pass shader, fog at w 0).
  bool copiesPicture(const fl::Material* m, const Program*& pass) const;
  GpuMesh* meshFor(const fl::MeshRef& mesh);
  GLuint textureFor(const fl::TextureRef& tex);
  void purgeCaches();

  void drawScene(fl::Scene& scene, const fl::Camera& cam);
  void collect(fl::Object& o, const fl::Vec4 planes[6], const fl::Vec3& camPos, const fl::Vec3& camFwd);
  void drawItem(const DrawItem& d, const Program* bound);
  void drawSprites(const fl::Mat4& viewProj);

  // Widgets (gl_widgets.cpp).
  void drawWidgets(fl::Scene& scene);
  void widgetTree(fl::Object& o, const glm::mat3& parent, float scale);
  void quad(const fl::Vec2 corners[4], const fl::Vec4& uv, const fl::Vec4& color, float mode, GLuint tex);
  void drawText(const fl::Text& t, const fl::Rect& r, const glm::mat3& m, float scale);
  void flushUi();

  int w_ = 540, h_ = 960;
  std::vector<Program> programs_;
  std::map<std::string, size_t> programIndex_;
  Program copy_, sprite_, ui_;
  GLuint emptyVao_ = 0, spriteVao_ = 0, spriteVbo_ = 0, uiVao_ = 0, uiVbo_ = 0, white_ = 0;
  std::unordered_map<uint64_t, GpuMesh> meshes_;
  std::unordered_map<const fl::Texture*, GpuTexture> textures_;
  Target scene_, temp_[2], screen_, direct_;
  fl::Scene* passScene_ = nullptr;
  bool lastPassCopied_ = true;  // the image pass of the last frame changed nothing
  Font font_;          // bold: captions
  Font fontRegular_;   // opened on the first text that is not bold
  bool regularTried_ = false;
  Sprites spritesAtlas_;

  // Per frame.
  std::vector<DrawItem> opaque_, blended_;
  std::vector<SpriteVertex> spriteVerts_;
  std::vector<const fl::ParticleEmitter*> emitters_;
  std::vector<UiVertex> uiVerts_;
  GLuint uiTex_ = 0;
  std::vector<fl::Rect> clipStack_;
  const fl::Camera* passCamera_ = nullptr;
  fl::Vec3 camRight_{1, 0, 0}, camUp_{0, 1, 0}, camFwd_{0, 0, 1};
  float time_ = 0.f;
  float hazeStart_ = 70.f, hazeEnd_ = 170.f;
  uint64_t frame_ = 0;
  FrameStats stats_;
  bool live_ = false;
  GLsync inFlight_ = nullptr;  // the fence of the last unpaced frame
};

}  // namespace fistlane::gl
