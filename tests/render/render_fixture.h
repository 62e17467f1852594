// Shared set-up of the drawing tests: an engine with the headless SDL backend, a scene built by a
// test, and reading back what was drawn.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backend.h"
#include "backend/sdl/sdl_backend.h"
#include "platform/behaviour.h"
#include "platform/engine.h"

namespace rendertest {

struct Pixel {
  int r = 0, g = 0, b = 0;
};
inline std::ostream& operator<<(std::ostream& o, const Pixel& p) {
  return o << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}
inline bool near(Pixel a, fl::Color c, int tol) {
  return std::abs(a.r - int(c.x * 255.f + 0.5f)) <= tol && std::abs(a.g - int(c.y * 255.f + 0.5f)) <= tol &&
         std::abs(a.b - int(c.z * 255.f + 0.5f)) <= tol;
}

// The fog pass as the game's camera runs it: a material made from the "fog" shader.
class FogPass : public fl::BehaviourOf<FogPass> {
 public:
  const char* typeName() const override { return "FogPass"; }
  void frameTick() override {
    if (auto* c = object().get<fl::Camera>()) c->wantsDepthTexture = true;
  }
  void pictureRendered(fl::Picture& src, fl::Picture& dst) override {
    material.shader = fl::findShader("fog");
    material.setFloat("_FogMinDistance", fogMin);
    material.setFloat("_FogMaxDistance", fogMax);
    material.setVector("_FogColor", fogColor);
    engine().graphics().blit(src, dst, &material);
  }
  float fogMin = 1.f, fogMax = 1.f;
  fl::Vec4 fogColor{0.f};
  fl::Material material;
};

class RenderTest : public ::testing::Test {
 protected:
  // Builds the scene, runs `frames` frames of 1/60 s and keeps the last picture.
  void run(const std::function<void(fl::Scene&)>& build, int frames = 1, int width = 270, int height = 480);
  void frame();  // one more frame; refreshes the picture
  Pixel at(int x, int y) const;        // pixels, origin bottom left
  Pixel at(fl::Vec2 p) const { return at(int(p.x), int(p.y)); }
  // Where a world point lands on the screen (pixels, y up), through the scene's main camera.
  fl::Vec2 project(fl::Vec3 world) const;
  // Pixels within `tol` of colour `c` inside [x0, x1) x [y0, y1).
  int count(fl::Color c, int tol, int x0, int y0, int x1, int y1) const;
  // The contrast ratio (WCAG, 1 to 21) of a text drawn in `text` inside the screen rectangle `r`
  // against what is drawn behind it there: the glyphs are the pixels near the text's colour, the
  // background the median of the pixels far from it. `glyphs` gets how many glyph pixels there were.
  float textContrast(const fl::Rect& r, fl::Color text, std::size_t& glyphs) const;
  void TearDown() override;

  std::unique_ptr<fl::Engine> engine;
  std::unique_ptr<fistlane::Backend> backend;
  fistlane::sdl::SdlBackend* sdl = nullptr;
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  std::filesystem::path dataDir;
};

// The four phone screens the game's own screens are checked at.
struct PhoneSize {
  const char* name;
  int w, h;
};
inline auto phoneSizes() {
  return ::testing::Values(PhoneSize{"w540x960", 540, 960}, PhoneSize{"w720x1280", 720, 1280},
                           PhoneSize{"w1080x1920", 1080, 1920}, PhoneSize{"w1080x2340", 1080, 2340});
}

// Scene helpers.
fl::Object& addCamera(fl::Scene& s, fl::Vec3 pos, fl::Color background = {0.1f, 0.1f, 0.3f, 1.f});
fl::Object& addMesh(fl::Scene& s, const fl::MeshRef& mesh, fl::Vec3 pos, fl::Color color, const char* shader = "lit",
                    fl::Vec3 scale = fl::Vec3(1.f));
fl::Object& addCanvas(fl::Scene& s);

}  // namespace rendertest
