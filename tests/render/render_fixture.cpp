// The drawing tests' engine, backend and pixel reading.
#include "render_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render.h"
#include "platform/ui.h"
#include "scenes/assets.h"

namespace rendertest {

// Runs a scene headless and measures the picture it leaves. run() sets up the engine, the backend
// and the scene, then each frame() replaces the pixels and their size, which the measuring methods
// work from. With frames = 0 the scene is loaded but no picture exists yet, so frame() has to come
// before any measuring.
void RenderTest::run(const std::function<void(fl::Scene&)>& build, int frames, int width, int height) {
  dataDir = std::filesystem::temp_directory_path() / ("fistlane-render-" + std::to_string(::getpid()));
  fl::EngineDesc d;
  d.seed = 7;
  d.dataDir = dataDir;
  d.screenSize = {float(width), float(height)};
  d.echoLog = false;
  engine = std::make_unique<fl::Engine>(d);
  fistlane::BackendOptions o;
  o.headless = true;
  o.width = width;
  o.height = height;
  backend = fistlane::makeSdlBackend(o);
  std::string error;
  ASSERT_TRUE(backend->attach(*engine, error)) << error;
  sdl = dynamic_cast<fistlane::sdl::SdlBackend*>(backend.get());
  ASSERT_NE(sdl, nullptr);
  ASSERT_NE(sdl->renderer(), nullptr);
  engine->registerScene("Test", build);
  engine->loadScene("Test");
  for (int i = 0; i < frames; ++i) frame();
}

// The size is read back from the renderer along with the pixels, so w and h match the buffer that
// at() indexes.
void RenderTest::frame() {
  backend->pollEvents(*engine);
  engine->frame(1.f / 60.f);
  fl::Vec2 s = sdl->renderer()->screenSize();
  w = int(s.x);
  h = int(s.y);
  pixels = sdl->renderer()->readPixels();
}

// A point outside the picture gives the nearest edge pixel. Rows start at the bottom, three bytes
// a pixel: at w = 270, (10, 2) begins at byte (2 * 270 + 10) * 3 = 1650.
Pixel RenderTest::at(int x, int y) const {
  x = std::clamp(x, 0, w - 1);
  y = std::clamp(y, 0, h - 1);
  const uint8_t* p = &pixels[(size_t(y) * w + x) * 3];
  return {p[0], p[1], p[2]};
}

// Dividing by c.w gives -1 to 1 across the view, then pixels: 0 becomes 135 at w = 270. The point
// must lie in front of the camera; the result is not clamped to the picture.
fl::Vec2 RenderTest::project(fl::Vec3 world) const {
  const fl::Camera* cam = engine->scene().mainCamera();
  fl::Vec4 c = cam->viewProjection(fl::Vec2(float(w), float(h))) * fl::Vec4(world, 1.f);
  fl::Vec2 ndc = fl::Vec2(c) / c.w;
  return (ndc * 0.5f + 0.5f) * fl::Vec2(float(w), float(h));
}

namespace {
// Relative luminance of an sRGB pixel (WCAG).
float luminance(Pixel p) {
  auto lin = [](int c) {
    const float v = float(c) / 255.f;
    return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
  };
  return 0.2126f * lin(p.r) + 0.7152f * lin(p.g) + 0.0722f * lin(p.b);
}
}  // namespace

float RenderTest::textContrast(const fl::Rect& r, fl::Color text, std::size_t& glyphs) const {
  const Pixel want{int(text.x * 255.f + 0.5f), int(text.y * 255.f + 0.5f), int(text.z * 255.f + 0.5f)};
  auto dist = [&](Pixel p) { return std::abs(p.r - want.r) + std::abs(p.g - want.g) + std::abs(p.b - want.b); };
  std::vector<float> glyph, behind;
  for (int y = std::max(0, int(r.min.y)); y < std::min(h, int(r.max.y)); ++y)
    for (int x = std::max(0, int(r.min.x)); x < std::min(w, int(r.max.x)); ++x) {
      const Pixel p = at(x, y);
      // The distance sums three channels. For white text, grey 245 (30) counts as glyph, grey 200
      // (165) as background and grey 225 (90) as neither, which keeps blended glyph edges out of
      // both.
      if (dist(p) < 40)
        glyph.push_back(luminance(p));
      else if (dist(p) > 120)
        behind.push_back(luminance(p));
    }
  glyphs = glyph.size();
  // 1 is the lowest possible ratio, so text that was not found fails a caller's minimum.
  if (glyph.empty() || behind.empty()) return 1.f;
  // Puts only the middle element in place, which is all the median needs.
  std::nth_element(behind.begin(), behind.begin() + behind.size() / 2, behind.end());
  float fill = 0.f;
  for (float l : glyph) fill += l;
  fill /= float(glyph.size());
  const float back = behind[behind.size() / 2];
  return (std::max(fill, back) + 0.05f) / (std::min(fill, back) + 0.05f);
}

int RenderTest::count(fl::Color c, int tol, int x0, int y0, int x1, int y1) const {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
      if (near(at(x, y), c, tol)) ++n;
  return n;
}

void RenderTest::TearDown() {
  // The engine goes before the backend attached to it; left to the members' declaration order, the
  // backend would be destroyed first.
  engine.reset();
  backend.reset();
  std::error_code ec;
  std::filesystem::remove_all(dataDir, ec);
}

fl::Object& addCamera(fl::Scene& s, fl::Vec3 pos, fl::Color background) {
  fl::Object& cam = s.create("Main Camera");
  cam.setTag("MainCamera");
  auto& c = cam.add<fl::Camera>();
  c.background = background;
  cam.setLocalPosition(pos);
  return cam;
}

fl::Object& addMesh(fl::Scene& s, const fl::MeshRef& mesh, fl::Vec3 pos, fl::Color color, const char* shader, fl::Vec3 scale) {
  fl::Object& o = s.create("Mesh");
  auto& r = o.add<fl::MeshRenderer>();
  r.mesh = mesh;
  r.material.shader = fl::findShader(shader);
  r.material.color = color;
  o.setLocalPosition(pos);
  o.setLocalScale(scale);
  return o;
}

fl::Object& addCanvas(fl::Scene& s) {
  fl::Object& canvas = s.create("Canvas");
  canvas.add<fl::Canvas>();
  canvas.add<fl::CanvasScaler>().referenceResolution = {1080.f, 1920.f};
  auto& rect = canvas.add<fl::UiRect>();
  rect.anchorMin = {0.f, 0.f};
  rect.anchorMax = {1.f, 1.f};
  rect.sizeDelta = {0.f, 0.f};
  return canvas;
}

}  // namespace rendertest
