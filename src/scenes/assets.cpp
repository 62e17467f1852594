// Meshes built from boxes and rounded boxes, clips synthesised from oscillators and filtered noise,
// and the cube icons drawn from distance functions.
#include "scenes/assets.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "platform/random.h"

namespace assets {

namespace {
using fl::Vec2;
using fl::Vec3;
constexpr float kPi = 3.14159265f;

// Adds a quad whose corners go round it; the winding is fixed so that the right-hand cross
// product of the edges points along `n` (outward), which the renderer relies on for culling.
void addQuad(fl::Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, Vec2 ua, Vec2 ub, Vec2 uc, Vec2 ud) {
  uint32_t base = uint32_t(m.positions.size());
  for (auto [p, uv] : {std::pair{a, ua}, std::pair{b, ub}, std::pair{c, uc}, std::pair{d, ud}}) {
    m.positions.push_back(p);
    m.normals.push_back(n);
    m.uvs.push_back(uv);
  }
  bool outward = glm::dot(glm::cross(b - a, c - a), n) > 0.f;
  const uint32_t fw[6] = {0, 1, 2, 0, 2, 3}, bw[6] = {0, 2, 1, 0, 3, 2};
  for (uint32_t i : outward ? fw : bw) m.indices.push_back(base + i);
}

// The face frames of a box as a viewer outside sees them: right and up of each face (left-handed
// world, so right = up x forward with the ordinary cross product). Face 0 looks at the player.
struct Face {
  Vec3 n, right, up;
};
const Face kFaces[6] = {
    {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},   // front, toward the player: a photo reads upright
    {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},   // back
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},    // right
    {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  // left
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    // top, far edge up
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},  // bottom
};

// An axis-aligned box from lo to hi. Faces on the unit cube's surface take their part of the
// cube face's 0..1 UVs (so the pieces of a photo cube show the pieces of the photo); cut faces
// get a whole 0..1 of their own, which outlines them.
void addBox(fl::Mesh& m, Vec3 lo, Vec3 hi, bool cubeUvs) {
  Vec3 c = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f;
  for (const Face& f : kFaces) {
    Vec3 center = c + f.n * glm::dot(glm::abs(f.n), h);
    float hr = glm::dot(glm::abs(f.right), h), hu = glm::dot(glm::abs(f.up), h);
    Vec3 corner[4] = {center - f.right * hr - f.up * hu, center + f.right * hr - f.up * hu,
                      center + f.right * hr + f.up * hu, center - f.right * hr + f.up * hu};
    bool onSurface = std::abs(glm::dot(center, f.n) - 0.5f) < 1e-4f;
    Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    if (cubeUvs && onSurface)
      for (int k = 0; k < 4; ++k) uv[k] = Vec2(glm::dot(corner[k], f.right) + 0.5f, glm::dot(corner[k], f.up) + 0.5f);
    addQuad(m, corner[0], corner[1], corner[2], corner[3], f.n, uv[0], uv[1], uv[2], uv[3]);
  }
}

// A box with rounded edges (UVs at 0.5: no outline), for the fist.
void addRoundedBox(fl::Mesh& m, Vec3 c, Vec3 h, float r, int seg) {
  r = std::min({r, h.x, h.y, h.z});
  Vec3 inner = h - Vec3(r);
  for (const Face& f : kFaces) {
    uint32_t base = uint32_t(m.positions.size());
    for (int j = 0; j <= seg; ++j) {
      for (int i = 0; i <= seg; ++i) {
        float s = -1.f + 2.f * i / seg, t = -1.f + 2.f * j / seg;
        Vec3 p = f.n * glm::dot(glm::abs(f.n), h) + f.right * (s * glm::dot(glm::abs(f.right), h)) +
                 f.up * (t * glm::dot(glm::abs(f.up), h));
        Vec3 q = glm::clamp(p, -inner, inner);
        Vec3 d = p - q;
        Vec3 n = glm::length(d) > 1e-6f ? glm::normalize(d) : f.n;
        m.positions.push_back(c + q + n * r);
        m.normals.push_back(n);
        m.uvs.push_back(Vec2(0.5f));
      }
    }
    for (int j = 0; j < seg; ++j) {
      for (int i = 0; i < seg; ++i) {
        uint32_t a = base + j * (seg + 1) + i, b = a + 1, cc = a + seg + 2, d = a + seg + 1;
        Vec3 pa = m.positions[a], pb = m.positions[b], pc = m.positions[cc];
        bool outward = glm::dot(glm::cross(pb - pa, pc - pa), f.n) > 0.f;
        if (outward)
          m.indices.insert(m.indices.end(), {a, b, cc, a, cc, d});
        else
          m.indices.insert(m.indices.end(), {a, cc, b, a, d, cc});
      }
    }
  }
}

fl::MeshRef makeCube() {
  fl::Mesh m;
  addBox(m, Vec3(-0.5f), Vec3(0.5f), true);
  return fl::makeMesh(std::move(m));
}

// The cube splits at a point a little off its middle, so the eight pieces differ in size and the
// shatter looks less like a diagram.
const Vec3 kSplit(0.07f, -0.05f, 0.04f);

Vec3 fragmentLo(int i) {
  return Vec3(i & 1 ? kSplit.x : -0.5f, i & 2 ? kSplit.y : -0.5f, i & 4 ? kSplit.z : -0.5f);
}
Vec3 fragmentHi(int i) {
  return Vec3(i & 1 ? 0.5f : kSplit.x, i & 2 ? 0.5f : kSplit.y, i & 4 ? 0.5f : kSplit.z);
}

fl::MeshRef makeFragment(int i) {
  fl::Mesh m;
  addBox(m, fragmentLo(i), fragmentHi(i), true);
  return fl::makeMesh(std::move(m));
}

fl::MeshRef makeFist() {
  fl::Mesh m;
  const int s = 5;
  addRoundedBox(m, {0.f, 0.2f, -0.8f}, {3.9f, 2.9f, 2.9f}, 1.5f, s);  // back of the hand
  const float fx[4] = {-2.85f, -0.95f, 0.95f, 2.85f}, fz[4] = {2.35f, 2.6f, 2.55f, 2.25f};
  for (int k = 0; k < 4; ++k) {
    addRoundedBox(m, {fx[k], 0.9f, fz[k]}, {0.9f, 1.45f, 1.45f}, 0.8f, s);          // knuckle row
    addRoundedBox(m, {fx[k], -1.35f, fz[k] - 0.35f}, {0.86f, 1.0f, 1.25f}, 0.75f, s);  // curled tips
  }
  addRoundedBox(m, {-1.3f, -2.35f, 2.2f}, {2.3f, 0.85f, 0.95f}, 0.8f, s);  // thumb across the front
  addRoundedBox(m, {0.f, -0.6f, -4.4f}, {2.3f, 1.9f, 1.6f}, 1.1f, s);      // wrist, under the back of the hand
  return fl::makeMesh(std::move(m));
}

fl::MeshRef makeRoad() {
  fl::Mesh m;
  const float hw = kRoadWidth * 0.5f, hl = kRoadLength * 0.5f;
  // Top: tiles of 4 x 8 units outlined by the lit shader's edge lines.
  addQuad(m, {-hw, 0, -hl}, {-hw, 0, hl}, {hw, 0, hl}, {hw, 0, -hl}, {0, 1, 0}, {0, 0}, {0, kRoadLength / 8.f},
          {kRoadWidth / 4.f, kRoadLength / 8.f}, {kRoadWidth / 4.f, 0});
  // Sides of the slab, one unit deep.
  for (float sx : {-1.f, 1.f}) {
    float x = sx * hw;
    addQuad(m, {x, -1, -hl}, {x, 0, -hl}, {x, 0, hl}, {x, -1, hl}, {sx, 0, 0}, {0, 0}, {0, 1}, {kRoadLength / 8.f, 1},
            {kRoadLength / 8.f, 0});
  }
  // Kerbs: low blocks along both edges, striped every 4 units by their outlines.
  for (float sx : {-1.f, 1.f}) {
    float x0 = sx * hw, x1 = sx * (hw + 0.7f);
    Vec3 lo(std::min(x0, x1), 0.f, -hl), hi(std::max(x0, x1), 0.45f, hl);
    fl::Mesh k;
    addBox(k, lo, hi, false);
    // Stretch the kerb's UVs along its length so the outlines fall every 4 units.
    for (size_t i = 0; i < k.uvs.size(); ++i) {
      Vec3 n = k.normals[i];
      if (std::abs(n.z) < 0.5f) {
        float along = (k.positions[i].z + hl) / 4.f;
        if (std::abs(n.y) > 0.5f)
          k.uvs[i].y = along;
        else
          k.uvs[i].x = (n.x > 0.f ? along : kRoadLength / 4.f - along);
      }
    }
    uint32_t base = uint32_t(m.positions.size());
    m.positions.insert(m.positions.end(), k.positions.begin(), k.positions.end());
    m.normals.insert(m.normals.end(), k.normals.begin(), k.normals.end());
    m.uvs.insert(m.uvs.end(), k.uvs.begin(), k.uvs.end());
    for (uint32_t i : k.indices) m.indices.push_back(base + i);
  }
  return fl::makeMesh(std::move(m));
}

fl::MeshRef makeQuad() {
  fl::Mesh m;
  addQuad(m, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1}, {0, 0}, {1, 0}, {1, 1},
          {0, 1});
  return fl::makeMesh(std::move(m));
}

