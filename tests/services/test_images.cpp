// Encoders for the test pictures (stb_image_write, a private copy) and hand-built headers.
#include "test_images.h"

#include <fstream>
#include <stdexcept>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace svtest {

namespace {
void sink(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  const auto* b = static_cast<const uint8_t*>(data);
  out->insert(out->end(), b, b + size);
}
void be32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}
}  // namespace

std::vector<uint8_t> encodePng(int w, int h, int comp, const std::vector<uint8_t>& px) {
  std::vector<uint8_t> out;
  if (!stbi_write_png_to_func(sink, &out, w, h, comp, px.data(), w * comp)) throw std::runtime_error("png");
  return out;
}

std::vector<uint8_t> encodeJpeg(int w, int h, const std::vector<uint8_t>& rgb, int quality) {
  std::vector<uint8_t> out;
  if (!stbi_write_jpg_to_func(sink, &out, w, h, 3, rgb.data(), quality)) throw std::runtime_error("jpeg");
  return out;
}

namespace {
void iend(std::vector<uint8_t>& v) {
  be32(v, 0);
  for (char c : std::string("IEND")) v.push_back(uint8_t(c));
  be32(v, 0);
}

// Signature and header chunk.
std::vector<uint8_t> pngStart(uint32_t w, uint32_t h) {
  std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  be32(v, 13);
  for (char c : std::string("IHDR")) v.push_back(uint8_t(c));
  be32(v, w);
  be32(v, h);
  v.insert(v.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  be32(v, 0);                          // CRC (not checked by the decoder)
  return v;
}
}  // namespace

std::vector<uint8_t> pngHeaderOnly(uint32_t w, uint32_t h) {
  std::vector<uint8_t> v = pngStart(w, h);
  iend(v);
  return v;
}

std::vector<uint8_t> jpegHeaderOnly(uint16_t w, uint16_t h) {
  std::vector<uint8_t> v = {0xFF, 0xD8,                                  // SOI
                            0xFF, 0xC0, 0x00, 0x11, 0x08,                // SOF0, length 17, 8 bits
                            uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w),
                            0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01,
                            0xFF, 0xD9};                                 // EOI
  return v;
}

std::vector<uint8_t> pngBomb(uint32_t w, uint32_t h, int inflated) {
  std::vector<uint8_t> v = pngStart(w, h);
  std::vector<unsigned char> zeros(size_t(inflated), 0);
  int len = 0;
  unsigned char* z = stbi_zlib_compress(zeros.data(), inflated, &len, 5);
  be32(v, uint32_t(len));
  for (char c : std::string("IDAT")) v.push_back(uint8_t(c));
  v.insert(v.end(), z, z + len);
  STBIW_FREE(z);
  be32(v, 0);  // CRC
  iend(v);
  return v;
}

void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace svtest
