// The game's meshes, built from boxes and rounded boxes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "scenes/assets.h"

namespace scenes::assets {

namespace {
using fl::Vec2;
using fl::Vec3;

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

// A box with rounded edges (UVs at 0.5: no outline), for the fist. Each face is a grid whose lines
// along a face axis of half size `half` (the flat part reaching `flat` of it) stand at `stations(half,
// flat)`, from -half to half; each grid point is pushed out onto the rounded surface.
template <class Stations>
void addRoundedBox(fl::Mesh& m, Vec3 c, Vec3 h, float r, Stations&& stations) {
  r = std::min({r, h.x, h.y, h.z});
  Vec3 inner = h - Vec3(r);
  for (const Face& f : kFaces) {
    uint32_t base = uint32_t(m.positions.size());
    const float hr = glm::dot(glm::abs(f.right), h), hu = glm::dot(glm::abs(f.up), h);
    const std::vector<float> xs = stations(hr, glm::dot(glm::abs(f.right), inner));
    const std::vector<float> ys = stations(hu, glm::dot(glm::abs(f.up), inner));
    const auto cols = uint32_t(xs.size());
    for (float y : ys) {
      for (float x : xs) {
        Vec3 p = f.n * glm::dot(glm::abs(f.n), h) + f.right * x + f.up * y;
        Vec3 q = glm::clamp(p, -inner, inner);
        Vec3 d = p - q;
        Vec3 n = glm::length(d) > 1e-6f ? glm::normalize(d) : f.n;
        m.positions.push_back(c + q + n * r);
        m.normals.push_back(n);
        m.uvs.push_back(Vec2(0.5f));
      }
    }
    for (uint32_t j = 0; j + 1 < uint32_t(ys.size()); ++j) {
      for (uint32_t i = 0; i + 1 < cols; ++i) {
        uint32_t a = base + j * cols + i, b = a + 1, cc = a + cols + 1, d = a + cols;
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

// Grid lines at even steps across the face: `seg` of them.
auto evenStations(int seg) {
  return [seg](float half, float) {
    std::vector<float> xs;
    for (int i = 0; i <= seg; ++i) xs.push_back((-1.f + 2.f * float(i) / float(seg)) * half);
    return xs;
  };
}

// Grid lines where the shape bends: the flat part one cell, each rounding (the half of it on this
// face, up to 45 degrees) in `steps` cells of equal turn. Far fewer triangles than even steps for a
// closer fit.
auto bendStations(int steps) {
  return [steps](float half, float flat) {
    const float r = half - flat;
    std::vector<float> side;  // from the flat part's edge out to the face's edge
    for (int j = 0; j <= steps; ++j)
      side.push_back(j == steps ? half : flat + r * std::tan(0.25f * kPi * float(j) / float(steps)));
    std::vector<float> xs;
    for (auto it = side.rbegin(); it != side.rend(); ++it) xs.push_back(-*it);
    // No flat part along this axis (the rounding takes all of it): the middle line once.
    for (std::size_t j = flat > 1e-6f ? 0 : 1; j < side.size(); ++j) xs.push_back(side[j]);
    return xs;
  };
}

fl::MeshRef makeCube() {
  fl::Mesh m;
  addBox(m, Vec3(-0.5f), Vec3(0.5f), true);
  return fl::makeMesh(std::move(m));
}

// The photo cube: the unit cube with each face on a cell of a quarter by a quarter of texture space,
// laid for the photo material's scale (4, 4) and offset (0.5, 0): the cell [-1/8, 1/8] x [0, 1/4]
// lands on [0, 1] x [0, 1], one whole copy of the photo. That holds for a photo that clamps (as a
// fresh crop does) as well as for one that repeats (as a photo read back from the file does); a
// cell further along would show a clamped photo's edge pixels only. u runs along the face's right
// and v along its up, so every face shows the whole photo once, upright, as a viewer in front of that
// face reads it (the top face with its far edge up). All six share the cell.
fl::MeshRef makePhotoCube() {
  const Vec2 lo(-0.125f, 0.f), hi(0.125f, 0.25f);
  fl::Mesh m;
  for (const Face& f : kFaces) {
    const Vec3 c = f.n * 0.5f, r = f.right * 0.5f, u = f.up * 0.5f;
    addQuad(m, c - r - u, c + r - u, c + r + u, c - r + u, f.n, lo, {hi.x, lo.y}, hi, {lo.x, hi.y});
  }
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

// Signed distance to a rounded box (negative inside), as addRoundedBox builds it.
float roundedBoxDistance(Vec3 p, Vec3 c, Vec3 h, float r) {
  r = std::min({r, h.x, h.y, h.z});
  const Vec3 q = glm::abs(p - c) - (h - Vec3(r));
  return glm::length(glm::max(q, Vec3(0.f))) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.f) - r;
}

// The fist's parts, each a rounded box: the back of the hand, four knuckles with their curled tips,
// the thumb across the front and the wrist.
struct FistPart {
  Vec3 c, h;
  float r;
};
std::vector<FistPart> fistParts() {
  std::vector<FistPart> parts = {{{0.f, 0.2f, -0.8f}, {3.9f, 2.9f, 2.9f}, 1.5f}};  // back of the hand
  const float fx[4] = {-2.85f, -0.95f, 0.95f, 2.85f}, fz[4] = {2.35f, 2.6f, 2.55f, 2.25f};
  for (int k = 0; k < 4; ++k) {
    parts.push_back({{fx[k], 0.9f, fz[k]}, {0.9f, 1.45f, 1.45f}, 0.8f});          // knuckle row
    parts.push_back({{fx[k], -1.35f, fz[k] - 0.35f}, {0.86f, 1.0f, 1.25f}, 0.75f});  // curled tips
  }
  parts.push_back({{-1.3f, -2.35f, 2.2f}, {2.3f, 0.85f, 0.95f}, 0.8f});  // thumb across the front
  parts.push_back({{0.f, -0.6f, -4.4f}, {2.3f, 1.9f, 1.6f}, 1.1f});      // wrist, under the back of the hand
  return parts;
}

template <class Stations>
fl::Mesh fistMesh(Stations&& stations) {
  constexpr float kBuriedMargin = 0.12f;
  const std::vector<FistPart> parts = fistParts();
  fl::Mesh m;
  std::vector<std::size_t> firstIndex;
  for (const FistPart& p : parts) {
    firstIndex.push_back(m.indices.size());
    addRoundedBox(m, p.c, p.h, p.r, stations);
  }
  firstIndex.push_back(m.indices.size());
  // The parts overlap. Drawn opaque, a triangle buried inside another part (a part is convex: all
  // three corners inside) is never seen; the hologram shows them all. "Inside" keeps a margin
  // beyond the flat facets that stand for the rounded edges: they cut up to about 0.06 under the
  // rounded surface.
  for (std::size_t i = 0; i < parts.size(); ++i)
    for (std::size_t t = firstIndex[i]; t < firstIndex[i + 1]; t += 3) {
      bool buried = false;
      for (std::size_t j = 0; j < parts.size() && !buried; ++j) {
        if (j == i) continue;
        buried = true;
        for (std::size_t v = 0; v < 3 && buried; ++v)
          buried = roundedBoxDistance(m.positions[m.indices[t + v]], parts[j].c, parts[j].h, parts[j].r) < -kBuriedMargin;
      }
      if (!buried)
        m.opaqueIndices.insert(m.opaqueIndices.end(), m.indices.begin() + std::ptrdiff_t(t),
                               m.indices.begin() + std::ptrdiff_t(t + 3));
    }
  return m;
}

}  // namespace

float fistStraying(const fl::Mesh& m) {
  const std::vector<FistPart> parts = fistParts();
  const std::vector<uint32_t>& idx = m.opaqueIndices.empty() ? m.indices : m.opaqueIndices;
  // Points across each triangle: its corners lie on the shape, its inside and edges cut under it.
  static const Vec3 kWeights[] = {{1.f / 3, 1.f / 3, 1.f / 3}, {0.5f, 0.5f, 0.f}, {0.5f, 0.f, 0.5f}, {0.f, 0.5f, 0.5f},
                                  {0.5f, 0.25f, 0.25f}, {0.25f, 0.5f, 0.25f}, {0.25f, 0.25f, 0.5f}};
  float worst = 0.f;
  for (std::size_t t = 0; t + 2 < idx.size(); t += 3)
    for (const Vec3& w : kWeights) {
      const Vec3 p = m.positions[idx[t]] * w.x + m.positions[idx[t + 1]] * w.y + m.positions[idx[t + 2]] * w.z;
      float nearest = 1e30f;
      for (const FistPart& part : parts) nearest = std::min(nearest, std::abs(roundedBoxDistance(p, part.c, part.h, part.r)));
      worst = std::max(worst, nearest);
    }
  return worst / fist()->boundsRadius;
}

namespace {

fl::MeshRef makeFist() {
  fl::Mesh m = fistMesh(evenStations(5));
  // Seen small (a fist thrown far up the road), a grid with lines only where the shape bends: 1,188
  // triangles instead of 3,300, straying at most 2.8 % of the bounding radius from the rounded
  // shape (the full grid 2.4 %; fistStraying() measures it), so up to this radius on the
  // screen no part of it strays by more than a pixel.
  m.lods.push_back({fl::makeMesh(fistMesh(bendStations(1))), kFistStandInRadius});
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
}  // namespace

fl::MeshRef cube() {
  static fl::MeshRef m = makeCube();
  return m;
}
fl::MeshRef photoCube() {
  static fl::MeshRef m = makePhotoCube();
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

}  // namespace scenes::assets
