// Test pictures made in code: PNG and JPEG bytes from pixel rows, and hand-made hostile headers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace svtest {

// Pixels top-down (as image files store them), `comp` bytes per pixel.
std::vector<uint8_t> encodePng(int w, int h, int comp, const std::vector<uint8_t>& px);
std::vector<uint8_t> encodeJpeg(int w, int h, const std::vector<uint8_t>& rgb, int quality = 95);

// A w x h RGB picture, top-down, every pixel `f(x, y)`.
template <class F>
std::vector<uint8_t> makeRgb(int w, int h, F f) {
  std::vector<uint8_t> px;
  px.reserve(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto c = f(x, y);
      px.push_back(uint8_t(c[0]));
      px.push_back(uint8_t(c[1]));
      px.push_back(uint8_t(c[2]));
    }
  return px;
}

// A PNG built chunk by chunk (checksums right): `raw` is the filtered scanlines (each row a filter
// byte, then its packed pixels), deflated into one pixel data chunk; `extra` chunks (type + data)
// go between the header and the pixels; `level` is zlib's (9 packs tightest, 6 is what most writers use).
struct PngChunk {
  std::string type;
  std::vector<uint8_t> data;
};
std::vector<uint8_t> buildPng(uint32_t w, uint32_t h, int bitDepth, int colorType, bool interlaced,
                              const std::vector<uint8_t>& raw, const std::vector<PngChunk>& extra = {},
                              int level = 9);
// Rows of pixels of one sample format into PNG scanlines (filter 0), Adam7 passes when interlaced.
// `samples` holds per pixel `channels` values of `bitDepth` bits each, rows top-down.
std::vector<uint8_t> pngScanlines(int w, int h, int channels, int bitDepth, bool interlaced,
                                  const std::vector<uint16_t>& samples);
// zlib's deflate of the bytes.
std::vector<uint8_t> deflate(const std::vector<uint8_t>& bytes, int level = 9);

// A JPEG from libjpeg's encoder, `px` top-down with 3 bytes a pixel (4, CMYK, when cmyk), with
// libjpeg's default 4:2:0 sampling, as cameras write.
enum class JpegScans { Baseline, Progressive, EveryCoefficient };  // the last: 379 scans
std::vector<uint8_t> encodeJpegLib(int w, int h, const std::vector<uint8_t>& px, bool cmyk = false,
                                   JpegScans scans = JpegScans::Baseline, int quality = 95);

// A PNG that is only a signature and a header declaring w x h (no pixel data).
std::vector<uint8_t> pngHeaderOnly(uint32_t w, uint32_t h);
// A JPEG that is only SOI and a baseline frame header declaring w x h.
std::vector<uint8_t> jpegHeaderOnly(uint16_t w, uint16_t h);

// A PNG declaring w x h RGB whose pixel data inflates to `inflated` zero bytes (far more than the
// picture needs when inflated is large: a deflate bomb).
std::vector<uint8_t> pngBomb(uint32_t w, uint32_t h, int inflated);

void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);

}  // namespace svtest
