// stb_image / stb_image_resize / stb_image_write behind the tool's two image operations.
#include "tools/photo_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/files.h"

// Private copies of the stb code: static, so they never clash with another copy in the engine layer.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace photos {

bool loadPhotoImage(const std::filesystem::path& path, Rgb& out, std::string& error) {
  int w = 0, h = 0, channels = 0;
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &channels, 3);
  if (!px) {
    error = path.string() + ": cannot decode image (" + stbi_failure_reason() + ")";
    return false;
  }
  std::vector<uint8_t> img(px, px + std::size_t(w) * std::size_t(h) * 3);
  stbi_image_free(px);

  const int longer = std::max(w, h);
  if (longer > kMaxSide) {
    const double f = double(kMaxSide) / double(longer);
    const int nw = std::max(1, int(std::lround(w * f))), nh = std::max(1, int(std::lround(h * f)));
    std::vector<uint8_t> scaled(std::size_t(nw) * std::size_t(nh) * 3);
    if (!stbir_resize_uint8(img.data(), w, h, 0, scaled.data(), nw, nh, 0, 3)) {
      error = path.string() + ": cannot scale image";
      return false;
    }
    img = std::move(scaled);
    w = nw;
    h = nh;
  }

  const int side = std::min(w, h);
  const int x0 = (w - side) / 2, y0 = (h - side) / 2;
  out.width = out.height = side;
  out.bytes.resize(std::size_t(side) * std::size_t(side) * 3);
  // Image files run top-down; stored photos run bottom-up.
  for (int r = 0; r < side; ++r) {
    const uint8_t* src = img.data() + (std::size_t(y0 + side - 1 - r) * std::size_t(w) + std::size_t(x0)) * 3;
    std::memcpy(out.bytes.data() + std::size_t(r) * std::size_t(side) * 3, src, std::size_t(side) * 3);
  }
  return true;
}

bool savePng(const std::filesystem::path& path, const Rgb& photo, std::string& error) {
  std::vector<uint8_t> topDown(photo.bytes.size());
  const std::size_t row = std::size_t(photo.width) * 3;
  for (int r = 0; r < photo.height; ++r)
    std::memcpy(topDown.data() + std::size_t(r) * row, photo.bytes.data() + std::size_t(photo.height - 1 - r) * row,
                row);
  std::vector<uint8_t> png;
  auto append = [](void* ctx, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  if (!stbi_write_png_to_func(append, &png, photo.width, photo.height, 3, topDown.data(), int(row))) {
    error = path.string() + ": cannot encode PNG";
    return false;
  }
  return fl::replaceFile(path, png, error);
}

}  // namespace photos
