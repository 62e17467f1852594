// Mipmaps worked out on the CPU and uploaded level by level. On the CPU rasteriser glGenerateMipmap
// draws every level with a shader of its own, and building that shader cost the start-up about
// 85 ms, cold or warm shader cache alike.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <vector>

namespace fistlane::gl {

// The levels below `pixels` (width x height, `channels` bytes a pixel, rows packed): each the
// average of the 2 x 2 texels above it, an odd last row or column folded into its neighbour's, down
// to 1 x 1 or `maxLevel` (0: all). Element 0 is the picture itself.
struct MipLevel {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
std::vector<MipLevel> mipChain(const uint8_t* pixels, int width, int height, int channels, int maxLevel = 0);

// Uploads the chain into the bound 2D texture as `internalFormat` / `format` (GL_RGB8 / GL_RGB or
// GL_RGBA8 / GL_RGBA) and limits the texture to the levels given.
void uploadMipChain(const std::vector<MipLevel>& levels, GLenum internalFormat, GLenum format);

}  // namespace fistlane::gl
