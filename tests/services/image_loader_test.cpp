// The bounded image loader: formats, hostile and broken files, the row flip and the downscale.
#include "services/local/image_loader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "platform/helpers.h"
#include "test_images.h"

namespace {

using fistlane::decodeImage;
using fistlane::ImageLimits;
using fistlane::RgbImage;
using svtest::makeRgb;

std::array<int, 3> px(const RgbImage& im, int x, int yFromBottom) {
  const size_t i = (size_t(yFromBottom) * size_t(im.width) + size_t(x)) * 3;
  return {im.rgb[i], im.rgb[i + 1], im.rgb[i + 2]};
}

// A picture whose top half is red and bottom half blue, with a green left column: any flip or
// mirror shows.
std::vector<uint8_t> marked(int w, int h) {
  return makeRgb(w, h, [&](int x, int y) {
    if (x == 0) return std::array<int, 3>{0, 255, 0};
    return y < h / 2 ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{0, 0, 255};
  });
}

std::vector<uint8_t> truncated(std::vector<uint8_t> b, size_t keep) {
  b.resize(std::min(keep, b.size()));
  return b;
}

struct BadCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* expect;  // a word of the reason
};

TEST(ImageLoader, RefusesBrokenHostileAndForeignBytes) {
  const auto png = svtest::encodePng(32, 32, 3, marked(32, 32));
  const auto jpeg = svtest::encodeJpeg(32, 32, marked(32, 32));
  // Pixel data scrambled inside its chunk (after the zlib header), the chunk itself intact.
  std::vector<uint8_t> corrupt = png;
  const size_t idat = std::string(png.begin(), png.end()).find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  for (size_t i = idat + 6; i < corrupt.size() - 16; ++i) corrupt[i] = uint8_t(i * 37);
  // A Huffman table claiming 320 codes: the decoder would write past its tables.
  std::vector<uint8_t> bigHuffman = jpeg;
  const size_t dht = std::string(jpeg.begin(), jpeg.end()).find("\xFF\xC4");
  ASSERT_NE(dht, std::string::npos);
  for (size_t k = 1; k <= 16; ++k) bigHuffman[dht + 4 + k] = 20;
  const std::vector<BadCase> cases = {
      {"empty", {}, "empty"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a PNG or JPEG"},
      {"bmp", {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0}, "not a PNG or JPEG"},
      {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "not a PNG or JPEG"},
      {"png signature only", truncated(png, 8), "header"},
      {"png cut in the header", truncated(png, 20), "corrupt PNG"},
      {"png cut in the pixels", truncated(png, png.size() / 2), "corrupt PNG"},
      {"png corrupt pixels", corrupt, "decode"},
      {"jpeg cut after the start", truncated(jpeg, 4), "header"},
      {"jpeg cut in the middle", truncated(jpeg, jpeg.size() / 2), "corrupt JPEG"},
      {"jpeg huffman table of 320 codes", bigHuffman, "Huffman"},
      // 64 x 64 needs 12 kB; without a cap on the decoder's memory this one inflates 24 MB, and succeeds.
      {"png whose data inflates 2000-fold", svtest::pngBomb(64, 64, 24 << 20), "decode"},
      {"png header declaring 20000 x 20000", svtest::pngHeaderOnly(20000, 20000), "too large"},
      {"png header declaring 16385 x 1", svtest::pngHeaderOnly(16385, 1), "too large"},
      {"png header declaring 9000 x 9000 (81 Mpixel)", svtest::pngHeaderOnly(9000, 9000), "too large"},
      {"png header declaring 2^31 x 1", svtest::pngHeaderOnly(0x80000000u, 1), "too large"},
      {"png header declaring 0 x 0", svtest::pngHeaderOnly(0, 0), "header"},
      {"jpeg header declaring 60000 x 60000", svtest::jpegHeaderOnly(60000, 60000), "too large"},
      {"jpeg header declaring 0 x 100", svtest::jpegHeaderOnly(0, 100), "header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto img = decodeImage(c.bytes, 1024, error);
    EXPECT_FALSE(img.has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    // Our own check speaks, not the decoder's ("too large" from it would be in parentheses).
    if (std::string(c.expect) == "too large") {
      EXPECT_EQ(error.rfind("image too large (", 0), 0u) << error;
    }
  }
}

TEST(ImageLoader, DecodesPngAndJpegWithRowsBottomUp) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int tolerance;  // JPEG is lossy
  };
  const int w = 40, h = 30;
  const auto rgb = marked(w, h);
  std::vector<uint8_t> rgba, grey;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  }
  const std::vector<Case> cases = {
      {"png rgb", svtest::encodePng(w, h, 3, rgb), 0},
      {"png rgba", svtest::encodePng(w, h, 4, rgba), 0},
      {"jpeg", svtest::encodeJpeg(w, h, rgb, 100), 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto img = decodeImage(c.bytes, 1024, error);
    ASSERT_TRUE(img) << error;
    EXPECT_EQ(img->width, w);
    EXPECT_EQ(img->height, h);
    ASSERT_EQ(img->rgb.size(), size_t(w * h * 3));
    auto near = [&](std::array<int, 3> got, std::array<int, 3> want) {
      for (int k = 0; k < 3; ++k)
        if (std::abs(got[k] - want[k]) > c.tolerance) return false;
      return true;
    };
    // Row 0 is the bottom of the picture: blue; the top row is red; the left column green.
    EXPECT_TRUE(near(px(*img, 20, 0), {0, 0, 255}));
    EXPECT_TRUE(near(px(*img, 20, h - 1), {255, 0, 0}));
    EXPECT_TRUE(near(px(*img, 0, 5), {0, 255, 0}));
    EXPECT_TRUE(near(px(*img, w - 1, h - 1), {255, 0, 0}));
  }

  // Thin pictures, whose decoder planes are padded far beyond their pixel count, still decode.
  for (auto [tw, th] : {std::pair{4000, 1}, std::pair{1, 4000}, std::pair{16384, 2}}) {
    SCOPED_TRACE(std::to_string(tw) + " x " + std::to_string(th));
    const auto thin = makeRgb(tw, th, [](int x, int y) { return std::array<int, 3>{x & 255, y & 255, 128}; });
    for (const auto& bytes : {svtest::encodeJpeg(tw, th, thin, 90), svtest::encodePng(tw, th, 3, thin)}) {
      std::string error;
      auto img = decodeImage(bytes, 1024, error);
      ASSERT_TRUE(img) << error;
      EXPECT_EQ(std::max(img->width, img->height), 1024);
    }
  }

  // Grey pictures come out as three equal channels.
  grey.assign(size_t(w * h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) grey[size_t(y * w + x)] = uint8_t(y * 8);
  std::string error;
  auto img = decodeImage(svtest::encodePng(w, h, 1, grey), 1024, error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(px(*img, 3, 0), (std::array<int, 3>{(h - 1) * 8, (h - 1) * 8, (h - 1) * 8}));
  EXPECT_EQ(px(*img, 3, h - 1), (std::array<int, 3>{0, 0, 0}));
}

TEST(ImageLoader, FitsTheLongerSideKeepingTheAspect) {
  struct Case {
    int w, h, maxSize, outW, outH;
  };
  const Case cases[] = {
      {2048, 1024, 1024, 1024, 512}, {1000, 3000, 1024, 341, 1024}, {1024, 1024, 1024, 1024, 1024},
      {800, 600, 1024, 800, 600},    {3000, 1, 1024, 1024, 1},      {4000, 3000, 1024, 1024, 768},
      {1025, 1025, 1024, 1024, 1024}, {5, 1300, 1024, 4, 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    int w = 0, h = 0;
    fistlane::fitWithin(c.w, c.h, c.maxSize, w, h);
    EXPECT_EQ(w, c.outW);
    EXPECT_EQ(h, c.outH);
  }
  // Through the decoder, with the flip kept on a downscaled picture.
  std::string error;
  auto img = decodeImage(svtest::encodePng(2100, 700, 3, marked(2100, 700)), 1024, error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(img->width, 1024);
  EXPECT_EQ(img->height, 341);
  EXPECT_EQ(px(*img, 500, 0), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(px(*img, 500, 340), (std::array<int, 3>{255, 0, 0}));
}

TEST(ImageLoader, DownscaleAveragesTheAreaEachPixelCovers) {
  // Stripes of one pixel average to grey; a 3 -> 2 step splits the middle pixel between both.
  const auto stripes = makeRgb(4, 2, [](int x, int) {
    const int v = x % 2 ? 255 : 0;
    return std::array<int, 3>{v, v, v};
  });
  auto out = fistlane::downscaleFlipRgb(stripes.data(), 4, 2, 2, 1);
  EXPECT_EQ(out, (std::vector<uint8_t>{128, 128, 128, 128, 128, 128}));

  const std::vector<uint8_t> ramp = {0, 0, 0, 90, 90, 90, 180, 180, 180};
  out = fistlane::downscaleFlipRgb(ramp.data(), 3, 1, 2, 1);
  EXPECT_EQ(out, (std::vector<uint8_t>{30, 30, 30, 150, 150, 150}));

  // Top-down rows in, bottom-up rows out, at full size too.
  const std::vector<uint8_t> twoRows = {1, 2, 3, 4, 5, 6};  // 1 x 2: top (1,2,3), bottom (4,5,6)
  out = fistlane::downscaleFlipRgb(twoRows.data(), 1, 2, 1, 2);
  EXPECT_EQ(out, (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
}

TEST(ImageLoader, FilesAreBoundedBeforeTheyAreRead) {
  fltest::TempDir dir;
  const auto good = dir.path / "good.png";
  svtest::writeFile(good, svtest::encodePng(64, 16, 3, marked(64, 16)));

  std::string error;
  auto tex = fistlane::loadImageTexture(good, 32, error);
  ASSERT_TRUE(tex) << error;
  EXPECT_EQ(tex->width(), 32);
  EXPECT_EQ(tex->height(), 8);
  EXPECT_EQ(tex->getPixel(16, 0), (fl::Color{0.f, 0.f, 1.f, 1.f}));

  ImageLimits small;
  small.maxFileBytes = 100;
  struct Case {
    const char* name;
    std::filesystem::path path;
    ImageLimits limits;
    const char* expect;
  };
  const Case cases[] = {
      {"missing", dir.path / "missing.png", {}, "no such file"},
      {"a folder", dir.path, {}, "not a regular file"},
      {"over the byte limit", good, small, "too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    error.clear();
    EXPECT_FALSE(fistlane::loadImageTexture(c.path, 1024, error, c.limits));
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    EXPECT_EQ(error.rfind(c.path.string(), 0), 0u) << "the reason names the file: " << error;
  }
  error.clear();
  EXPECT_FALSE(fistlane::loadImageTexture(good, 0, error));
  EXPECT_NE(error.find("invalid maximum size"), std::string::npos) << error;
}

}  // namespace
