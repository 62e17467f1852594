// Sprite pictures from signed distance functions: crisp at 128 px, white so a widget's colour tints
// them (the heart keeps its own red), with a soft shadow so they read over the scene.
#include "backend/gl/gl_sprites.h"

#include "backend/gl/gl_mipmaps.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace fistlane::gl {

namespace {
using fl::Vec2;
using fl::Vec3;
using fl::Vec4;

// Each sd helper returns a signed distance in the units of p: below 0 inside, 0 on the border,
// above 0 outside. Subtracting a constant from such a distance grows the shape by that much and
// rounds its outer corners, which is how the shapes below get their "- 0.03f" endings.
float sdCircle(Vec2 p, float r) { return glm::length(p) - r; }
// b is the half size. Outside, the positive parts of d give the distance to the nearest side or
// corner; inside, that length is 0 and the larger, negative component gives the depth.
float sdBox(Vec2 p, Vec2 b) {
  Vec2 d = glm::abs(p) - b;
  return glm::length(glm::max(d, Vec2(0.f))) + std::min(std::max(d.x, d.y), 0.f);
}
// Shrinks the box by r and grows it back, so b stays the overall half size. r must not exceed
// either half size; where it equals the smaller one, as in the menu's bars, the ends become half
// circles.
float sdRoundBox(Vec2 p, Vec2 b, float r) { return sdBox(p, b - Vec2(r)) - r; }
// A line of half width r with round ends: h is the nearest point's place along a to b, clamped to
// the two ends. a and b must differ, or the division is 0 / 0.
float sdSegment(Vec2 p, Vec2 a, Vec2 b, float r) {
  Vec2 pa = p - a, ba = b - a;
  float h = glm::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.f, 1.f);
  return glm::length(pa - ba * h) - r;
}
// Takes the corners in either winding, concave outlines included, but no corner may repeat its
// neighbour, since an edge of length 0 divides by zero. d holds the squared distance to the
// nearest edge so far, so that one root at the end is enough.
float sdPolygon(Vec2 p, const std::vector<Vec2>& v) {
  float d = glm::dot(p - v[0], p - v[0]);
  float s = 1.f;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    Vec2 e = v[j] - v[i], w = p - v[i];
    Vec2 b = w - e * glm::clamp(glm::dot(w, e) / glm::dot(e, e), 0.f, 1.f);
    d = std::min(d, glm::dot(b, b));
    bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
    // Each edge that a ray from p crosses flips the sign, so an odd number of crossings means
    // inside. The uneven >= and < count a corner shared by two edges once.
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}
float sdHeart(Vec2 p) {  // heart from y = 0 (tip) to about 1.1, |x| < 0.62
  p.x = std::abs(p.x);
  auto dot2 = [](Vec2 v) { return glm::dot(v, v); };
  // Beyond this diagonal the nearest border is the round lobe, a circle about (0.25, 0.75). Below
  // it, the nearest is either the notch at (0, 1) or the straight side along x = y, whose side
  // also decides the sign.
  if (p.y + p.x > 1.f) return std::sqrt(dot2(p - Vec2(0.25f, 0.75f))) - std::sqrt(2.f) / 4.f;
  return std::sqrt(std::min(dot2(p - Vec2(0.f, 1.f)), dot2(p - 0.5f * std::max(p.x + p.y, 0.f)))) *
         (p.x - p.y > 0.f ? 1.f : -1.f);
}
float sdStar(Vec2 p, float r, int n, float m) {  // n-pointed star, m in [2, n]
  float an = 3.14159265f / n, en = 3.14159265f / m;
  Vec2 acs(std::cos(an), std::sin(an)), ecs(std::cos(en), std::sin(en));
  // Folds the angle, measured from +y so that one point faces up, into a single sector. The added
  // full turn keeps the argument of fmod positive, because fmod keeps the sign of its first
  // argument.
  float bn = std::fmod(std::atan2(p.x, p.y) + 2.f * 3.14159265f, 2.f * an) - an;
  p = glm::length(p) * Vec2(std::cos(bn), std::abs(std::sin(bn)));
  p -= r * acs;
  p += ecs * glm::clamp(-glm::dot(p, ecs), 0.f, r * acs.y / ecs.y);
  return glm::length(p) * (p.x > 0.f ? 1.f : -1.f);
}
// thick is half the band's width. The angles must run upward from fromDeg to toDeg; an angle below
// fromDeg gets one full turn, so with 40 to 330 a point at -40 counts as 320 and lies on the arc.
float sdArc(Vec2 p, float r, float thick, float fromDeg, float toDeg) {  // ring piece, degrees ccw from +x
  float a = std::atan2(p.y, p.x) * 57.29578f;
  if (a < fromDeg) a += 360.f;
  float ring = std::abs(glm::length(p) - r) - thick;
  if (a >= fromDeg && a <= toDeg) return ring;
  // Past the ends, the distance to a disc at each end point closes the band with round caps.
  auto endAt = [&](float deg) {
    float t = deg / 57.29578f;
    return glm::length(p - r * Vec2(std::cos(t), std::sin(t))) - thick;
  };
  return std::min(endAt(fromDeg), endAt(toDeg));
}
float unite(float a, float b) { return std::min(a, b); }
// The part of a outside b: negating b swaps its inside and outside, and max keeps what both have
// in common.
float cut(float a, float b) { return std::max(a, -b); }