fl::MeshRef makeSphere() {
  fl::Mesh m;
  const int rings = 16, segs = 28;
  for (int j = 0; j <= rings; ++j) {
    float v = float(j) / rings, th = v * kPi;
    for (int i = 0; i <= segs; ++i) {
      float ph = float(i) / segs * 2.f * kPi;
      Vec3 n(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
      m.positions.push_back(n * 0.5f);
      m.normals.push_back(n);
      m.uvs.push_back(Vec2(0.5f));
    }
  }
  auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
    Vec3 pa = m.positions[a], pb = m.positions[b], pc = m.positions[c];
    if (glm::dot(glm::cross(pb - pa, pc - pa), pa + pb + pc) >= 0.f)
      m.indices.insert(m.indices.end(), {a, b, c});
    else
      m.indices.insert(m.indices.end(), {a, c, b});
  };
  for (int j = 0; j < rings; ++j) {
    for (int i = 0; i < segs; ++i) {
      uint32_t a = j * (segs + 1) + i, b = a + 1, c = a + segs + 1, d = c + 1;
      if (j > 0) tri(a, b, d);  // the rows at the poles have one triangle per segment
      if (j < rings - 1) tri(a, d, c);
    }
  }
  return fl::makeMesh(std::move(m));
}

// ---- Sound ----------------------------------------------------------------------------------

