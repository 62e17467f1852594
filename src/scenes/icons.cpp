// The square icons of the choice cubes and the menu objects, drawn from distance functions.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "scenes/assets.h"

namespace scenes::assets {

namespace {
using fl::Vec2;
using fl::Vec3;


// Signed distance to a box centred on the origin with half sizes b: outside, the length of the
// overshoot; inside, the larger (negative) part of d, which is minus the distance to the nearest
// side.
float sdBox(Vec2 p, Vec2 b) {
  Vec2 d = glm::abs(p) - b;
  return glm::length(glm::max(d, Vec2(0.f))) + std::min(std::max(d.x, d.y), 0.f);
}
// Clamping h keeps the nearest point between a and b, which gives the line round ends of radius r.
// The two ends must differ, or the division is by zero.
float sdSeg(Vec2 p, Vec2 a, Vec2 b, float r) {
  Vec2 pa = p - a, ba = b - a;
  float h = glm::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.f, 1.f);
  return glm::length(pa - ba * h) - r;
}
// The distance to the nearest edge, negated where p lies left of all three edges. That needs
// corners given counter-clockwise; with clockwise corners the result is the unsigned distance to
// the outline.
float sdTri(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  auto edge = [&](Vec2 u, Vec2 v) { Vec2 e = v - u, w = p - u; return (e.x * w.y - e.y * w.x) / glm::length(e); };
  float s = edge(a, b) > 0.f && edge(b, c) > 0.f && edge(c, a) > 0.f ? -1.f : 1.f;
  float d = std::min({std::abs(sdSeg(p, a, b, 0.f)), std::abs(sdSeg(p, b, c, 0.f)), std::abs(sdSeg(p, c, a, 0.f))});
  return s * d;
}
float sdArc(Vec2 p, float r, float w, float fromDeg, float toDeg) {
  float a = std::atan2(p.y, p.x) * 57.29578f;
  // With an arc from 50 to 320 degrees, -90 becomes 270 and is on the arc, while 0 becomes 360 and
  // falls in the gap, where the nearer round end counts.
  if (a < fromDeg) a += 360.f;
  if (a <= toDeg) return std::abs(glm::length(p) - r) - w;
  auto end = [&](float deg) { float t = deg / 57.29578f; return glm::length(p - r * Vec2(std::cos(t), std::sin(t))) - w; };
  return std::min(end(fromDeg), end(toDeg));
}

struct IconStyle {
  fl::Color top, bottom;
  // Takes a point with x and y in -1..1, y up; a negative result is inside the white shape.
  std::function<float(Vec2)> sd;
};

IconStyle iconStyle(const std::string& name) {
  if (name == "retry")
    return {{0.35f, 0.9f, 0.5f, 1}, {0.1f, 0.55f, 0.3f, 1}, [](Vec2 p) {
              float ring = sdArc(p, 0.5f, 0.11f, 50.f, 320.f);
              float head = sdTri(p, {0.18f, 0.34f}, {0.72f, 0.72f}, {0.72f, 0.12f});
              return std::min(ring, head);
            }};
  if (name == "menu")
    return {{0.4f, 0.65f, 1.f, 1}, {0.15f, 0.3f, 0.8f, 1}, [](Vec2 p) {
              float roof = sdTri(p, {-0.62f, 0.05f}, {0.62f, 0.05f}, {0.f, 0.62f});
              float body = sdBox(p - Vec2(0.f, -0.3f), {0.42f, 0.36f});
              float door = sdBox(p - Vec2(0.f, -0.44f), {0.12f, 0.22f});
              // The maximum with the negated door cuts it out of the house. Both feet are at -0.66
              // (-0.44 - 0.22 and -0.3 - 0.36).
              return std::max(std::min(roof, body), -door);
            }};
  if (name == "continue")
    return {{1.f, 0.85f, 0.3f, 1}, {0.9f, 0.5f, 0.1f, 1}, [](Vec2 p) {
              float tri = sdTri(p, {-0.3f, -0.5f}, {-0.3f, 0.5f}, {0.55f, 0.f});
              float bar = sdBox(p - Vec2(-0.55f, 0.f), {0.09f, 0.5f});
              return std::min(tri, bar);
            }};
  if (name == "play")
    return {{1.f, 0.55f, 0.35f, 1}, {0.85f, 0.2f, 0.3f, 1},
            [](Vec2 p) { return sdTri(p, {-0.35f, -0.55f}, {-0.35f, 0.55f}, {0.6f, 0.f}) - 0.04f; }};
  if (name == "ratings")
    return {{0.75f, 0.5f, 1.f, 1}, {0.4f, 0.2f, 0.8f, 1}, [](Vec2 p) {
              // Each bar's centre minus its half height is -0.6, so all three share a base line;
              // keep that when changing a height.
              float d = sdBox(p - Vec2(0.f, -0.1f), {0.17f, 0.5f});
              d = std::min(d, sdBox(p - Vec2(-0.42f, -0.28f), {0.17f, 0.32f}));
              d = std::min(d, sdBox(p - Vec2(0.42f, -0.38f), {0.17f, 0.22f}));
              return d;
            }};
  if (name == "photos")
    return {{0.35f, 0.9f, 0.9f, 1}, {0.1f, 0.5f, 0.65f, 1}, [](Vec2 p) {
              float frame = std::max(sdBox(p, {0.62f, 0.5f}), -sdBox(p, {0.5f, 0.38f}));
              float hill = std::max(sdTri(p, {-0.5f, -0.38f}, {-0.1f, 0.12f}, {0.3f, -0.38f}), -sdBox(p, {0.5f, 0.38f}) - 1.f);
              float hill2 = sdTri(p, {0.f, -0.38f}, {0.28f, -0.05f}, {0.5f, -0.38f});
              float sun = glm::length(p - Vec2(0.26f, 0.18f)) - 0.09f;
              return std::min({frame, hill, hill2, sun});
            }};
  // An unknown name gives a plain white tile: a distance of 1 is too far for shape or shadow.
  return {{1, 1, 1, 1}, {1, 1, 1, 1}, [](Vec2) { return 1.f; }};
}

fl::TextureRef makeIcon(const std::string& name) {
  const int n = 128;
  auto tex = std::make_shared<fl::Texture>(n, n);
  IconStyle st = iconStyle(name);
  // One pixel's width in icon units, so d / px below is a distance in pixels and the edge fades
  // over one pixel.
  const float px = 2.f / n;
  std::vector<fl::Color> pixels(size_t(n) * n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      Vec2 p((x + 0.5f) * px - 1.f, (y + 0.5f) * px - 1.f);  // rows bottom-up, like the texture
      fl::Color c = glm::mix(st.bottom, st.top, (p.y + 1.f) * 0.5f);
      float d = st.sd(p);
      // Sampling up and to the left puts the shadow down and to the right, with an edge three
      // pixels wide. It must come before the white shape, which covers it.
      float shadow = glm::clamp(0.5f - (st.sd(p + Vec2(-0.035f, 0.045f))) / (px * 3.f), 0.f, 1.f);
      c = glm::mix(c, c * 0.55f, shadow * 0.6f);
      float cover = glm::clamp(0.5f - d / px, 0.f, 1.f);
      c = glm::mix(c, fl::Color(1.f), cover);
      // The shadow mix scaled alpha too, so it is set back to 1.
      pixels[size_t(y) * n + x] = fl::Color(fl::Vec3(c), 1.f);
    }
  }
  tex->setPixels(0, 0, n, n, pixels);
  tex->wrap = fl::WrapMode::Clamp;
  tex->apply();
  return tex;
}
}  // namespace

fl::TextureRef icon(const std::string& name) {
  static std::map<std::string, fl::TextureRef> icons;
  // A new name inserts a null entry, filled just below; later calls share that same texture.
  auto& t = icons[name];
  if (!t) t = makeIcon(name);
  return t;
}

}  // namespace scenes::assets
