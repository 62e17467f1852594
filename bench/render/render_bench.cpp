// A drawn frame of a busy track (every lane full, shards flying, sparks, captions, the fog pass)
// beside a full-screen textured pass of the same size, and start-up to the first drawn frame.
// The real game at its busiest moment against the same pass, part by part, and at the scale the
// window's controller settles at. Frame and baseline alternate pair by pair and the medians are
// reported.
// Run on two cores with two rasteriser threads:
//   LP_NUM_THREADS=2 taskset -c 0,1 build/bench/render/fistlane_render_bench
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/backend.h"
#include "app/bot.h"
#include "player/moving_char.h"
#include "scenes/scenes.h"
#include "backend/sdl/sdl_backend.h"
#include "platform/engine.h"
#include "visual_scene.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace {

// A data directory of this process's own: two benchmarks at once (a timed run beside a counted one)
// must not empty each other's.
std::string benchDataDir(const char* suffix) {
  struct Tidy {
    ~Tidy() {
      std::error_code ignored;
      for (const char* s : {"", "-game"})
        std::filesystem::remove_all("/tmp/fistlane-render-bench" + std::string(s) + "-" + std::to_string(getpid()), ignored);
    }
  };
  static Tidy tidy;
  return "/tmp/fistlane-render-bench" + std::string(suffix) + "-" + std::to_string(getpid());
}

struct Rig {
  std::unique_ptr<fl::Engine> engine;
  std::unique_ptr<fistlane::Backend> backend;
  fistlane::gl::Renderer* renderer = nullptr;
};

