// The canvas scale of the web page: how it follows the frame rate, and widgets drawn at its size.
#include "app/web/canvas_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace {

using fistlane::web::CanvasScale;

constexpr double kFrame = 1.0 / 60.0;

// Feeds `frames` frames of `period` seconds; returns the scale after them.
float run(CanvasScale& c, int frames, double period) {
  for (int i = 0; i < frames; ++i) c.note(period);
  return c.scale();
}

TEST(CanvasScale, LateFramesStepDownToTheFloorAndOnTimeFramesBackUp) {
  CanvasScale c;
  EXPECT_EQ(c.scale(), 1.f);
  EXPECT_EQ(run(c, 19, 2 * kFrame), 1.f);  // less than a window says nothing yet
  EXPECT_EQ(run(c, 1, 2 * kFrame), 0.875f);
  EXPECT_EQ(run(c, 200, 2 * kFrame), 0.5f);  // never below the floor
  EXPECT_EQ(run(c, 119, kFrame), 0.5f);
  EXPECT_EQ(run(c, 1, kFrame), 0.625f);  // two seconds on time: one step sharper
  EXPECT_EQ(run(c, 120 * 3, kFrame), 1.f);
  EXPECT_EQ(run(c, 600, kFrame), 1.f);  // and no further
}

TEST(CanvasScale, FramesSlightlyLateOrPausedAndSingleStallsMoveNothing) {
  struct Case {
    const char* what;
    double period;
    int stallEvery = 0;  // one frame of 0.3 s in this many
  } cases[] = {{"within the margin", kFrame * 1.2},
               {"a hidden tab", 2.0},
               {"a long stall", 0.6},
               {"a stall now and then, slow frames between", kFrame * 1.2, 45},
               {"a stall in every window", kFrame * 1.2, 20}};
  for (const Case& k : cases) {
    CanvasScale c;
    run(c, 40, 2 * kFrame);  // down to 0.75
    ASSERT_EQ(c.scale(), 0.75f) << k.what;
    for (int i = 1; i <= 1000; ++i) c.note(k.stallEvery && i % k.stallEvery == 0 ? 0.3 : k.period);
    EXPECT_EQ(c.scale(), 0.75f) << k.what;
  }
}

// A late frame is one the display showed twice; a few of them in a window are a frame rate that
// the player sees (three in twenty: about 55 fps), however fast the frames between them are.
TEST(CanvasScale, ThreeLateFramesInAWindowAreAStepDownTwoAreNot) {
  struct Case {
    int lateEvery;  // one frame of two intervals in this many, on time between them
    float after;    // the scale after three windows of them, from 1: a step for each with three
  } cases[] = {{7, 0.75f}, {6, 0.625f}, {10, 1.f}, {20, 1.f}};
  for (const Case& k : cases) {
    CanvasScale c;
    for (int i = 1; i <= 60; ++i) c.note(i % k.lateEvery == 0 ? 2 * kFrame : kFrame);
    EXPECT_EQ(c.scale(), k.after) << "one late frame in " << k.lateEvery;
  }
  // Two late frames in a window hold the scale where it is: no step up either.
  CanvasScale c;
  run(c, 20, 2 * kFrame);
  ASSERT_EQ(c.scale(), 0.875f);
  for (int i = 1; i <= 600; ++i) c.note(i % 10 == 0 ? 2 * kFrame : kFrame);
  EXPECT_EQ(c.scale(), 0.875f);
}

