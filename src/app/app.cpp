// The fistlane executable's body: options, engine, backend, the loop (windowed or headless), the trace.
#include "app/app.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/backend.h"
#include "app/script.h"
#include "app/trace.h"
#include "platform/engine.h"
#include "scenes/scenes.h"

namespace fistlane {

namespace {

int usageError(const std::string& text) {
  std::fprintf(stderr, "fistlane: %s\n", text.c_str());
  return 2;
}
int runError(const std::string& text) {
  std::fprintf(stderr, "fistlane: %s\n", text.c_str());
  return 1;
}

}  // namespace

int runApp(int argc, char** argv) { return runApp(argc, argv, appHooks()); }

int runApp(int argc, char** argv, const AppHooks& hooks) {
  std::string out, error;
  int code = 0;
  std::optional<AppOptions> parsed = parseOptions(argc, argv, hooks, out, error, code);
  if (!parsed) {
    if (code == 0) {
      std::fputs(out.c_str(), stdout);
      return 0;
    }
    return usageError(error);
  }
  const AppOptions& o = *parsed;

  // Everything that can be wrong with the input is found before anything runs.
  std::vector<ScriptedEvent> script;
  if (!o.inputFile.empty() && !readInputScript(o.inputFile, script, error))
    return usageError("--input " + quoteValue(o.inputFile) + ": " + error);

  fl::EngineDesc desc;
  desc.seed = o.seed;
  desc.dataDir = o.dataDir;
  const bool window = !o.headless;
  const int w = window && !o.sizeGiven ? 540 : o.width;
  const int h = window && !o.sizeGiven ? 960 : o.height;
  desc.screenSize = {static_cast<float>(w), static_cast<float>(h)};
  fl::Engine engine(desc);
  engine.log().echoInfo = o.verbose;

  std::unique_ptr<Backend> backend;
  if (window || !o.noDraw) {
    BackendOptions bo;
    bo.headless = o.headless;
    bo.draw = true;
    bo.fullscreen = o.fullscreen;
    bo.width = w;
    bo.height = h;
    bo.sceneScale = o.sceneScale;
    backend = makeSdlBackend(bo);
    if (!backend) {
      if (window) return runError("this build has no window backend; run with --headless");
      engine.log().warn("no drawing backend in this build: running with null graphics");
    } else if (!backend->attach(engine, error)) {
      return runError("cannot start the backend: " + error);
    }
  }
  if (!o.screenshotFile.empty() && !backend) return usageError("--screenshot needs drawing, and this run draws nothing");

  if (hooks.registerScenes)
    hooks.registerScenes(engine);
  else
    scenes::registerAll(engine);
  if (!engine.hasScene(o.scene)) return usageError("--scene: no scene named \"" + o.scene + "\"");

  for (const EngineSetup& setup : hooks.setups)
    if (setup && !setup(engine, o, error)) return runError(error);
  for (const auto& [name, value] : o.settings) engine.settings().setInt(name, value);

  std::FILE* trace = nullptr;
  if (!o.traceFile.empty()) {
    trace = std::fopen(o.traceFile.c_str(), "wb");
    if (!trace) return runError("--trace: cannot write " + o.traceFile);
  }
  struct Closer {
    std::FILE* f;
    ~Closer() {
      if (f) std::fclose(f);
    }
  } closer{trace};

  engine.loadScene(o.scene);

  const float dt = static_cast<float>(o.dt);
  const int lastFrame = o.frames - 1;
  const int shotAt = o.screenshotAt >= 0 ? o.screenshotAt : lastFrame;
  std::size_t next = 0;
  auto clock = std::chrono::steady_clock::now();
  for (int frame = 0; o.frames < 0 || frame < o.frames; ++frame) {
    while (next < script.size() && script[next].frame <= static_cast<uint64_t>(frame))
      engine.input().push(script[next++].event);
    if (backend && !backend->pollEvents(engine)) break;
    float step = dt;
    if (window) {
      // The window runs on wall time; the engine cuts long frames itself.
      const auto now = std::chrono::steady_clock::now();
      step = std::chrono::duration<float>(now - clock).count();
      clock = now;
      // Under vsync a frame is shown for a whole number of display intervals: the clock's jitter
      // would move things unevenly, the interval does not (the engine still cuts a long frame).
      if (const double iv = backend ? backend->frameInterval() : 0.0; iv > 0.0)
        step = static_cast<float>(std::max(1.0, std::round(double(step) / iv)) * iv);
    }
    engine.frame(step);
    if (!o.screenshotFile.empty() && frame == shotAt && !backend->screenshot(o.screenshotFile, error))
      return runError("--screenshot: " + error);
    if (backend) backend->present();
    if (trace) {
      const std::string line = traceLine(engine, static_cast<uint64_t>(frame)) + "\n";
      if (std::fwrite(line.data(), 1, line.size(), trace) != line.size()) return runError("--trace: write failed");
    }
  }
  if (trace && std::fflush(trace) != 0) return runError("--trace: write failed");
  return 0;
}

}  // namespace fistlane
