// Placeholder meshes and clips until the drawing work provides the real ones.
#include "scenes/assets.h"

#include <map>

namespace assets {

namespace {
fl::MeshRef makeCube() {
  fl::Mesh m;
  const fl::Vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    fl::Vec3 nn = n[f];
    fl::Vec3 u = std::abs(nn.y) > 0.5f ? fl::Vec3(1, 0, 0) : fl::Vec3(0, 1, 0);
    fl::Vec3 v = glm::cross(nn, u);
    uint32_t base = static_cast<uint32_t>(m.positions.size());
    const float c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (auto& k : c) {
      m.positions.push_back(0.5f * (nn + k[0] * v + k[1] * u));
      m.normals.push_back(nn);
      m.uvs.push_back({(k[0] + 1) * 0.5f, (k[1] + 1) * 0.5f});
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
  }
  return fl::makeMesh(std::move(m));
}
}  // namespace

fl::MeshRef cube() {
  static fl::MeshRef m = makeCube();
  return m;
}
int fragmentCount() { return 8; }
fl::MeshRef cubeFragment(int) { return cube(); }
fl::MeshRef fist() { return cube(); }
fl::MeshRef roadSegment() { return cube(); }
fl::MeshRef quad() { return cube(); }
fl::MeshRef sphere() { return cube(); }

fl::ClipRef clip(const std::string& name) {
  static std::map<std::string, fl::ClipRef> clips;
  auto& c = clips[name];
  if (!c) {
    auto a = std::make_shared<fl::AudioClip>();
    a->name = name;
    a->samples.assign(480, 0.f);
    c = a;
  }
  return c;
}

}  // namespace assets
