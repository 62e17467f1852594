// Fuzzes the bounded image loader (libpng and libjpeg behind it): any input is refused with a reason,
// or gives a picture of the promised size whose longer side fits the limit. The same bytes read as a
// file (the game's path: the decoders read it as they go) must give the same answer as from memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/local/image_loader.h"

namespace {

// One in-memory file for the whole run, rewritten for each input.
const std::string& memoryFile(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("fuzz-image", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != ssize_t(size))) {
    std::perror("memfd");
    std::abort();
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Tighter than the game's bounds, so one run decodes many inputs; the checks are the same code.
  fistlane::ImageLimits limits;
  limits.maxFileBytes = 1 << 20;
  limits.maxSide = 2048;
  limits.maxPixels = 1 << 20;
  limits.maxBufferedBytes = 16 << 20;
  // The last byte picks the target size, so the downscale sees many ratios (1..256).
  const int maxSize = size ? 1 + data[size - 1] : 64;
  std::string error;
  auto img = fistlane::decodeImage({data, size}, maxSize, error, limits);
  if (!img) {
    if (error.empty()) {
      std::fprintf(stderr, "refused without a reason\n");
      std::abort();
    }
  } else if (img->width < 1 || img->height < 1 || img->width > maxSize || img->height > maxSize ||
             img->rgb.size() != size_t(img->width) * size_t(img->height) * 3) {
    std::fprintf(stderr, "bad picture %d x %d (%zu bytes) for limit %d\n", img->width, img->height, img->rgb.size(),
                 maxSize);
    std::abort();
  }
  std::string fileError;
  auto fromFile = fistlane::loadImageFile(memoryFile(data, size), maxSize, fileError, limits);
  if (fromFile.has_value() != img.has_value() || (img && fromFile->rgb != img->rgb)) {
    std::fprintf(stderr, "from memory: %s; from the file: %s\n", img ? "a picture" : error.c_str(),
                 fromFile ? "a picture" : fileError.c_str());
    std::abort();
  }
  return 0;
}
