// The tool's two image operations: pictures come in through the game's bounded loader (libpng and
// libjpeg), photos go out through stb_image_write.
#include "tools/photo_image.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "services/local/image_loader.h"

// A private copy of the writer: static, so it never clashes with another copy elsewhere.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace tools {

bool loadPhotoImage(const std::filesystem::path& path, Rgb& out, std::string& error) {
  // Errors start with the path.
  auto img = fistlane::loadImageFile(path, kMaxSide, error);
  if (!img) return false;
  const int w = img->width, h = img->height;
  const int side = std::min(w, h);
  const int x0 = (w - side) / 2, y0 = (h - side) / 2;  // from the left and from the top
  out.width = out.height = side;
  out.bytes.resize(std::size_t(side) * std::size_t(side) * 3);
  // Both run bottom-up: output row r is the picture's row y0 + side - 1 - r counted from the top.
  for (int r = 0; r < side; ++r) {
    const uint8_t* src = img->rgb.data() + (std::size_t(h - y0 - side + r) * std::size_t(w) + std::size_t(x0)) * 3;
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

}  // namespace tools
