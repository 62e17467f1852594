// The bounded image loader: formats, hostile and broken files, the row flip and the downscale.
#include "services/local/image_loader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cctype>
#include <cstring>

#include "platform/helpers.h"
#include "test_images.h"

// The reference the PNG pixels are compared with: the decoder the game used before (trusted input
// only, here).
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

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

// The offset of the first segment with this marker in a JPEG's headers.
size_t segment(const std::vector<uint8_t>& jpeg, uint8_t marker) {
  for (size_t i = 2; i + 4 <= jpeg.size();) {
    if (jpeg[i] != 0xFF) break;
    if (jpeg[i + 1] == marker) return i;
    if (jpeg[i + 1] == 0xDA) break;
    i += 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
  }
  ADD_FAILURE() << "no segment FF " << std::hex << int(marker);
  return 0;
}

// The JPEG without its Huffman table segments.
std::vector<uint8_t> withoutHuffmanTables(const std::vector<uint8_t>& jpeg) {
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) {
    const size_t len = 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    if (jpeg[i + 1] != 0xC4) out.insert(out.end(), jpeg.begin() + long(i), jpeg.begin() + long(i + len));
    i += len;
  }
  out.insert(out.end(), jpeg.begin() + long(i), jpeg.end());
  return out;
}

// A smooth picture (JPEG changes it little), top-down RGB.
std::vector<uint8_t> gradient(int w, int h) {
  return makeRgb(w, h, [&](int x, int y) {
    return std::array<int, 3>{x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 128};
  });
}

// FISTLANE_CORPUS_OUT=DIR writes each picture of these tables to DIR (named after its case): how
// fuzz/corpus-image/ gets them, so the fuzzer starts from every fault class found so far.
void keepForCorpus(const std::string& name, const std::vector<uint8_t>& bytes) {
  const char* dir = std::getenv("FISTLANE_CORPUS_OUT");
  if (!dir || bytes.empty() || bytes.size() > 65536) return;
  std::string file;
  for (char ch : name) file += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '-';
  svtest::writeFile(std::filesystem::path(dir) / file, bytes);
}