constexpr int kRate = 48000;

struct Synth {
  std::vector<float> s;
  explicit Synth(float seconds) : s(size_t(seconds * kRate), 0.f) {}
  float t(size_t i) const { return float(i) / kRate; }
  // A partial with its own pitch curve and envelope, added in.
  void tone(float start, float len, const std::function<float(float)>& freq, const std::function<float(float)>& env,
            float amp, const std::function<float(float)>& wave = [](float ph) { return std::sin(ph); }) {
    double ph = 0.0;
    size_t i0 = size_t(start * kRate), n = size_t(len * kRate);
    for (size_t k = 0; k < n && i0 + k < s.size(); ++k) {
      float tt = float(k) / kRate;
      ph += 2.0 * kPi * freq(tt) / kRate;
      s[i0 + k] += amp * env(tt) * wave(float(ph));
    }
  }
  // Band-passed noise with a moving centre (state-variable filter).
  void noise(float start, float len, const std::function<float(float)>& cutoff, float q, const std::function<float(float)>& env,
             float amp, uint32_t seed, bool lowpass = false) {
    fl::Random rng(seed);
    float low = 0.f, band = 0.f;
    size_t i0 = size_t(start * kRate), n = size_t(len * kRate);
    for (size_t k = 0; k < n && i0 + k < s.size(); ++k) {
      float tt = float(k) / kRate;
      float f = 2.f * std::sin(kPi * std::min(cutoff(tt), 12000.f) / kRate);
      float x = rng.value() * 2.f - 1.f;
      low += f * band;
      float high = x - low - q * band;
      band += f * high;
      s[i0 + k] += amp * env(tt) * (lowpass ? low : band);
    }
  }
  // Peak to `level`, with a short fade at both ends so no clip starts or stops with a click.
  std::vector<float> finish(float level) {
    float peak = 1e-6f;
    for (float x : s) peak = std::max(peak, std::abs(x));
    const size_t fade = kRate / 400;
    for (size_t i = 0; i < s.size(); ++i) {
      float g = level / peak;
      if (i < fade) g *= float(i) / fade;
      if (i + fade > s.size()) g *= float(s.size() - i) / fade;
      s[i] *= g;
    }
    return s;
  }
};

