// The CPU mip chain: sizes halve down to one texel, each texel the rounded mean of the ones above,
// odd sizes fold their last row or column in, and a level limit stops the chain.
#include <gtest/gtest.h>

#include <vector>

#include "backend/gl/gl_mipmaps.h"

namespace {

using fistlane::gl::mipChain;

TEST(MipChain, HalvesEachSideDownToOneTexel) {
  struct Case {
    int w, h, maxLevel;
    std::vector<std::pair<int, int>> sizes;
  };
  const Case cases[] = {
      {8, 4, 0, {{8, 4}, {4, 2}, {2, 1}, {1, 1}}},
      {5, 3, 0, {{5, 3}, {2, 1}, {1, 1}}},
      {1, 1, 0, {{1, 1}}},
      {128, 128, 7, {{128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
      {16, 16, 2, {{16, 16}, {8, 8}, {4, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " limit " + std::to_string(c.maxLevel));
    const std::vector<uint8_t> px(size_t(c.w) * c.h * 3, 7);
    const auto levels = mipChain(px.data(), c.w, c.h, 3, c.maxLevel);
    ASSERT_EQ(levels.size(), c.sizes.size());
    for (size_t i = 0; i < levels.size(); ++i) {
      EXPECT_EQ(levels[i].width, c.sizes[i].first) << "level " << i;
      EXPECT_EQ(levels[i].height, c.sizes[i].second) << "level " << i;
      ASSERT_EQ(levels[i].pixels.size(), size_t(levels[i].width) * levels[i].height * 3);
      for (uint8_t v : levels[i].pixels) ASSERT_EQ(v, 7) << "a flat picture stays flat, level " << i;
    }
  }
}

TEST(MipChain, EachTexelIsTheMeanOfTheTexelsItCovers) {
  // 3 x 2, one channel: the odd column joins the last texel of the row below, rounding to nearest.
  const std::vector<uint8_t> px = {0, 10, 255,  //
                                   20, 31, 0};
  const auto levels = mipChain(px.data(), 3, 2, 1);
  ASSERT_EQ(levels.size(), 2u);
  ASSERT_EQ(levels[1].pixels.size(), 1u);
  EXPECT_EQ(levels[1].pixels[0], (0 + 10 + 255 + 20 + 31 + 0 + 3) / 6);

  // Channels stay apart: a red-left, blue-right RGBA picture halves to purple, alpha kept.
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 255,  //
                                     255, 0, 0, 255, 0, 0, 255, 255};
  const auto two = mipChain(rgba.data(), 2, 2, 4);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].pixels, (std::vector<uint8_t>{128, 0, 128, 255}));
}

TEST(MipChain, NothingToShrinkGivesNoLevels) {
  const uint8_t px[4] = {1, 2, 3, 4};
  EXPECT_TRUE(mipChain(nullptr, 4, 4, 3).empty());
  EXPECT_TRUE(mipChain(px, 0, 4, 1).empty());
  EXPECT_TRUE(mipChain(px, 4, 1, 0).empty());
}

}  // namespace