void expectRefused(const std::vector<BadCase>& cases, const ImageLimits& limits = {}) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keepForCorpus(c.name, c.bytes);
    std::string error;
    auto img = decodeImage(c.bytes, 1024, error, limits);
    EXPECT_FALSE(img.has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    // Our own check speaks, not the decoder's ("too large" from it would be in parentheses).
    if (std::string(c.expect) == "too large") {
      EXPECT_EQ(error.rfind("image too large (", 0), 0u) << error;
    }
  }
}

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

  // Tables a file uses without defining them, found by fuzzing the earlier decoder (which then
  // decoded with whatever its memory held). From libjpeg's own encoder: one table per segment.
  const auto base = svtest::encodeJpegLib(48, 32, gradient(48, 32));
  std::vector<uint8_t> undefinedHuffman = base;  // the scan's first component asks for tables 2
  undefinedHuffman[segment(base, 0xDA) + 6] = 0x22;
  std::vector<uint8_t> tableSeven = base;  // a 4-bit selector past the four tables there are
  tableSeven[segment(base, 0xDA) + 6] = 0x77;
  std::vector<uint8_t> undefinedQuant = base;  // the frame's first component asks for table 3
  undefinedQuant[segment(base, 0xC0) + 12] = 3;
  // A DC code for a difference of 31 bits: a bit reader that takes it shifts past its width.
  std::vector<uint8_t> longDc = base;
  const size_t dcTable = segment(base, 0xC4);
  ASSERT_EQ(base[dcTable + 4], 0x00);  // class DC, table 0
  longDc[dcTable + 5 + 16] = 31;
  const auto manyScans = svtest::encodeJpegLib(16, 16, gradient(16, 16), false, svtest::JpegScans::EveryCoefficient);

  const std::vector<BadCase> cases = {
      {"empty", {}, "empty"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a PNG or JPEG"},
      {"garbage after a PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x13, 0x37, 0xFF, 0x00, 1, 2},
       "corrupt PNG"},
      {"garbage after a JPEG start", {0xFF, 0xD8, 0xFF, 0x13, 0x37, 0xFF, 0x00, 0x42, 1, 2, 3}, "corrupt JPEG"},
      {"bmp", {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0}, "not a PNG or JPEG"},
      {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "not a PNG or JPEG"},
      {"png signature only", truncated(png, 8), "ends early"},
      {"png cut in the header", truncated(png, 20), "corrupt PNG"},
      {"png cut in the pixels", truncated(png, png.size() / 2), "corrupt PNG"},
      {"png corrupt pixels", corrupt, "corrupt PNG"},
      {"jpeg cut after the start", truncated(jpeg, 4), "corrupt JPEG"},
      {"jpeg scan cut short", truncated(jpeg, jpeg.size() / 2), "Premature end"},
      {"jpeg huffman table of 320 codes", bigHuffman, "Huffman"},
      {"jpeg scan naming an undefined Huffman table", undefinedHuffman, "never defines"},
      {"jpeg without any Huffman table", withoutHuffmanTables(base), "never defines"},
      {"jpeg scan naming Huffman table 7 of 4", tableSeven, "table 7, which the file never defines"},
      {"jpeg frame naming an undefined quantisation table", undefinedQuant, "Quantization table 0x03"},
      {"jpeg DC code of 31 bits", longDc, "Huffman"},
      {"jpeg of 379 scans", manyScans, "more than 256 scans"},
      // 64 x 64 needs 12 kB of pixel data; a deflate stream that goes on to 24 MB is refused at the
      // first byte past the picture, not inflated to the end.
      {"png whose data inflates 2000-fold", svtest::pngBomb(64, 64, 24 << 20), "image data"},
      {"png whose data inflates a little past the picture", svtest::pngBomb(8, 8, 8 * 25 + 100), "image data"},
      {"png header declaring 20000 x 20000", svtest::pngHeaderOnly(20000, 20000), "too large"},
      {"png header declaring 65535 x 65535", svtest::pngHeaderOnly(65535, 65535), "too large"},
      {"png header declaring 16385 x 1", svtest::pngHeaderOnly(16385, 1), "too large"},
      {"png header declaring 9000 x 9000 (81 Mpixel)", svtest::pngHeaderOnly(9000, 9000), "too large"},
      {"png header declaring 2^31 x 1 (not a PNG size)", svtest::pngHeaderOnly(0x80000000u, 1), "out of range"},
      {"png header declaring 0 x 0", svtest::pngHeaderOnly(0, 0), "IHDR"},
      {"jpeg header declaring 60000 x 60000", svtest::jpegHeaderOnly(60000, 60000), "too large"},
      {"jpeg header declaring 65535 x 65535", svtest::jpegHeaderOnly(65535, 65535), "too large"},
      {"jpeg header declaring 0 x 100", svtest::jpegHeaderOnly(0, 100), "corrupt JPEG"},
  };
  expectRefused(cases);
}

TEST(ImageLoader, PicturesThatMustBeHeldWholeAreBounded) {
  // Interlaced PNGs and progressive JPEGs are complete only at their end: 256 x 256 is 192 kB of
  // RGB (the JPEG's coefficients, more); a budget of 64 kB refuses both, by name.
  const auto rgb = gradient(256, 256);
  std::vector<uint16_t> samples(rgb.begin(), rgb.end());
  const auto interlaced = svtest::buildPng(256, 256, 8, 2, true, svtest::pngScanlines(256, 256, 3, 8, true, samples));
  const auto progressive = svtest::encodeJpegLib(256, 256, rgb, false, svtest::JpegScans::Progressive);
  ImageLimits tight;
  tight.maxBufferedBytes = 64 << 10;
  expectRefused({{"interlaced png", interlaced, "interlaced PNG too large to decode"},
                 {"progressive jpeg", progressive, "JPEG too large to decode"}},
                tight);
  for (const auto* bytes : {&interlaced, &progressive}) {
    std::string error;
    EXPECT_TRUE(decodeImage(*bytes, 1024, error)) << "within the default budget: " << error;
  }
}

