// The one bounded decoder for outside images (PNG through libpng, JPEG through libjpeg): the declared
// size is checked before any pixel memory is taken, the pictures are read row by row (a JPEG already
// scaled down by its decoder) and shrunk so that the longer side fits a limit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/texture.h"

namespace fistlane {

// What an outside file may ask of us. The defaults hold any phone photo with room to spare; a decode
// of the largest allowed picture takes maxPixels * 3 bytes, so callers that decode many files at
// once (thumbnails, the fuzzer) may lower them.
struct ImageLimits {
  std::uintmax_t maxFileBytes = std::uintmax_t(64) << 20;  // 64 MiB of file
  int maxSide = 16384;                                      // pixels per side
  int64_t maxPixels = int64_t(64) << 20;                    // 64 Mpixel
  // Most pictures stream through a few rows; an interlaced PNG and a progressive JPEG are only whole
  // at the end, so they hold the full picture (RGB, resp. the JPEG's coefficients) while decoding.
  std::size_t maxBufferedBytes = std::size_t(128) << 20;
};

enum class ImageFormat { Unknown, Png, Jpeg };

// The format named by the first bytes; only PNG and JPEG are accepted.
ImageFormat sniffImageFormat(std::span<const uint8_t> bytes);

// 8-bit RGB pixels, rows bottom-up (row 0 is the bottom), like fl::Texture.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
};

// Decodes a PNG or JPEG from memory and scales it (area average) so that its longer side is at most
// maxSize, keeping the aspect ratio. nullopt with the reason in `error` for anything else: nothing in
// the bytes can end the program, and every refusal says why. Safe to call from any thread.
std::optional<RgbImage> decodeImage(std::span<const uint8_t> bytes, int maxSize, std::string& error,
                                    const ImageLimits& limits = {});

// Pixels another decoder made (the browser's): w x h RGBA rows top-down, alpha dropped, scaled like
// decodeImage. nullopt with the reason when the size does not match or exceeds the limits.
std::optional<RgbImage> scaleRgba(std::span<const uint8_t> rgba, int w, int h, int maxSize, std::string& error,
                                  const ImageLimits& limits = {});

// The same from a file; the file's size is checked before it is read. Errors start with the path.
std::optional<RgbImage> loadImageFile(const std::filesystem::path& path, int maxSize, std::string& error,
                                      const ImageLimits& limits = {});

// Decodes files on a thread of its own, one at a time (so at most one picture's memory at once), for
// callers that must not stall their frame. Results are collected by the caller's own loop; textures
// are made there, never on the worker.
class ImageDecodeWorker {
 public:
  struct Done {
    uint64_t id = 0;
    std::optional<RgbImage> image;
    std::string error;  // when there is no image
  };
  ImageDecodeWorker() = default;
  ~ImageDecodeWorker();  // waits for the file being decoded, drops the rest
  ImageDecodeWorker(const ImageDecodeWorker&) = delete;
  ImageDecodeWorker& operator=(const ImageDecodeWorker&) = delete;

  // Queues loadImageFile(path, maxSize, ..., limits); the id comes back with the result.
  uint64_t submit(std::filesystem::path path, int maxSize, const ImageLimits& limits = {});
  // The results finished so far, in the order they were asked for.
  std::vector<Done> takeDone();
  // Blocks until the job `id` has finished (a deterministic caller), then as takeDone().
  std::vector<Done> waitFor(uint64_t id);

 private:
  struct Job {
    uint64_t id;
    std::filesystem::path path;
    int maxSize;
    ImageLimits limits;
  };
  void run();

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<Job> queue_;
  std::vector<Done> done_;
  uint64_t nextId_ = 0, lastFinished_ = 0;
  bool stop_ = false;
  std::thread thread_;  // started by the first submit
};

// A texture of the decoded pixels (same row order), or nullptr with the reason.
fl::TextureRef loadImageTexture(const std::filesystem::path& path, int maxSize, std::string& error,
                                const ImageLimits& limits = {});
fl::TextureRef toTexture(RgbImage image);

// Area-average downscale of top-down RGB rows, fed one at a time in order, into bottom-up rows of
// outW x outH (each no larger than the source). Memory: the output and a few rows.
class RowScaler {
 public:
  RowScaler(int w, int h, int outW, int outH);
  void push(const uint8_t* rgbRow);  // the next source row, w * 3 bytes
  bool complete() const { return next_ == h_; }
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  struct Taps {
    std::vector<int> first, count;
    std::vector<float> weight;  // flattened, count[i] per output cell
    std::vector<size_t> offset;
  };
  static Taps makeTaps(int src, int dst);
  void resampleAcross(const uint8_t* row);

  int w_, h_, outW_, outH_;
  int next_ = 0;      // the next source row expected
  int nextOut_ = 0;   // the first output row not yet finished
  Taps tx_, ty_;
  std::vector<float> across_;
  std::vector<float> acc_[2];  // the (at most two) output rows a source row adds to
  float wsum_[2] = {0.f, 0.f};
  std::vector<uint8_t> out_;
};

// The same for a whole picture at once. Exposed for the tests.
std::vector<uint8_t> downscaleFlipRgb(const uint8_t* topDown, int w, int h, int outW, int outH);

// The size that keeps the aspect ratio with the longer side at most maxSize (never enlarged).
void fitWithin(int w, int h, int maxSize, int& outW, int& outH);

}  // namespace fistlane
