// Draws the look-development scene and writes it as a PNG: render_demo OUT.png [W H [rows
// cubesPerRow shattered]]. Headless unless FISTLANE_WINDOW=1 (then a real window, e.g. under Xvfb).
#include <cstdio>
#include <set>
#include <vector>
#include <cstdlib>
#include <string>

#include "app/backend.h"
#include "backend/sdl/sdl_backend.h"
#include "platform/engine.h"
#include "render_fixture.h"
#include "scenes/assets.h"
#include "visual_scene.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [width height [rows cubesPerRow shattered]]\n", argv[0]);
    return 2;
  }
  int w = argc > 3 ? std::atoi(argv[2]) : 540, h = argc > 3 ? std::atoi(argv[3]) : 960;
  rendertest::VisualSceneOptions o;
  if (argc > 6) {
    o.rows = std::atoi(argv[4]);
    o.cubesPerRow = std::atoi(argv[5]);
    o.shattered = std::atoi(argv[6]);
  }
  fl::EngineDesc d;
  d.echoLog = false;
  d.dataDir = "/tmp/fistlane-render-demo";
  fl::Engine engine(d);
  fistlane::BackendOptions bo;
  const char* win = std::getenv("FISTLANE_WINDOW");
  bo.headless = !(win && std::string(win) == "1");
  bo.width = w;
  bo.height = h;
  auto backend = fistlane::makeSdlBackend(bo);
  std::string error;
  if (!backend->attach(engine, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const bool closeUp = std::getenv("FISTLANE_CLOSEUP") != nullptr;
  engine.registerScene("Look", [&](fl::Scene& s) {
    if (!closeUp) return rendertest::buildVisualScene(s, o);
    // The fists up close, for judging their shape and glow.
    auto& cam = rendertest::addCamera(s, {0.f, 1.2f, -3.2f}, scenes::assets::palette::sky);
    cam.setLocalRotation(fl::euler(15.f, 0.f, 0.f));
    for (float side : {-1.f, 1.f}) {
      auto& f = rendertest::addMesh(s, scenes::assets::fist(), {side * 0.8f, 0.f, 0.f}, scenes::assets::palette::fist, side < 0 ? "emission" : "holo",
                                    fl::Vec3(side * 0.1f, 0.1f, 0.1f));
      f.setLocalRotation(fl::euler(-8.f, -side * 10.f, side * 6.f));
    }
    rendertest::addMesh(s, scenes::assets::cube(), {0.f, 0.3f, 3.f}, scenes::assets::palette::cubes[0], "lit", fl::Vec3(1.f))
        .get<fl::MeshRenderer>()->material.setFloat("_BrightnessAmount", 2.f);
  });
  engine.loadScene("Look");
  for (int i = 0; i < 3; ++i) {
    backend->pollEvents(engine);
    engine.frame(1.f / 60.f);
  }
  // The back buffer is read before it is shown. FISTLANE_CHECK=1: fail when the picture is nearly
  // blank (what a broken window path gives), for the Xvfb stage.
  if (std::getenv("FISTLANE_CHECK")) {
    auto* r = static_cast<fistlane::sdl::SdlBackend*>(backend.get())->renderer();
    std::set<uint32_t> colours;
    std::vector<uint8_t> px = r->readPixels();
    for (size_t i = 0; i + 2 < px.size(); i += 3 * 61) colours.insert(px[i] << 16 | px[i + 1] << 8 | px[i + 2]);
    std::printf("%zu distinct colours sampled\n", colours.size());
    if (colours.size() < 50) return 1;
  }
  if (!backend->screenshot(argv[1], error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  backend->present();
  return 0;
}
