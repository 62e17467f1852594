// Bounded PNG/JPEG decoding through stb_image, with an area-average downscale and the flip to bottom-up.
#include "services/local/image_loader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

// Every allocation of the decoder goes through a cap set for the picture being decoded: its declared
// size is checked, but the compressed data inside can still ask for more (a deflate stream that
// inflates a thousandfold, a chunk length far past the end of the file), and those must fail as
// refusals, not take the machine's memory.
namespace {
std::size_t gDecodeCap = std::size_t(-1);
void* capMalloc(std::size_t n) { return n > gDecodeCap ? nullptr : std::malloc(n); }
void* capRealloc(void* p, std::size_t n) { return n > gDecodeCap ? nullptr : std::realloc(p, n); }
}  // namespace
#define STBI_MALLOC(sz) capMalloc(sz)
#define STBI_REALLOC(p, newsz) capRealloc(p, newsz)
#define STBI_FREE(p) std::free(p)

// Our own private copy of the decoder: static, so another copy elsewhere in the program (the photo
// tool has one) cannot clash with it. Only the two formats a gallery holds; the other stb decoders
// are more attack surface for no use. The dimension cap is a second fence behind our own check.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 65536
#include <stb_image.h>

namespace fistlane {

ImageFormat sniffImageFormat(std::span<const uint8_t> b) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::memcmp(b.data(), png, 8) == 0) return ImageFormat::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::Jpeg;
  return ImageFormat::Unknown;
}

void fitWithin(int w, int h, int maxSize, int& outW, int& outH) {
  outW = w;
  outH = h;
  const int longer = std::max(w, h);
  if (maxSize < 1 || longer <= maxSize) return;
  // Rounded to the nearest pixel, at least one: a 3000 x 1 strip still gives a picture.
  const int64_t shorter = std::min(w, h);
  const int scaledShort = int(std::max<int64_t>(1, (shorter * maxSize + longer / 2) / longer));
  if (w >= h) {
    outW = maxSize;
    outH = scaledShort;
  } else {
    outW = scaledShort;
    outH = maxSize;
  }
}

namespace {

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

// The size a PNG's or JPEG's header declares, read by us: the decoder refuses some absurd sizes with
// only "unknown image type", and the player deserves to hear that the picture is too large.
bool declaredSize(std::span<const uint8_t> b, ImageFormat f, int64_t& w, int64_t& h) {
  if (f == ImageFormat::Png) {
    if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return false;
    w = be32(b.data() + 16);
    h = be32(b.data() + 20);
    return true;
  }
  // JPEG: walk the segments up to the frame header (SOF0..SOF15 but DHT, JPG and DAC).
  size_t i = 2;
  while (i + 4 <= b.size()) {
    if (b[i] != 0xFF) return false;
    const uint8_t m = b[i + 1];
    if (m == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {  // no length
      i += 2;
      continue;
    }
    if (m == 0xD9 || m == 0xDA) return false;  // end, or scan data before any frame header
    const size_t len = be16(&b[i + 2]);
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      if (len < 7 || i + 9 > b.size()) return false;
      h = be16(&b[i + 5]);
      w = be16(&b[i + 7]);
      return true;
    }
    if (len < 2) return false;
    i += 2 + len;
  }
  return false;
}

// Structural checks where the decoder (stb_image 2.27) trusts the file: a JPEG Huffman table with
// more than 256 codes overruns its tables (found by fuzzing), and a PNG chunk's length is believed
// before it is read. Empty when the file may go to the decoder.
std::string precheck(std::span<const uint8_t> b, ImageFormat f) {
  const size_t n = b.size();
  if (f == ImageFormat::Png) {
    for (size_t i = 8; i + 8 <= n;) {
      const uint32_t len = be32(&b[i]);
      const bool idat = std::memcmp(&b[i + 4], "IDAT", 4) == 0;
      if (len > 0x7FFFFFFFu || len > n - i - 8) return "corrupt PNG (a chunk runs past the end of the file)";
      if (idat && len == 0) return "corrupt PNG (an empty pixel data chunk)";
      if (std::memcmp(&b[i + 4], "IEND", 4) == 0) break;
      i += 12 + size_t(len);
    }
    return {};
  }
  for (size_t i = 2; i + 1 < n;) {
    if (b[i] != 0xFF) {  // entropy-coded data between the segments
      ++i;
      continue;
    }
    const uint8_t m = b[i + 1];
    if (m == 0xFF) {
      ++i;
      continue;
    }
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      i += 2;
      continue;
    }
    if (m == 0xD9 || i + 4 > n) break;
    const size_t len = be16(&b[i + 2]);
    if (len < 2 || i + 2 + len > n) return "corrupt JPEG (a segment runs past the end of the file)";
    if (m == 0xC4) {  // Huffman tables
      size_t t = i + 4;
      const size_t end = i + 2 + len;
      while (t < end) {
        if (end - t < 17) return "corrupt JPEG (a cut Huffman table)";
        if ((b[t] >> 4) > 1 || (b[t] & 15) > 3) return "corrupt JPEG (a bad Huffman table id)";
        size_t codes = 0;
        for (size_t k = 1; k <= 16; ++k) codes += b[t + k];
        if (codes > 256) return "corrupt JPEG (a Huffman table with more than 256 codes)";
        if (end - t - 17 < codes) return "corrupt JPEG (a cut Huffman table)";
        t += 17 + codes;
      }
    }
    i += 2 + len;
  }
  return {};
}

