// Fuzzes the bounded image loader (libpng and libjpeg behind it): any input is refused with a reason,
// or gives a picture of the promised size whose longer side fits the limit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "services/local/image_loader.h"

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
    return 0;
  }
  if (img->width < 1 || img->height < 1 || img->width > maxSize || img->height > maxSize ||
      img->rgb.size() != size_t(img->width) * size_t(img->height) * 3) {
    std::fprintf(stderr, "bad picture %d x %d (%zu bytes) for limit %d\n", img->width, img->height, img->rgb.size(),
                 maxSize);
    std::abort();
  }
  return 0;
}
