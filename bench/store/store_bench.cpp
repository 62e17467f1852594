// Loading and saving 8 photos of 1024 x 1024 (24 MiB of pixels) against the baselines a file of the
// same size allows: reading it into memory, and writing it with fsync. Prints the ratios and the peak
// heap of one load at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>

#include "menu/store/data_transistor.h"
#include "menu/store/photo_file.h"
#include "platform/files.h"
#include "platform/log.h"

// Live heap bytes, for the peak of one load. malloc_usable_size keeps the books without a header, so
// the timed runs allocate exactly as they would without this.
namespace {
// Bytes now held through operator new, and the highest that count has reached. The peak never
// falls by itself, so main lowers it to the live count before each measurement and prints the
// difference.
std::size_t g_live = 0, g_peak = 0;
}
// malloc may answer a request for 0 bytes with null, which the next line would take for exhausted
// memory, so at least 1 byte is asked for.
void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  // The usable size can exceed n. The delete below subtracts the same figure for the same block,
  // so the count comes back to where it was.
  g_live += malloc_usable_size(p);
  if (g_live > g_peak) g_peak = g_live;
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  if (!p) return;
  // The size has to be read while the block is still allocated, so this comes before the free.
  g_live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
// The size passed in is ignored: it is the requested size, while the count was raised by the
// usable one.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;

// The same eight photos in three forms: pixels in memory (set), the encoded bytes (message) and a
// saved file. The loads read the file, the saves start from set or message and write to out, so
// the input stays unchanged between runs.
struct Files {
  fs::path dir, file, out;
  menu::PhotoSet set;
  std::vector<uint8_t> message;
  Files() {
    dir = fs::temp_directory_path() / ("fistlane-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    file = dir / "userdata.dat";
    out = dir / "out.dat";
    uint32_t state = 1;
    for (int k = 0; k < 8; ++k) {
      std::vector<uint8_t> px(1024 * 1024 * 3);
      // A linear congruential generator modulo 2^32, of which the top byte is kept because the low
      // bits repeat after short periods. From state 1 the first step gives 1015568748, whose top
      // byte is 60. The state runs on from photo to photo, and the fixed start makes the same
      // pixels in every run.
      for (auto& b : px) b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
      set.bytes.push_back(std::move(px));
      set.width.push_back(1024);
      set.height.push_back(1024);
    }
    message = menu::encode(set);
    std::string error;
    if (!menu::saveFile(file, set, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
  }
  ~Files() { fs::remove_all(dir); }
};

// Built on the first call and removed at process exit. main calls it before the benchmarks start,
// so the setup falls into no timed run.
Files& files() {
  static Files f;
  return f;
}

void BM_ReadFileBaseline(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) {
    int fd = ::open(f.file.c_str(), O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    // Allocated anew in each iteration, so the baseline pays for its buffer as a load pays for its
    // pixels.
    std::vector<uint8_t> bytes(std::size_t(st.st_size));
    std::size_t done = 0;
    // read may return fewer bytes than asked for, so it is repeated from where it stopped until
    // the buffer is full, the file ends or an error comes.
    while (done < bytes.size()) {
      ssize_t r = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (r <= 0) break;
      done += std::size_t(r);
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.message.size()));
}

void BM_Load(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) {
    // Declared inside the loop, so each iteration starts from an empty set and its time includes
    // freeing the pixels.
    menu::PhotoSet s;
    std::string error;
    if (!menu::loadFile(f.file, s, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(s.bytes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.message.size()));
}

// The fsync is inside the timed loop; without it the time would mostly be that of copying into the
// page cache.
void BM_WriteFsyncBaseline(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) {
    int fd = ::open(f.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::size_t done = 0;
    while (done < f.message.size()) {
      ssize_t w = ::write(fd, f.message.data() + done, f.message.size() - done);
      if (w <= 0) break;
      done += std::size_t(w);
    }
    ::fsync(fd);
    ::close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.message.size()));
}

void BM_Save(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) {
    std::string error;
    if (!menu::saveFile(f.out, f.set, error)) state.SkipWithError(error.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.message.size()));
}

// The way of file systems without O_TMPFILE: a named temporary, then the same rename.
void BM_SaveNamedTemporary(benchmark::State& state) {
  // This switch outlives the call, so it is turned back on afterwards for the benchmarks that
  // follow. Running BM_Save itself keeps everything else equal.
  fl::setUnnamedTemporaries(false);
  BM_Save(state);
  fl::setUnnamedTemporaries(true);
}

// The menu's calls, textures included: a load keeps both the raw lists and the textures.
void BM_LoadUserData(benchmark::State& state) {
  Files& f = files();
  fl::Files dataDir(f.dir);
  fl::Log log;
  log.echo = false;
  DataTransistor::Attach(dataDir, log);
  for (auto _ : state) {
    std::string error;
    if (!DataTransistor::LoadUserData(error)) state.SkipWithError(error.c_str());
  }
  // Detached while dataDir and log, both locals of this function, still exist.
  DataTransistor::Detach();
  DataTransistor::UserData.reset();
}

void BM_SaveImages(benchmark::State& state) {
  Files& f = files();
  // A directory of its own, apart from the one whose userdata.dat the load benchmarks read.
  fl::Files dataDir(f.dir / "save");
  fl::Log log;
  log.echo = false;
  auto set = std::make_shared<UserData>();
  // The textures are filled before the timed loop, so only the saving is measured.
  for (std::size_t k = 0; k < f.set.size(); ++k) {
    auto t = std::make_shared<fl::Texture>(1024, 1024);
    t->loadRawData(f.set.bytes[k]);
    set->userTextures.push_back(t);
  }
  DataTransistor::Attach(dataDir, log);
  for (auto _ : state) {
    std::string error;
    if (!DataTransistor::SaveImages(set, error)) state.SkipWithError(error.c_str());
  }
  DataTransistor::Detach();
  DataTransistor::UserData.reset();
}

BENCHMARK(BM_ReadFileBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFsyncBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveNamedTemporary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadUserData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveImages)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's mean time so that the ratios can be printed after the run.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the mean is reported after the single runs and replaces their times. The
    // key is the bare function name, without suffixes such as "/real_time", so ratio can look it
    // up as written.
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration || r.aggregate_name == "mean") times[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  files();
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);

