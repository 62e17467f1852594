// A recorded game replayed headless with no drawing (how many times faster than real time), and the
// journal's cost per frame and size per minute of play.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/game_hooks.h"
#include "app/journal.h"

namespace {

constexpr int kFrames = 10000;  // 166.7 s of play at 60 frames a second

// The game's log goes to stderr; a benchmark's output is its table.
struct Quiet {
  int saved = dup(2);
  Quiet() {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~Quiet() {
    dup2(saved, 2);
    close(saved);
  }
};

int run(std::vector<std::string> args) {
  fistlane::AppHooks hooks;
  fistlane::addGameHooks(hooks);
  args.insert(args.begin(), "fistlane");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  Quiet q;
  return fistlane::runApp(static_cast<int>(argv.size()), argv.data(), hooks);
}

// One bot game of the "Game" scene, recorded once per process.
const std::string& recordedGame() {
  static const std::string path = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("fistlane-bench-replay-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string p = (dir / "game.fljournal").string();
    run({"--headless", "--no-draw", "--autoplay", "--scene", "Game", "--setting", "GetTutorial=1", "--seed", "3",
         "--frames", std::to_string(kFrames), "--data-dir", (dir / "data").string(), "--journal", p});
    return p;
  }();
  return path;
}

void BM_ReplayNoDraw(benchmark::State& state) {
  const std::string journal = recordedGame();
  const auto dir = std::filesystem::path(journal).parent_path();
  for (auto _ : state) {
    std::filesystem::remove_all(dir / "replay");
    if (run({"--headless", "--no-draw", "--replay", journal, "--data-dir", (dir / "replay").string()}) != 0) {
      state.SkipWithError("the replay failed");
      return;
    }
  }
  // Game seconds played per wall second: the times faster than real time.
  state.counters["x_real_time"] = benchmark::Counter(kFrames / 60.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayNoDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// Encoding and writing one frame of the journal, as the recording run does it after every frame.
void BM_JournalFrameWrite(benchmark::State& state) {
  std::ifstream f(recordedGame(), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(f), {}};
  fistlane::Journal j;
  std::string error;
  if (!fistlane::parseJournal(bytes, j, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string out = (std::filesystem::path(recordedGame()).parent_path() / "rewrite.fljournal").string();
  fistlane::JournalWriter w;
  if (!w.open(out, j.header, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    if (!w.write(j.frames[i], error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    i = (i + 1) % j.frames.size();
  }
  w.close({}, error);
  // Bytes of a minute of play at 60 frames a second, from the recorded game itself.
  state.counters["bytes_per_minute"] = static_cast<double>(bytes.size()) / (kFrames / 3600.0);
}
BENCHMARK(BM_JournalFrameWrite);

}  // namespace

BENCHMARK_MAIN();