// For each output cell, the source cells it covers and how much of each (the cell edges are
// fractional, so the first and last source cells count in part).
struct Taps {
  std::vector<int> first, count;
  std::vector<float> weight;  // flattened, count[i] per output cell
  std::vector<size_t> offset;
};

Taps makeTaps(int src, int dst) {
  Taps t;
  t.first.resize(size_t(dst));
  t.count.resize(size_t(dst));
  t.offset.resize(size_t(dst));
  const double step = double(src) / double(dst);
  for (int o = 0; o < dst; ++o) {
    const double a = o * step, b = (o + 1) * step;
    int s0 = int(std::floor(a));
    int s1 = std::min(src - 1, int(std::ceil(b)) - 1);
    s0 = std::clamp(s0, 0, src - 1);
    s1 = std::max(s1, s0);
    t.first[size_t(o)] = s0;
    t.count[size_t(o)] = s1 - s0 + 1;
    t.offset[size_t(o)] = t.weight.size();
    for (int s = s0; s <= s1; ++s) {
      const double cover = std::min(b, double(s + 1)) - std::max(a, double(s));
      t.weight.push_back(float(std::max(0.0, cover)));
    }
  }
  return t;
}

}  // namespace

std::vector<uint8_t> downscaleFlipRgb(const uint8_t* src, int w, int h, int outW, int outH) {
  std::vector<uint8_t> out(size_t(outW) * size_t(outH) * 3);
  if (outW == w && outH == h) {
    const size_t row = size_t(w) * 3;
    for (int y = 0; y < h; ++y) std::memcpy(out.data() + size_t(h - 1 - y) * row, src + size_t(y) * row, row);
    return out;
  }
  const Taps tx = makeTaps(w, outW), ty = makeTaps(h, outH);
  // One source row at a time, resampled across, then summed down into the output row: memory stays
  // a few output rows, whatever the source size.
  std::vector<float> across(size_t(outW) * 3), acc(size_t(outW) * 3);
  int acrossRow = -1;
  auto resampleRow = [&](int sy) {
    if (sy == acrossRow) return;  // the row shared by two output rows is done once
    const uint8_t* row = src + size_t(sy) * size_t(w) * 3;
    for (int ox = 0; ox < outW; ++ox) {
      float r = 0.f, g = 0.f, b = 0.f, ws = 0.f;
      const float* wt = &tx.weight[tx.offset[size_t(ox)]];
      const uint8_t* p = row + size_t(tx.first[size_t(ox)]) * 3;
      for (int k = 0; k < tx.count[size_t(ox)]; ++k, p += 3) {
        r += wt[k] * p[0];
        g += wt[k] * p[1];
        b += wt[k] * p[2];
        ws += wt[k];
      }
      float* d = &across[size_t(ox) * 3];
      d[0] = r / ws;
      d[1] = g / ws;
      d[2] = b / ws;
    }
    acrossRow = sy;
  };
  for (int oy = 0; oy < outH; ++oy) {
    std::fill(acc.begin(), acc.end(), 0.f);
    float ws = 0.f;
    const float* wt = &ty.weight[ty.offset[size_t(oy)]];
    for (int k = 0; k < ty.count[size_t(oy)]; ++k) {
      resampleRow(ty.first[size_t(oy)] + k);
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += wt[k] * across[i];
      ws += wt[k];
    }
    uint8_t* d = out.data() + size_t(outH - 1 - oy) * size_t(outW) * 3;
    for (size_t i = 0; i < acc.size(); ++i) d[i] = uint8_t(std::clamp(std::lround(acc[i] / ws), 0L, 255L));
  }
  return out;
}

