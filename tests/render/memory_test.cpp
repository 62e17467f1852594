// A long headless drawn run keeps its memory flat: what each frame hands the rasteriser is done
// and freed, not queued for ever.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/backend.h"
#include "platform/engine.h"
#include "scenes/scenes.h"

namespace {

// Resident memory of this process in MiB (/proc/self/statm: pages, resident is the second field).
double residentMiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1.0;
  long size = 0, resident = 0;
  const int got = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return got == 2 ? double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : -1.0;
}

struct LongRun {
  const char* scene;
  int warmUp, frames;
};

class DrawnRunMemory : public ::testing::TestWithParam<LongRun> {};

TEST_P(DrawnRunMemory, StaysFlatAfterWarmUp) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in its quarantine: resident memory grows by design";
#endif
  const LongRun c = GetParam();
  const auto dir = std::filesystem::temp_directory_path() / ("fistlane-memory-" + std::to_string(::getpid()));
  {
    fl::EngineDesc d;
    d.seed = 7;
    d.dataDir = dir;
    d.screenSize = {270.f, 480.f};
    d.echoLog = false;
    fl::Engine engine(d);
    fistlane::BackendOptions o;
    o.headless = true;
    o.width = 270;
    o.height = 480;
    auto backend = fistlane::makeSdlBackend(o);
    std::string error;
    ASSERT_TRUE(backend->attach(engine, error)) << error;
    scenes::registerAll(engine);
    engine.settings().setInt("GetTutorial", 1);
    engine.loadScene(c.scene);
    auto run = [&](int n) {
      for (int i = 0; i < n; ++i) {
        backend->pollEvents(engine);
        engine.frame(1.f / 60.f);
        backend->present();
      }
    };
    run(c.warmUp);
    const double warm = residentMiB();
    ASSERT_GT(warm, 0.0);
    run(c.frames);
    const double end = residentMiB();
    // Unflushed, the menu grew by about 80 KiB a frame (160 MiB over this run); the margin leaves
    // room for caches that fill late (glyphs met for the first time, photo uploads).
    EXPECT_LT(end - warm, 48.0) << "resident " << warm << " MiB after warm-up, " << end << " MiB at the end";
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Scenes, DrawnRunMemory,
                         ::testing::Values(LongRun{"Menu", 300, 2000}, LongRun{"Game", 300, 2000}),
                         [](const auto& i) { return std::string(i.param.scene); });

}  // namespace
