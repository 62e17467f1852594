// An 8192 x 8192 photo through the bounded loader, at the sizes the game asks for: the cropper's 1024
// and the gallery's 256-pixel thumbnail; JPEG (baseline and progressive) and PNG. Each run reports
// the peak of live heap bytes the decode added: malloc itself is counted here, so libpng's and
// libjpeg's own allocations count too.
//
// For comparison, "WholeThenShrink" decodes the same bytes the way the loader used to: the whole
// picture into memory at once (stb_image, on our own generated files only), then the area average.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/engine.h"
#include "services/local/image_loader.h"
#include "services/local/local_services.h"
#include "services/test_images.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

// Every allocation of the program, the libraries' too, goes through these and then glibc's own.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

constexpr int kSide = 8192;

std::atomic<std::size_t> gLive{0}, gPeak{0};

void counted(void* p) {
  if (!p) return;
  const std::size_t now = gLive += malloc_usable_size(p);
  std::size_t peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

extern "C" {
void* malloc(std::size_t n) {
  void* p = __libc_malloc(n);
  counted(p);
  return p;
}
void* calloc(std::size_t n, std::size_t size) {
  void* p = __libc_calloc(n, size);
  counted(p);
  return p;
}
void* realloc(void* old, std::size_t n) {
  if (old) gLive -= malloc_usable_size(old);
  void* p = __libc_realloc(old, n);
  if (!p && old && n) gLive += malloc_usable_size(old);  // failed: the old block stays
  counted(p);
  return p;
}
void* memalign(std::size_t align, std::size_t n) {
  void* p = __libc_memalign(align, n);
  counted(p);
  return p;
}
void* aligned_alloc(std::size_t align, std::size_t n) { return memalign(align, n); }
int posix_memalign(void** out, std::size_t align, std::size_t n) {
  *out = memalign(align, n);
  return *out ? 0 : 12;  // ENOMEM
}
void free(void* p) {
  if (!p) return;
  gLive -= malloc_usable_size(p);
  __libc_free(p);
}
}

namespace {

// A photo-like picture, top-down RGB: smooth colour fields with grain (the grain is what makes a
// camera JPEG large; the PNG gets only a little, as a screenshot-like picture would).
std::vector<uint8_t> picture(int grain) {
  std::vector<uint8_t> px(size_t(kSide) * kSide * 3);
  std::minstd_rand rng(7);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      uint8_t* p = &px[(size_t(y) * kSide + size_t(x)) * 3];
      const int n = grain ? int(rng() % unsigned(2 * grain + 1)) - grain : 0;
      p[0] = uint8_t(std::clamp(x / 32 + n, 0, 255));
      p[1] = uint8_t(std::clamp(y / 32 + n, 0, 255));
      p[2] = uint8_t(std::clamp(((x + y) / 64) % 256 + n, 0, 255));
    }
  return px;
}

std::vector<uint8_t> jpeg(bool progressive) {
  return svtest::encodeJpegLib(kSide, kSide, picture(12), false,
                               progressive ? svtest::JpegScans::Progressive : svtest::JpegScans::Baseline, 90);
}

std::vector<uint8_t> png() {
  const auto px = picture(1);
  std::vector<uint8_t> raw;  // filter 0 on every row
  raw.reserve(px.size() + kSide);
  for (int y = 0; y < kSide; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), px.begin() + long(size_t(y) * kSide * 3), px.begin() + long(size_t(y + 1) * kSide * 3));
  }
  return svtest::buildPng(kSide, kSide, 8, 2, false, raw, {}, 6);
}

const std::vector<uint8_t>& file(int kind) {
  static const std::vector<uint8_t> files[3] = {jpeg(false), jpeg(true), png()};
  return files[kind];
}
const char* kKind[3] = {"jpeg", "progressive jpeg", "png"};

