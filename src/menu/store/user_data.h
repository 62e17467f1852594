// The personal photo set: decoded textures for drawing, and the raw lists that the file stores.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/texture.h"

class UserData {
 public:
  // Never stored; rebuilt from the raw lists by every load. Between a change here and the next save
  // the raw lists may be stale: only a save rebuilds them.
  std::vector<fl::TextureRef> userTextures;
  // Per photo: width*height*3 bytes, rows bottom-up, RGB.
  std::vector<std::vector<uint8_t>> userTexturesInBytes;
  std::vector<int32_t> width;
  std::vector<int32_t> height;
};
