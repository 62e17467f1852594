// CPU-side textures in 8-bit RGB. The renderer uploads a texture when its version changes; the photo
// store and the cropper work on the pixels without any renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math.h"

namespace fl {

enum class WrapMode { Repeat, Clamp };

class Texture {
 public:
  Texture(int width, int height);  // black; width and height at least 1
  int width() const { return w_; }
  int height() const { return h_; }
  WrapMode wrap = WrapMode::Repeat;

  // Pixels are rows bottom-up (row 0 is the bottom), RGB. Reading outside wraps or clamps by `wrap`;
  // writing outside changes nothing. Alpha reads as 1.
  Color getPixel(int x, int y) const;
  void setPixel(int x, int y, Color c);
  // A block of w*h pixels starting at (x, y), rows bottom-up; setPixels needs exactly w*h colours
  // (else it changes nothing).
  std::vector<Color> getPixels(int x, int y, int w, int h) const;
  void setPixels(int x, int y, int w, int h, const std::vector<Color>& px);
  // Raw bytes, width*height*3, rows bottom-up.
  const std::vector<uint8_t>& rawData() const { return rgb_; }
  std::vector<uint8_t>& rawDataForWrite() { ++version_; return rgb_; }
  // Size must be width*height*3; a block of another size changes nothing and returns false.
  bool loadRawData(std::vector<uint8_t> bytes);
  void apply() { ++version_; }                  // make pixel changes ready for drawing
  uint64_t version() const { return version_; }

 private:
  int w_, h_;
  std::vector<uint8_t> rgb_;
  uint64_t version_ = 1;
};

using TextureRef = std::shared_ptr<Texture>;

}  // namespace fl
