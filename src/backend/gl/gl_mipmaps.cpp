/*
 * Builds a texture's smaller levels in memory and hands them to GL. Each level is averaged from
 * the one before it, not from the full picture, and its place in the list becomes its GL level
 * number, so the order must be kept.
 */
#include "backend/gl/gl_mipmaps.h"

#include <algorithm>

namespace fistlane::gl {

std::vector<MipLevel> mipChain(const uint8_t* pixels, int width, int height, int channels, int maxLevel) {
  std::vector<MipLevel> out;
  if (!pixels || width <= 0 || height <= 0 || channels <= 0) return out;
  out.push_back({width, height, std::vector<uint8_t>(pixels, pixels + size_t(width) * height * channels)});
  // The size counts the picture itself, so maxLevel 2 allows three elements. 5 x 3 becomes 2 x 1,
  // then 1 x 1.
  while ((out.back().width > 1 || out.back().height > 1) && (maxLevel <= 0 || int(out.size()) <= maxLevel)) {
    // This reference points into the list, so nothing may be pushed until the new level is filled.
    const MipLevel& up = out.back();
    MipLevel l;
    l.width = std::max(1, up.width / 2);
    l.height = std::max(1, up.height / 2);
    l.pixels.resize(size_t(l.width) * l.height * channels);
    for (int y = 0; y < l.height; ++y) {
      // The texels of the level above that fall into this one: two a side, three where an odd size
      // leaves one over at the end, one where that side is a single texel already.
      const int y0 = std::min(2 * y, up.height - 1);
      // With 5 rows above, row 0 averages rows 0 to 1 and row 1 averages 2 to 4.
      const int y1 = y == l.height - 1 ? up.height - 1 : std::min(2 * y + 1, up.height - 1);
      for (int x = 0; x < l.width; ++x) {
        const int x0 = std::min(2 * x, up.width - 1);
        const int x1 = x == l.width - 1 ? up.width - 1 : std::min(2 * x + 1, up.width - 1);
        for (int c = 0; c < channels; ++c) {
          unsigned sum = 0, n = 0;
          for (int yy = y0; yy <= y1; ++yy)
            for (int xx = x0; xx <= x1; ++xx, ++n) sum += up.pixels[(size_t(yy) * up.width + xx) * channels + c];
          // Adding half the count rounds to nearest: a sum of 7 over 4 texels gives 2, not 1.
          l.pixels[(size_t(y) * l.width + x) * channels + c] = uint8_t((sum + n / 2) / n);
        }
      }
    }
    out.push_back(std::move(l));
  }
  return out;
}

void uploadMipChain(const std::vector<MipLevel>& levels, GLenum internalFormat, GLenum format) {
  // Rows are packed; the default alignment of 4 would misread a 2-pixel RGB row of 6 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (size_t i = 0; i < levels.size(); ++i)
    glTexImage2D(GL_TEXTURE_2D, GLint(i), GLint(internalFormat), levels[i].width, levels[i].height, 0, format,
                 GL_UNSIGNED_BYTE, levels[i].pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels.empty() ? 0 : levels.size() - 1));
}

}  // namespace fistlane::gl
