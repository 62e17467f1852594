// Euler angles against rotations worked out by hand, the toward-helpers, equality and the generator.
#include <gtest/gtest.h>

#include <set>

#include "platform/math.h"
#include "platform/random.h"

namespace {

using fl::Quat;
using fl::Vec3;

void expectNear(Vec3 a, Vec3 b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Clockwise seen from the axis' positive end, in x right / y up / z forward.
struct AxisCase {
  Vec3 angles;
  Vec3 in, out;
};

TEST(Euler, TurnsClockwiseSeenFromThePositiveEnd) {
  const AxisCase cases[] = {
      {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},   // seen from above: right turns toward the player
      {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},    // forward turns to the right
      {{0, -90, 0}, {1, 0, 0}, {0, 0, 1}},
      {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},    // seen from the right: up tips forward
      {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},    // seen from ahead (looking back at the player): right goes up
      {{0, 0, 90}, {0, 1, 0}, {-1, 0, 0}},
      {{0, 180, 0}, {1, 0, 0}, {-1, 0, 0}},
      {{0, 0, 0}, {1, 2, 3}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "angles " << c.angles.x << "," << c.angles.y << "," << c.angles.z);
    expectNear(fl::euler(c.angles) * c.in, c.out);
  }
}

TEST(Euler, AppliesZThenXThenYAboutFixedAxes) {
  // (90, 90, 0): x first tips up to forward, then y turns forward to the right.
  expectNear(fl::euler(90, 90, 0) * Vec3(0, 1, 0), Vec3(1, 0, 0));
  // (90, 0, 90): z first turns right to up, then x tips up to forward.
  expectNear(fl::euler(90, 0, 90) * Vec3(1, 0, 0), Vec3(0, 0, 1));
  // (0, 90, 90): z turns right to up; y leaves up alone.
  expectNear(fl::euler(0, 90, 90) * Vec3(1, 0, 0), Vec3(0, 1, 0));
  // and the other order would give something else: x after y would tip forward-turned-right.
  const Quat wrongOrder = fl::euler(90, 0, 0) * fl::euler(0, 90, 0);
  EXPECT_FALSE(fl::approxEqual(wrongOrder, fl::euler(90, 90, 0)));
}

TEST(Euler, AnglesComeBackInZeroTo360) {
  const Vec3 cases[] = {{0, 0, 0},     {10, 20, 30},   {-10, -20, -30}, {45, 200, 300},
                        {89, 1, 2},    {0, 359, 0},    {30, 0, 181},    {-45, 90, 0}};
  for (Vec3 a : cases) {
    SCOPED_TRACE(testing::Message() << a.x << "," << a.y << "," << a.z);
    const Vec3 back = fl::eulerAngles(fl::euler(a));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.f);
      EXPECT_LT(back[i], 360.f);
    }
    EXPECT_TRUE(fl::approxEqual(fl::euler(back), fl::euler(a)));
  }
  expectNear(fl::eulerAngles(fl::euler(-10, -20, -30)), Vec3(350, 340, 330), 1e-3f);
  // Straight up or down: the rotation still comes back.
  EXPECT_TRUE(fl::approxEqual(fl::euler(fl::eulerAngles(fl::euler(90, 30, 10))), fl::euler(90, 30, 10)));
  EXPECT_TRUE(fl::approxEqual(fl::euler(fl::eulerAngles(fl::euler(-90, 30, 10))), fl::euler(-90, 30, 10)));
}

TEST(ApproxEqual, VectorsAndRotations) {
  struct V {
    Vec3 a, b;
    bool eq;
  };
  const V vs[] = {{{0, 0, 0}, {0, 0, 0}, true},
                  {{1, 2, 3}, {1, 2, 3 + 5e-6f}, true},     // 2.5e-11 squared
                  {{1, 2, 3}, {1, 2, 3 + 2e-5f}, false},    // 4e-10 squared
                  {{0, 0, 0}, {0.9e-5f, 0, 0}, true},
                  {{0, 0, 0}, {0, 1.1e-5f, 0}, false}};
  for (const auto& c : vs) EXPECT_EQ(fl::approxEqual(c.a, c.b), c.eq) << c.b.z;
  EXPECT_TRUE(fl::approxEqual(fl::euler(0, 10, 0), fl::euler(0, 10.01f, 0)));
  EXPECT_FALSE(fl::approxEqual(fl::euler(0, 10, 0), fl::euler(0, 10.5f, 0)));
  // q and -q are the same rotation.
  EXPECT_TRUE(fl::approxEqual(fl::euler(0, 10, 0), -fl::euler(0, 10, 0)));
  // Not unit: compared as unit quaternions.
  EXPECT_TRUE(fl::approxEqual(fl::euler(20, 0, 0) * 3.f, fl::euler(20, 0, 0)));
}

