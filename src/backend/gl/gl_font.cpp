// The glyph atlas: stb_truetype signed distance fields packed in shelves into an R8 texture.
#include "backend/gl/gl_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace fistlane::gl {

namespace {
// The vector must already be sized by load(); before that its data() points at no font struct.
stbtt_fontinfo* infoOf(std::vector<unsigned char>& v) { return reinterpret_cast<stbtt_fontinfo*>(v.data()); }
}  // namespace

Font::~Font() { release(); }

// Needs the GL context that made the texture. Zeroing tex_ makes a second call, such as the
// destructor's, harmless, and emptying ttf_ turns loaded() false.
void Font::release() {
  if (tex_) glDeleteTextures(1, &tex_);
  tex_ = 0;
  ttf_.clear();
  glyphs_.clear();
  peaks_.clear();
}

bool Font::load(const std::string& path, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open font " + path;
    return false;
  }
  std::vector<unsigned char> data;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  info_.assign(sizeof(stbtt_fontinfo), 0);
  // stb_truetype keeps a pointer to these bytes instead of copying them, so they move into the
  // member before the font is initialised and must stay unchanged while it is in use.
  ttf_ = std::move(data);
  if (ttf_.empty() || !stbtt_InitFont(infoOf(info_), ttf_.data(), stbtt_GetFontOffsetForIndex(ttf_.data(), 0))) {
    ttf_.clear();
    error = "not a usable TrueType font: " + path;
    return false;
  }
  int a, d, g;
  stbtt_GetFontVMetrics(infoOf(info_), &a, &d, &g);
  // Font units become base pixels so that ascent minus descent spans kBasePixels: with ascent 1900
  // and descent -500 the scale is 48 / 2400 = 0.02, giving 38 and -10.
  scale_ = stbtt_ScaleForPixelHeight(infoOf(info_), kBasePixels);
  ascent_ = a * scale_;
  descent_ = d * scale_;
  lineGap_ = g * scale_;
  atlas_.assign(static_cast<size_t>(atlasSize_) * atlasSize_, 0);
  glGenTextures(1, &tex_);
  glBindTexture(GL_TEXTURE_2D, tex_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlasSize_, atlasSize_, 0, GL_RED, GL_UNSIGNED_BYTE, atlas_.data());
  // The texture has no mipmaps, and GL's default minifying filter would leave it incomplete
  // without them.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return true;
}

// Looks in the cache first, otherwise rasterises into the CPU copy of the atlas; the texture
// follows at the next flush(). Invisible results are cached too, so they are not tried again. The
// returned reference survives later insertions into the map.
const Font::Glyph& Font::glyph(int cp) {
  auto it = glyphs_.find(cp);
  if (it != glyphs_.end()) return it->second;
  Glyph g;
  if (!loaded()) return glyphs_[cp] = g;
  stbtt_fontinfo* info = infoOf(info_);
  int index = stbtt_FindGlyphIndex(info, cp);
  if (index == 0 && cp != ' ') index = stbtt_FindGlyphIndex(info, 0xFFFD);
  int adv, lsb;
  stbtt_GetGlyphHMetrics(info, index, &adv, &lsb);
  g.advance = adv * scale_;
  int w = 0, h = 0, xo = 0, yo = 0;
  unsigned char* sdf = stbtt_GetGlyphSDF(info, scale_, index, kPadding, kOnEdge, kDistScale, &w, &h, &xo, &yo);
  if (sdf && w > 0 && h > 0) {
    // Starts a new shelf below the tallest glyph of this one: at penX_ 1000 a 30-texel bitmap
    // needs 1031 of 1024. The spare texel between neighbours keeps linear filtering from mixing
    // them.
    if (penX_ + w + 1 > atlasSize_) {
      penX_ = 1;
      penY_ += rowH_ + 1;
      rowH_ = 0;
    }
    if (penY_ + h + 1 <= atlasSize_) {  // a full atlas leaves further glyphs invisible, never corrupt
      Peaks& peaks = peaks_[cp];
      peaks.rows.assign(size_t(h), 0);
      peaks.columns.assign(size_t(w), 0);
      for (int y = 0; y < h; ++y) {
        std::memcpy(&atlas_[static_cast<size_t>(penY_ + y) * atlasSize_ + penX_], sdf + y * w, w);
        for (int x = 0; x < w; ++x) {
          const unsigned char v = sdf[y * w + x];
          peaks.rows[size_t(y)] = std::max(peaks.rows[size_t(y)], v);
          peaks.columns[size_t(x)] = std::max(peaks.columns[size_t(x)], v);
        }
      }
      g.u0 = float(penX_) / atlasSize_;
      g.v0 = float(penY_) / atlasSize_;
      g.u1 = float(penX_ + w) / atlasSize_;
      g.v1 = float(penY_ + h) / atlasSize_;
      g.xoff = float(xo);
      g.yoff = float(yo);
      g.w = float(w);
      g.h = float(h);
      g.visible = true;
      g.atlasX = penX_;
      g.atlasY = penY_;
      // Widens the range of rows awaiting upload; dirtyMax_ is exclusive.
      dirtyMin_ = std::min(dirtyMin_, penY_);
      dirtyMax_ = std::max(dirtyMax_, penY_ + h);
      penX_ += w + 1;
      rowH_ = std::max(rowH_, h);
    }
  }
  if (sdf) stbtt_FreeSDF(sdf, nullptr);
  return glyphs_[cp] = g;
}

