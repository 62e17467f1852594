// Draws the look-development scene headless and writes it as a PNG: render_demo OUT.png [W H]
// [rows cubesPerRow shattered].
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/backend.h"
#include "backend/sdl/sdl_backend.h"
#include "platform/engine.h"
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
  bo.headless = true;
  bo.width = w;
  bo.height = h;
  auto backend = fistlane::makeSdlBackend(bo);
  std::string error;
  if (!backend->attach(engine, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  engine.registerScene("Look", [&](fl::Scene& s) { rendertest::buildVisualScene(s, o); });
  engine.loadScene("Look");
  for (int i = 0; i < 3; ++i) {
    backend->pollEvents(engine);
    engine.frame(1.f / 60.f);
  }
  if (!backend->screenshot(argv[1], error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
