// The meshes and clips made in code: closed, outward-wound shapes; pieces that rebuild the cube;
// clips that are sound, distinct and click-free.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "scenes/assets.h"

namespace {

struct MeshCase {
  const char* name;
  fl::MeshRef (*make)();
};

class MeshShape : public ::testing::TestWithParam<MeshCase> {};

// The renderer culls by winding: every triangle's right-hand normal must agree with its vertex
// normals, or faces vanish on screen.
TEST_P(MeshShape, TrianglesAreWoundOutward) {
  fl::MeshRef m = GetParam().make();
  ASSERT_FALSE(m->indices.empty());
  ASSERT_EQ(m->indices.size() % 3, 0u);
  ASSERT_EQ(m->positions.size(), m->normals.size());
  ASSERT_EQ(m->positions.size(), m->uvs.size());
  int wrong = 0, degenerate = 0;
  for (size_t t = 0; t < m->indices.size(); t += 3) {
    uint32_t a = m->indices[t], b = m->indices[t + 1], c = m->indices[t + 2];
    ASSERT_LT(std::max({a, b, c}), m->positions.size());
    fl::Vec3 n = glm::cross(m->positions[b] - m->positions[a], m->positions[c] - m->positions[a]);
    if (glm::length(n) < 1e-7f) {
      ++degenerate;
      continue;
    }
    fl::Vec3 vn = m->normals[a] + m->normals[b] + m->normals[c];
    if (glm::dot(n, vn) <= 0.f) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_LT(degenerate, int(m->indices.size() / 3 / 10 + 1));
}

INSTANTIATE_TEST_SUITE_P(All, MeshShape,
                         ::testing::Values(MeshCase{"cube", scenes::assets::cube}, MeshCase{"fist", scenes::assets::fist},
                                           MeshCase{"road", scenes::assets::roadSegment}, MeshCase{"quad", scenes::assets::quad},
                                           MeshCase{"sphere", scenes::assets::sphere}, MeshCase{"photoCube", scenes::assets::photoCube},
                                           MeshCase{"fragment3", [] { return scenes::assets::cubeFragment(3); }},
                                           MeshCase{"fistStandIn", [] { return scenes::assets::fist()->lods.at(0).mesh; }}),
                         [](const auto& i) { return std::string(i.param.name); });

fl::Vec3 lo(const fl::Mesh& m) {
  fl::Vec3 v(1e9f);
  for (auto p : m.positions) v = glm::min(v, p);
  return v;
}
fl::Vec3 hi(const fl::Mesh& m) {
  fl::Vec3 v(-1e9f);
  for (auto p : m.positions) v = glm::max(v, p);
  return v;
}

// The fist seen small is its stand-in: the same shape within a pixel at the largest size it is drawn
// at, with far fewer triangles, and the same bounds (its glow and culling are the fist's).
TEST(Assets, TheFistsStandInKeepsItsShapeWithinAPixel) {
  const fl::MeshRef full = scenes::assets::fist();
  ASSERT_EQ(full->lods.size(), 1u);
  const fl::Mesh& standIn = *full->lods[0].mesh;
  EXPECT_EQ(full->lods[0].maxScreenRadius, scenes::assets::kFistStandInRadius);
  EXPECT_LT(standIn.indices.size() * 2, full->indices.size());
  EXPECT_LT(standIn.opaqueIndices.size(), standIn.indices.size());
  EXPECT_LE(scenes::assets::fistStraying(standIn) * scenes::assets::kFistStandInRadius, 1.f);
  // The measure itself: the full grid strays too (less than the stand-in), and a mesh pushed out
  // of shape strays by what it was pushed.
  const float fullStrays = scenes::assets::fistStraying(*full);
  EXPECT_GT(fullStrays, 0.005f);
  EXPECT_LT(fullStrays, scenes::assets::fistStraying(standIn));
  fl::Mesh swollen = standIn;
  for (fl::Vec3& p : swollen.positions) p *= 1.1f;
  EXPECT_GT(scenes::assets::fistStraying(swollen), 0.05f);
  // The same box within a hundredth of a unit (the stand-in's lines run through the flat faces, the
  // even grid's pass a hair inside some of them) of a fist ten units across.
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(standIn.boundsCenter[axis], full->boundsCenter[axis], 0.01f);
    EXPECT_NEAR(standIn.boundsHalfSize[axis], full->boundsHalfSize[axis], 0.01f);
  }
}

TEST(Assets, FragmentsRebuildTheCubeWithoutOverlap) {
  float volume = 0.f;
  std::set<uint64_t> ids;
  for (int i = 0; i < scenes::assets::fragmentCount(); ++i) {
    const fl::Mesh& f = *scenes::assets::cubeFragment(i);
    ids.insert(f.id);
    fl::Vec3 a = lo(f), b = hi(f), s = b - a;
    EXPECT_GE(a.x, -0.5f - 1e-6f);
    EXPECT_LE(b.x, 0.5f + 1e-6f);
    volume += s.x * s.y * s.z;
    fl::Vec3 c = scenes::assets::fragmentCenter(i);
    EXPECT_LT(glm::length(c - (a + b) * 0.5f), 1e-5f);
    for (int j = 0; j < i; ++j) {  // boxes meet at faces at most
      const fl::Mesh& g = *scenes::assets::cubeFragment(j);
      fl::Vec3 o = glm::min(b, hi(g)) - glm::max(a, lo(g));
      EXPECT_TRUE(o.x <= 1e-6f || o.y <= 1e-6f || o.z <= 1e-6f) << i << " overlaps " << j;
    }
  }
  EXPECT_NEAR(volume, 1.f, 1e-4f);
  EXPECT_EQ(ids.size(), size_t(scenes::assets::fragmentCount()));
}

TEST(Assets, SizesMatchTheirPromise) {
  fl::Vec3 r = hi(*scenes::assets::roadSegment()) - lo(*scenes::assets::roadSegment());
  EXPECT_NEAR(r.z, scenes::assets::kRoadLength, 1e-3f);
  EXPECT_NEAR(hi(*scenes::assets::roadSegment()).z, -lo(*scenes::assets::roadSegment()).z, 1e-3f);  // centred
  fl::Vec3 f = hi(*scenes::assets::fist()) - lo(*scenes::assets::fist());
  EXPECT_GT(std::max(f.x, f.z), 8.f);
  EXPECT_LT(std::max(f.x, f.z), 12.f);
  fl::Vec3 s = hi(*scenes::assets::sphere()) - lo(*scenes::assets::sphere());
  EXPECT_NEAR(s.x, 1.f, 0.02f);
  fl::Vec3 c = hi(*scenes::assets::cube()) - lo(*scenes::assets::cube());
  EXPECT_EQ(c, fl::Vec3(1.f));
}

TEST(Assets, CubeFacesEachSpanTheWholePicture) {
  const fl::Mesh& m = *scenes::assets::cube();
  ASSERT_EQ(m.positions.size(), 24u);
  for (size_t f = 0; f < 6; ++f) {
    fl::Vec2 a(1e9f), b(-1e9f);
    for (size_t k = 0; k < 4; ++k) {
      a = glm::min(a, m.uvs[f * 4 + k]);
      b = glm::max(b, m.uvs[f * 4 + k]);
    }
    EXPECT_EQ(a, fl::Vec2(0.f));
    EXPECT_EQ(b, fl::Vec2(1.f));
  }
}

// A photo cube's material scales its UVs by (4, 4) and shifts them by (0.5, 0). Each face must then
// cover the photo exactly once, [0, 1] on both axes (a clamped photo shows nothing but its edge
// outside it), unmirrored, and the four side faces with the photo's up along the world's up.
TEST(Assets, PhotoCubeFacesEachShowTheWholePhotoOnceUpright) {
  const fl::Mesh& m = *scenes::assets::photoCube();
  ASSERT_EQ(m.positions.size(), 24u);
  const fl::Vec2 scale(4.f), offset(0.5f, 0.f);
  for (size_t f = 0; f < 6; ++f) {
    fl::Vec2 uv[4];
    fl::Vec2 a(1e9f), b(-1e9f);
    for (size_t k = 0; k < 4; ++k) {
      uv[k] = m.uvs[f * 4 + k] * scale + offset;
      a = glm::min(a, uv[k]);
      b = glm::max(b, uv[k]);
    }
    EXPECT_NEAR(a.x, 0.f, 1e-6f) << "face " << f;
    EXPECT_NEAR(a.y, 0.f, 1e-6f) << "face " << f;
    EXPECT_NEAR(b.x, 1.f, 1e-6f) << "face " << f;
    EXPECT_NEAR(b.y, 1.f, 1e-6f) << "face " << f;
    // Directions in which u and v grow across the face (the quad is a parallelogram).
    fl::Vec3 du(0.f), dv(0.f);
    for (size_t k = 1; k < 4; ++k) {
      const fl::Vec2 d = uv[k] - uv[0];
      const fl::Vec3 dp = m.positions[f * 4 + k] - m.positions[f * 4];
      if (std::abs(d.y) < 1e-6f) du = dp / d.x;
      if (std::abs(d.x) < 1e-6f) dv = dp / d.y;
    }
    ASSERT_GT(glm::length(du), 0.5f) << "face " << f;
    ASSERT_GT(glm::length(dv), 0.5f) << "face " << f;
    const fl::Vec3 n = m.normals[f * 4];
    // Seen from outside (x right, y up, z away: up x right points at the viewer's side of the face).
    EXPECT_GT(glm::dot(glm::cross(dv, du), n), 0.f) << "face " << f << " shows the photo mirrored";
    if (std::abs(n.y) < 0.5f) {
      EXPECT_GT(dv.y, 0.5f) << "face " << f << " shows the photo on its side";
    }
  }
}

TEST(Assets, ClipsAreAudibleDistinctAndClickFree) {
  std::vector<fl::ClipRef> all;
  for (const std::string& name : scenes::assets::clipNames()) {
    fl::ClipRef c = scenes::assets::clip(name);
    ASSERT_TRUE(c) << name;
    EXPECT_EQ(c->name, name);
    ASSERT_GT(c->samples.size(), size_t(c->sampleRate / 50)) << name;  // longer than 20 ms
    EXPECT_LT(c->samples.size(), size_t(c->sampleRate)) << name;      // a one-shot, under a second
    float peak = 0.f;
    double energy = 0.0;
    for (float x : c->samples) {
      peak = std::max(peak, std::abs(x));
      energy += double(x) * x;
    }
    EXPECT_GT(peak, 0.3f) << name;
    EXPECT_LE(peak, 1.f) << name;
    EXPECT_LT(std::abs(c->samples.front()), 0.01f) << name;
    EXPECT_LT(std::abs(c->samples.back()), 0.01f) << name;
    EXPECT_GT(energy, 0.0) << name;
    all.push_back(c);
    EXPECT_EQ(scenes::assets::clip(name), c) << "made once and shared";
  }
  // No two clips are the same sound: their waveforms are far from proportional.
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = 0; j < i; ++j) {
      const auto &a = all[i]->samples, &b = all[j]->samples;
      double ab = 0, aa = 0, bb = 0;
      for (size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
        ab += double(a[k]) * b[k];
        aa += double(a[k]) * a[k];
        bb += double(b[k]) * b[k];
      }
      EXPECT_LT(std::abs(ab) / std::sqrt(aa * bb + 1e-12), 0.5) << all[i]->name << " sounds like " << all[j]->name;
    }
}

TEST(Assets, IconsAreWhiteSymbolsOnColour) {
  for (const char* name : {"retry", "menu", "continue", "play", "ratings", "photos"}) {
    fl::TextureRef t = scenes::assets::icon(name);
    ASSERT_TRUE(t);
    fl::Color corner = t->getPixel(2, 2);
    EXPECT_FALSE(corner.x > 0.95f && corner.y > 0.95f && corner.z > 0.95f) << name << ": background";
    int white = 0;
    for (int y = 0; y < t->height(); ++y)
      for (int x = 0; x < t->width(); ++x) {
        fl::Color c = t->getPixel(x, y);
        if (c.x > 0.97f && c.y > 0.97f && c.z > 0.97f) ++white;
      }
    EXPECT_GT(white, t->width() * t->height() / 30) << name << ": symbol";
  }
}

}  // namespace