bool Font::inkBounds(int cp, float level, Piece& bounds) {
  // Must come before the peaks_ lookup, because making the glyph is what fills its peaks.
  const Glyph& g = glyph(cp);
  auto known = peaks_.find(cp);
  if (!g.visible || known == peaks_.end()) return false;
  const float w = g.w, h = g.h;
  if (level < 0.f) {
    bounds = {0.f, 0.f, w, h};
    return true;
  }
  // The first and last index whose peak is above the level (first > last: none).
  auto span = [level](const std::vector<unsigned char>& peaks) {
    // With peaks 0, 50, 200, 90, 0 and level 60 this gives 2 and 3, which the caller widens to 1.5
    // and 4.5.
    int first = 0, last = int(peaks.size()) - 1;
    while (first <= last && float(peaks[size_t(first)]) <= level) ++first;
    while (last >= first && float(peaks[size_t(last)]) <= level) --last;
    return std::pair{first, last};
  };
  const auto [x0, x1] = span(known->second.columns);
  if (x1 < x0) return false;
  const auto [y0, y1] = span(known->second.rows);
  // A read at u blends texels floor(u - 0.5) and the one after: beyond x1 + 1.5 and before
  // x0 - 0.5 it reads none above the level.
  bounds = {std::max(0.f, float(x0) - 0.5f), std::max(0.f, float(y0) - 0.5f), std::min(w, float(x1) + 1.5f),
            std::min(h, float(y1) + 1.5f)};
  return true;
}

float Font::kerning(int a, int b) const {
  if (!loaded()) return 0.f;
  auto* info = reinterpret_cast<const stbtt_fontinfo*>(info_.data());
  return stbtt_GetCodepointKernAdvance(const_cast<stbtt_fontinfo*>(info), a, b) * scale_;
}

void Font::flush() {
  if (dirtyMax_ < 0 || !tex_) return;
  glBindTexture(GL_TEXTURE_2D, tex_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Uploads whole atlas rows, so the source needs no row stride: a 40-row glyph at row 1 sends
  // rows 1 to 40.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirtyMin_, atlasSize_, dirtyMax_ - dirtyMin_, GL_RED, GL_UNSIGNED_BYTE,
                  &atlas_[static_cast<size_t>(dirtyMin_) * atlasSize_]);
  // Extreme values let the next glyph's min and max set both ends; a negative dirtyMax_ means
  // nothing is waiting.
  dirtyMin_ = 1 << 30;
  dirtyMax_ = -1;
}

std::vector<int> decodeUtf8(const std::string& s) {
  std::vector<int> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Catches stray continuation bytes and sequences cut off by the end of the string, so the loop
    // below never reads past it.
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Strips the length bits from the lead byte: E2 82 AC starts as 2 and becomes 0x20AC after two
    // six-bit shifts.
    int cp = len == 1 ? c : c & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    out.push_back(ok ? cp : 0xFFFD);
    // A broken sequence skips only its lead byte, so a good character after it survives: C3 41
    // yields U+FFFD, then 'A'.
    i += ok ? len : 1;
  }
  return out;
}

}  // namespace fistlane::gl