float speaker(Vec2 p) {
  float body = sdRoundBox(p - Vec2(-0.55f, 0.f), Vec2(0.17f, 0.22f), 0.04f);
  float cone = sdPolygon(p, {{-0.5f, -0.2f}, {-0.1f, -0.55f}, {-0.1f, 0.55f}, {-0.5f, 0.2f}});
  return unite(body, cone) - 0.02f;
}

// One sprite: the white shape (distance in sprite units, < 0 inside) and an optional colouring.
struct Shape {
  const char* name;
  // Must stay in sprite units even when the shape is scaled, because drawCell divides it by the
  // size of a pixel to get the edge's coverage.
  std::function<float(Vec2)> sd;
  std::function<Vec4(Vec2, float)> paint;  // straight RGBA of a point inside; null: white
};

// The order is the atlas layout: a shape's index picks its cell in both drawSprites and
// Sprites::find. Points run from -1 to 1 with y up. The list is built anew on every call.
std::vector<Shape> shapes() {
  std::vector<Shape> s;
  // Scaling the point by 0.6 enlarges the heart, and dividing the result by 0.6 turns it back into
  // sprite units. The tip lands at y = -0.86 and the lobes end near 0.98.
  s.push_back({"heart", [](Vec2 p) { return sdHeart((p + Vec2(0.f, 0.86f)) * 0.6f) / 0.6f; },
               [](Vec2 p, float d) {
                 Vec3 top(1.f, 0.36f, 0.45f), bottom(0.82f, 0.07f, 0.25f);
                 Vec3 c = glm::mix(bottom, top, glm::clamp((p.y + 0.8f) / 1.6f, 0.f, 1.f));
                 float shine = glm::clamp(0.5f - (glm::length((p - Vec2(-0.36f, 0.34f)) * Vec2(1.f, 1.6f)) - 0.16f) * 30.f, 0.f, 1.f);
                 c = glm::mix(c, Vec3(1.f), shine * 0.7f);
                 // The rim starts 0.1 inside the border and is at full strength from 0.06 inside
                 // it outward.
                 float rim = glm::clamp((d + 0.1f) * 25.f, 0.f, 1.f);  // light rim at the border
                 c = glm::mix(c, Vec3(1.f), rim * 0.9f);
                 return Vec4(c, 1.f);
               }});
  s.push_back({"sound_on", [](Vec2 p) {
                 float d = speaker(p);
                 d = unite(d, sdArc(p - Vec2(-0.05f, 0.f), 0.38f, 0.06f, -50.f, 50.f));
                 d = unite(d, sdArc(p - Vec2(-0.05f, 0.f), 0.7f, 0.06f, -50.f, 50.f));
                 return d;
               }, nullptr});
  s.push_back({"sound_off", [](Vec2 p) {
                 float d = speaker(p);
                 d = unite(d, sdSegment(p, {0.2f, -0.3f}, {0.75f, 0.3f}, 0.07f));
                 d = unite(d, sdSegment(p, {0.2f, 0.3f}, {0.75f, -0.3f}, 0.07f));
                 return d;
               }, nullptr});
  s.push_back({"hand", [](Vec2 p) {
                 float d = sdRoundBox(p - Vec2(-0.05f, 0.32f), Vec2(0.14f, 0.55f), 0.14f);  // index finger
                 d = unite(d, sdRoundBox(p - Vec2(0.05f, -0.42f), Vec2(0.42f, 0.45f), 0.22f));  // palm
                 d = unite(d, sdSegment(p, {0.18f, 0.05f}, {0.33f, 0.05f}, 0.12f));
                 d = unite(d, sdSegment(p, {-0.35f, -0.25f}, {-0.62f, 0.05f}, 0.12f));  // thumb
                 return d;
               },
               [](Vec2, float d) {
                 // The dark outline sets in 0.07 inside the border, so the white hand stays
                 // visible on bright ground.
                 float edge = glm::clamp((d + 0.07f) * 30.f, 0.f, 1.f);
                 return Vec4(glm::mix(Vec3(1.f), Vec3(0.18f, 0.2f, 0.3f), edge), 1.f);
               }});
  s.push_back({"frame", [](Vec2 p) {
                 float d = cut(sdBox(p, Vec2(0.93f)), sdBox(p, Vec2(0.86f)));
                 // Folding all four quarters onto one lets a single bracket serve every corner.
                 // The square from 0.66 to 0.94 loses the one from 0.60 to 0.88, which leaves an L
                 // along the outer edges.
                 Vec2 q = glm::abs(p);  // corner brackets
                 float c = cut(sdBox(q - Vec2(0.8f), Vec2(0.14f)), sdBox(q - Vec2(0.74f), Vec2(0.14f)));
                 return unite(d, c);
               }, nullptr});
  s.push_back({"circle", [](Vec2 p) { return sdCircle(p, 0.94f); }, nullptr});
  // The absolute value turns the circle's border into a centre line, so the band runs from radius
  // 0.74 to 0.94.
  s.push_back({"ring", [](Vec2 p) { return std::abs(sdCircle(p, 0.84f)) - 0.1f; }, nullptr});
  s.push_back({"rounded", [](Vec2 p) { return sdRoundBox(p, Vec2(0.94f), 0.32f); }, nullptr});
  s.push_back({"arrow", [](Vec2 p) {
                 float shaft = sdRoundBox(p - Vec2(0.f, -0.3f), Vec2(0.16f, 0.5f), 0.06f);
                 float head = sdPolygon(p, {{-0.6f, 0.1f}, {0.6f, 0.1f}, {0.f, 0.85f}}) - 0.04f;
                 return unite(shaft, head);
               }, nullptr});
  s.push_back({"play", [](Vec2 p) { return sdPolygon(p, {{-0.45f, -0.7f}, {0.75f, 0.f}, {-0.45f, 0.7f}}) - 0.08f; }, nullptr});
  s.push_back({"retry", [](Vec2 p) {
                 // The gap from 330 to 40 degrees leaves room for the arrow head, which covers the
                 // arc's end at 40.
                 float ring = sdArc(p, 0.58f, 0.12f, 40.f, 330.f);
                 float head = sdPolygon(p, {{0.22f, 0.36f}, {0.72f, 0.78f}, {0.82f, 0.12f}}) - 0.03f;
                 return unite(ring, head);
               }, nullptr});
  s.push_back({"menu", [](Vec2 p) {
                 // Larger than any distance here, so the first bar replaces it.
                 float d = 1e9f;
                 for (int k = -1; k <= 1; ++k) d = unite(d, sdRoundBox(p - Vec2(0.f, 0.5f * k), Vec2(0.7f, 0.11f), 0.11f));
                 return d;
               }, nullptr});
  s.push_back({"star", [](Vec2 p) { return sdStar(p + Vec2(0.f, 0.06f), 0.92f, 5, 2.4f) - 0.03f; }, nullptr});
  s.push_back({"bolt", [](Vec2 p) {
                 return sdPolygon(p, {{0.18f, 0.95f}, {-0.5f, -0.08f}, {-0.02f, -0.08f}, {-0.22f, -0.95f},
                                      {0.52f, 0.18f}, {0.05f, 0.18f}}) - 0.02f;
               }, nullptr});
  s.push_back({"trophy", [](Vec2 p) {
                 float cup = sdPolygon(p, {{-0.5f, 0.8f}, {0.5f, 0.8f}, {0.3f, 0.05f}, {-0.3f, 0.05f}}) - 0.05f;
                 // Mirrored about (0, 0.48), one ring gives both handles; the cup covers their
                 // inner parts.
                 float handles = std::abs(sdCircle(glm::abs(p - Vec2(0.f, 0.48f)) * Vec2(1.f, 1.f) - Vec2(0.52f, 0.f), 0.2f)) - 0.06f;
                 float stem = sdBox(p - Vec2(0.f, -0.2f), Vec2(0.08f, 0.25f));
                 float base = sdRoundBox(p - Vec2(0.f, -0.62f), Vec2(0.42f, 0.14f), 0.05f);
                 return unite(unite(cup, handles), unite(stem, base));
               }, nullptr});
  s.push_back({"photo", [](Vec2 p) {
                 float frame = cut(sdRoundBox(p, Vec2(0.9f, 0.72f), 0.1f), sdBox(p, Vec2(0.76f, 0.58f)));
                 // The hill's outer corners match the frame's opening, 0.76 by 0.58, so no gap
                 // shows between them.
                 float hill = sdPolygon(p, {{-0.76f, -0.58f}, {-0.2f, 0.15f}, {0.15f, -0.2f}, {0.35f, 0.0f},
                                            {0.76f, -0.4f}, {0.76f, -0.58f}});
                 float sun = sdCircle(p - Vec2(0.42f, 0.3f), 0.13f);
                 return unite(frame, unite(hill, sun));
               }, nullptr});
  s.push_back({"check", [](Vec2 p) {
                 return unite(sdSegment(p, {-0.62f, 0.02f}, {-0.18f, -0.45f}, 0.14f),
                              sdSegment(p, {-0.18f, -0.45f}, {0.66f, 0.52f}, 0.14f));
               }, nullptr});
  s.push_back({"cross", [](Vec2 p) {
                 return unite(sdSegment(p, {-0.6f, -0.6f}, {0.6f, 0.6f}, 0.14f), sdSegment(p, {-0.6f, 0.6f}, {0.6f, -0.6f}, 0.14f));
               }, nullptr});
  s.push_back({"plus", [](Vec2 p) { return unite(sdBox(p, Vec2(0.7f, 0.15f)), sdBox(p, Vec2(0.15f, 0.7f))); }, nullptr});
  return s;
}
}  // namespace

