// The pure logic of drawing: camera projection and rays, particles, materials, textures, sound calls.
#include <gtest/gtest.h>

#include "helpers.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "platform/texture.h"

namespace {

using fl::Object;
using fl::Vec2;
using fl::Vec3;
using fl::Vec4;

// Points are projected by hand with the perspective divide, and one result is then fed back
// through screenRay, so the two directions of the mapping check each other.
TEST(Camera, LooksAlongItsOwnPlusZWithScreenYUp) {
  fltest::TestEngine t;
  Object& o = t.scene().create("cam");
  auto& cam = o.add<fl::Camera>();
  o.setLocalPosition({0, 2, -5});
  const Vec2 screen{1080, 1920};
  auto project = [&](Vec3 p) {
    Vec4 c = cam.viewProjection(screen) * Vec4(p, 1.f);
    return Vec3(c) / c.w;
  };
  // The camera stands at (0, 2, -5), so this point lies ten units straight ahead at the same
  // height and has to land in the middle.
  const Vec3 centre = project({0, 2, 5});
  EXPECT_NEAR(centre.x, 0.f, 1e-5f);
  EXPECT_NEAR(centre.y, 0.f, 1e-5f);
  EXPECT_GT(project({1, 2, 5}).x, 0.f) << "world right is screen right";
  EXPECT_GT(project({0, 3, 5}).y, 0.f) << "world up is screen up";
  EXPECT_GT(project({0, 2, 50}).z, project({0, 2, 5}).z) << "farther is deeper";
  // The ray through a screen point runs back through what projects there.
  const Vec3 target{1.5f, 0.5f, 12.f};
  const Vec3 ndc = project(target);
  Vec3 origin, dir;
  // Normalised coordinates run from -1 to 1 and are mapped to pixels here: x = 0 becomes 540 of
  // 1080. A y of 1 becomes 1920, so screenRay takes pixel y growing upwards.
  cam.screenRay({(ndc.x + 1) * 0.5f * screen.x, (ndc.y + 1) * 0.5f * screen.y}, screen, origin, dir);
  EXPECT_NEAR(glm::length(dir), 1.f, 1e-5f);
  const Vec3 toTarget = glm::normalize(target - origin);
  // Only directions are compared, because the ray's distance to the target does not matter. A dot
  // product of 0.99999 allows about a quarter of a degree.
  EXPECT_GT(glm::dot(toTarget, dir), 0.99999f);
  // Turned to look along world +x.
  o.setLocalRotation(fl::euler(0, 90, 0));
  // The middle of the screen is the view axis, so this ray is the camera's own forward direction.
  cam.screenRay(screen * 0.5f, screen, origin, dir);
  EXPECT_LT(glm::length(dir - Vec3(1, 0, 0)), 1e-5f);
}

TEST(Render, ShadersMeshesAndMaterials) {
  EXPECT_EQ(fl::findShader("holo"), fl::findShader("holo"));
  EXPECT_NE(fl::findShader("holo"), fl::findShader("emission"));
  EXPECT_EQ(fl::findShader("fog")->name, "fog");
  // Both meshes come from the same empty input, so the ids have to tell objects apart and not
  // contents.
  auto a = fl::makeMesh({}), b = fl::makeMesh({});
  EXPECT_NE(a->id, b->id);
  EXPECT_NE(a->id, 0u);
  fl::Material m;
  // A property that was never set reads as the fallback passed by the caller.
  EXPECT_EQ(m.getFloat("_DotProduct", 0.5f), 0.5f);
  m.setFloat("_DotProduct", 2.f);
  EXPECT_EQ(m.getFloat("_DotProduct"), 2.f);
  m.setVector("_FogColor", {1, 2, 3, 4});
  EXPECT_EQ(m.getVector("_FogColor"), Vec4(1, 2, 3, 4));
  EXPECT_EQ(m.getVector("none", Vec4(7)), Vec4(7));
  fl::Animator an;
  EXPECT_FALSE(an.getBool("FistIn"));
  an.setBool("FistIn", true);
  EXPECT_TRUE(an.getBool("FistIn"));
}

TEST(Particles, ABurstFromTheObjectThatAgesAndGoes) {
  fltest::TestEngine t;
  Object& o = t.scene().create("fx");
  o.setLocalPosition({1, 2, 3});
  auto& em = o.add<fl::ParticleEmitter>();
  em.burstCount = 30;
  em.lifetime = 0.5f;
  em.speed = 2.f;
  em.startColor = fl::redColor;
  // play() emits the whole burst at once, so the particles can be checked before any frame has
  // run.
  em.play();
  ASSERT_EQ(em.particles.size(), 30u);
  EXPECT_TRUE(em.isPlaying());
  for (const auto& p : em.particles) {
    EXPECT_EQ(p.position, Vec3(1, 2, 3));
    // The speed is the same for the whole burst and only the direction is scattered.
    EXPECT_NEAR(glm::length(p.velocity), 2.f, 1e-4f);
    EXPECT_EQ(p.color, fl::redColor);
  }
  EXPECT_NE(em.particles[0].velocity, em.particles[1].velocity);
  // Taken by value, since the particle list is emptied before the next burst is compared with it.
  const Vec3 v0 = em.particles[0].velocity;
  t.engine.frame(0.1f);
  // One frame moves a particle by velocity times frame time, here 0.2 units, with no gravity or
  // drag mixed in.
  EXPECT_LT(glm::length(em.particles[0].position - (Vec3(1, 2, 3) + v0 * 0.1f)), 1e-5f);
  // Six frames in all make an age of 0.6 s, clearly past the 0.5 s lifetime, so rounding in the
  // summed time cannot matter.
  for (int i = 0; i < 5; ++i) t.engine.frame(0.1f);
  EXPECT_TRUE(em.particles.empty());
  EXPECT_FALSE(em.isPlaying());
  em.play();
  EXPECT_NE(em.particles[0].velocity, v0) << "the next burst scatters differently";
  em.stop();
  EXPECT_TRUE(em.particles.empty());
}

TEST(NullGraphics, RunsTheImagePassesOfTheMainCamera) {
  fltest::TestEngine t;
  std::vector<std::string> j;
  Object& cam = t.scene().create("cam");
  cam.add<fl::Camera>();
  cam.add<fltest::Recorder>(&j, "fog");
  Object& other = t.scene().create("other");
  // This recorder would log as well if the passes ran for a camera that is not the main one.
  other.add<fl::Camera>().isMain = false;
  other.add<fltest::Recorder>(&j, "other");
  t.engine.frame(0.f);
  EXPECT_EQ(fltest::only(j, "picture"), std::vector<std::string>{"fog:picture"});
  cam.setActive(false);
  t.engine.frame(0.f);
  // The journal still holds the entry of the first frame alone: an inactive main camera gets no
  // image pass, and the other camera does not take its place.
  EXPECT_EQ(fltest::only(j, "picture").size(), 1u);
}

TEST(Texture, PixelsBlocksWrapAndRawBytes) {
  // Raw data holds three bytes per pixel, so channel k of pixel (x, y) lies at (y * width + x) * 3
  // + k. No alpha is stored, and it reads back as 1.
  fl::Texture tex(4, 2);
  EXPECT_EQ(tex.getPixel(0, 0), Vec4(0, 0, 0, 1));
  tex.setPixel(1, 0, {1, 0.5f, 0, 1});
  EXPECT_EQ(tex.rawData()[3], 255);
  // Green 0.5 is 127.5 of 255 and is rounded up.
  EXPECT_EQ(tex.rawData()[4], 128);
  tex.setPixel(3, 1, {0, 0, 1, 1});
  EXPECT_EQ(tex.rawData()[(1 * 4 + 3) * 3 + 2], 255) << "row 1 is the upper row, stored second";
  // With a width of 4, column -1 wraps round to column 3.
  EXPECT_EQ(tex.getPixel(-1, 1), tex.getPixel(3, 1)) << "repeat";
  tex.wrap = fl::WrapMode::Clamp;
  // Clamping pulls (9, 9) back to the last column and row, (3, 1).
  EXPECT_EQ(tex.getPixel(9, 9), tex.getPixel(3, 1));
  tex.setPixel(9, 9, {1, 1, 1, 1});  // outside: ignored
  auto block = tex.getPixels(1, 0, 3, 2);
  ASSERT_EQ(block.size(), 6u);
  EXPECT_EQ(block[0], tex.getPixel(1, 0));
  // Blocks run row by row from the lower left: the second row's third pixel is 1 * 3 + 2 = 5,
  // which is texture pixel (1 + 2, 0 + 1).
  EXPECT_EQ(block[5], tex.getPixel(3, 1));
  fl::Texture copy(3, 2);
  copy.setPixels(0, 0, 3, 2, block);
  EXPECT_EQ(copy.getPixel(2, 1), tex.getPixel(3, 1));
  const uint64_t v = copy.version();
  copy.apply();
  // The version has to rise on apply() so that a holder of an older number can tell that the
  // texture changed.
  EXPECT_GT(copy.version(), v);
  EXPECT_FALSE(copy.loadRawData(std::vector<uint8_t>(5)));
  EXPECT_EQ(copy.getPixel(2, 1), tex.getPixel(3, 1)) << "a wrong-sized block changes nothing";
  // Exactly 3 * 2 * 3 = 18 bytes fit this texture; any other size is refused as a whole.
  EXPECT_TRUE(copy.loadRawData(std::vector<uint8_t>(18, 255)));
  EXPECT_EQ(copy.getPixel(0, 0), Vec4(1, 1, 1, 1));
  // Sizes below one are raised to one, so a texture has at least one pixel.
  fl::Texture tiny(0, -3);
  EXPECT_EQ(tiny.width(), 1);
  EXPECT_EQ(tiny.height(), 1);
}

TEST(Audio, OneShotsGoThroughTheEngineDevice) {
  fltest::TestEngine t;
  Object& o = t.scene().create("Char");
  auto& src = o.add<fl::AudioSource>();
  auto clip = std::make_shared<fl::AudioClip>();
  clip->name = "swish";
  src.playOneShot(clip);
  src.playOneShot(nullptr);
  // The cast is unchecked and relies on the test engine running with the null device.
  auto& out = static_cast<fl::NullAudio&>(t.engine.audio());
  EXPECT_EQ(out.played, std::vector<std::string>{"swish"});
  out.setMasterVolume(0.f);
  EXPECT_EQ(out.masterVolume(), 0.f);
}

TEST(Audio, NullDeviceKeepsOnlyTheCurrentFramesClipsAndACountPerName) {
  fltest::TestEngine t;
  Object& o = t.scene().create("Char");
  auto& src = o.add<fl::AudioSource>();
  auto swish = std::make_shared<fl::AudioClip>();
  swish->name = "swish";
  auto hit = std::make_shared<fl::AudioClip>();
  hit->name = "break";
  auto& out = static_cast<fl::NullAudio&>(t.engine.audio());
  for (int f = 0; f < 500; ++f) {
    // The frame comes before the calls, so what the last round plays is still listed after the
    // loop. That round is f = 499, which is odd, so "break" is not in it.
    t.engine.frame(1.f / 60.f);
    src.playOneShot(swish);
    if (f % 2 == 0) src.playOneShot(hit);
  }
  EXPECT_EQ(out.played, std::vector<std::string>{"swish"}) << "the last frame's clips only";
  EXPECT_EQ(out.count("swish"), 500);
  EXPECT_EQ(out.count("break"), 250);
  EXPECT_EQ(out.count("lifes"), 0);
  t.engine.frame(1.f / 60.f);
  EXPECT_TRUE(out.played.empty()) << "a new frame starts with no clips";
  EXPECT_EQ(out.count("swish"), 500);
}

}  // namespace
