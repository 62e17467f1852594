// What must be visible is visible: cubes, photos on faces, fog, captions, sprites, particles.
#include <gtest/gtest.h>

#include "backend/gl/gl_font.h"
#include "backend/gl/gl_sprites.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "render_fixture.h"
#include "scenes/assets.h"
#include "scenes/scenes.h"

#include <unistd.h>

namespace rendertest {
namespace {

const fl::Color kSky{0.1f, 0.1f, 0.3f, 1.f};

// A cube straight ahead of the camera, as a cube in lane 0 is.
struct CubeCase {
  const char* name;
  const char* shader;
  fl::Color color;
  fl::Vec3 scale;
};

class CubeColour : public RenderTest, public ::testing::WithParamInterface<CubeCase> {};

TEST_P(CubeColour, CoversTheCentreInItsColour) {
  const CubeCase c = GetParam();
  run([&](fl::Scene& s) {
    addCamera(s, {0.f, 0.f, -6.f}, kSky);
    addMesh(s, scenes::assets::cube(), {0.f, 0.f, 0.f}, c.color, c.shader, c.scale);
  });
  Pixel p = at(w / 2, h / 2);
  // The dominant channel of the face is the cube's, whatever the light does to its level.
  int want[3] = {int(c.color.x * 255), int(c.color.y * 255), int(c.color.z * 255)};
  int got[3] = {p.r, p.g, p.b};
  int top = int(std::max_element(want, want + 3) - want);
  for (int k = 0; k < 3; ++k) {
    if (k != top) {
      EXPECT_GT(got[top], got[k] + 60) << p;
    }
  }
  EXPECT_GT(got[top], 110) << p;
  // The corners stay sky: the cube is drawn where it is and nowhere else.
  EXPECT_TRUE(near(at(2, 2), kSky, 3)) << at(2, 2);
  EXPECT_TRUE(near(at(w - 3, h - 3), kSky, 3)) << at(w - 3, h - 3);
}

INSTANTIATE_TEST_SUITE_P(Shaders, CubeColour,
                         ::testing::Values(CubeCase{"LitRed", "lit", {0.9f, 0.1f, 0.1f, 1.f}, fl::Vec3(1.f)},
                                           CubeCase{"LitGreen", "lit", {0.1f, 0.9f, 0.2f, 1.f}, fl::Vec3(1.f)},
                                           CubeCase{"UnlitBlue", "unlit", {0.1f, 0.2f, 0.9f, 1.f}, fl::Vec3(1.f)},
                                           CubeCase{"EmissionRed", "emission", {0.9f, 0.1f, 0.1f, 1.f}, fl::Vec3(1.f)},
                                           // Mirrored like the left fist: the winding flips, the faces must not vanish.
                                           CubeCase{"MirroredLit", "lit", {0.9f, 0.1f, 0.1f, 1.f}, fl::Vec3(-1.f, 1.f, 1.f)},
                                           CubeCase{"UnknownShaderDrawsLit", "no-such-shader", {0.1f, 0.9f, 0.2f, 1.f}, fl::Vec3(1.f)}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(RenderTest, BrightnessAmountBrightensTheFace) {
  auto brightness = [&](float amount) {
    run([&](fl::Scene& s) {
      addCamera(s, {0.f, 0.f, -6.f}, kSky);
      auto& o = addMesh(s, scenes::assets::cube(), {0.f, 0.f, 0.f}, {0.4f, 0.2f, 0.5f, 1.f});
      o.get<fl::MeshRenderer>()->material.setFloat("_BrightnessAmount", amount);
    });
    Pixel p = at(w / 2, h / 2);
    return p.r + p.g + p.b;
  };
  int plain = brightness(1.f);
  TearDown();
  int bright = brightness(2.f);
  EXPECT_GT(bright, plain + 40);
}

// A 2 x 2 pattern: red bottom left, green bottom right, blue top left, yellow top right.
fl::TextureRef quadrants() {
  auto t = std::make_shared<fl::Texture>(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      fl::Color c = y < 4 ? (x < 4 ? fl::Color(1, 0, 0, 1) : fl::Color(0, 1, 0, 1))
                          : (x < 4 ? fl::Color(0, 0, 1, 1) : fl::Color(1, 1, 0, 1));
      t->setPixel(x, y, c);
    }
  t->apply();
  return t;
}

struct PhotoCase {
  const char* name;
  fl::Vec2 scale, offset;
  fl::WrapMode wrap;
};
class PhotoFace : public RenderTest, public ::testing::WithParamInterface<PhotoCase> {};

TEST_P(PhotoFace, ShowsThePatternUprightWhereTheUvsPutIt) {
  const PhotoCase c = GetParam();
  run([&](fl::Scene& s) {
    addCamera(s, {0.f, 0.f, -3.f}, kSky);
    auto& cube = addMesh(s, scenes::assets::cube(), {0.f, 0.f, 0.f}, fl::Color(1.f), "unlit", fl::Vec3(2.f));
    auto& m = cube.get<fl::MeshRenderer>()->material;
    m.mainTexture = quadrants();
    m.mainTexture->wrap = c.wrap;
    m.mainTextureScale = c.scale;
    m.mainTextureOffset = c.offset;
  }, 1, 400, 400);
  // The face toward the player spans x, y in [-1, 1] at z = -1; uv = (x + 1) / 2, (y + 1) / 2.
  // For a texture point t, the face point whose uv * scale + offset lands on a copy of t:
  auto facePoint = [&](fl::Vec2 t) {
    // the copy of t nearest the middle of the face: uv = (t + k - offset) / scale
    fl::Vec2 k = glm::round(c.scale * 0.5f + c.offset - t);
    fl::Vec2 uv = (t + k - c.offset) / c.scale;
    return fl::Vec3(uv * 2.f - 1.f, -1.f);
  };
  struct Q { fl::Vec2 t; fl::Color col; };
  for (Q q : {Q{{0.25f, 0.25f}, {1, 0, 0, 1}}, Q{{0.75f, 0.25f}, {0, 1, 0, 1}}, Q{{0.25f, 0.75f}, {0, 0, 1, 1}},
              Q{{0.75f, 0.75f}, {1, 1, 0, 1}}}) {
    fl::Vec3 p = facePoint(q.t);
    ASSERT_LT(std::abs(p.x), 1.f);
    ASSERT_LT(std::abs(p.y), 1.f);
    fl::Vec2 s = project(p);
    EXPECT_TRUE(near(at(s), q.col, 40)) << "texture point " << q.t.x << "," << q.t.y << " at pixel " << s.x << ","
                                        << s.y << " shows " << at(s);
  }
}

INSTANTIATE_TEST_SUITE_P(Tiling, PhotoFace,
                         ::testing::Values(PhotoCase{"Whole", {1.f, 1.f}, {0.f, 0.f}, fl::WrapMode::Repeat},
                                           // what the wave generator gives a photo cube
                                           PhotoCase{"Tiled4FromHalf", {4.f, 4.f}, {0.5f, 0.f}, fl::WrapMode::Repeat}),
                         [](const auto& i) { return std::string(i.param.name); });

// The photo cube as the wave generator dresses it (scale (4, 4), offset (0.5, 0)), each face in turn
// turned to the camera: the photo's four corner colours sit at the four corners of that face, upright,
// whether the photo repeats (read from the file) or clamps (a fresh crop).
struct PhotoCubeCase {
  const char* name;
  float degrees;
  fl::Vec3 axis;
  fl::WrapMode wrap;
};
class PhotoCubeFace : public RenderTest, public ::testing::WithParamInterface<PhotoCubeCase> {};

TEST_P(PhotoCubeFace, ShowsTheWholePhotoOnceUprightWithItsCornersAtTheFaceCorners) {
  const PhotoCubeCase c = GetParam();
  const fl::Quat turn = glm::angleAxis(glm::radians(c.degrees), c.axis);
  run([&](fl::Scene& s) {
    addCamera(s, {0.f, 0.f, -3.f}, kSky);
    auto& cube = addMesh(s, scenes::assets::photoCube(), {0.f, 0.f, 0.f}, fl::Color(1.f), "lit", fl::Vec3(2.f));
    cube.setLocalRotation(turn);
    auto& m = cube.get<fl::MeshRenderer>()->material;
    m.mainTexture = quadrants();
    m.mainTexture->wrap = c.wrap;
    m.mainTextureScale = {4.f, 4.f};
    m.mainTextureOffset = {0.5f, 0.f};
  }, 1, 400, 400);
  // The face toward the camera spans x, y in [-1, 1] at z = -1; sample well inside each corner.
  struct Q { fl::Vec2 at; fl::Color col; const char* corner; };
  for (Q q : {Q{{-0.6f, -0.6f}, {1, 0, 0, 1}, "bottom left"}, Q{{0.6f, -0.6f}, {0, 1, 0, 1}, "bottom right"},
              Q{{-0.6f, 0.6f}, {0, 0, 1, 1}, "top left"}, Q{{0.6f, 0.6f}, {1, 1, 0, 1}, "top right"}}) {
    const fl::Vec2 p = project({q.at, -1.f});
    const Pixel px = at(p);
    // Lit, so only the hue is the photo's: the strong channels are the corner colour's.
    const int v[3] = {px.r, px.g, px.b};
    const float want[3] = {q.col.x, q.col.y, q.col.z};
    for (int k = 0; k < 3; ++k) {
      if (want[k] > 0.5f)
        EXPECT_GT(v[k], 110) << q.corner << " at " << p.x << "," << p.y << " shows " << px;
      else
        EXPECT_LT(v[k], 70) << q.corner << " at " << p.x << "," << p.y << " shows " << px;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, PhotoCubeFace,
    ::testing::Values(PhotoCubeCase{"Front", 0.f, {0, 1, 0}, fl::WrapMode::Repeat},
                      PhotoCubeCase{"FrontClamped", 0.f, {0, 1, 0}, fl::WrapMode::Clamp},
                      PhotoCubeCase{"Right", 90.f, {0, 1, 0}, fl::WrapMode::Repeat},
                      PhotoCubeCase{"Left", -90.f, {0, 1, 0}, fl::WrapMode::Clamp},
                      PhotoCubeCase{"Back", 180.f, {0, 1, 0}, fl::WrapMode::Repeat},
                      PhotoCubeCase{"Top", -90.f, {1, 0, 0}, fl::WrapMode::Repeat},
                      PhotoCubeCase{"Bottom", 90.f, {1, 0, 0}, fl::WrapMode::Clamp}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(RenderTest, ClampedPhotoRepeatsItsEdgeInsteadOfTiling) {
  run([&](fl::Scene& s) {
    addCamera(s, {0.f, 0.f, -3.f}, kSky);
    auto& cube = addMesh(s, scenes::assets::cube(), {0.f, 0.f, 0.f}, fl::Color(1.f), "unlit", fl::Vec3(2.f));
    auto& m = cube.get<fl::MeshRenderer>()->material;
    m.mainTexture = quadrants();
    m.mainTexture->wrap = fl::WrapMode::Clamp;
    m.mainTextureScale = {2.f, 2.f};
  }, 1, 400, 400);
  // Face point 0.25 has uv 0.625, x 2 = 1.25: repeat would show red (0.25) again, clamp the
  // top-right edge, yellow; so does 0.75 (uv 1.75).
  EXPECT_TRUE(near(at(project({0.75f, 0.75f, -1.f})), {1, 1, 0, 1}, 40));
  EXPECT_TRUE(near(at(project({0.25f, 0.25f, -1.f})), {1, 1, 0, 1}, 40));
  // Bottom left of the face (uv 0.125 * 2 = 0.25) stays red.
  EXPECT_TRUE(near(at(project({-0.75f, -0.75f, -1.f})), {1, 0, 0, 1}, 40));
}

TEST_F(RenderTest, NewPixelsReachTheScreenAfterApply) {
  auto tex = std::make_shared<fl::Texture>(4, 4);
  run([&](fl::Scene& s) {
    addCamera(s, {0.f, 0.f, -3.f}, kSky);
    auto& cube = addMesh(s, scenes::assets::cube(), {0.f, 0.f, 0.f}, fl::Color(1.f), "unlit", fl::Vec3(2.f));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) tex->setPixel(x, y, {1, 0, 0, 1});
    tex->apply();
    cube.get<fl::MeshRenderer>()->material.mainTexture = tex;
  });
  EXPECT_TRUE(near(at(w / 2, h / 2), {1, 0, 0, 1}, 10)) << at(w / 2, h / 2);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) tex->setPixel(x, y, {0, 0, 1, 1});
  tex->apply();
  frame();
  EXPECT_TRUE(near(at(w / 2, h / 2), {0, 0, 1, 1}, 10)) << at(w / 2, h / 2);
}

// ---- Fog ------------------------------------------------------------------------------------

void fogScene(fl::Scene& s, float fogMin, float fogMax, fl::Vec4 color, bool withFog) {
  auto& cam = addCamera(s, {0.f, 0.f, -6.f}, kSky);
  if (withFog) {
    auto& f = cam.add<FogPass>();
    f.fogMin = fogMin;
    f.fogMax = fogMax;
    f.fogColor = color;
  }
  addMesh(s, scenes::assets::cube(), {0.f, 0.f, 0.f}, {0.9f, 0.2f, 0.1f, 1.f});
  addMesh(s, scenes::assets::cube(), {2.5f, 0.f, 40.f}, {0.1f, 0.9f, 0.2f, 1.f}, "lit", fl::Vec3(6.f));
}

TEST_F(RenderTest, FogAtFullStrengthFillsTheView) {
  const fl::Vec4 fog{0.8f, 0.5f, 0.2f, 1.f};
  run([&](fl::Scene& s) { fogScene(s, 5.f, 60.f, fog, true); }, 2);
  for (auto [x, y] : {std::pair{w / 2, h / 2}, std::pair{3, 3}, std::pair{w - 4, h / 3}})
    EXPECT_TRUE(near(at(x, y), fog, 2)) << x << "," << y << ": " << at(x, y);
  EXPECT_EQ(count(fog, 2, 0, 0, w, h), w * h);
}

TEST_F(RenderTest, FogAtZeroStrengthLeavesThePicture) {
  run([&](fl::Scene& s) { fogScene(s, 5.f, 60.f, {0.8f, 0.5f, 0.2f, 0.f}, false); }, 2);
  std::vector<uint8_t> plain = pixels;
  // Zero, and what the intro's fifty steps of 0.02 down from 1 leave in a float: both are no fog,
  // and the scene goes straight to the screen with no full-screen pass.
  for (float strength : {0.f, 3.87e-7f, 1e-4f}) {
    SCOPED_TRACE(strength);
    TearDown();
    run([&](fl::Scene& s) { fogScene(s, 5.f, 60.f, {0.8f, 0.5f, 0.2f, strength}, true); }, 3);
    EXPECT_EQ(pixels, plain);
    EXPECT_EQ(sdl->renderer()->stats().imagePasses, 0);
  }
}

TEST_F(RenderTest, FogStrengthChangesShowOnTheVeryNextPicture) {
  const fl::Vec4 fog{0.8f, 0.5f, 0.2f, 0.f};
  run([&](fl::Scene& s) { fogScene(s, 5.f, 60.f, fog, true); }, 3);
  const std::vector<uint8_t> plain = pixels;
  FogPass* pass = engine->scene().mainCamera()->object().get<FogPass>();
  ASSERT_NE(pass, nullptr);
  pass->fogColor.w = 1.f;  // after frames of a pass that copied: the picture must be there at once
  frame();
  EXPECT_EQ(count(fog, 2, 0, 0, w, h), w * h);
  frame();
  EXPECT_EQ(count(fog, 2, 0, 0, w, h), w * h);
  pass->fogColor.w = 0.f;
  frame();
  EXPECT_EQ(pixels, plain);
  pass->fogColor.w = 0.5f;
  frame();
  EXPECT_NE(pixels, plain);
}

TEST_F(RenderTest, FogTintsTheDistanceBeforeTheNear) {
  const fl::Vec4 fog{1.f, 1.f, 1.f, 0.5f};  // half strength: the plain depth fog
  run([&](fl::Scene& s) { fogScene(s, 8.f, 30.f, fog, true); }, 2);
  Pixel nearCube = at(w / 2, h / 2);        // 5 units away: before the fog starts
  Pixel sky = at(3, h - 4);                  // far plane: fully fogged
  EXPECT_GT(nearCube.r, nearCube.g + 80) << nearCube;  // still the red cube
  EXPECT_TRUE(near(sky, fog, 3)) << sky;
}

// A lit mesh wholly nearer than the haze's start is drawn by the program without the haze; one that
// reaches beyond it is not, even when the middle of its bounds lies before it (the road does).
TEST_F(RenderTest, OnlyWhatLiesWhollyBeforeTheHazeIsDrawnWithoutItAndLooksTheSame) {
  const fl::Color red{0.9f, 0.1f, 0.1f, 1.f};
  run([&](fl::Scene& s) {
    addCamera(s, {0.f, 0.f, 0.f}, kSky);
    addMesh(s, scenes::assets::cube(), {-1.5f, 0.f, 6.f}, red);  // 5.5 to 6.5 deep, bounds to 6.87
    // A slab from behind the camera to 50 units ahead: its bounds' centre is 10 units away.
    addMesh(s, scenes::assets::cube(), {1.5f, -1.f, 10.f}, {0.2f, 0.8f, 0.3f, 1.f}, "lit", {2.f, 0.2f, 80.f});
  });
  fistlane::gl::Renderer& r = *sdl->renderer();
  r.setHaze(20.f, 40.f);
  frame();
  EXPECT_EQ(r.stats().hazeFreeDraws, 1);
  const Pixel farSlab = at(project({1.5f, -0.9f, 48.f}));
  EXPECT_TRUE(near(farSlab, kSky, 3)) << farSlab;  // beyond the haze's end: the sky's colour
  const Pixel nearSlab = at(project({1.5f, -0.9f, 8.f}));
  EXPECT_GT(nearSlab.g, nearSlab.r + 60) << nearSlab;
  // The cube's front face, drawn without the haze, against the same face drawn by the hazed program
  // (its bounds now reach past the haze's start, its front face does not: no haze on it either).
  const fl::Vec2 lo = project({-1.99f, -0.49f, 5.5f}), hi = project({-1.01f, 0.49f, 5.5f});  // bevel and outline too
  ASSERT_GT(hi.x - lo.x, 8.f);
  const std::vector<uint8_t> clear = pixels;
  r.setHaze(6.6f, 40.f);
  frame();
  EXPECT_EQ(r.stats().hazeFreeDraws, 0);
  int compared = 0;
  for (int y = int(lo.y); y < int(hi.y); ++y)
    for (int x = int(lo.x); x < int(hi.x); ++x, ++compared)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(clear[(size_t(y) * w + x) * 3 + c], pixels[(size_t(y) * w + x) * 3 + c]) << x << ", " << y;
  EXPECT_GT(compared, 100);
  const Pixel face = at(project({-1.5f, 0.f, 5.5f}));
  EXPECT_GT(face.r, face.g + 60) << face;
}

// ---- Widgets --------------------------------------------------------------------------------

fl::Object& addWidget(fl::Scene& s, fl::Object& parent, fl::Vec2 pos, fl::Vec2 size) {
  fl::Object& o = s.create("Widget", &parent);
  auto& r = o.add<fl::UiRect>();
  r.anchoredPosition = pos;
  r.sizeDelta = size;
  return o;
}

TEST_F(RenderTest, CaptionDrawsItsColourInsideItsRectangle) {
  const fl::Color yellow = fl::yellowColor;
  fl::Object* caption = nullptr;
  run([&](fl::Scene& s) {
    addCamera(s, {0.f, 0.f, -6.f}, kSky);
    fl::Object& canvas = addCanvas(s);
    caption = &addWidget(s, canvas, {0.f, 300.f}, {800.f, 200.f});
    auto& t = caption->add<fl::Text>();
    t.text = "NICE!";
    t.fontSize = 120;
    t.color = yellow;
  }, 2, 540, 960);
  const fl::Rect r = caption->get<fl::UiRect>()->screenRect;
  ASSERT_GT(r.size().x, 10.f);
  int inside = count(yellow, 12, int(r.min.x), int(r.min.y), int(r.max.x) + 1, int(r.max.y) + 1);
  int all = count(yellow, 12, 0, 0, w, h);
  EXPECT_GT(inside, 1500);     // bold glyphs of ~60 px: thousands of pixels
  EXPECT_EQ(all, inside);      // and none of them outside the rectangle
}

// A glyph is drawn only over the rows and columns where its field rises above the level the text
// shader shows as nothing: a filtered read anywhere in the bitmap outside the bounds gives that level
// or less, and within a texel inside each side some read gives more (the bounds are not loose).
TEST_F(RenderTest, GlyphInkBoundsHoldAllOfTheFieldAboveTheLevel) {
  run([&](fl::Scene& s) { addCamera(s, {0.f, 0.f, -6.f}, kSky); });  // a current context for the atlas
  fistlane::gl::Font font;
  std::string error;
  ASSERT_TRUE(font.load("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", error)) << error;
  for (int cp : {'N', 'I', '!', 'A', 'T', 'x', '3', '.'}) {
    const fistlane::gl::Font::Glyph& g = font.glyph(cp);
    ASSERT_TRUE(g.visible);
    const int w = int(g.w), h = int(g.h);
    auto texel = [&](int x, int y) {
      return x < 0 || y < 0 || x >= w || y >= h ? 0.f : float(font.texel(g, x, y));  // the atlas's gap is 0
    };
    auto read = [&](float u, float v) {  // bilinear, texel centres at i + 0.5
      const float fu = u - 0.5f, fv = v - 0.5f;
      const int i = int(std::floor(fu)), j = int(std::floor(fv));
      const float a = fu - float(i), c = fv - float(j);
      return glm::mix(glm::mix(texel(i, j), texel(i + 1, j), a), glm::mix(texel(i, j + 1), texel(i + 1, j + 1), a), c);
    };
    for (float level : {0.f, 36.6f, 100.f, 128.f, 200.f}) {
      SCOPED_TRACE(std::string(1, char(cp)) + " above " + std::to_string(level));
      fistlane::gl::Font::Piece b{0.f, 0.f, -1.f, -1.f};
      const bool any = font.inkBounds(cp, level, b);
      if (!any) b = {0.f, 0.f, -1.f, -1.f};  // then every read lies outside
      ASSERT_TRUE(!any || (b.x0 >= 0.f && b.y0 >= 0.f && b.x1 <= g.w && b.y1 <= g.h));
      float outside = 0.f, left = 0.f, right = 0.f, top = 0.f, bottom = 0.f;
      for (float v = 0.f; v <= g.h; v += 0.125f)
        for (float u = 0.f; u <= g.w; u += 0.125f) {
          const float d = read(u, v);
          if (u < b.x0 || u > b.x1 || v < b.y0 || v > b.y1) outside = std::max(outside, d);
          if (u >= b.x0 && u <= b.x0 + 1.f) left = std::max(left, d);
          if (u <= b.x1 && u >= b.x1 - 1.f) right = std::max(right, d);
          if (v >= b.y0 && v <= b.y0 + 1.f) top = std::max(top, d);
          if (v <= b.y1 && v >= b.y1 - 1.f) bottom = std::max(bottom, d);
        }
      EXPECT_LE(outside, level) << "the field shows outside the bounds";
      if (!any) continue;
      EXPECT_GT(left, level);
      EXPECT_GT(right, level);
      EXPECT_GT(top, level);
      EXPECT_GT(bottom, level);
    }
    fistlane::gl::Font::Piece all;
    ASSERT_TRUE(font.inkBounds(cp, -1.f, all));
    EXPECT_TRUE(all.x0 == 0.f && all.y0 == 0.f && all.x1 == g.w && all.y1 == g.h) << "under 0: the whole bitmap";
    EXPECT_FALSE(font.inkBounds(cp, 255.f, all)) << "no texel is above 255";
  }
}

TEST_F(RenderTest, RotatedCaptionTurnsAboutItsPivot) {
  const fl::Color white{1.f, 1.f, 1.f, 1.f};
  auto extent = [&](float degrees) {
    run([&](fl::Scene& s) {
      addCamera(s, {0.f, 0.f, -6.f}, kSky);
      fl::Object& canvas = addCanvas(s);
      fl::Object& o = addWidget(s, canvas, {0.f, 0.f}, {900.f, 200.f});
      auto& t = o.add<fl::Text>();
      t.text = "MAGNET!";
      t.fontSize = 100;
      t.color = white;
      o.get<fl::UiRect>()->rotation = fl::euler(0.f, 0.f, degrees);
    }, 2, 540, 960);
    int x0 = w, x1 = 0, y0 = h, y1 = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (near(at(x, y), white, 10)) {
          x0 = std::min(x0, x); x1 = std::max(x1, x);
          y0 = std::min(y0, y); y1 = std::max(y1, y);
        }
    TearDown();
    return std::pair{fl::Vec2(float(x1 - x0), float(y1 - y0)), fl::Vec2(float(x0 + x1) * 0.5f, float(y0 + y1) * 0.5f)};
  };
  auto [flat, flatCenter] = extent(0.f);
  auto [turned, turnedCenter] = extent(90.f);
  EXPECT_GT(flat.x, flat.y * 2.f);
  EXPECT_GT(turned.y, turned.x * 2.f);                 // a quarter turn stands the word up
  EXPECT_NEAR(turned.y, flat.x, flat.x * 0.1f);
  EXPECT_LT(glm::length(turnedCenter - flatCenter), 12.f);  // about the middle, where the pivot is
}

TEST_F(RenderTest, ImagesShowSpriteTextureOrPlainColour) {
  fl::Object *heart = nullptr, *plain = nullptr, *half = nullptr;
  run([&](fl::Scene& s) {
    addCamera(s, {0.f, 0.f, -6.f}, {0.f, 0.f, 0.f, 1.f});
    fl::Object& canvas = addCanvas(s);
    heart = &addWidget(s, canvas, {-300.f, 0.f}, {200.f, 200.f});
    heart->add<fl::Image>().sprite = "heart";
    plain = &addWidget(s, canvas, {0.f, 0.f}, {200.f, 200.f});
    plain->add<fl::Image>().color = {0.f, 1.f, 0.f, 1.f};
    half = &addWidget(s, canvas, {300.f, 0.f}, {200.f, 200.f});
    half->add<fl::Image>().color = {1.f, 1.f, 1.f, 0.5f};
  }, 2, 540, 960);
  Pixel hp = at(heart->get<fl::UiRect>()->screenRect.center());
  EXPECT_GT(hp.r, 150) << hp;
  EXPECT_LT(hp.g, 110) << hp;  // the heart keeps its own red under a white tint
  fl::Rect pr = plain->get<fl::UiRect>()->screenRect;
  EXPECT_TRUE(near(at(pr.center()), {0, 1, 0, 1}, 2));
  EXPECT_TRUE(near(at(pr.min + fl::Vec2(2.f)), {0, 1, 0, 1}, 2));
  EXPECT_TRUE(near(at(pr.min - fl::Vec2(3.f)), {0, 0, 0, 1}, 2));  // no bigger than its rectangle
  Pixel hf = at(half->get<fl::UiRect>()->screenRect.center());
  EXPECT_NEAR(hf.r, 128, 3) << hf;  // half of white over black
}

TEST_F(RenderTest, InactiveWidgetsAreNotDrawn) {
  run([&](fl::Scene& s) {
    addCamera(s, {0.f, 0.f, -6.f}, {0.f, 0.f, 0.f, 1.f});
    fl::Object& canvas = addCanvas(s);
    fl::Object& group = addWidget(s, canvas, {0.f, 0.f}, {400.f, 400.f});
    fl::Object& img = addWidget(s, group, {0.f, 0.f}, {200.f, 200.f});
    img.add<fl::Image>().color = {1.f, 0.f, 0.f, 1.f};
    group.setActive(false);
  }, 2, 540, 960);
  EXPECT_EQ(count({1, 0, 0, 1}, 30, 0, 0, w, h), 0);
}

// ---- Particles, glow and hologram -----------------------------------------------------------

TEST_F(RenderTest, ParticlesDrawInTheirStartColour) {
  fl::ParticleEmitter* em = nullptr;
  run([&](fl::Scene& s) {
    addCamera(s, {0.f, 0.f, -6.f}, {0.f, 0.f, 0.f, 1.f});
    fl::Object& o = s.create("Sparks");
    em = &o.add<fl::ParticleEmitter>();
  }, 1);
  em->size = 1.f;
  em->lifetime = 10.f;
  em->particles.push_back({{0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, {0.f, 0.f, 1.f, 1.f}, 0.f});
  // Drawn from the particle list as it stands; the engine's own update may move or age them.
  fl::DrawList list;
  list.build(engine->scene(), sdl->renderer()->screenSize(), 0.f);
  sdl->renderer()->drawFrame(list);
  pixels = sdl->renderer()->readPixels();
  Pixel p = at(project({0.f, 0.f, 0.f}));
  EXPECT_GT(p.b, 120) << p;
  EXPECT_GT(sdl->renderer()->stats().particles, 0);
}

// A spark is a soft disc: a white-hot core, half way out a quarter of its strength, nothing at and
// beyond its rim, also where the shape it is drawn on reaches past the disc (the octagon round a
// large one, the square round one of a few pixels). Both in one picture.
TEST_F(RenderTest, ASparkFallsOffFromAHotCoreToNothingAtItsRim) {
  struct Spark {
    float size;  // the emitter's: the disc's diameter
    fl::Vec3 at;
  };
  // A disc of radius 1.5 (about 100 pixels), its rim and what lies past it on the screen; one of
  // about 9 pixels across above it, drawn on its square, whose corners reach 1.4 radii out.
  const Spark large{3.f, {0.f, 0.f, 0.f}}, small{0.13f, {0.f, 2.5f, 0.f}};
  run([&](fl::Scene& s) {
    addCamera(s, {0.f, 0.f, -6.f}, {0.f, 0.f, 0.f, 1.f});
    for (const Spark* k : {&large, &small}) {
      auto& em = s.create("Sparks").add<fl::ParticleEmitter>();
      em.size = k->size;
      em.lifetime = 1e6f;
      em.particles.push_back({k->at, {0.f, 0.f, 0.f}, {0.f, 0.f, 1.f, 1.f}, 0.f});
    }
  }, 1);
  fl::DrawList list;
  list.build(engine->scene(), sdl->renderer()->screenSize(), 0.f);
  sdl->renderer()->drawFrame(list);
  pixels = sdl->renderer()->readPixels();
  struct Case {
    const char* where;
    const Spark* spark;
    float radius, degrees;  // of the disc's radius, counter-clockwise from its right
    int minBlue, maxBlue, minRed, maxRed;  // red: how far toward white
  };
  const Case cases[] = {
      {"the core, white-hot", &large, 0.f, 0.f, 240, 255, 121, 255},
      {"half way out", &large, 0.5f, 0.f, 45, 85, 0, 12},
      {"half way out, on the diagonal", &large, 0.5f, 45.f, 45, 85, 0, 12},
      {"just past the rim", &large, 1.02f, 0.f, 0, 0, 0, 0},
      {"past the rim, where the octagon overhangs", &large, 1.04f, 22.5f, 0, 0, 0, 0},
      {"a few pixels: the core (its pixel), toward white", &small, 0.f, 0.f, 150, 255, 30, 255},
      {"a few pixels: past the rim, in the square's corner", &small, 1.3f, 45.f, 0, 0, 0, 0},
      {"a few pixels: past the rim, along its side", &small, 1.25f, 0.f, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const float t = glm::radians(c.degrees), r = 0.5f * c.spark->size * c.radius;
    const fl::Vec2 where = project(c.spark->at + fl::Vec3(r * std::cos(t), r * std::sin(t), 0.f));
    ASSERT_TRUE(where.x >= 0.f && where.x < float(w) && where.y >= 0.f && where.y < float(h)) << "off the screen";
    Pixel p = at(where);
    EXPECT_GE(p.b, c.minBlue) << p;
    EXPECT_LE(p.b, c.maxBlue) << p;
    EXPECT_GE(p.r, c.minRed) << p;
    EXPECT_LE(p.r, c.maxRed) << p;
  }
}

// A sprite is drawn only as far out as its strength changes a pixel: every texel a pixel beyond
// that radius can read (the nearest, up to half a texel's diagonal further in) adds under half a
// level at the sprite's alpha, and the cut lies within two texels of the last one that adds more.
TEST(SoftDisc, ReachEndsWhereTheDiscStopsChangingPixels) {
  const std::vector<uint8_t> disc = fistlane::gl::softDiscPixels();
  const int n = fistlane::gl::kSoftDisc;
  const float texel = 2.f / float(n);  // in disc radii
  for (float alpha : {1.f, 0.8f, 0.5f, 0.17f, 0.05f, 0.01f, 0.0025f}) {
    SCOPED_TRACE(alpha);
    const float reach = fistlane::gl::softDiscReach(alpha);
    float lastCounting = -1.f;  // radius of the outermost texel that still adds half a level
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const float r = glm::length((fl::Vec2(float(x), float(y)) + 0.5f) * texel - 1.f);
        if (float(disc[(size_t(y) * n + x) * 2]) * alpha >= 0.5f) lastCounting = std::max(lastCounting, r);
      }
    if (lastCounting < 0.f) {
      EXPECT_EQ(reach, 0.f) << "nothing of the disc counts";
      continue;
    }
    EXPECT_GE(reach - texel * std::sqrt(0.5f), lastCounting - 1e-5f) << "a pixel past the reach would miss a texel that counts";
    EXPECT_LT(reach, lastCounting + 2.f * texel) << "the cut leaves pixels that add nothing";
    EXPECT_LE(reach, 1.f);
  }
  EXPECT_EQ(fistlane::gl::softDiscReach(0.f), 0.f);
  EXPECT_EQ(fistlane::gl::softDiscReach(-1.f), 0.f);
  EXPECT_EQ(fistlane::gl::softDiscReach(2.f), fistlane::gl::softDiscReach(1.f)) << "brighter than 1 counts from the same texel";
}

// Drawn opaque, the fist leaves out the triangles buried inside its other parts; from every side it
// must look exactly as it does with all of them.
TEST_F(RenderTest, TheFistLooksTheSameWithoutItsBuriedTriangles) {
  // The fist and its stand-in for when it is small, each drawn here large enough to be itself.
  for (const fl::MeshRef& shell : {scenes::assets::fist(), scenes::assets::fist()->lods.at(0).mesh}) {
    SCOPED_TRACE(shell == scenes::assets::fist() ? "the fist" : "its stand-in");
    ASSERT_FALSE(shell->opaqueIndices.empty());
    EXPECT_LT(shell->opaqueIndices.size(), shell->indices.size());
    fl::Mesh copy = *shell;
    copy.opaqueIndices.clear();
    copy.lods.clear();
    const fl::MeshRef whole = fl::makeMesh(std::move(copy));
    struct Case {
      const char* view;
      fl::Vec3 axis;
      float degrees;
      const char* shader;
    };
    const Case cases[] = {
        {"the knuckles", {0.f, 1.f, 0.f}, 180.f, "emission"},
        {"the back of the hand and the wrist", {0.f, 1.f, 0.f}, 0.f, "emission"},
        {"the thumb's side", {0.f, 1.f, 0.f}, 90.f, "lit"},
        {"from above at a slant", glm::normalize(fl::Vec3(1.f, 0.4f, 0.f)), 70.f, "emission"},
        {"from below at a slant", glm::normalize(fl::Vec3(-1.f, 0.3f, 0.5f)), 110.f, "lit"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.view);
      auto draw = [&](const fl::MeshRef& mesh) {
        run([&](fl::Scene& s) {
          addCamera(s, {0.f, 0.f, -6.f});
          addMesh(s, mesh, {0.f, 0.f, 0.f}, {0.9f, 0.7f, 0.5f, 1.f}, c.shader, fl::Vec3(0.35f))
              .setLocalRotation(glm::angleAxis(glm::radians(c.degrees), c.axis));
        });
        std::vector<uint8_t> picture = pixels;
        TearDown();
        return picture;
      };
      const std::vector<uint8_t> drawn = draw(shell), reference = draw(whole);
      ASSERT_EQ(drawn.size(), reference.size());
      std::size_t differ = 0, lit = 0;
      for (std::size_t i = 0; i < drawn.size(); i += 3) {
        differ += drawn[i] != reference[i] || drawn[i + 1] != reference[i + 1] || drawn[i + 2] != reference[i + 2];
        lit += reference[i] > 100;  // the fist's pixels (the sky's red is 26)
      }
      EXPECT_EQ(differ, 0u);
      EXPECT_GT(lit, drawn.size() / 3 / 20) << "the fist fills a good part of the picture";
    }
  }
}

TEST_F(RenderTest, HologramFadesWithDotProduct) {
  auto contrast = [&](float level) {
    run([&](fl::Scene& s) {
      addCamera(s, {0.f, 0.f, -6.f}, {0.f, 0.f, 0.f, 1.f});
      auto& o = addMesh(s, scenes::assets::sphere(), {0.f, 0.f, 0.f}, {0.3f, 0.8f, 1.f, 1.f}, "holo", fl::Vec3(3.f));
      o.get<fl::MeshRenderer>()->material.setFloat("_DotProduct", level);
    });
    long sum = 0;
    for (int y = h / 2 - 40; y < h / 2 + 40; ++y)
      for (int x = w / 2 - 60; x < w / 2 + 60; ++x) sum += at(x, y).g;
    TearDown();
    return sum;
  };
  long full = contrast(1.f), faint = contrast(0.25f), none = contrast(0.f);
  EXPECT_GT(full, faint * 2);
  EXPECT_GT(faint, 0);
  EXPECT_EQ(none, 0);
}

TEST_F(RenderTest, AGlowingMaterialShinesBeyondItsSilhouette) {
  auto ring = [&](const char* shader, float glow) {
    run([&](fl::Scene& s) {
      addCamera(s, {0.f, 0.f, -6.f}, {0.f, 0.f, 0.f, 1.f});
      addMesh(s, scenes::assets::sphere(), {0.f, 0.f, 0.f}, {0.3f, 0.8f, 1.f, 1.f}, shader, fl::Vec3(1.5f))
          .get<fl::MeshRenderer>()->material.glow = glow;
    });
    // Just outside the sphere's edge (radius 0.75 at 6 units).
    fl::Vec2 c = project({0.f, 0.f, 0.f}), e = project({0.95f, 0.f, 0.f});
    Pixel p = at(int(e.x), int(c.y));
    TearDown();
    return p.g + p.b;
  };
  EXPECT_GT(ring("emission", 1.45f), 30);
  EXPECT_GT(ring("lit", 1.45f), 30) << "the glow is the material's, whatever its shader";
  EXPECT_EQ(ring("emission", 0.f), 0);
  EXPECT_EQ(ring("lit", 0.f), 0);
}

// ---- Scene scale ----------------------------------------------------------------------------

// The scene drawn at half size and stretched: the cube still fills its place in its colour, the
// sky stays sky, and a caption is drawn at the full size (as many of its pixels as at scale 1).
TEST_F(RenderTest, AReducedSceneIsStretchedAndWidgetsStaySharp) {
  auto draw = [&](float scale, int& cubePixels, int& captionPixels) {
    run([&](fl::Scene& s) {
      addCamera(s, {0.f, 0.f, -6.f}, kSky);
      addMesh(s, scenes::assets::cube(), {0.f, 0.f, 0.f}, {0.9f, 0.1f, 0.1f, 1.f}, "unlit");
      fl::Object& canvas = addCanvas(s);
      fl::Object& cap = addWidget(s, canvas, {0.f, 180.f}, {240.f, 60.f});
      auto& t = cap.add<fl::Text>();
      t.text = "WELL DONE";
      t.color = {1.f, 1.f, 0.f, 1.f};
      t.fontSize = 40;
    }, 0);
    sdl->renderer()->setSceneScale(scale);
    frame();
    frame();
    EXPECT_FLOAT_EQ(sdl->renderer()->stats().sceneScale, scale);
    cubePixels = count({0.9f, 0.1f, 0.1f, 1.f}, 6, 0, 0, w, h);
    captionPixels = count({1.f, 1.f, 0.f, 1.f}, 40, 0, h / 2, w, h);
    EXPECT_TRUE(near(at(w / 2, h / 2), {0.9f, 0.1f, 0.1f, 1.f}, 6)) << at(w / 2, h / 2);
    EXPECT_TRUE(near(at(3, 3), kSky, 3)) << at(3, 3);
    TearDown();
  };
  int cubeFull = 0, captionFull = 0, cubeHalf = 0, captionHalf = 0;
  draw(1.f, cubeFull, captionFull);
  draw(0.5f, cubeHalf, captionHalf);
  ASSERT_GT(cubeFull, 1000);
  ASSERT_GT(captionFull, 100);
  // Not a quarter of it in a corner: the same place, less the soft band along its edges.
  EXPECT_NEAR(cubeHalf, cubeFull, cubeFull * 0.12) << "the stretched cube covers the same place";
  EXPECT_EQ(captionHalf, captionFull) << "text is not drawn at the reduced size";
}

TEST_F(RenderTest, TheAdaptiveSceneScaleFollowsItsControllerAndAFixedOneStays) {
  // Where the controller settles is tests/backend's; here the renderer draws at what it says.
  run([&](fl::Scene& s) { addCamera(s, {0.f, 0.f, -6.f}, kSky); }, 0);
  fistlane::gl::Renderer& r = *sdl->renderer();
  r.setAdaptiveSceneScale(1.0 / 60.0);
  EXPECT_FLOAT_EQ(r.sceneScale(), 1.f);
  for (int i = 0; i < 3 * fistlane::gl::SceneScaleController::kWindow; ++i) r.noteFramePeriod(1.0 / 20.0);
  EXPECT_LT(r.sceneScale(), 1.f) << "late frames draw fewer pixels";
  const float adapted = r.sceneScale();
  frame();
  EXPECT_FLOAT_EQ(r.stats().sceneScale, adapted) << "the frame is drawn at the scale the controller gave";
  r.setSceneScale(0.75f);
  for (int i = 0; i < 600; ++i) r.noteFramePeriod(1.0 / 10.0);
  EXPECT_FLOAT_EQ(r.sceneScale(), 0.75f) << "a fixed scale stays";
  frame();
  EXPECT_FLOAT_EQ(r.stats().sceneScale, 0.75f);
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// The real "Game" scene, through its own camera and fog, once the intro has cleared the view: a
// cube put in lane 0, in front of the first row, shows in its colour where it projects, and it
// covers the middle of the view as the lane-0 cubes do.
TEST_F(RenderTest, CubeInLaneZeroOfTheGameSceneShowsInItsColour) {
  fistlane::BackendOptions o;
  dataDir = std::filesystem::temp_directory_path() / ("fistlane-render-game-" + std::to_string(::getpid()));
  fl::EngineDesc d;
  d.dataDir = dataDir;
  d.echoLog = false;
  engine = std::make_unique<fl::Engine>(d);
  o.headless = true;
  o.width = 270;
  o.height = 480;
  backend = fistlane::makeSdlBackend(o);
  std::string error;
  ASSERT_TRUE(backend->attach(*engine, error)) << error;
  sdl = dynamic_cast<fistlane::sdl::SdlBackend*>(backend.get());
  scenes::registerAll(*engine);
  engine->settings().setInt("GetTutorial", 1);  // straight into play
  engine->loadScene("Game");
  for (int i = 0; i < 240; ++i) engine->frame(1.f / 60.f);
  fl::Object* targets = engine->scene().find("Targets");
  ASSERT_NE(targets, nullptr);
  ASSERT_GT(targets->childCount(), 0u);
  const fl::Vec3 lane0 = targets->child(0)->position();
  const fl::Vec3 place = lane0 + fl::Vec3(0.f, 0.f, 3.f);
  auto& cube = engine->scene().create("Probe");
  auto& r = cube.add<fl::MeshRenderer>();
  r.mesh = scenes::assets::cube();
  r.material.shader = fl::findShader("unlit");
  r.material.color = {1.f, 0.f, 1.f, 1.f};
  cube.setPosition(place);
  frame();
  fl::Vec2 p = project(place - fl::Vec3(0.f, 0.f, 0.5f));
  EXPECT_TRUE(near(at(p), {1, 0, 1, 1}, 12)) << "at " << p.x << "," << p.y << ": " << at(p);
  EXPECT_LT(std::abs(p.x - w * 0.5f), w * 0.2f);  // lane 0 is the middle lane
}

}  // namespace
}  // namespace rendertest
