// One simulated frame (one fixed step) of the busiest track the difficulty reaches, on null backends.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/bot.h"
#include "platform/engine.h"
#include "player/moving_char.h"
#include "scenes/scenes.h"
#include "track/generator.h"

namespace {

struct BusyTrack {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "fistlane-bench-track";
  std::unique_ptr<fl::Engine> engine;
  MovingChar* moving = nullptr;
  Generator* gen = nullptr;

  std::unique_ptr<fistlane::Bot> bot;

  BusyTrack(float speed, bool play) {
    std::filesystem::remove_all(dir);
    fl::EngineDesc d;
    d.dataDir = dir;
    d.echoLog = false;
    engine = std::make_unique<fl::Engine>(d);
    scenes::registerAll(*engine);
    engine->settings().setInt("GetTutorial", 1);
    engine->loadScene("Game");
    engine->frame(0.f);
    moving = engine->scene().find("Char")->get<MovingChar>();
    gen = engine->scene().find("Generator")->get<Generator>();
    // The top level: rows of two to four, fours more often while the magnet runs. With the bot
    // shattered cubes fly about too; without it every cube runs to the end. Lives never run out.
    moving->Score = 100000;
    moving->magneteBonus = true;
    moving->lifescount = 1 << 30;
    gen->cubesspeed = speed;
    fistlane::BotOptions bo;
    bo.skill = 1.f;
    bo.retry = false;
    if (play) bot = std::make_unique<fistlane::Bot>(*engine, bo);
    for (int i = 0; i < 30 * 50; ++i) step();
  }
  void step() {
    moving->lifescount = 1 << 30;
    moving->magneteBonus = true;
    if (bot) bot->beforeFrame();
    engine->frame(0.02f);  // one fixed step, the frame tick and the routines
  }
  ~BusyTrack() {
    engine.reset();
    std::filesystem::remove_all(dir);
  }
  std::size_t cubes() const {
    std::size_t n = 0;
    for (fl::Object* c : gen->CubesKeeper->children()) n += !c->isDestroyed();
    return n;
  }
};

void BM_TrackFrame(benchmark::State& state) {
  BusyTrack t(static_cast<float>(state.range(0)), state.range(1) != 0);
  std::size_t cubes = 0, objects = 0, samples = 0;
  for (auto _ : state) {
    t.step();
    cubes += t.cubes();
    objects += t.engine->scene().objectCount();
    ++samples;
  }
  state.counters["live_cubes"] = static_cast<double>(cubes) / static_cast<double>(samples);
  state.counters["objects"] = static_cast<double>(objects) / static_cast<double>(samples);
}
// {starting speed, the bot breaking cubes (1) or every cube running through to the base line (0)}
BENCHMARK(BM_TrackFrame)->Args({6, 1})->Args({10, 1})->Args({6, 0})->Args({10, 0})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