std::vector<std::string> spriteNames() {
  std::vector<std::string> n;
  for (auto& s : shapes()) n.push_back(s.name);
  return n;
}

namespace {
// out is the cell's top left pixel and stride the width of the whole picture in pixels, not bytes,
// so the same code fills a lone sprite or a cell of the sheet.
void drawCell(const Shape& sh, uint8_t* out, int stride) {
  const int cell = SpriteSheet::kCell;
  const float px = 2.f / cell;  // one pixel in sprite units
  for (int y = 0; y < cell; ++y) {
    for (int x = 0; x < cell; ++x) {
      Vec2 p((x + 0.5f) * px - 1.f, 1.f - (y + 0.5f) * px);  // y up inside the sprite
      float d = sh.sd(p);
      // Coverage falls from 1 to 0 across one pixel centred on the border: a quarter pixel inside
      // gives 0.75.
      float cover = glm::clamp(0.5f - d / px, 0.f, 1.f);
      // paint also runs for points outside the shape, so it must give a usable colour for d above
      // 0.
      Vec4 c = sh.paint ? sh.paint(p, d) : Vec4(1.f);
      // Looking up and to the left moves the shadow down and to the right. It is 0.02 larger than
      // the shape, fades over three pixels and reaches 0.35 at most.
      float shadow = glm::clamp(0.5f - (sh.sd(p + Vec2(-0.03f, 0.05f)) - 0.02f) / (px * 3.f), 0.f, 1.f) * 0.35f;
      // "over" in premultiplied form: the shape over its shadow
      float a = cover * c.w + shadow * (1.f - cover * c.w);
      // Back to straight alpha; the black shadow adds no colour of its own. White at cover 0.5
      // over a shadow of 0.35 gives a = 0.675 and rgb = 0.74. Where a is 0 the division is
      // skipped.
      Vec3 rgb = a > 0.f ? Vec3(c) * (cover * c.w) / a : Vec3(c);
      uint8_t* o = out + (size_t(y) * stride + x) * 4;
      // Clamped before the cast, since converting a float outside the byte's range is undefined;
      // the added 0.5 rounds to nearest.
      o[0] = uint8_t(glm::clamp(rgb.x, 0.f, 1.f) * 255.f + 0.5f);
      o[1] = uint8_t(glm::clamp(rgb.y, 0.f, 1.f) * 255.f + 0.5f);
      o[2] = uint8_t(glm::clamp(rgb.z, 0.f, 1.f) * 255.f + 0.5f);
      o[3] = uint8_t(glm::clamp(a, 0.f, 1.f) * 255.f + 0.5f);
    }
  }
}

// Returns left, top, right, bottom, with v growing downward like the pixel rows. In a sheet 1024
// wide with cells of 128, the second cell's u runs from 128.5 / 1024 to 255.5 / 1024.
fl::Vec4 cellUv(size_t i, int width, int height) {
  const int cell = SpriteSheet::kCell;
  int cx = int(i % SpriteSheet::kColumns) * cell, cy = int(i / SpriteSheet::kColumns) * cell;
  const float hu = 0.5f / width, hv = 0.5f / height;  // half texel inset: no bleeding
  return fl::Vec4(float(cx) / width + hu, float(cy) / height + hv, float(cx + cell) / width - hu,
                  float(cy + cell) / height - hv);
}
}  // namespace

