// The one bounded decoder for outside images (PNG and JPEG): size and dimensions are checked before any
// pixel memory is taken, and the result is scaled down so its longer side fits a limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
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
// maxSize, keeping the aspect ratio. nullopt with the reason in `error` for anything else.
std::optional<RgbImage> decodeImage(std::span<const uint8_t> bytes, int maxSize, std::string& error,
                                    const ImageLimits& limits = {});

// The same from a file; the file's size is checked before it is read. Errors start with the path.
std::optional<RgbImage> loadImageFile(const std::filesystem::path& path, int maxSize, std::string& error,
                                      const ImageLimits& limits = {});

// A texture of the decoded pixels (same row order), or nullptr with the reason.
fl::TextureRef loadImageTexture(const std::filesystem::path& path, int maxSize, std::string& error,
                                const ImageLimits& limits = {});
fl::TextureRef toTexture(RgbImage image);

// Area-average downscale of top-down RGB rows into bottom-up rows of outW x outH (each no larger
// than the source). Exposed for the tests and the tool.
std::vector<uint8_t> downscaleFlipRgb(const uint8_t* topDown, int w, int h, int outW, int outH);

// The size that keeps the aspect ratio with the longer side at most maxSize (never enlarged).
void fitWithin(int w, int h, int maxSize, int& outW, int& outH);

}  // namespace fistlane