Rig makeRig(int w, int h, const rendertest::VisualSceneOptions& o) {
  Rig r;
  fl::EngineDesc d;
  d.echoLog = false;
  d.dataDir = benchDataDir("");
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

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Frame and baseline timed in alternation, pair by pair: on a shared machine the load drifts, and a
// baseline timed once beforehand drifted from 0.9 to 3.0 ms. Each iteration is one pair; the
// counters are the medians of the pairs.
struct Pairs {
  std::vector<double> frame, base, ratio;
  void add(double f, double b) {
    frame.push_back(f);
    base.push_back(b);
    ratio.push_back(b > 0.0 ? f / b : 0.0);
  }
  void report(benchmark::State& state, const fistlane::gl::Renderer& r) const {
    state.counters["frame_ms"] = median(frame);
    state.counters["baseline_ms"] = median(base);
    state.counters["ratio"] = median(ratio);
    state.counters["scale"] = r.stats().sceneScale;
    state.counters["draws"] = r.stats().meshDraws;
    state.counters["sprites"] = r.stats().particles;
    state.counters["glyphs"] = r.stats().glyphs;
    state.counters["passes"] = r.stats().imagePasses;
  }
};

template <class Frame>
void timePairs(benchmark::State& state, fistlane::gl::Renderer& r, Frame&& frame) {
  for (int i = 0; i < 3; ++i) frame();  // uploads, first use of each program
  r.finish();
  Pairs pairs;
  double c0 = cpuMs();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    frame();
    r.finish();
    auto t1 = std::chrono::steady_clock::now();
    r.drawBaselinePass();
    r.finish();
    auto t2 = std::chrono::steady_clock::now();
    pairs.add(std::chrono::duration<double, std::milli>(t1 - t0).count(),
              std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  state.counters["cpu_ms_pair"] = (cpuMs() - c0) / double(state.iterations());
  pairs.report(state, r);
}

// The synthetic busy scene at the size, fog strength (percent) and scene scale (percent) of the
// benchmark's four arguments; no renderer (and the benchmark skipped) without a GL context.
Rig busyRig(benchmark::State& state) {
  rendertest::VisualSceneOptions o = busiest();
  o.fogStrength = float(state.range(2)) / 100.f;
  Rig r = makeRig(int(state.range(0)), int(state.range(1)), o);
  if (!r.renderer) {
    state.SkipWithError("no GL context");
    return r;
  }
  r.renderer->setSceneScale(float(state.range(3)) / 100.f);
  return r;
}

// The synthetic busy scene. range(2): the fog's strength in percent (0: play, the pass only copies;
// 50: a fade under way); range(3): the scene scale in percent.
void BM_BusyFrame(benchmark::State& state) {
  Rig r = busyRig(state);
  if (!r.renderer) return;
  fl::Scene& scene = r.engine->scene();
  fl::DrawList list;
  timePairs(state, *r.renderer, [&] {
    list.build(scene, r.renderer->screenSize(), 0.f);
    r.renderer->drawFrame(list);
  });
}
BENCHMARK(BM_BusyFrame)
    ->Args({540, 960, 0, 100})
    ->Args({540, 960, 0, 50})
    ->Args({540, 960, 50, 100})
    ->Args({1080, 1920, 0, 100})
    ->Args({1080, 1920, 0, 50})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// The real game at its busiest: the bot's game (seed 5), run on the null graphics to the frame with
// the most to draw among those showing a shatter, a bonus and captions, then drawn there again and
// again. range(2): the scene scale in percent.
struct BusiestMoment {
  int frame = -1;
  std::size_t meshes = 0, sprites = 0, texts = 0;
};

void runGame(fl::Engine& engine, fistlane::Bot& bot, int frames, const std::function<void(int)>& after) {
  for (int f = 0; f < frames; ++f) {
    bot.beforeFrame();
    engine.frame(1.f / 60.f);
    if (after) after(f);
  }
}

std::unique_ptr<fl::Engine> gameEngine(int w, int h) {
  fl::EngineDesc d;
  d.echoLog = false;
  d.seed = 5;
  d.dataDir = benchDataDir("-game");
  std::filesystem::remove_all(d.dataDir);
  d.screenSize = {float(w), float(h)};
  auto e = std::make_unique<fl::Engine>(d);
  scenes::registerAll(*e);
  e->settings().setInt("GetTutorial", 1);
  e->loadScene("Game");
  return e;
}

const BusiestMoment& busiestMoment() {
  static const BusiestMoment best = [] {
    BusiestMoment b;
    auto e = gameEngine(540, 960);
    fistlane::BotOptions bo;
    bo.seed = 5;
    fistlane::Bot bot(*e, bo);
    std::size_t bestScore = 0;
    runGame(*e, bot, 3600, [&](int f) {
      const fl::DrawList& l = e->drawList();
      bool shatter = false;
      for (const auto& m : l.meshes)
        for (const fl::Object* o = m.object; o && !shatter; o = o->parent()) shatter = o->compareTag("Breaks");
      const fl::Object* ch = e->scene().find("Char");
      const MovingChar* mc = ch ? ch->get<MovingChar>() : nullptr;
      bool holo = false;
      for (const auto& d : l.meshes) holo = holo || d.material->blended();
      const bool bigFist = mc && mc->leftfist && std::abs(mc->leftfist->localScale().y) > 0.11f;
      const bool bonus = mc && (mc->magneteBonus || holo || bigFist);
      if (!shatter || !bonus || l.texts.size() < 3) return;
      const std::size_t score = l.meshes.size() + l.sprites.size() / 4 + 20 * l.texts.size();
      if (score > bestScore) {
        bestScore = score;
        b = {f, l.meshes.size(), l.sprites.size(), l.texts.size()};
      }
    });
    return b;
  }();
  return best;
}

// The bot's game (seed 5) on the null graphics up to its busiest moment, then a GL backend attached
// to draw it there again and again.
struct GameRig {
  std::unique_ptr<fl::Engine> engine;
  std::unique_ptr<fistlane::Backend> backend;
  fistlane::gl::Renderer* renderer = nullptr;
  std::string error;
};

GameRig gameAtBusiest(int w, int h) {
  GameRig g;
  const BusiestMoment& m = busiestMoment();
  if (m.frame < 0) {
    g.error = "the bot's game showed no moment with a shatter, a bonus and captions";
    return g;
  }
  g.engine = gameEngine(w, h);
  fistlane::BotOptions bo;
  bo.seed = 5;
  fistlane::Bot bot(*g.engine, bo);
  runGame(*g.engine, bot, m.frame + 1, nullptr);  // on the null graphics: the same game, nothing drawn
  fistlane::BackendOptions opt;
  opt.headless = true;
  opt.width = w;
  opt.height = h;
  g.backend = fistlane::makeSdlBackend(opt);
  if (!g.backend->attach(*g.engine, g.error)) return g;
  g.renderer = static_cast<fistlane::sdl::SdlBackend*>(g.backend.get())->renderer();
  return g;
}

// The rig at the size the benchmark's first two arguments give; a benchmark that cannot have it is
// skipped with the reason.
GameRig gameAtBusiest(benchmark::State& state) {
  GameRig g = gameAtBusiest(int(state.range(0)), int(state.range(1)));
  if (!g.renderer) state.SkipWithError(g.error.c_str());
  return g;
}

void BM_GameBusiestFrame(benchmark::State& state) {
  GameRig g = gameAtBusiest(state);
  if (!g.renderer) return;
  fistlane::gl::Renderer* r = g.renderer;
  r->setSceneScale(float(state.range(2)) / 100.f);
  fl::DrawList list;
  timePairs(state, *r, [&] {
    list.build(g.engine->scene(), r->screenSize(), g.engine->time().stepFraction);
    r->drawFrame(list);
  });
  const BusiestMoment& m = busiestMoment();
  state.counters["game_frame"] = m.frame;
  state.counters["meshes"] = double(m.meshes);
  state.counters["texts"] = double(m.texts);
  g.engine.reset();
  g.backend.reset();
}
BENCHMARK(BM_GameBusiestFrame)
    ->Args({540, 960, 100})
    ->Args({540, 960, 75})
    ->Args({540, 960, 50})
    ->Args({1080, 1920, 100})
    ->Args({1080, 1920, 75})
    ->Args({1080, 1920, 50})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// The scale the window's adaptive controller settles at for the real game's busiest frame on this
// machine: the frame drawn 900 times in a row with the controller on (each frame's period is the
// time since the one before: list, submission, glFinish; no vsync wait), then timed in pairs at the
// scale it ended at. scale_low / scale_high: the range it moved in over the last 300 frames.
void BM_GameAdaptiveScale(benchmark::State& state) {
  GameRig g = gameAtBusiest(state);
  if (!g.renderer) return;
  fistlane::gl::Renderer* r = g.renderer;
  r->setAdaptiveSceneScale(1.0 / 60.0);
  fl::DrawList list;
  auto frame = [&] {
    list.build(g.engine->scene(), r->screenSize(), g.engine->time().stepFraction);
    r->drawFrame(list);
  };
  float low = 1.f, high = 0.f;
  for (int i = 0; i < 900; ++i) {
    frame();
    r->finish();
    if (i >= 600) {
      low = std::min(low, r->sceneScale());
      high = std::max(high, r->sceneScale());
    }
  }
  const float settled = r->sceneScale();
  r->setSceneScale(settled);
  timePairs(state, *r, frame);
  state.counters["scale_low"] = low;
  state.counters["scale_high"] = high;
  g.engine.reset();
  g.backend.reset();
}
BENCHMARK(BM_GameAdaptiveScale)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond)->Iterations(40);

// The parts of the busiest frame the profiles leave out: 0 nothing, 1 opaque meshes, 2 see-through
// meshes, 3 soft sprites, 4 widgets, 5 text alone, 6 the road, 7 the fists, 8 everything (the clear
// and the present alone).
bool leftOut(const fl::DrawList& list, const fl::DrawList::Item& it, int part) {
  using Layer = fl::DrawList::Layer;
  using Kind = fl::DrawList::Kind;
  auto named = [&](const char* name) {
    return it.kind == Kind::Mesh && list.meshes[it.index].object && list.meshes[it.index].object->name() == name;
  };
  switch (part) {
    case 1: return it.layer == Layer::Opaque;
    case 2: return it.layer == Layer::Transparent;
    case 3: return it.layer == Layer::Sprites;
    case 4: return it.layer == Layer::Widgets;
    case 5: return it.kind == Kind::Text;
    case 6: return named("RoadMesh");
    case 7: return named("Hand");
    case 8: return true;
    default: return false;
  }
}

// Where the real game's busiest frame spends its time at 540 x 960: the same frame with one part of
// the draw list left out (range(0), as leftOut() numbers them), each timed against the baseline like
// the whole frame; range(1): the scene scale in percent (at 50 "everything" leaves the clear and the
// stretch onto the screen).
void BM_GameFrameWithout(benchmark::State& state) {
  GameRig g = gameAtBusiest(540, 960);
  if (!g.renderer) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  const int drop = int(state.range(0));
  fl::DrawList list;
  fistlane::gl::Renderer* r = g.renderer;
  r->setSceneScale(float(state.range(1)) / 100.f);
  // The main thread's share: building the list, then the GL calls up to the rasteriser's start.
  std::vector<double> buildMs, submitMs;
  timePairs(state, *r, [&] {
    const auto t0 = std::chrono::steady_clock::now();
    list.build(g.engine->scene(), r->screenSize(), g.engine->time().stepFraction);
    const auto t1 = std::chrono::steady_clock::now();
    std::erase_if(list.items, [&](const fl::DrawList::Item& it) { return leftOut(list, it, drop); });
    r->drawFrame(list);
    r->flush();
    const auto t2 = std::chrono::steady_clock::now();
    buildMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    submitMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  });
  state.counters["build_ms"] = median(buildMs);
  state.counters["submit_ms"] = median(submitMs);
  g.engine.reset();
  g.backend.reset();
}
BENCHMARK(BM_GameFrameWithout)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 8, 1), {100}})
    ->ArgsProduct({{0, 1, 3, 4, 8}, {50}})
   ->Unit(benchmark::kMillisecond)->Iterations(40);