// Every PNG kind comes out as the earlier decoder gave it, byte for byte: 8-bit RGB, alpha dropped,
// 16 bits cut to their high byte, grey and palette expanded.
TEST(ImageLoader, PngKindsDecodeExactlyAsBefore) {
  struct Case {
    const char* name;
    int bitDepth, colorType, channels;
    bool interlaced;
    std::vector<svtest::PngChunk> extra;
  };
  const int w = 37, h = 23;  // odd sizes: partial bytes at the row ends, short Adam7 passes
  std::vector<uint8_t> palette, alpha;
  for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  for (int i = 0; i < 256; ++i) alpha.push_back(uint8_t(i * 3));
  const std::vector<svtest::PngChunk> plte = {{"PLTE", palette}, {"tRNS", alpha}};
  // A text chunk that inflates to 16 MB: skipped unread, the picture decodes.
  std::vector<uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  const auto bomb = svtest::deflate(std::vector<uint8_t>(16 << 20, 'A'));
  text.insert(text.end(), bomb.begin(), bomb.end());
  const std::vector<Case> cases = {
      {"grey 1 bit", 1, 0, 1, false, {}},           {"grey 2 bits", 2, 0, 1, false, {}},
      {"grey 4 bits", 4, 0, 1, false, {}},          {"grey 8 bits", 8, 0, 1, false, {}},
      {"grey 16 bits", 16, 0, 1, false, {}},        {"grey and alpha", 8, 4, 2, false, {}},
      {"grey and alpha 16 bits", 16, 4, 2, false, {}}, {"rgb", 8, 2, 3, false, {}},
      {"rgb 16 bits", 16, 2, 3, false, {}},         {"rgba", 8, 6, 4, false, {}},
      {"rgba 16 bits", 16, 6, 4, false, {}},        {"palette 1 bit", 1, 3, 1, false, plte},
      {"palette 4 bits", 4, 3, 1, false, plte},     {"palette 8 bits with alpha", 8, 3, 1, false, plte},
      {"interlaced rgb", 8, 2, 3, true, {}},        {"interlaced grey 2 bits", 2, 0, 1, true, {}},
      {"interlaced palette", 8, 3, 1, true, plte},  {"interlaced rgba 16 bits", 16, 6, 4, true, {}},
      {"rgb with a 16 MB text chunk", 8, 2, 3, false, {{"zTXt", text}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int top = (1 << c.bitDepth) - 1;
    std::vector<uint16_t> samples;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < c.channels; ++k) samples.push_back(uint16_t((x * 97 + y * 31 + k * 1013) % (top + 1)));
    const auto bytes =
        svtest::buildPng(w, h, c.bitDepth, c.colorType, c.interlaced,
                         svtest::pngScanlines(w, h, c.channels, c.bitDepth, c.interlaced, samples), c.extra);
    keepForCorpus(std::string("png ") + c.name, bytes);
    int rw = 0, rh = 0, rc = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> ref(
        stbi_load_from_memory(bytes.data(), int(bytes.size()), &rw, &rh, &rc, 3), stbi_image_free);
    ASSERT_TRUE(ref) << stbi_failure_reason();
    std::string error;
    auto img = decodeImage(bytes, 1024, error);
    ASSERT_TRUE(img) << error;
    ASSERT_EQ(img->width, w);
    ASSERT_EQ(img->height, h);
    EXPECT_EQ(img->rgb, fistlane::downscaleFlipRgb(ref.get(), w, h, w, h));
  }
}

// JPEG decoders differ in their rounding; libjpeg's pixels stay close to the earlier decoder's, also
// when libjpeg scales the picture down itself.
TEST(ImageLoader, JpegKindsDecodeCloseToBefore) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int maxSize, outW, outH;
  };
  const auto g = gradient(320, 200);
  std::vector<uint8_t> cmyk;  // inverted, as Adobe writes it: 255 is no ink
  for (size_t i = 0; i < g.size(); i += 3) cmyk.insert(cmyk.end(), {g[i], g[i + 1], g[i + 2], 255});
  const auto big = gradient(2048, 1536);
  const std::vector<Case> cases = {
      {"baseline", svtest::encodeJpegLib(320, 200, g), 1024, 320, 200},
      {"baseline from another encoder", svtest::encodeJpeg(320, 200, g, 90), 1024, 320, 200},
      {"progressive", svtest::encodeJpegLib(320, 200, g, false, svtest::JpegScans::Progressive), 1024, 320, 200},
      {"cmyk", svtest::encodeJpegLib(320, 200, cmyk, true), 1024, 320, 200},
      {"scaled by the decoder to an eighth", svtest::encodeJpegLib(2048, 1536, big), 256, 256, 192},
      {"scaled by the decoder, then averaged", svtest::encodeJpegLib(2048, 1536, big), 300, 300, 225},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keepForCorpus(std::string("jpeg ") + c.name, c.bytes);
    int rw = 0, rh = 0, rc = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> ref(
        stbi_load_from_memory(c.bytes.data(), int(c.bytes.size()), &rw, &rh, &rc, 3), stbi_image_free);
    ASSERT_TRUE(ref) << stbi_failure_reason();
    const auto want = fistlane::downscaleFlipRgb(ref.get(), rw, rh, c.outW, c.outH);
    std::string error;
    auto img = decodeImage(c.bytes, c.maxSize, error);
    ASSERT_TRUE(img) << error;
    ASSERT_EQ(img->width, c.outW);
    ASSERT_EQ(img->height, c.outH);
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(int(want[i]) - int(img->rgb[i])));
    EXPECT_LE(worst, 6);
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