template <class Decode>
void measure(benchmark::State& state, Decode decode) {
  const auto& bytes = file(int(state.range(0)));
  const int maxSize = int(state.range(1));
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t before = gLive.load();
    gPeak = before;
    const bool ok = decode(bytes, maxSize);
    if (!ok) state.SkipWithError("decode failed");
    peak = std::max(peak, gPeak.load() - before);
  }
  state.SetLabel(std::string(kKind[state.range(0)]) + ", " + std::to_string(bytes.size() >> 10) + " KiB file");
  state.counters["peak_MB"] = double(peak) / double(1 << 20);
}

void Loader(benchmark::State& state) {
  measure(state, [](const std::vector<uint8_t>& bytes, int maxSize) {
    std::string error;
    fistlane::ImageLimits limits;
    limits.maxBufferedBytes = size_t(512) << 20;  // the progressive file holds its coefficients
    auto img = fistlane::decodeImage(bytes, maxSize, error, limits);
    if (!img) std::fprintf(stderr, "%s\n", error.c_str());
    return img.has_value();
  });
}

void WholeThenShrink(benchmark::State& state) {
  measure(state, [](const std::vector<uint8_t>& bytes, int maxSize) {
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 3);
    if (!px) return false;
    int ow = 0, oh = 0;
    fistlane::fitWithin(w, h, maxSize, ow, oh);
    auto out = fistlane::downscaleFlipRgb(px, w, h, ow, oh);
    stbi_image_free(px);
    return !out.empty();
  });
}

// The picker filling its grid from a folder holding the two 8192 x 8192 files and two small ones,
// frame after frame at 60 frames a second: the longest frame, and the peak heap while it fills.
// range(0): 1 the thumbnails come from the worker as they finish (a window), 0 each frame waits
// for its thumbnail (a headless run).
void GalleryFill(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("fistlane_bench_gallery_" + std::to_string(::getpid()));
  fs::create_directories(dir / "Pictures");
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / "Pictures" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  write("a-big.jpg", file(0));
  write("b-big.png", file(2));
  write("c-small.png", std::vector<uint8_t>(file(2).begin(), file(2).begin() + 8));  // broken: a signature only
  write("d-small.jpg", std::vector<uint8_t>(file(0).begin(), file(0).begin() + 2000));  // cut short
  double longest = 0, total = 0;
  std::size_t peak = 0;
  int frames = 0;
  for (auto _ : state) {
    fl::EngineDesc d;
    d.dataDir = dir / "data";
    d.echoLog = false;
    d.screenSize = {540.f, 960.f};
    fl::Engine engine(d);
    engine.registerScene("Menu", [](fl::Scene&) {});
    engine.loadScene("Menu");
    fistlane::LocalServiceOptions o;
    o.galleryDir = dir / "Pictures";
    o.thumbnailsInBackground = state.range(0) == 1;
    auto local = fistlane::makeLocalServices(engine, o);
    engine.setServices(local.services);
    const std::size_t before = gLive.load();
    gPeak = before;
    local.gallery->pickImage([](std::optional<std::string>) {}, "Select Photos", "image/*");
    const auto start = std::chrono::steady_clock::now();
    frames = 0;
    while (frames < 2 || local.gallery->thumbnailsLeft() > 0) {
      const auto t0 = std::chrono::steady_clock::now();
      engine.frame(1.0 / 60.0);
      const auto t1 = std::chrono::steady_clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(t1 - t0).count());
      ++frames;
      std::this_thread::sleep_until(t0 + std::chrono::microseconds(16667));
    }
    total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    peak = std::max(peak, gPeak.load() - before);
  }
  fs::remove_all(dir);
  state.counters["longest_frame_ms"] = longest;
  state.counters["filled_after_ms"] = total;
  state.counters["frames"] = frames;
  state.counters["peak_MB"] = double(peak) / double(1 << 20);
}

}  // namespace

// {file: 0 jpeg, 1 progressive jpeg, 2 png} x {the cropper's 1024, the thumbnail's 256}
BENCHMARK(Loader)->ArgsProduct({{0, 1, 2}, {1024, 256}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WholeThenShrink)->ArgsProduct({{0, 2}, {1024}})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(GalleryFill)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

BENCHMARK_MAIN();
