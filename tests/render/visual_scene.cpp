// The renderer's own look-development scene, laid out like the game: nine lanes in a 3 x 3 grid
// over the road, the fists at the bottom of the view, captions and life icons on the canvas.
#include "visual_scene.h"

#include "platform/behaviour.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "render_fixture.h"
#include "scenes/assets.h"

namespace rendertest {

namespace {
fl::TextureRef photo() {
  // A stand-in photo: a sunset with a sun disc and stripes, readable at a glance.
  const int n = 64;
  auto t = std::make_shared<fl::Texture>(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // v runs from 0 on row 0 to 63/64 on the last row, so the blend starts at orange and ends
      // just short of violet.
      float v = float(y) / n;
      fl::Color c = glm::mix(fl::Color(1.f, 0.45f, 0.2f, 1), fl::Color(0.3f, 0.2f, 0.7f, 1), v);
      // The disc replaces the blend within 14 pixels of (32, 30), which puts it on rows 17 to 43.
      if (glm::length(fl::Vec2(x - 32, y - 30)) < 14.f) c = {1.f, 0.9f, 0.4f, 1};
      // Integer division makes bands four rows high, and the even ones are darkened: rows 0 to 3,
      // 8 to 11, then 16 and 17, where the limit of 18 cuts the last band short. Row 17 also
      // crosses the lower-numbered edge of the disc.
      if (y < 18 && (y / 4) % 2 == 0) c = c * 0.7f;
      // The stripe's factor of 0.7 scales all four channels, so alpha is put back to 1 here to
      // keep the photo opaque.
      c.w = 1.f;
      t->setPixel(x, y, c);
    }
  t->apply();
  return t;
}

fl::Object& widget(fl::Scene& s, fl::Object& parent, fl::Vec2 anchor, fl::Vec2 pos, fl::Vec2 size) {
  fl::Object& o = s.create("Widget", &parent);
  auto& r = o.add<fl::UiRect>();
  r.anchorMin = r.anchorMax = anchor;
  r.anchoredPosition = pos;
  r.sizeDelta = size;
  return o;
}

// The component is returned so that a caller can go on setting it up, as the multiplier caption
// does with its alignment.
fl::Text& text(fl::Object& o, const char* str, int size, fl::Color c) {
  auto& t = o.add<fl::Text>();
  t.text = str;
  t.fontSize = size;
  t.color = c;
  return t;
}
}  // namespace

// One generator with a fixed seed serves first the cube colours and then the sparks. The order of
// the draws is therefore part of the picture: another number of rows or cubes also moves every
// spark.
void buildVisualScene(fl::Scene& s, const VisualSceneOptions& o) {
  namespace pal = scenes::assets::palette;
  fl::Object& cam = addCamera(s, {0.f, 4.2f, -10.f}, pal::sky);
  cam.setLocalRotation(fl::euler(12.f, 0.f, 0.f));
  if (o.fog) {
    auto& f = cam.add<FogPass>();
    f.fogMin = 25.f;
    f.fogMax = 120.f;
    f.fogColor = fl::Vec4(fl::Vec3(pal::sky), o.fogStrength);
  }

  // Segments sit at z 30, 110 and 190; without a road the loop's limit is 0 and nothing is added.
  for (int k = 0; k < (o.road ? 3 : 0); ++k) addMesh(s, scenes::assets::roadSegment(), {0.f, -0.5f, 30.f + 80.f * k}, pal::road);
  for (int k = 0; k < 10; ++k)
    for (float side : {-1.f, 1.f})
      addMesh(s, scenes::assets::cube(), {side * (10.f + 2.f * (k % 3)), 4.f + float(k % 4), 6.f + 16.f * k}, pal::sideCube, "lit",
              fl::Vec3(2.6f));
  addMesh(s, scenes::assets::sphere(), {-18.f, 26.f, 190.f}, pal::sun, "emission", fl::Vec3(28.f))
      .get<fl::MeshRenderer>()->material.glow = 1.45f;

  // Rows of cubes in the nine lanes (x -2.4 / 0 / 2.4, y 1.2 / 3.4 / 5.6 above the road).
  fl::Random rng(3);
  // Index 0 is the middle, 1 the negative or low side, 2 the positive or high side. Each entry of
  // lanes holds an x index and then a y index: lane 4 is {2, 1}, so x 2.4 and y 1.2.
  const float lx[3] = {0.f, -2.4f, 2.4f}, ly[3] = {3.4f, 1.2f, 5.6f};
  const int lanes[9][2] = {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {2, 1}, {0, 1}, {1, 1}, {1, 0}, {1, 2}};
  auto photoTex = photo();
  for (int r = 0; r < o.rows; ++r) {
    for (int c = 0; c < o.cubesPerRow; ++c) {
      // With three cubes a row, row 0 takes lanes 0, 1, 2, row 1 takes 4, 5, 6 and row 2 takes 8,
      // 0, 1. Up to nine cubes in a row get different lanes; a tenth would land on the first.
      int lane = (r * 4 + c) % 9;
      fl::Vec3 p(lx[lanes[lane][0]], ly[lanes[lane][1]], 6.f + 9.f * r);
      auto& cube = addMesh(s, scenes::assets::cube(), p, pal::cubes[rng.range(0, 6)], "lit", fl::Vec3(1.8f));
      auto& m = cube.get<fl::MeshRenderer>()->material;
      // The photo cube has already drawn its palette colour above, so the random sequence is the
      // same as for a plain cube.
      if (r == 0 && c == 0) {
        m.color = fl::Color(1.f);
        m.mainTexture = photoTex;
      } else {
        m.setFloat("_BrightnessAmount", 2.f);
      }
    }
  }
  // Shattered cubes: the eight pieces flung out from the middle.
  for (int k = 0; k < o.shattered; ++k) {
    // Cubes alternate sides and move back by 5: the first is at (-2.4, 3.4, 3), the second at
    // (2.4, 4.4, 8).
    fl::Vec3 c(k % 2 ? 2.4f : -2.4f, 3.4f + 1.f * (k % 3), 3.f + 5.f * k);
    fl::Color col = pal::cubes[(k * 2 + 1) % 6];
    for (int i = 0; i < scenes::assets::fragmentCount(); ++i) {
      fl::Vec3 dir = scenes::assets::fragmentCenter(i);
      auto& f = addMesh(s, scenes::assets::cubeFragment(i), c + dir * 2.6f, col, "lit", fl::Vec3(1.8f));
      f.setLocalRotation(fl::euler(30.f * float(i), 20.f * float(k), 15.f * float(i + k)));
      f.get<fl::MeshRenderer>()->material.setFloat("_BrightnessAmount", 2.f);
    }
  }
  fl::Object& sparks = s.create("Sparks");
  auto& em = sparks.add<fl::ParticleEmitter>();
  em.size = 0.35f;
  em.lifetime = 100.f;
  for (int i = 0; i < o.sparks; ++i) {
    fl::Vec3 d(rng.value() * 2.f - 1.f, rng.value() * 2.f - 1.f, rng.value() * 2.f - 1.f);
    fl::Color col = i % 2 ? fl::yellowColor : fl::Color(1.f, 0.5f, 0.3f, 1.f);
    // The sparks surround (-2.4, 3.4, 3), the middle of the first shattered cube, by up to 1.8 on
    // each axis. The last value stays below 40, well under the lifetime of 100.
    em.particles.push_back({fl::Vec3(-2.4f, 3.4f, 3.f) + d * 1.8f, d, col, rng.value() * 40.f});
  }

  if (o.fists) {
    // The fists: left mirrored, both glowing in the fists' colour, knuckles down the road.
    for (float side : {-1.f, 1.f}) {
      // The negative x scale at side -1 does the mirroring; the yaw and roll below change sign
      // with it, while the pitch is shared.
      auto& f = addMesh(s, scenes::assets::fist(), {side * 1.5f, 1.6f, -6.3f}, pal::fist, "emission",
                        fl::Vec3(side * 0.1f, 0.1f, 0.1f));
      f.setLocalRotation(fl::euler(-8.f, -side * 10.f, side * 6.f));
      f.get<fl::MeshRenderer>()->material.glow = 1.45f;
    }
  }

  // Only canvas items may follow this return; a 3D object added below it would vanish whenever
  // captions are off.
  if (!o.captions) return;
  fl::Object& canvas = addCanvas(s);
  fl::Object& score = widget(s, canvas, {0.5f, 1.f}, {0.f, -130.f}, {800.f, 160.f});
  text(score, "1250", 110, pal::score);
  fl::Object& mult = widget(s, canvas, {1.f, 1.f}, {-170.f, -300.f}, {300.f, 120.f});
  text(mult, "x3", 90, fl::Color(1.f)).align = fl::Text::Align::Center;
  mult.get<fl::UiRect>()->rotation = fl::euler(0.f, 0.f, 10.f);
  fl::Object& praise = widget(s, canvas, {0.5f, 0.5f}, {0.f, 260.f}, {900.f, 200.f});
  text(praise, "NICE!", 130, pal::praise);
  praise.get<fl::UiRect>()->rotation = fl::euler(0.f, 0.f, -6.f);
  fl::Object& lifes = widget(s, canvas, {0.f, 1.f}, {230.f, -130.f}, {400.f, 90.f});
  for (int i = 0; i < 4; ++i) {
    // Centres at 45, 145, 245 and 345 leave a gap of 10 between hearts, and the last ends at 390
    // of the strip's 400.
    fl::Object& h = widget(s, lifes, {0.f, 0.5f}, {45.f + 100.f * i, 0.f}, {90.f, 90.f});
    auto& img = h.add<fl::Image>();
    img.sprite = "heart";
    img.color = fl::Color(1.f, 1.f, 1.f, i == 0 ? 0.5f : 1.f);
  }
  fl::Object& sound = widget(s, canvas, {1.f, 1.f}, {-100.f, -130.f}, {110.f, 110.f});
  sound.add<fl::Image>().sprite = "sound_on";
}

}  // namespace rendertest