TEST(MoveToward, StepsOrArrives) {
  struct C {
    Vec3 p, t;
    float d;
    Vec3 want;
  };
  const C cases[] = {{{0, 0, 0}, {10, 0, 0}, 3, {3, 0, 0}},
                     {{0, 0, 0}, {3, 4, 0}, 5, {3, 4, 0}},        // exactly in reach
                     {{0, 0, 0}, {3, 4, 0}, 6, {3, 4, 0}},
                     {{1, 1, 1}, {1, 1, 1}, 0, {1, 1, 1}},
                     {{0, 0, 0}, {0, 0, -8}, 2, {0, 0, -2}},
                     {{0, 0, 0}, {3, 4, 0}, 2.5f, {1.5f, 2, 0}}};
  for (const auto& c : cases) expectNear(fl::moveToward(c.p, c.t, c.d), c.want);
}

TEST(RotateToward, SlerpsByAtMostTheStep) {
  const Quat a = fl::euler(0, 0, 0), b = fl::euler(0, 90, 0);
  EXPECT_NEAR(fl::angleBetween(a, b), 90.f, 1e-3f);
  const Quat r = fl::rotateToward(a, b, 30.f);
  EXPECT_NEAR(fl::angleBetween(a, r), 30.f, 1e-3f);
  EXPECT_NEAR(fl::angleBetween(r, b), 60.f, 1e-3f);
  EXPECT_TRUE(fl::approxEqual(r, fl::euler(0, 30, 0)));
  EXPECT_TRUE(fl::approxEqual(fl::rotateToward(a, b, 90.f), b));
  EXPECT_TRUE(fl::approxEqual(fl::rotateToward(a, b, 500.f), b));
  EXPECT_TRUE(fl::approxEqual(fl::rotateToward(b, b, 0.f), b));
  // The short way round, also when the quaternions have opposite signs.
  const Quat far = -fl::euler(0, 350, 0);
  EXPECT_NEAR(fl::angleBetween(a, fl::rotateToward(a, far, 5.f)), 5.f, 1e-3f);
  EXPECT_TRUE(fl::approxEqual(fl::rotateToward(a, far, 5.f), fl::euler(0, -5, 0)));
}

TEST(AngleBetween, Vectors) {
  EXPECT_NEAR(fl::angleBetween(Vec3(1, 0, 0), Vec3(0, 1, 0)), 90.f, 1e-4f);
  EXPECT_NEAR(fl::angleBetween(Vec3(1, 0, 0), Vec3(-2, 0, 0)), 180.f, 1e-3f);
  EXPECT_NEAR(fl::angleBetween(Vec3(0, 1, 0), Vec3(1, 1, 0)), 45.f, 1e-4f);
  EXPECT_EQ(fl::angleBetween(Vec3(0, 0, 0), Vec3(1, 0, 0)), 0.f);
}

TEST(Random, RangeHasAnExclusiveUpperBound) {
  struct C {
    int a, b;
  };
  for (C c : {C{0, 9}, C{-3, 3}, C{5, 6}, C{0, 2}, C{-100, -90}}) {
    fl::Random r(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
      const int v = r.range(c.a, c.b);
      ASSERT_GE(v, c.a);
      ASSERT_LT(v, c.b);
      seen.insert(v);
    }
    EXPECT_EQ(static_cast<int>(seen.size()), c.b - c.a) << "every value turns up";
  }
  fl::Random r(1);
  EXPECT_EQ(r.range(4, 4), 4);
  EXPECT_EQ(r.range(4, 2), 4);
  EXPECT_EQ(r.range(INT32_MIN, INT32_MAX) < INT32_MAX, true);
}

TEST(Random, OurOwnMappingOfTheRawOutput) {
  // range(a, b) = a + (raw * (b - a)) >> 32: the same draws on every standard library.
  fl::Random r(12345), raw(12345);
  for (int i = 0; i < 100; ++i) {
    const uint32_t x = raw.next();
    EXPECT_EQ(r.range(-5, 1000), -5 + static_cast<int>((static_cast<uint64_t>(x) * 1005u) >> 32));
  }
  // mt19937's first output for the default seed is fixed by the standard.
  fl::Random d;
  EXPECT_EQ(d.next(), 3499211612u);
  fl::Random v(3);
  for (int i = 0; i < 1000; ++i) {
    const float f = v.value();
    ASSERT_GE(f, 0.f);
    ASSERT_LT(f, 1.f);
  }
}

TEST(Random, DerivedSeedsAreStableAndDistinct) {
  std::set<uint32_t> seeds;
  for (uint32_t i = 0; i < 1000; ++i) seeds.insert(fl::deriveSeed(42, i));
  EXPECT_EQ(seeds.size(), 1000u);
  EXPECT_EQ(fl::deriveSeed(42, 7), fl::deriveSeed(42, 7));
  EXPECT_NE(fl::deriveSeed(42, 7), fl::deriveSeed(43, 7));
}

}  // namespace