TEST(CanvasScale, AStepUpThatIsLateAtOnceWaitsLongerNextTime) {
  CanvasScale c;
  run(c, 20, 2 * kFrame);  // 0.875
  ASSERT_EQ(run(c, 120, kFrame), 1.f);
  ASSERT_EQ(run(c, 20, 2 * kFrame), 0.875f);  // 1 does not fit
  EXPECT_EQ(run(c, 239, kFrame), 0.875f);     // twice the wait before trying again
  EXPECT_EQ(run(c, 1, kFrame), 1.f);
  ASSERT_EQ(run(c, 20, 2 * kFrame), 0.875f);
  EXPECT_EQ(run(c, 479, kFrame), 0.875f);
  EXPECT_EQ(run(c, 1, kFrame), 1.f);
  // A step up that holds for a while before frames come late is no failed try: the wait stays.
  ASSERT_EQ(run(c, 200, kFrame), 1.f);
  ASSERT_EQ(run(c, 20, 2 * kFrame), 0.875f);
  EXPECT_EQ(run(c, 480, kFrame), 1.f);
}

TEST(CanvasScale, AFixedScaleIgnoresTheFrameRateAndStaysInRange) {
  struct Case {
    float asked, kept;
  } cases[] = {{0.75f, 0.75f}, {1.f, 1.f}, {0.2f, 0.5f}, {3.f, 1.f}};
  for (const Case& k : cases) {
    CanvasScale c;
    c.fix(k.asked);
    EXPECT_FALSE(c.adaptive());
    EXPECT_EQ(run(c, 500, 3 * kFrame), k.kept) << k.asked;
    EXPECT_EQ(run(c, 500, kFrame), k.kept) << k.asked;
  }
}

TEST(ScaleWidgets, EveryWidgetLandsWhereTheFullSizeOneWouldScaledDown) {
  fl::DrawList list;
  list.screenSize = {540.f, 960.f};
  fl::WidgetQuad q;
  q.corners[0] = {10.f, 20.f};
  q.corners[1] = {110.f, 20.f};
  q.corners[2] = {110.f, 70.f};
  q.corners[3] = {10.f, 70.f};
  list.quads.push_back(q);
  fl::TextDraw t;
  t.rect = {{100.f, 400.f}, {300.f, 440.f}};
  t.pixelSize = 32.f;
  // Turned by 30 degrees and grown by 1.5 about the pivot (200, 420).
  glm::mat3 m(1.f);
  const fl::Vec2 pivot(200.f, 420.f);
  const float a = glm::radians(30.f), k = 1.5f;
  const glm::mat3 toPivot(1, 0, 0, 0, 1, 0, pivot.x, pivot.y, 1), back(1, 0, 0, 0, 1, 0, -pivot.x, -pivot.y, 1);
  const glm::mat3 turn(k * std::cos(a), k * std::sin(a), 0, -k * std::sin(a), k * std::cos(a), 0, 0, 0, 1);
  m = toPivot * turn * back;
  t.transform = m;
  list.texts.push_back(t);
  list.clips.push_back({{5.f, 5.f}, {200.f, 300.f}});

  const float s = 0.75f;
  fistlane::web::scaleWidgets(list, s);
  EXPECT_EQ(list.screenSize, fl::Vec2(405.f, 720.f));
  EXPECT_EQ(list.quads[0].corners[2], fl::Vec2(82.5f, 52.5f));
  EXPECT_EQ(list.texts[0].rect.min, fl::Vec2(75.f, 300.f));
  EXPECT_EQ(list.texts[0].rect.max, fl::Vec2(225.f, 330.f));
  EXPECT_FLOAT_EQ(list.texts[0].pixelSize, 24.f);
  EXPECT_EQ(list.clips[0].max, fl::Vec2(150.f, 225.f));
  // A glyph corner of the text, through the scaled turn, is the full-size one scaled down.
  for (const fl::Vec2 p : {fl::Vec2(100.f, 400.f), fl::Vec2(300.f, 440.f), pivot}) {
    const fl::Vec2 full = fl::Vec2(m * fl::Vec3(p, 1.f)) * s;
    const fl::Vec2 drawn = fl::Vec2(list.texts[0].transform * fl::Vec3(p * s, 1.f));
    EXPECT_NEAR(drawn.x, full.x, 1e-3f);
    EXPECT_NEAR(drawn.y, full.y, 1e-3f);
  }
}

}  // namespace
