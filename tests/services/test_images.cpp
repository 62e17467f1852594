// Encoders for the test pictures (stb_image_write, a private copy) and hand-built headers.
#include "test_images.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace svtest {

namespace {
// Produces PNG and JPEG bytes in memory, either with stb and libjpeg or by writing the format's
// fields by hand. The stb encoders hand over their output in pieces, which are appended to a
// vector passed as the context pointer. For hand-built PNGs, pngScanlines() turns samples into raw
// rows, and buildPng() wraps them between the header from pngStart() and the end chunk, with each
// chunk's length and checksum added on the way. Failures in stb, zlib or file writing throw, so a
// test does not go on with a broken picture.
void sink(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  const auto* b = static_cast<const uint8_t*>(data);
  out->insert(out->end(), b, b + size);
}
// Writes the highest byte first, as PNG stores its integers: 258 becomes 00 00 01 02.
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
void chunk(std::vector<uint8_t>& v, const std::string& type, const std::vector<uint8_t>& data) {
  be32(v, uint32_t(data.size()));
  // Marks the position after the length field, because a PNG checksum covers the type and the data
  // but not the length.
  const size_t at = v.size();
  v.insert(v.end(), type.begin(), type.end());
  v.insert(v.end(), data.begin(), data.end());
  be32(v, uint32_t(crc32(0, v.data() + at, uInt(v.size() - at))));
}

void iend(std::vector<uint8_t>& v) { chunk(v, "IEND", {}); }

// Signature and header chunk.
std::vector<uint8_t> pngStart(uint32_t w, uint32_t h, int bitDepth = 8, int colorType = 2, bool interlaced = false) {
  std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  // The two fixed zeros are the compression and filter methods, for which PNG defines no other
  // value. With the two sizes the header data comes to 4 + 4 + 5 = 13 bytes.
  ihdr.insert(ihdr.end(), {uint8_t(bitDepth), uint8_t(colorType), 0, 0, uint8_t(interlaced ? 1 : 0)});
  chunk(v, "IHDR", ihdr);
  return v;
}
}  // namespace

std::vector<uint8_t> deflate(const std::vector<uint8_t>& bytes, int level) {
  // compressBound() gives the worst-case size. compress2() then replaces `len` with the size
  // really used, and the buffer is cut to it.
  uLongf len = compressBound(uLong(bytes.size()));
  std::vector<uint8_t> out(len);
  if (compress2(out.data(), &len, bytes.data(), uLong(bytes.size()), level) != Z_OK) throw std::runtime_error("zlib");
  out.resize(len);
  return out;
}

// Nothing checks `raw` against the declared size and format, so a caller can build a picture whose
// header and pixel data disagree; pngBomb() relies on this.
std::vector<uint8_t> buildPng(uint32_t w, uint32_t h, int bitDepth, int colorType, bool interlaced,
                              const std::vector<uint8_t>& raw, const std::vector<PngChunk>& extra, int level) {
  std::vector<uint8_t> v = pngStart(w, h, bitDepth, colorType, interlaced);
  for (const auto& c : extra) chunk(v, c.type, c.data);
  chunk(v, "IDAT", deflate(raw, level));
  iend(v);
  return v;
}

std::vector<uint8_t> pngScanlines(int w, int h, int channels, int bitDepth, bool interlaced,
                                  const std::vector<uint16_t>& samples) {
  struct Pass {
    int x0, y0, dx, dy;
  };
  // The seven Adam7 passes, each with its first pixel and its steps. Together they visit every
  // pixel once: in an 8 x 8 picture they take 1, 1, 2, 4, 8, 16 and 32 pixels, 64 in all.
  const std::vector<Pass> passes = interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                              : std::vector<Pass>{{0, 0, 1, 1}};
  std::vector<uint8_t> out;
  for (const Pass& p : passes) {
    for (int y = p.y0; y < h; y += p.dy) {
      if (p.x0 >= w) break;  // an empty pass has no rows at all
      out.push_back(0);      // filter: none
      uint32_t acc = 0;
      int bits = 0;
      for (int x = p.x0; x < w; x += p.dx)
        for (int c = 0; c < channels; ++c) {
          const uint16_t s = samples[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels) + size_t(c)];
          if (bitDepth == 16) {
            out.push_back(uint8_t(s >> 8));
            out.push_back(uint8_t(s));
            continue;
          }
          // Packs samples from the high bits down: at 4 bits, 0xA then 0x5 gives 0xA5. Depths of
          // 1, 2, 4 and 8 divide a byte evenly, so `bits` reaches exactly 8. A sample must fit its
          // depth, or its extra bits would spill into its neighbour.
          acc = acc << bitDepth | s;
          bits += bitDepth;
          if (bits == 8) {
            out.push_back(uint8_t(acc));
            acc = 0;
            bits = 0;
          }
        }
      // Each row starts on a new byte, so a partly filled one is padded with zeros on the right:
      // the 1-bit samples 1, 0, 1 become 0xA0.
      if (bits) out.push_back(uint8_t(acc << (8 - bits)));
    }
  }
  return out;
}

