// A drawn frame of a busy track (every lane full, shards flying, sparks, captions, the fog pass)
// beside a full-screen textured pass of the same size, and start-up to the first drawn frame.
// Run on two cores: taskset -c 0,1 build/bench/render/fistlane_render_bench
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/backend.h"
#include "backend/sdl/sdl_backend.h"
#include "platform/engine.h"
#include "visual_scene.h"

namespace {

struct Rig {
  std::unique_ptr<fl::Engine> engine;
  std::unique_ptr<fistlane::Backend> backend;
  fistlane::gl::Renderer* renderer = nullptr;
};

Rig makeRig(int w, int h, const rendertest::VisualSceneOptions& o) {
  Rig r;
  fl::EngineDesc d;
  d.echoLog = false;
  d.dataDir = "/tmp/fistlane-render-bench";
  r.engine = std::make_unique<fl::Engine>(d);
  fistlane::BackendOptions bo;
  bo.headless = true;
  bo.width = w;
  bo.height = h;
  r.backend = fistlane::makeSdlBackend(bo);
  std::string error;
  if (!r.backend->attach(*r.engine, error)) return r;
  r.renderer = static_cast<fistlane::sdl::SdlBackend*>(r.backend.get())->renderer();
  r.engine->registerScene("Busy", [o](fl::Scene& s) { rendertest::buildVisualScene(s, o); });
  r.engine->loadScene("Busy");
  r.engine->frame(1.f / 60.f);  // creation, layout and the first upload of every mesh and glyph
  return r;
}

rendertest::VisualSceneOptions busiest() {
  rendertest::VisualSceneOptions o;
  o.rows = 12;         // rows on the road at the top spawn rate
  o.cubesPerRow = 9;   // every lane
  o.shattered = 6;     // 48 fragments in the air
  o.sparks = 160;
  return o;
}

// CPU time of the whole process (the rasteriser's threads included): on a loaded machine it tells
// the work per frame better than the wall clock does.
double cpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-3;
}

double msOf(const std::function<void()>& f, int n) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / n;
}

// range(2): the fog's strength in percent. 0 is play (the pass only copies, so the picture goes
// straight to the screen); 50 is a fade under way (a full-screen fog pass every frame).
void BM_BusyFrame(benchmark::State& state) {
  rendertest::VisualSceneOptions o = busiest();
  o.fogStrength = float(state.range(2)) / 100.f;
  Rig r = makeRig(int(state.range(0)), int(state.range(1)), o);
  if (!r.renderer) {
    state.SkipWithError("no GL context");
    return;
  }
  fl::Scene& scene = r.engine->scene();
  auto baseline = [&] { r.renderer->drawBaselinePass(); r.renderer->finish(); };
  fl::DrawList list;
  auto frame = [&] {
    list.build(scene, r.renderer->screenSize(), 0.f);
    r.renderer->drawFrame(list);
    r.renderer->finish();
  };
  baseline();
  double base = msOf(baseline, 20);
  double c0 = cpuMs();
  for (auto _ : state) frame();
  state.counters["cpu_ms"] = (cpuMs() - c0) / double(state.iterations());
  double busy = msOf(frame, 10);
  state.counters["baseline_ms"] = base;
  state.counters["frame_ms"] = busy;
  state.counters["ratio"] = busy / base;
  state.counters["draws"] = r.renderer->stats().meshDraws;
  state.counters["particles"] = r.renderer->stats().particles;
  state.counters["glyphs"] = r.renderer->stats().glyphs;
  state.counters["passes"] = r.renderer->stats().imagePasses;
}
BENCHMARK(BM_BusyFrame)
    ->Args({540, 960, 0})
    ->Args({540, 960, 50})
    ->Args({1080, 1920, 0})
    ->Args({1080, 1920, 50})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// What each part of the busy frame costs: range(0) drops one part (1 fog pass, 2 captions, 3 shards
// and sparks, 4 road, 5 fists and their glow, 6 cubes).
void BM_FrameWithout(benchmark::State& state) {
  rendertest::VisualSceneOptions o = busiest();
  switch (state.range(0)) {
    case 1: o.fog = false; break;
    case 2: o.captions = false; break;
    case 3: o.shattered = 0; o.sparks = 0; break;
    case 4: o.road = false; break;
    case 5: o.fists = false; break;
    case 6: o.rows = 0; break;
    default: break;
  }
  Rig r = makeRig(540, 960, o);
  if (!r.renderer) {
    state.SkipWithError("no GL context");
    return;
  }
  double c0 = cpuMs();
  fl::DrawList list;
  for (auto _ : state) {
    list.build(r.engine->scene(), r.renderer->screenSize(), 0.f);
    r.renderer->drawFrame(list);
    r.renderer->finish();
  }
  state.counters["cpu_ms"] = (cpuMs() - c0) / double(state.iterations());
}
BENCHMARK(BM_FrameWithout)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_BaselinePass(benchmark::State& state) {
  Rig r = makeRig(int(state.range(0)), int(state.range(1)), busiest());
  if (!r.renderer) {
    state.SkipWithError("no GL context");
    return;
  }
  double c0 = cpuMs();
  for (auto _ : state) {
    r.renderer->drawBaselinePass();
    r.renderer->finish();
  }
  state.counters["cpu_ms"] = (cpuMs() - c0) / double(state.iterations());
}
BENCHMARK(BM_BaselinePass)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond);

// Window, context, shaders, sprites, font, scene and one drawn frame. range(0) = 1: Mesa's shader
// cache disabled (a first run on a fresh machine).
void BM_StartupToFirstFrame(benchmark::State& state) {
  if (state.range(0)) setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  for (auto _ : state) {
    Rig r = makeRig(540, 960, rendertest::VisualSceneOptions{});
    if (!r.renderer) {
      state.SkipWithError("no GL context");
      break;
    }
    r.renderer->finish();
    state.PauseTiming();
    r.engine.reset();
    r.backend.reset();
    state.ResumeTiming();
  }
  unsetenv("MESA_SHADER_CACHE_DISABLE");
}
BENCHMARK(BM_StartupToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