auto decay(float tau) {
  return [tau](float t) { return std::exp(-t / tau); };
}
auto attackDecay(float a, float tau) {
  return [a, tau](float t) { return t < a ? t / a : std::exp(-(t - a) / tau); };
}
auto glide(float f0, float f1, float len) {
  return [f0, f1, len](float t) { return f0 * std::pow(f1 / f0, std::min(t / len, 1.f)); };
}
float bell(float ph) { return std::sin(ph) + 0.35f * std::sin(ph * 2.76f) + 0.12f * std::sin(ph * 5.4f); }
float warm(float ph) { return std::sin(ph) + 0.11f * std::sin(3.f * ph) + 0.05f * std::sin(5.f * ph); }
float buzz(float ph) { return std::tanh(3.f * std::sin(ph)); }

std::vector<float> synthesise(const std::string& name) {
  if (name == "swish") {  // the throw: air torn by a fast hand
    Synth s(0.24f);
    s.noise(0.f, 0.24f, glide(4200.f, 650.f, 0.22f), 0.9f, attackDecay(0.02f, 0.07f), 1.f, 11);
    s.noise(0.f, 0.2f, glide(1800.f, 400.f, 0.2f), 1.4f, attackDecay(0.03f, 0.06f), 0.5f, 12);
    return s.finish(0.55f);
  }
  if (name == "break") {  // a thump, a crunch and a few bright chips
    Synth s(0.5f);
    s.tone(0.f, 0.3f, glide(150.f, 48.f, 0.14f), decay(0.09f), 0.9f);
    s.noise(0.f, 0.35f, glide(3200.f, 500.f, 0.25f), 0.7f, decay(0.07f), 0.8f, 21, true);
    const float chip[4] = {2150.f, 3320.f, 4710.f, 2790.f}, at[4] = {0.f, 0.025f, 0.05f, 0.08f};
    for (int k = 0; k < 4; ++k) s.tone(at[k], 0.2f, [f = chip[k]](float) { return f; }, decay(0.035f), 0.12f, bell);
    return s.finish(0.8f);
  }
  if (name == "bonus") {  // a rising four-note bell arpeggio
    Synth s(0.75f);
    const float notes[4] = {1046.5f, 1318.5f, 1568.f, 2093.f};
    for (int k = 0; k < 4; ++k)
      s.tone(0.065f * k, 0.75f - 0.065f * k, [f = notes[k]](float) { return f; }, attackDecay(0.004f, 0.16f), 0.3f, bell);
    return s.finish(0.6f);
  }
  if (name == "lifes") {  // a warm major chord swelling in, with a sparkle on top
    Synth s(0.85f);
    const float chord[3] = {440.f, 554.4f, 659.3f};
    for (int k = 0; k < 3; ++k)
      s.tone(0.03f * k, 0.8f, [f = chord[k]](float t) { return f * (1.f + 0.004f * std::sin(2.f * kPi * 5.5f * t)); },
             attackDecay(0.06f, 0.28f), 0.3f, warm);
    s.tone(0.1f, 0.6f, glide(1760.f, 3520.f, 0.4f), attackDecay(0.02f, 0.15f), 0.07f, bell);
    return s.finish(0.6f);
  }
  if (name == "damage") {  // a falling buzz that shudders
    Synth s(0.5f);
    s.tone(0.f, 0.5f, glide(190.f, 62.f, 0.4f),
           [](float t) { return std::exp(-t / 0.16f) * (0.7f + 0.3f * std::sin(2.f * kPi * 28.f * t)); }, 0.7f, buzz);
    s.noise(0.f, 0.15f, glide(1500.f, 300.f, 0.15f), 0.8f, decay(0.04f), 0.4f, 31, true);
    return s.finish(0.7f);
  }
  if (name == "mult") {  // power-up: a bright sweep that lands on a chime
    Synth s(0.6f);
    s.tone(0.f, 0.34f, [](float t) { return 320.f * std::pow(4.f, t / 0.32f) * (1.f + 0.02f * std::sin(2.f * kPi * 14.f * t)); },
           attackDecay(0.02f, 0.5f), 0.35f, [](float ph) { return std::sin(ph) + 0.4f * std::sin(2.f * ph) + 0.2f * std::sin(3.f * ph); });
    s.tone(0.3f, 0.3f, [](float) { return 1568.f; }, attackDecay(0.003f, 0.1f), 0.35f, bell);
    s.tone(0.3f, 0.3f, [](float) { return 2349.f; }, attackDecay(0.003f, 0.08f), 0.18f, bell);
    return s.finish(0.6f);
  }
  if (name == "tap") {  // a soft wooden pop for buttons
    Synth s(0.09f);
    s.tone(0.f, 0.09f, glide(1300.f, 620.f, 0.03f), decay(0.018f), 1.f);
    s.noise(0.f, 0.01f, [](float) { return 6000.f; }, 1.f, decay(0.002f), 0.3f, 41);
    return s.finish(0.5f);
  }
  if (name == "whoosh") {  // the menu's scene change: a wide sweep up and back down
    Synth s(0.8f);
    auto hump = [](float t) { return std::pow(std::sin(kPi * std::min(t / 0.8f, 1.f)), 1.5f); };
    s.noise(0.f, 0.8f, [](float t) { return 300.f + 2400.f * std::sin(kPi * std::min(t / 0.8f, 1.f)); }, 0.6f, hump, 1.f, 51);
    s.noise(0.f, 0.8f, [](float t) { return 180.f + 600.f * std::sin(kPi * std::min(t / 0.8f, 1.f)); }, 1.0f, hump, 0.6f, 52);
    return s.finish(0.5f);
  }
  return {};
}