// The busiest frame's work in instructions, which a loaded machine does not blur: run under
// callgrind, only the timed loop is counted (bench/render/count-instructions.sh runs it and divides
// by the 10 frames); outside valgrind it is an ordinary benchmark. range(3): a part left out as in
// BM_GameFrameWithout; BM_BaselineInstructions counts the baseline pass the same way.
void BM_GameFrameInstructions(benchmark::State& state) {
  GameRig g = gameAtBusiest(state);
  if (!g.renderer) return;
  fistlane::gl::Renderer* r = g.renderer;
  r->setSceneScale(float(state.range(2)) / 100.f);
  const int drop = int(state.range(3));
  fl::DrawList list;
  auto frame = [&] {
    list.build(g.engine->scene(), r->screenSize(), g.engine->time().stepFraction);
    std::erase_if(list.items, [&](const fl::DrawList::Item& it) { return leftOut(list, it, drop); });
    r->drawFrame(list);
    r->finish();
  };
  for (int i = 0; i < 5; ++i) frame();  // uploads, first use of each program
  CALLGRIND_START_INSTRUMENTATION;
  for (auto _ : state) frame();
  CALLGRIND_STOP_INSTRUMENTATION;
  g.engine.reset();
  g.backend.reset();
}
BENCHMARK(BM_GameFrameInstructions)
    ->ArgsProduct({{540}, {960}, {100}, benchmark::CreateDenseRange(0, 8, 1)})
    ->Args({540, 960, 50, 0})
    ->Args({1080, 1920, 100, 0})
    ->Args({1080, 1920, 50, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_BaselineInstructions(benchmark::State& state) {
  Rig r = makeRig(int(state.range(0)), int(state.range(1)), busiest());
  if (!r.renderer) {
    state.SkipWithError("no GL context");
    return;
  }
  for (int i = 0; i < 5; ++i) {
    r.renderer->drawBaselinePass();
    r.renderer->finish();
  }
  CALLGRIND_START_INSTRUMENTATION;
  for (auto _ : state) {
    r.renderer->drawBaselinePass();
    r.renderer->finish();
  }
  CALLGRIND_STOP_INSTRUMENTATION;
}
BENCHMARK(BM_BaselineInstructions)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond)->Iterations(10);

// The synthetic busy scene (as BM_BusyFrame at the same arguments) counted the same way: its cost is
// mostly the lit cubes, which the real game's frame holds fewer of.
void BM_BusyFrameInstructions(benchmark::State& state) {
  Rig r = busyRig(state);
  if (!r.renderer) return;
  fl::DrawList list;
  auto frame = [&] {
    list.build(r.engine->scene(), r.renderer->screenSize(), 0.f);
    r.renderer->drawFrame(list);
    r.renderer->finish();
  };
  for (int i = 0; i < 5; ++i) frame();  // uploads, first use of each program
  CALLGRIND_START_INSTRUMENTATION;
  for (auto _ : state) frame();
  CALLGRIND_STOP_INSTRUMENTATION;
}
BENCHMARK(BM_BusyFrameInstructions)->Args({540, 960, 0, 100})->Unit(benchmark::kMillisecond)->Iterations(10);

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
// cache disabled (a first run on a fresh machine); range(1) = 1: the game's own first scene, the
// menu, instead of the look-development scene (which draws with every program at once). The
// counters are the timeline's medians: the engine, the window and context, the renderer's
// programs, textures and font, the scene's build, and the first frame (list, submission, the
// rasteriser's first use of each program, glFinish).
void BM_StartupToFirstFrame(benchmark::State& state) {
  if (state.range(0)) setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  const bool menu = state.range(1) != 0;
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  std::vector<double> engineMs, contextMs, programsMs, texturesMs, fontMs, sceneMs, frameMs;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    Rig r;
    fl::EngineDesc d;
    d.echoLog = false;
    d.dataDir = benchDataDir("");
    d.screenSize = {540.f, 960.f};
    r.engine = std::make_unique<fl::Engine>(d);
    const auto t1 = Clock::now();
    fistlane::BackendOptions bo;
    bo.headless = true;
    bo.width = 540;
    bo.height = 960;
    r.backend = fistlane::makeSdlBackend(bo);
    std::string error;
    if (!r.backend->attach(*r.engine, error)) {
      state.SkipWithError("no GL context");
      break;
    }
    const auto t2 = Clock::now();
    r.renderer = static_cast<fistlane::sdl::SdlBackend*>(r.backend.get())->renderer();
    if (menu) {
      scenes::registerAll(*r.engine);
      r.engine->loadScene("Menu");
    } else {
      r.engine->registerScene("Busy", [](fl::Scene& s) { rendertest::buildVisualScene(s, rendertest::VisualSceneOptions{}); });
      r.engine->loadScene("Busy");
    }
    const auto t3 = Clock::now();
    r.engine->frame(1.f / 60.f);
    r.renderer->finish();
    const auto t4 = Clock::now();
    const fistlane::gl::InitTimes& it = r.renderer->initTimes();
    engineMs.push_back(ms(t0, t1));
    contextMs.push_back(ms(t1, t2) - it.programs - it.textures - it.font);
    programsMs.push_back(it.programs);
    texturesMs.push_back(it.textures);
    fontMs.push_back(it.font);
    sceneMs.push_back(ms(t2, t3));
    frameMs.push_back(ms(t3, t4));
    state.PauseTiming();
    r.engine.reset();
    r.backend.reset();
    state.ResumeTiming();
  }
  unsetenv("MESA_SHADER_CACHE_DISABLE");
  state.counters["engine_ms"] = median(engineMs);
  state.counters["context_ms"] = median(contextMs);
  state.counters["programs_ms"] = median(programsMs);
  state.counters["textures_ms"] = median(texturesMs);
  state.counters["font_ms"] = median(fontMs);
  state.counters["scene_ms"] = median(sceneMs);
  state.counters["first_frame_ms"] = median(frameMs);
}
BENCHMARK(BM_StartupToFirstFrame)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
