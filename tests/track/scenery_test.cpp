// Side cubes and the camera's fog pass through the real loop.
#include <cmath>

#include "platform/render.h"
#include "track/occlusion_fog.h"
#include "track/sidecube.h"
#include "track_fixture.h"

namespace {

using tracktest::Game;

struct BobCase {
  float startY;
  int ticksToFour;  // first arrival at the lower turning point
};

TEST(Sidecube, BobsBetweenFourAndSevenFromWhereverItStarts) {
  for (BobCase c : {BobCase{10.f, 600}, BobCase{4.f, 0}, BobCase{5.5f, 150}}) {
    SCOPED_TRACE("start y " + std::to_string(c.startY));
    Game g;
    fl::Object& o = g.scene().create("TestSidecube");
    o.setLocalPosition({3.f, c.startY, 20.f});
    o.add<Sidecube>();
    std::vector<float> ys;
    g.engine->afterFixedStep = [&] { ys.push_back(o.localPosition().y); };
    // From the lower turn, 300 ticks up and 300 down make one full bob; 700 covers that with 100
    // to spare.
    g.steps(c.ticksToFour + 700);
    // The hook holds ys by reference, and ys is destroyed before g, so the hook is dropped first.
    g.engine->afterFixedStep = nullptr;

    // Ticks count from 1: at(1) is the height after the first fixed step, stored at index 0.
    auto at = [&](int tick) { return ys[static_cast<std::size_t>(tick - 1)]; };
    if (c.ticksToFour > 0) {
      // Five ticks before arrival the cube is still 5 * 0.01 = 0.05 above 4.
      EXPECT_NEAR(at(c.ticksToFour - 5), 4.05f, 0.02f);
      EXPECT_NEAR(at(c.ticksToFour + 1), 4.f, 0.02f);  // arrival lands exactly on the turning point
    } else {
      EXPECT_NEAR(at(1), 4.01f, 1e-4f) << "a cube at 4 turns upward at once";
    }
    float lo = 100.f, hi = -100.f;
    // Starts past the arrival, so the descent from 10 cannot push hi above 7.
    for (std::size_t i = static_cast<std::size_t>(c.ticksToFour) + 1; i < ys.size(); ++i) {
      lo = std::min(lo, ys[i]);
      hi = std::max(hi, ys[i]);
      // One tick's move is 0.01; the extra 0.0001 takes up float rounding. A snap at either turn
      // would fail here.
      EXPECT_LE(std::fabs(ys[i] - ys[i - 1]), 0.0101f);
    }
    EXPECT_NEAR(lo, 4.f, 1e-4f);
    EXPECT_NEAR(hi, 7.f, 1e-4f);
    EXPECT_NEAR(at(c.ticksToFour + 301), 7.f, 0.02f);
    EXPECT_EQ(o.localPosition().x, 3.f);
    EXPECT_EQ(o.localPosition().z, 20.f);
  }
}

TEST(SidecubeScene, TheSceneSideCubesKeepToTheirBand) {
  Game g;
  std::vector<fl::Object*> sides;
  g.scene().forEach([&](fl::Object& o) {
    if (o.get<Sidecube>()) sides.push_back(&o);
  });
  // With no side cube in the scene the loop below would pass having checked nothing.
  ASSERT_FALSE(sides.empty());
  g.seconds(20.0);
  for (fl::Object* s : sides) {
    EXPECT_GE(s->localPosition().y, 4.f - 1e-4f);
    EXPECT_LE(s->localPosition().y, 7.f + 1e-4f);
  }
}

TEST(OcclusionFog, EachPictureGoesThroughTheFogMaterialWithTheCurrentValues) {
  Game g;
  auto& gfx = dynamic_cast<fl::NullGraphics&>(g.engine->graphics());
  OcclusionFog& fog = *g.moving().occlusionFog;
  ASSERT_TRUE(fog.curShader);
  EXPECT_EQ(fog.curShader->name, "fog");
  g.steps(1);
  ASSERT_TRUE(fog.curMaterial);
  const fl::Material* made = fog.curMaterial.get();
  EXPECT_EQ(gfx.lastMaterial, made);
  EXPECT_TRUE(fog.maincamera->wantsDepthTexture);

  fog.FogColor = {0.1f, 0.2f, 0.3f, 0.75f};
  fog.FogMin = 3.f;
  fog.FogMax = 9.f;
  const int blits = gfx.blits;
  g.steps(1);
  EXPECT_EQ(gfx.blits, blits + 1);
  EXPECT_EQ(fog.curMaterial.get(), made) << "the material is made once";
  // The opening fade lowers w in this same frame before the picture: the pass takes it as it is then.
  EXPECT_EQ(made->getVector("_FogColor"), fog.FogColor);
  // Narrowed to three components because the fade changes w, while the colour itself must stay as
  // set.
  EXPECT_EQ(fl::Vec3(fog.FogColor), fl::Vec3(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(made->getFloat("_FogMinDistance"), 3.f);
  EXPECT_EQ(made->getFloat("_FogMaxDistance"), 9.f);

  fog.curShader = nullptr;  // without a shader the picture passes through unchanged
  g.steps(1);
  EXPECT_EQ(gfx.lastMaterial, nullptr);
  // Counted from before both frames: the one without a shader still makes its one blit.
  EXPECT_EQ(gfx.blits, blits + 2);
}

}  // namespace