std::vector<uint8_t> encodeJpegLib(int w, int h, const std::vector<uint8_t>& px, bool cmyk, JpegScans scans,
                                   int quality) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);  // the encoder fails only on a wrong call here: a test bug
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the memory itself and leaves it to the caller, which is
  // why `mem` is freed separately after the compressor is destroyed.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = cmyk ? 4 : 3;
  c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // Needs the input colour space set above, and must come before the quality and scan settings,
  // which it would otherwise reset.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  // Declared outside the branch because `c.scan_info` only points into it, so it has to live until
  // compression is finished.
  std::vector<jpeg_scan_info> script;
  if (scans == JpegScans::Progressive) jpeg_simple_progression(&c);
  if (scans == JpegScans::EveryCoefficient) {
    // DC of all components, then each AC coefficient of each component in two steps.
    jpeg_scan_info dc{};
    dc.comps_in_scan = c.num_components;
    for (int i = 0; i < c.num_components; ++i) dc.component_index[i] = i;
    script.push_back(dc);
    // Progressive AC scans may hold only one component. Three components with 63 coefficients in
    // two steps make 378 scans, and the DC scan brings the total to 379.
    for (int comp = 0; comp < c.num_components; ++comp)
      for (int k = 1; k < 64; ++k)
        for (int step = 0; step < 2; ++step) {
          jpeg_scan_info s{};
          s.comps_in_scan = 1;
          s.component_index[0] = comp;
          s.Ss = s.Se = k;
          // Step 0 (Ah 0, Al 1) sends the coefficient without its lowest bit, and step 1 (Ah 1, Al
          // 0) refines it with that bit.
          s.Ah = step;
          s.Al = 1 - step;
          script.push_back(s);
        }
    c.scan_info = script.data();
    c.num_scans = int(script.size());
  }
  jpeg_start_compress(&c, TRUE);
  const size_t stride = size_t(w) * size_t(c.input_components);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(px.data() + size_t(c.next_scanline) * stride);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // The buffer and its size are final only after jpeg_finish_compress(), so the copy has to come
  // after it.
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

std::vector<uint8_t> pngHeaderOnly(uint32_t w, uint32_t h) {
  std::vector<uint8_t> v = pngStart(w, h);
  iend(v);
  return v;
}

std::vector<uint8_t> jpegHeaderOnly(uint16_t w, uint16_t h) {
  // The frame header stores height before width. Its length of 17 is 8 bytes plus 3 for each of
  // three components, and the sampling bytes 0x22, 0x11, 0x11 declare 4:2:0.
  std::vector<uint8_t> v = {0xFF, 0xD8,                                  // SOI
                            0xFF, 0xC0, 0x00, 0x11, 0x08,                // SOF0, length 17, 8 bits
                            uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w),
                            0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01,
                            0xFF, 0xD9};                                 // EOI
  return v;
}

std::vector<uint8_t> pngBomb(uint32_t w, uint32_t h, int inflated) {
  // An 8-bit RGB picture needs h * (1 + 3 * w) raw bytes, so 100 x 100 takes 30100, and anything
  // above that in `inflated` is surplus. Zero bytes also read as filter type 0, so the rows
  // themselves are valid.
  return buildPng(w, h, 8, 2, false, std::vector<uint8_t>(size_t(inflated), 0));
}

void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A file that could not be opened is caught here too, since writing to a failed stream leaves it
  // failed. The directory must already exist.
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace svtest