// One cell of tightly packed straight RGBA, top row first; empty for an unknown name.
std::vector<uint8_t> drawSprite(const std::string& name) {
  for (const Shape& sh : shapes())
    if (name == sh.name) {
      std::vector<uint8_t> px(size_t(SpriteSheet::kCell) * SpriteSheet::kCell * 4);
      drawCell(sh, px.data(), SpriteSheet::kCell);
      return px;
    }
  return {};
}

SpriteSheet drawSprites() {
  SpriteSheet sheet;
  auto list = shapes();
  const int cols = SpriteSheet::kColumns, cell = SpriteSheet::kCell;
  // Rounds up, so a partly filled last row still gets its full height; its unused cells stay
  // transparent.
  const int rows = int((list.size() + cols - 1) / cols);
  sheet.width = cols * cell;
  sheet.height = rows * cell;
  sheet.rgba.assign(size_t(sheet.width) * sheet.height * 4, 0);
  for (size_t i = 0; i < list.size(); ++i) {
    int cx = int(i % cols) * cell, cy = int(i / cols) * cell;
    drawCell(list[i], &sheet.rgba[(size_t(cy) * sheet.width + cx) * 4], sheet.width);
    sheet.uv[list[i].name] = cellUv(i, sheet.width, sheet.height);
  }
  return sheet;
}