// The browser's decoder hands over RGBA rows top-down; they come out as the file decoders' do.
TEST(ImageLoader, PixelsFromAnotherDecoderAreCheckedFlippedAndScaled) {
  const auto rgb = marked(40, 30);
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], uint8_t(i)});
  std::string error;
  auto img = fistlane::scaleRgba(rgba, 40, 30, 1024, error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(img->rgb, fistlane::downscaleFlipRgb(rgb.data(), 40, 30, 40, 30)) << "alpha dropped, colour kept";
  img = fistlane::scaleRgba(rgba, 40, 30, 20, error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(img->rgb, fistlane::downscaleFlipRgb(rgb.data(), 40, 30, 20, 15));

  struct Case {
    const char* name;
    size_t bytes;
    int w, h;
    const char* expect;
  };
  const Case cases[] = {
      {"one byte short", 40 * 30 * 4 - 1, 40, 30, "pixel data of 4799 bytes"},
      {"no pixels", 0, 0, 0, "refused"},
      {"wider than the limit", 16385 * 4, 16385, 1, "refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> px(c.bytes, 7);
    EXPECT_FALSE(fistlane::scaleRgba(px, c.w, c.h, 1024, error));
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
  }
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
  const auto png = svtest::encodePng(64, 16, 3, marked(64, 16));
  const auto jpeg = svtest::encodeJpegLib(64, 16, gradient(64, 16));
  const auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    svtest::writeFile(dir.path / name, bytes);
    return dir.path / name;
  };
  const Case cases[] = {
      {"missing", dir.path / "missing.png", {}, "no such file"},
      {"a folder", dir.path, {}, "a folder, not a file"},
      {"over the byte limit", good, small, "too large"},
      {"empty", write("empty.png", {}), {}, "empty file"},
      {"not a picture", write("text.jpg", {'h', 'i', '!', '\n'}), {}, "not a PNG or JPEG"},
      {"png cut short", write("cut.png", truncated(png, png.size() - 20)), {}, "corrupt PNG"},
      {"jpeg cut short", write("cut.jpg", truncated(jpeg, jpeg.size() / 2)), {}, "Premature end"},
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

  // Files are read as the decoder goes: the same pixels as from memory, also when the decoder skips
  // segments longer than what it reads at a time.
  std::vector<uint8_t> padded(jpeg.begin(), jpeg.begin() + 2);
  for (int k = 0; k < 3; ++k) {
    padded.insert(padded.end(), {0xFF, 0xE1, 0xFF, 0xFF});  // APP1 of 65533 bytes, skipped
    padded.insert(padded.end(), 65533, uint8_t(k));
  }
  padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
  const std::pair<const char*, std::vector<uint8_t>> files[] = {
      {"same.png", png}, {"same.jpg", jpeg}, {"padded.jpg", padded}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    auto fromFile = fistlane::loadImageFile(write(name, bytes), 40, error);
    ASSERT_TRUE(fromFile) << error;
    auto fromMemory = decodeImage(bytes, 40, error);
    ASSERT_TRUE(fromMemory) << error;
    EXPECT_EQ(fromFile->rgb, fromMemory->rgb);
  }
}

}  // namespace