std::optional<RgbImage> decodeImage(std::span<const uint8_t> bytes, int maxSize, std::string& error,
                                    const ImageLimits& limits) {
  if (maxSize < 1) {
    error = "invalid maximum size " + std::to_string(maxSize);
    return std::nullopt;
  }
  if (bytes.empty()) {
    error = "empty file";
    return std::nullopt;
  }
  if (bytes.size() > limits.maxFileBytes || bytes.size() > size_t(INT_MAX)) {
    error = "file too large (" + std::to_string(bytes.size()) + " bytes, at most " +
            std::to_string(limits.maxFileBytes) + ")";
    return std::nullopt;
  }
  const ImageFormat format = sniffImageFormat(bytes);
  if (format == ImageFormat::Unknown) {
    error = "not a PNG or JPEG image";
    return std::nullopt;
  }
  // The header alone first: the decoder allocates by the declared size, so that is checked before
  // it runs.
  auto tooLarge = [&](int64_t w, int64_t h) {
    if (w <= limits.maxSide && h <= limits.maxSide && w * h <= limits.maxPixels) return false;
    error = "image too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels; at most " +
            std::to_string(limits.maxSide) + " per side and " + std::to_string(limits.maxPixels) + " pixels)";
    return true;
  };
  int64_t dw64 = 0, dh64 = 0;
  if (declaredSize(bytes, format, dw64, dh64) && tooLarge(dw64, dh64)) return std::nullopt;
  if (std::string why = precheck(bytes, format); !why.empty()) {
    error = why;
    return std::nullopt;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int len = int(bytes.size());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &comp)) {
    error = std::string("cannot read the image header (") + stbi_failure_reason() + ")";
    return std::nullopt;
  }
  if (w < 1 || h < 1) {
    error = "cannot read the image header (no pixels)";
    return std::nullopt;
  }
  if (tooLarge(w, h)) return std::nullopt;
  // The largest block a sound picture needs: its inflated rows at 16 bits and 4 channels (plus a
  // filter byte per row; a JPEG's planes are padded to whole 16-pixel blocks), or twice the file for
  // the collected compressed data.
  struct CapGuard {
    explicit CapGuard(std::size_t cap) { gDecodeCap = cap; }
    ~CapGuard() { gDecodeCap = std::size_t(-1); }
  } guard(std::max<std::size_t>(std::size_t(w + 32) * std::size_t(h + 32) * 8 + (1u << 16),
                                bytes.size() * 2 + (1u << 16)));
  int dw = 0, dh = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> px(stbi_load_from_memory(data, len, &dw, &dh, &comp, 3),
                                               stbi_image_free);
  if (!px) {
    error = std::string("cannot decode the image (") + stbi_failure_reason() + ")";
    return std::nullopt;
  }
  if (dw != w || dh != h) {  // cannot happen with one header, but the pixel count below relies on it
    error = "image size changed while decoding";
    return std::nullopt;
  }
  RgbImage img;
  fitWithin(w, h, maxSize, img.width, img.height);
  img.rgb = downscaleFlipRgb(px.get(), w, h, img.width, img.height);
  return img;
}

std::optional<RgbImage> loadImageFile(const std::filesystem::path& path, int maxSize, std::string& error,
                                      const ImageLimits& limits) {
  auto fail = [&](const std::string& why) {
    error = path.string() + ": " + why;
    return std::nullopt;
  };
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return fail("no such file");
  if (!std::filesystem::is_regular_file(status)) return fail("not a regular file");
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return fail("cannot read the file size (" + ec.message() + ")");
  if (size > limits.maxFileBytes)
    return fail("file too large (" + std::to_string(size) + " bytes, at most " + std::to_string(limits.maxFileBytes) +
                ")");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open the file");
  // Read at most one byte past the limit: a file that grew since the size check is still refused.
  std::vector<uint8_t> bytes(size_t(size) + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (in.bad()) return fail("cannot read the file");
  bytes.resize(size_t(in.gcount()));
  if (bytes.size() > limits.maxFileBytes)
    return fail("file too large (more than " + std::to_string(limits.maxFileBytes) + " bytes)");
  std::string why;
  auto img = decodeImage(bytes, maxSize, why, limits);
  if (!img) return fail(why);
  return img;
}

fl::TextureRef toTexture(RgbImage image) {
  auto tex = std::make_shared<fl::Texture>(image.width, image.height);
  if (!tex->loadRawData(std::move(image.rgb))) return nullptr;  // only a malformed RgbImage
  return tex;
}

fl::TextureRef loadImageTexture(const std::filesystem::path& path, int maxSize, std::string& error,
                                const ImageLimits& limits) {
  auto img = loadImageFile(path, maxSize, error, limits);
  if (!img) return nullptr;
  return toTexture(std::move(*img));
}

}  // namespace fistlane