// ---- Icons ----------------------------------------------------------------------------------

float sdBox(Vec2 p, Vec2 b) {
  Vec2 d = glm::abs(p) - b;
  return glm::length(glm::max(d, Vec2(0.f))) + std::min(std::max(d.x, d.y), 0.f);
}
float sdSeg(Vec2 p, Vec2 a, Vec2 b, float r) {
  Vec2 pa = p - a, ba = b - a;
  float h = glm::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.f, 1.f);
  return glm::length(pa - ba * h) - r;
}
float sdTri(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  auto edge = [&](Vec2 u, Vec2 v) { Vec2 e = v - u, w = p - u; return (e.x * w.y - e.y * w.x) / glm::length(e); };
  float s = edge(a, b) > 0.f && edge(b, c) > 0.f && edge(c, a) > 0.f ? -1.f : 1.f;
  float d = std::min({std::abs(sdSeg(p, a, b, 0.f)), std::abs(sdSeg(p, b, c, 0.f)), std::abs(sdSeg(p, c, a, 0.f))});
  return s * d;
}
float sdArc(Vec2 p, float r, float w, float fromDeg, float toDeg) {
  float a = std::atan2(p.y, p.x) * 57.29578f;
  if (a < fromDeg) a += 360.f;
  if (a <= toDeg) return std::abs(glm::length(p) - r) - w;
  auto end = [&](float deg) { float t = deg / 57.29578f; return glm::length(p - r * Vec2(std::cos(t), std::sin(t))) - w; };
  return std::min(end(fromDeg), end(toDeg));
}