std::vector<uint8_t> softDiscPixels() {
  std::vector<uint8_t> px(size_t(kSoftDisc) * kSoftDisc * 2);
  for (int y = 0; y < kSoftDisc; ++y)
    for (int x = 0; x < kSoftDisc; ++x) {
      const Vec2 p = (Vec2(float(x), float(y)) + 0.5f) / float(kSoftDisc) * 2.f - 1.f;
      float a = glm::clamp(1.f - glm::length(p), 0.f, 1.f);
      a *= a;
      uint8_t* o = &px[(size_t(y) * kSoftDisc + x) * 2];
      o[0] = uint8_t(a * 255.f + 0.5f);
      o[1] = uint8_t(a * a * 0.6f * 255.f + 0.5f);
    }
  return px;
}

// The radius, as a share of the disc's, beyond which a sprite of this alpha adds less than half a
// colour level. For alpha 0.25 the weakest level that counts is 2, which gives 0.923 before the
// texel margin is added.
float softDiscReach(float alpha) {
  // Written as a negation so that NaN also ends here.
  if (!(alpha > 0.f)) return 0.f;
  // The weakest texel that still counts: its level times alpha reaches half a level.
  const float weakest = std::ceil(0.5f / std::min(alpha, 1.f));
  // Below an alpha of 1/510 even the brightest texel stays under half a level, so there is nothing
  // to draw.
  if (weakest > 255.f) return 0.f;
  // A texel of that level or more lies at most this far out (levels are rounded: strength * 255
  // is at least weakest - 0.5 there).
  const float r = 1.f - std::sqrt((weakest - 0.5f) / 255.f);
  // Read without filtering, a pixel takes the nearest texel: up to half a texel's diagonal further in.
  return std::min(1.f, r + std::sqrt(2.f) / float(kSoftDisc));
}

