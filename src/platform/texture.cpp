// CPU-side RGB textures: pixel and block access with the wrap rule, bottom-up rows.
#include "platform/texture.h"

#include <algorithm>
#include <cmath>

namespace fl {

namespace {
// Clamps before scaling, because a value outside 0..1 would otherwise wrap in the cast to a byte.
// 0.5 becomes 127.5, which rounds to 128.
uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }
int wrapIndex(int v, int n, WrapMode m) {
  if (m == WrapMode::Clamp) return std::clamp(v, 0, n - 1);
  // The remainder takes the sign of v, so negative indices need n added: v = -1 with n = 4 gives r
  // = -1, then 3, the last pixel.
  const int r = v % n;
  return r < 0 ? r + n : r;
}
}  // namespace

// The buffer is sized from the raised w_ and h_, not from the arguments, so they must be declared
// before rgb_.
Texture::Texture(int width, int height)
    : w_(std::max(1, width)), h_(std::max(1, height)), rgb_(static_cast<std::size_t>(w_) * h_ * 3, 0) {}

Color Texture::getPixel(int x, int y) const {
  x = wrapIndex(x, w_, wrap);
  y = wrapIndex(y, h_, wrap);
  const std::size_t i = (static_cast<std::size_t>(y) * w_ + x) * 3;
  return {rgb_[i] / 255.f, rgb_[i + 1] / 255.f, rgb_[i + 2] / 255.f, 1.f};
}

// Leaves the version alone, so a batch of writes must end with apply() before the renderer sees
// it.
void Texture::setPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  const std::size_t i = (static_cast<std::size_t>(y) * w_ + x) * 3;
  rgb_[i] = toByte(c.x);
  rgb_[i + 1] = toByte(c.y);
  rgb_[i + 2] = toByte(c.z);
}

std::vector<Color> Texture::getPixels(int x, int y, int w, int h) const {
  std::vector<Color> out;
  if (w <= 0 || h <= 0) return out;
  out.reserve(static_cast<std::size_t>(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) out.push_back(getPixel(x + i, y + j));
  return out;
}

void Texture::setPixels(int x, int y, int w, int h, const std::vector<Color>& px) {
  if (w <= 0 || h <= 0 || px.size() != static_cast<std::size_t>(w) * h) return;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) setPixel(x + i, y + j, px[static_cast<std::size_t>(j) * w + i]);
}

bool Texture::loadRawData(std::vector<uint8_t> bytes) {
  if (bytes.size() != rgb_.size()) return false;
  rgb_ = std::move(bytes);
  // Unlike setPixel, a whole replacement raises the version itself, so no apply() is needed.
  ++version_;
  return true;
}

}  // namespace fl