struct IconStyle {
  fl::Color top, bottom;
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
  return {{1, 1, 1, 1}, {1, 1, 1, 1}, [](Vec2) { return 1.f; }};
}

fl::TextureRef makeIcon(const std::string& name) {
  const int n = 128;
  auto tex = std::make_shared<fl::Texture>(n, n);
  IconStyle st = iconStyle(name);
  const float px = 2.f / n;
  std::vector<fl::Color> pixels(size_t(n) * n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      Vec2 p((x + 0.5f) * px - 1.f, (y + 0.5f) * px - 1.f);  // rows bottom-up, like the texture
      fl::Color c = glm::mix(st.bottom, st.top, (p.y + 1.f) * 0.5f);
      float d = st.sd(p);
      float shadow = glm::clamp(0.5f - (st.sd(p + Vec2(-0.035f, 0.045f))) / (px * 3.f), 0.f, 1.f);
      c = glm::mix(c, c * 0.55f, shadow * 0.6f);
      float cover = glm::clamp(0.5f - d / px, 0.f, 1.f);
      c = glm::mix(c, fl::Color(1.f), cover);
      pixels[size_t(y) * n + x] = fl::Color(fl::Vec3(c), 1.f);
    }
  }
  tex->setPixels(0, 0, n, n, pixels);
  tex->wrap = fl::WrapMode::Clamp;
  tex->apply();
  return tex;
}
}  // namespace

fl::MeshRef cube() {
  static fl::MeshRef m = makeCube();
  return m;
}
int fragmentCount() { return 8; }
fl::MeshRef cubeFragment(int i) {
  static std::vector<fl::MeshRef> pieces = [] {
    std::vector<fl::MeshRef> v;
    for (int k = 0; k < 8; ++k) v.push_back(makeFragment(k));
    return v;
  }();
  return pieces[size_t(((i % 8) + 8) % 8)];
}
fl::Vec3 fragmentCenter(int i) {
  i = ((i % 8) + 8) % 8;
  return (fragmentLo(i) + fragmentHi(i)) * 0.5f;
}
fl::MeshRef fist() {
  static fl::MeshRef m = makeFist();
  return m;
}
fl::MeshRef roadSegment() {
  static fl::MeshRef m = makeRoad();
  return m;
}
fl::MeshRef quad() {
  static fl::MeshRef m = makeQuad();
  return m;
}
fl::MeshRef sphere() {
  static fl::MeshRef m = makeSphere();
  return m;
}

std::vector<std::string> clipNames() { return {"swish", "break", "bonus", "lifes", "damage", "mult", "tap", "whoosh"}; }

fl::ClipRef clip(const std::string& name) {
  static std::map<std::string, fl::ClipRef> clips;
  auto& c = clips[name];
  if (!c) {
    auto a = std::make_shared<fl::AudioClip>();
    a->name = name;
    a->sampleRate = kRate;
    a->samples = synthesise(name);
    if (a->samples.empty()) a->samples.assign(kRate / 100, 0.f);  // unknown: a short silence
    c = a;
  }
  return c;
}

fl::TextureRef icon(const std::string& name) {
  static std::map<std::string, fl::TextureRef> icons;
  auto& t = icons[name];
  if (!t) t = makeIcon(name);
  return t;
}

}  // namespace assets
