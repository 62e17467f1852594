// Distance-field glyphs from a TrueType font, rendered lazily into one atlas texture on first use.
#pragma once

#include <GLES3/gl3.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace fistlane::gl {

class Font {
 public:
  struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas rectangle
    float xoff = 0, yoff = 0;              // top-left of the bitmap from the pen, base pixels, y down
    float w = 0, h = 0;                    // bitmap size, base pixels
    float advance = 0;                     // base pixels
    bool visible = false;
    int atlasX = 0, atlasY = 0;            // top-left texel of the bitmap in the atlas
  };
  // A rectangle of a glyph's bitmap, in its texels (x right, y down from the top-left corner).
  struct Piece {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };

  Font() = default;
  ~Font();
  void release();  // frees the atlas texture
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  bool load(const std::string& path, std::string& error);
  bool loaded() const { return !ttf_.empty(); }
  // The glyph of a code point (a box glyph for ones the font lacks); may grow the atlas.
  const Glyph& glyph(int codepoint);
  float kerning(int a, int b) const;  // base pixels
  // The part of a glyph's bitmap outside which a filtered read of its field gives `level` / 255 or
  // less: the rows and columns with a texel above `level`, and one texel more on each side (a
  // bilinear read reaches that far). A level under 0 is the whole bitmap; false when no texel is
  // above it. From each row's and column's highest texel, kept when the glyph is made: a caption
  // that grows or shrinks asks at a new level every frame.
  bool inkBounds(int codepoint, float level, Piece& bounds);
  // The field of a glyph's bitmap at texel (x, y) of it, 0 to 255 (kOnEdge on the outline).
  unsigned char texel(const Glyph& g, int x, int y) const {
    return atlas_[size_t(g.atlasY + y) * size_t(atlasSize_) + size_t(g.atlasX + x)];
  }
  float ascent() const { return ascent_; }    // base pixels above the baseline
  float descent() const { return descent_; }  // base pixels below (negative)
  float lineGap() const { return lineGap_; }
  static constexpr float kBasePixels = 48.f;  // glyphs are rendered at this height
  // The distance field reaches kPadding base pixels past the outline; one base pixel is
  // kDistScale / 255 of it, the outline itself sits at kOnEdge / 255.
  static constexpr int kPadding = 6;
  static constexpr unsigned char kOnEdge = 128;
  static constexpr float kDistScale = 128.f / kPadding;
  GLuint texture() { flush(); return tex_; }

 private:
  void flush();  // upload rows written since the last draw
  std::vector<unsigned char> ttf_;
  std::vector<unsigned char> info_;  // stbtt_fontinfo storage, kept opaque in this header
  float scale_ = 1.f, ascent_ = 0, descent_ = 0, lineGap_ = 0;
  std::unordered_map<int, Glyph> glyphs_;
  struct Peaks {
    std::vector<unsigned char> rows, columns;  // the highest texel of each row and column of the bitmap
  };
  std::unordered_map<int, Peaks> peaks_;  // by code point, for the visible glyphs
  std::vector<unsigned char> atlas_;
  int atlasSize_ = 1024;
  int penX_ = 1, penY_ = 1, rowH_ = 0;
  int dirtyMin_ = 1 << 30, dirtyMax_ = -1;
  GLuint tex_ = 0;
};

// Splits UTF-8 into code points; malformed bytes become U+FFFD.
std::vector<int> decodeUtf8(const std::string& s);

}  // namespace fistlane::gl