// Deletes the texture if release() has not run yet, and then needs the context to be current.
Sprites::~Sprites() { release(); }

// Zeroing the id makes a second call do nothing and makes find() refuse sprites not drawn yet.
void Sprites::release() {
  if (tex_) glDeleteTextures(1, &tex_);
  tex_ = 0;
}

// Only reserves the atlas and lists the names; the pictures are drawn one at a time in find().
// Needs a current context and leaves the atlas bound.
void Sprites::init() {
  names_ = spriteNames();
  const int cols = SpriteSheet::kColumns, cell = SpriteSheet::kCell;
  w_ = cols * cell;
  h_ = int((names_.size() + cols - 1) / cols) * cell;
  glGenTextures(1, &tex_);
  glBindTexture(GL_TEXTURE_2D, tex_);
  // The last level holds exactly one texel per cell; one level further would mix neighbouring
  // sprites.
  static_assert((SpriteSheet::kCell >> kCellLevels) == 1);
  // Empty levels down to a cell of one texel; each sprite brings its own levels when it is drawn.
  std::vector<MipLevel> levels;
  for (int l = 0; l <= kCellLevels; ++l)
    levels.push_back({w_ >> l, h_ >> l, std::vector<uint8_t>(size_t(w_ >> l) * (h_ >> l) * 4, 0)});
  uploadMipChain(levels, GL_RGBA8, GL_RGBA);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Draws and uploads a sprite on its first request, later ones answer from uv_. That first request
// rebinds GL_TEXTURE_2D and changes the unpack alignment, so callers can't count on either
// afterwards. On false, uv is left untouched.
bool Sprites::find(const std::string& name, fl::Vec4& uv) {
  auto it = uv_.find(name);
  if (it != uv_.end()) {
    uv = it->second;
    return true;
  }
  auto at = std::find(names_.begin(), names_.end(), name);
  if (at == names_.end() || !tex_) return false;
  const size_t i = size_t(at - names_.begin());
  std::vector<uint8_t> px = drawSprite(name);
  const int cell = SpriteSheet::kCell;
  glBindTexture(GL_TEXTURE_2D, tex_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // x and y are multiples of the cell size, so shifting them by the level loses nothing: 128 at
  // level 3 is 16.
  const int x = int(i % SpriteSheet::kColumns) * cell, y = int(i / SpriteSheet::kColumns) * cell;
  // A cell's levels depend on that cell alone: it lies on the grid of every level down to one texel.
  const std::vector<MipLevel> levels = mipChain(px.data(), cell, cell, 4, kCellLevels);
  for (size_t l = 0; l < levels.size(); ++l)
    glTexSubImage2D(GL_TEXTURE_2D, GLint(l), x >> l, y >> l, levels[l].width, levels[l].height, GL_RGBA,
                    GL_UNSIGNED_BYTE, levels[l].pixels.data());
  // Stored only after the upload, so an entry in uv_ means that its pixels were sent.
  uv = uv_[name] = cellUv(i, w_, h_);
  return true;
}

}  // namespace fistlane::gl