  // A pair is skipped when a filter left one of them out. The + 3 drops "BM_": times of 12 ms for
  // BM_Load and 8 ms for its baseline print "Load", then "1.500 x ReadFileBaseline". All
  // benchmarks report in milliseconds, so the units cancel.
  auto ratio = [&](const char* a, const char* b) {
    if (!rec.times.count(a) || !rec.times.count(b) || rec.times[b] <= 0) return;
    std::printf("%-10s %.3f x %s\n", a + 3, rec.times[a] / rec.times[b], b + 3);
  };
  ratio("BM_Load", "BM_ReadFileBaseline");
  ratio("BM_Save", "BM_WriteFsyncBaseline");
  ratio("BM_SaveNamedTemporary", "BM_WriteFsyncBaseline");
  ratio("BM_LoadUserData", "BM_ReadFileBaseline");
  ratio("BM_SaveImages", "BM_WriteFsyncBaseline");

  // Peak heap of one load, beyond what was live before it.
  Files& f = files();
  menu::PhotoSet s;
  std::string error;
  const std::size_t before = g_live;
  // The benchmarks have left a higher peak behind, so it is lowered first. With 200 MiB live
  // before and a peak of 230 MiB, the load is charged 30.
  g_peak = before;
  if (!menu::loadFile(f.file, s, error)) std::fprintf(stderr, "%s\n", error.c_str());
  std::printf("load peak heap: %.2f MiB for a %.2f MiB file (%.2f MiB of pixels)\n", double(g_peak - before) / 1048576.0,
              double(f.message.size()) / 1048576.0, 8 * 3.0);
  // Lets go of the loaded pixels, so the save is measured from a live count without them.
  s = {};
  g_peak = g_live;
  const std::size_t beforeSave = g_live;
  if (!menu::saveFile(f.out, f.set, error)) std::fprintf(stderr, "%s\n", error.c_str());
  std::printf("save peak heap: %.2f MiB (the message is built whole for the shared safe replace)\n",
              double(g_peak - beforeSave) / 1048576.0);
  fl::Files dataDir(f.dir);
  fl::Log log;
  log.echo = false;
  DataTransistor::Attach(dataDir, log);
  // Taken after Attach, so that whatever attaching allocates is not charged to the load.
  const std::size_t beforeUser = g_live;
  g_peak = g_live;
  if (!DataTransistor::LoadUserData(error)) std::fprintf(stderr, "%s\n", error.c_str());
  std::printf("LoadUserData peak heap: %.2f MiB (raw lists and textures)\n", double(g_peak - beforeUser) / 1048576.0);
  DataTransistor::Detach();
  DataTransistor::UserData.reset();
  return 0;
}
