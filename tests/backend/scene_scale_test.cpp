// The window's adaptive scene scale fed made-up frame costs: where it settles, and that it stays.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "backend/gl/scene_scale.h"

namespace {

using fistlane::gl::SceneScaleController;
using Costs = std::array<double, SceneScaleController::kLevels>;  // ms at 1, 7/8, 3/4, 5/8, 1/2

struct Outcome {
  float finalScale = 1.f;
  float lowest = 1.f;
  int changes = 0;          // over the whole run
  int changesLastMinute = 0;
};

// Two minutes at 60 Hz (or `frames`) of frames whose period is the cost of the scale they are
// drawn at, with a jitter of +-6 % that changes every frame.
Outcome feed(SceneScaleController& c, const Costs& ms, int frames = 7200) {
  Outcome r;
  for (int f = 0; f < frames; ++f) {
    const int level = c.level();
    const double jitter = 1.0 + 0.06 * std::sin(double(f) * 2.3);
    c.note(ms[std::size_t(level)] * jitter / 1000.0);
    if (c.level() != level) {
      ++r.changes;
      if (f >= frames - 3600) ++r.changesLastMinute;
    }
    r.lowest = std::min(r.lowest, c.scale());
  }
  r.finalScale = c.scale();
  return r;
}

TEST(SceneScaleController, SettlesAtTheSharpestScaleThatHoldsElseTheCheapest) {
  struct Case {
    const char* what;
    Costs ms;
    float settles;
  };
  const Case cases[] = {
      {"on time everywhere: stays sharp", {10, 9, 8, 7, 6}, 1.f},
      {"the stretch costs what the pixels save (1080 x 1920 on two cores): no softer picture for nothing",
       {25, 28, 27, 26, 24.5}, 1.f},
      {"every scale equally slow: the sharpest", {100, 100, 100, 100, 100}, 1.f},
      {"fewer pixels pay: the sharpest that holds", {30, 24, 17, 13, 9}, 0.75f},
      {"only the floor holds", {40, 35, 30, 25, 19}, 0.5f},
      {"nothing holds, the floor is clearly cheapest", {50, 45, 40, 35, 30}, 0.5f},
      {"nothing holds, a middle scale is cheapest", {30, 28, 22, 26, 29}, 0.75f},
  };
  for (const Case& k : cases) {
    SceneScaleController c(1.0 / 60.0);
    const Outcome r = feed(c, k.ms);
    EXPECT_FLOAT_EQ(r.finalScale, k.settles) << k.what;
    EXPECT_EQ(r.changesLastMinute, 0) << k.what << ": it must settle, not swing";
    EXPECT_LE(r.changes, 2 * SceneScaleController::kLevels) << k.what;
    EXPECT_GE(r.lowest, SceneScaleController::kMinScale) << k.what;
  }
}

TEST(SceneScaleController, ComesBackSharperWhenTheSceneGetsLighter) {
  SceneScaleController c(1.0 / 60.0);
  feed(c, {30, 24, 17, 13, 9});
  ASSERT_FLOAT_EQ(c.scale(), 0.75f);
  const Outcome r = feed(c, {15, 13, 11, 9, 8});
  EXPECT_FLOAT_EQ(r.finalScale, 1.f);
  EXPECT_EQ(r.changesLastMinute, 0);
}

TEST(SceneScaleController, APauseSaysNothing) {
  SceneScaleController c(1.0 / 60.0);
  for (int i = 0; i < 600; ++i) c.note(2.0);  // a dragged window: far later than any drawing
  EXPECT_FLOAT_EQ(c.scale(), 1.f);
  EXPECT_EQ(c.cost(0), 0.0);
  // Late frames around a pause still count only among themselves.
  for (int i = 0; i < SceneScaleController::kWindow - 1; ++i) c.note(0.05);
  c.note(2.0);
  c.note(0.05);
  EXPECT_FLOAT_EQ(c.scale(), 1.f) << "the window started again after the pause";
}

TEST(SceneScaleController, AnotherTargetJudgesByItsOwnInterval) {
  SceneScaleController c(1.0 / 30.0);  // a 30 Hz display: 25 ms frames are on time
  const Outcome r = feed(c, {25, 24, 23, 22, 21});
  EXPECT_EQ(r.changes, 0);
  c.reset(1.0 / 60.0);
  EXPECT_LT(feed(c, {25, 24, 23, 22, 16}).finalScale, 1.f);
}

}  // namespace
