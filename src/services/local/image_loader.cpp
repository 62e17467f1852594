// Bounded PNG/JPEG decoding through libpng and libjpeg, row by row into an area-average downscale
// with the flip to bottom-up.
//
// Both libraries report errors through a callback that must not return. Ours longjmps back into a
// small C-style step function (pngStart, jpegRows, ...) whose frames own nothing; the C++ code that
// owns memory (rows, the scaler, the handles) only calls those steps and is never jumped over.
#include "services/local/image_loader.h"

#include "platform/files.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include <unistd.h>

// The desktop decodes picture files with libpng and libjpeg, and so does the web build's replayer
// (built with FISTLANE_FILE_DECODER); the page has its pictures decoded by the browser.
#if !defined(FISTLANE_FILE_DECODER) && !defined(__EMSCRIPTEN__)
#define FISTLANE_FILE_DECODER 1
#endif

#ifdef FISTLANE_FILE_DECODER
#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>
#include <jpegint.h>  // jpeg_marker_reader: its read_markers is wrapped to check each scan's tables
#endif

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

// For each output cell, the source cells it covers and how much of each (the cell edges are
// fractional, so the first and last source cells count in part).
RowScaler::Taps RowScaler::makeTaps(int src, int dst) {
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

RowScaler::RowScaler(int w, int h, int outW, int outH)
    : w_(w), h_(h), outW_(outW), outH_(outH), out_(size_t(outW) * size_t(outH) * 3) {
  if (outW == w && outH == h) return;  // rows are only copied
  tx_ = makeTaps(w, outW);
  ty_ = makeTaps(h, outH);
  across_.resize(size_t(outW) * 3);
  for (auto& a : acc_) a.assign(size_t(outW) * 3, 0.f);
}

void RowScaler::resampleAcross(const uint8_t* row) {
  for (int ox = 0; ox < outW_; ++ox) {
    float r = 0.f, g = 0.f, b = 0.f, ws = 0.f;
    const float* wt = &tx_.weight[tx_.offset[size_t(ox)]];
    const uint8_t* p = row + size_t(tx_.first[size_t(ox)]) * 3;
    for (int k = 0; k < tx_.count[size_t(ox)]; ++k, p += 3) {
      r += wt[k] * p[0];
      g += wt[k] * p[1];
      b += wt[k] * p[2];
      ws += wt[k];
    }
    float* d = &across_[size_t(ox) * 3];
    d[0] = r / ws;
    d[1] = g / ws;
    d[2] = b / ws;
  }
}

void RowScaler::push(const uint8_t* row) {
  if (next_ >= h_) return;
  const int sy = next_++;
  const size_t outRow = size_t(outW_) * 3;
  if (outW_ == w_ && outH_ == h_) {
    std::memcpy(out_.data() + size_t(h_ - 1 - sy) * outRow, row, outRow);
    return;
  }
  resampleAcross(row);
  // The source row adds to each output row whose cells it covers, in the order of its rows: the same
  // sums, in the same order, as a pass over the whole picture.
  for (int oy = nextOut_; oy < outH_ && oy < nextOut_ + 2 && ty_.first[size_t(oy)] <= sy; ++oy) {
    const int k = sy - ty_.first[size_t(oy)];
    if (k >= ty_.count[size_t(oy)]) continue;
    const float wt = ty_.weight[ty_.offset[size_t(oy)] + size_t(k)];
    std::vector<float>& acc = acc_[oy & 1];
    for (size_t i = 0; i < outRow; ++i) acc[i] += wt * across_[i];
    wsum_[oy & 1] += wt;
  }
  // Output rows whose last source row this was are done.
  while (nextOut_ < outH_ && ty_.first[size_t(nextOut_)] + ty_.count[size_t(nextOut_)] - 1 <= sy) {
    std::vector<float>& acc = acc_[nextOut_ & 1];
    float& ws = wsum_[nextOut_ & 1];
    uint8_t* d = out_.data() + size_t(outH_ - 1 - nextOut_) * outRow;
    for (size_t i = 0; i < outRow; ++i) d[i] = uint8_t(std::clamp(std::lround(acc[i] / ws), 0L, 255L));
    std::fill(acc.begin(), acc.end(), 0.f);
    ws = 0.f;
    ++nextOut_;
  }
}

std::vector<uint8_t> downscaleFlipRgb(const uint8_t* src, int w, int h, int outW, int outH) {
  RowScaler s(w, h, outW, outH);
  for (int y = 0; y < h; ++y) s.push(src + size_t(y) * size_t(w) * 3);
  return s.take();
}

namespace {

#ifdef FISTLANE_FILE_DECODER

// Where a decoder takes its bytes from: memory, or a file read as the decoder goes (so the file is
// never held whole), at most `limit` bytes of it. Plain data: the decoders longjmp across it.
struct ByteSource {
  const uint8_t* data = nullptr;
  size_t size = 0, pos = 0;
  std::FILE* file = nullptr;
  size_t limit = 0, taken = 0;
  bool failed = false;  // the file could not be read, or went on past the limit
};

// Up to n bytes; fewer only at the end.
size_t readSome(ByteSource* src, uint8_t* out, size_t n) {
  if (!src->file) {
    n = std::min(n, src->size - src->pos);
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
    return n;
  }
  const size_t got = std::fread(out, 1, n, src->file);
  src->taken += got;
  if (std::ferror(src->file) || src->taken > src->limit) {
    src->failed = true;
    return 0;
  }
  return got;
}

// Where a decoder delivers its rows: RGB, top-down, one at a time.
using RowSink = void (*)(void* ctx, const uint8_t* rgb);

void toScaler(void* ctx, const uint8_t* row) { static_cast<RowScaler*>(ctx)->push(row); }

std::string tooLargeReason(int64_t w, int64_t h, const ImageLimits& limits) {
  if (w <= limits.maxSide && h <= limits.maxSide && w * h <= limits.maxPixels) return {};
  return "image too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels; at most " +
         std::to_string(limits.maxSide) + " per side and " + std::to_string(limits.maxPixels) + " pixels)";
}

std::string mib(std::size_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

// ---- PNG ----------------------------------------------------------------------------------------

// Plain data only: the steps below longjmp across it.
struct PngState {
  ByteSource* src;
  char why[256];
  // From the header, once read.
  uint32_t width, height;
  int interlaced;
  size_t rowBytes;
};

[[noreturn]] void pngFail(png_structp png, png_const_charp msg) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(s->why, sizeof s->why, "%s", msg);
  png_longjmp(png, 1);
}

// libpng forgives small faults with a warning. In the pixel data (most of all, data that goes on past
// the picture: a deflate bomb) they refuse the file; elsewhere (a palette longer than its bit depth
// allows, a bad checksum on an ancillary chunk) they are tolerated, as other decoders do.
void pngWarn(png_structp png, png_const_charp msg) {
  if (png_get_io_chunk_type(png) == 0x49444154u) pngFail(png, msg);  // "IDAT"
}

void pngRead(png_structp png, png_bytep out, size_t n) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  if (readSome(s->src, out, n) != n) png_error(png, s->src->failed ? "cannot read the file" : "the file ends early");
}

// The header, and the transforms that make every kind of PNG 8-bit RGB: palette and grey expanded,
// 16 bits cut to 8 (the high byte), alpha dropped.
bool pngStart(png_structp png, png_infop info, PngState* s, size_t chunkBytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, s, pngRead);
  // Ancillary chunks cost memory and time and give nothing to a photo; the text and profile chunks
  // are compressed (a small chunk can inflate to gigabytes), so they are skipped unread.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  static const png_byte skipped[] = "zTXt\0iTXt\0tEXt\0iCCP\0sPLT\0eXIf\0";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skipped, int(sizeof skipped / 5));
  png_set_chunk_malloc_max(png, chunkBytes);
  png_set_chunk_cache_max(png, 64);
  png_set_benign_errors(png, 1);  // as warnings, judged by pngWarn
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // A fuzzer cannot forge checksums; without this it never gets past the first chunk.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(png, info);
  s->width = png_get_image_width(png, info);
  s->height = png_get_image_height(png, info);
  return true;
}

bool pngTransforms(png_structp png, png_infop info, PngState* s) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int type = png_get_color_type(png, info);
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if ((type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS)) png_set_strip_alpha(png);
  s->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  if (s->interlaced) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  s->rowBytes = png_get_rowbytes(png, info);
  return true;
}

// Row by row into the sink, then the rest of the file up to its end: pixel data left over is a fault.
bool pngRows(png_structp png, png_infop info, uint32_t height, png_bytep row, RowSink sink, void* ctx) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (uint32_t y = 0; y < height; ++y) {
    png_read_row(png, row, nullptr);
    sink(ctx, row);
  }
  png_read_end(png, info);
  return true;
}

// An interlaced picture is complete only after its last pass: all of it at once.
bool pngImage(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

struct PngHandle {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngHandle() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

std::optional<RgbImage> decodePng(ByteSource& src, int maxSize, std::string& error, const ImageLimits& limits) {
  PngState s{};
  s.src = &src;
  PngHandle h;
  h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, pngFail, pngWarn);
  if (h.png) h.info = png_create_info_struct(h.png);
  if (!h.png || !h.info) {
    error = "cannot decode the PNG (out of memory)";
    return std::nullopt;
  }
  auto corrupt = [&] {
    // A header that was read and declares too much says so, whatever went wrong after it.
    const uint32_t w = png_get_image_width(h.png, h.info), ht = png_get_image_height(h.png, h.info);
    std::string big = w ? tooLargeReason(w, ht, limits) : std::string();
    error = big.empty() ? std::string("corrupt PNG (") + s.why + ")" : big;
    return std::nullopt;
  };
  const size_t chunkBytes = std::min<size_t>(limits.maxBufferedBytes, size_t(4) << 20);
  if (!pngStart(h.png, h.info, &s, chunkBytes)) return corrupt();
  if (std::string big = tooLargeReason(s.width, s.height, limits); !big.empty()) {
    error = big;
    return std::nullopt;
  }
  if (!pngTransforms(h.png, h.info, &s)) return corrupt();
  const int w = int(s.width), ht = int(s.height);
  if (s.rowBytes != size_t(w) * 3) {
    error = "cannot decode the PNG (unexpected row layout)";
    return std::nullopt;
  }
  RgbImage img;
  fitWithin(w, ht, maxSize, img.width, img.height);
  RowScaler scaler(w, ht, img.width, img.height);
  if (!s.interlaced) {
    std::vector<png_byte> row(s.rowBytes);
    if (!pngRows(h.png, h.info, s.height, row.data(), toScaler, &scaler)) return corrupt();
  } else {
    const size_t whole = s.rowBytes * size_t(ht);
    if (whole > limits.maxBufferedBytes) {
      error = "interlaced PNG too large to decode (" + std::to_string(w) + " x " + std::to_string(ht) + " needs " +
              mib(whole) + "; at most " + mib(limits.maxBufferedBytes) + ")";
      return std::nullopt;
    }
    std::vector<png_byte> all(whole);
    std::vector<png_bytep> rows(static_cast<size_t>(ht));
    for (int y = 0; y < ht; ++y) rows[size_t(y)] = all.data() + size_t(y) * s.rowBytes;
    if (!pngImage(h.png, h.info, rows.data())) return corrupt();
    for (int y = 0; y < ht; ++y) scaler.push(rows[size_t(y)]);
  }
  img.rgb = scaler.take();
  return img;
}

// ---- JPEG ---------------------------------------------------------------------------------------

// More scans than any encoder writes (a progressive file has about ten): each one is a pass over
// the whole picture, so a small file of thousands of scans would otherwise decode for minutes.
constexpr int kMaxJpegScans = 256;

// Plain data only: the steps below longjmp across it. `pub` comes first, libjpeg sees only that.
struct JpegState {
  jpeg_error_mgr pub;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char why[JMSG_LENGTH_MAX + 64];
  int code;  // libjpeg's message code of the failure, or -1 for one of ours
  int (*readMarkers)(j_decompress_ptr);
};

[[noreturn]] void jpegJump(JpegState* s) { std::longjmp(s->jump, 1); }

[[noreturn]] void jpegFail(j_common_ptr c) {
  auto* s = reinterpret_cast<JpegState*>(c->err);
  c->err->format_message(c, s->why);
  s->code = c->err->msg_code;
  jpegJump(s);
}

// Warnings that mean the picture is damaged (cut short, wrong codes, out-of-order scans) refuse it;
// the decoder would fill the rest with grey and carry on. The others (stray bytes between segments,
// an unknown version) are harmless and common in camera files.
void jpegMessage(j_common_ptr c, int level) {
  if (level >= 0) return;  // trace messages
  switch (c->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      jpegFail(c);
    default:
      c->err->num_warnings++;
  }
}

void jpegProgress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number <= kMaxJpegScans) return;
  auto* s = reinterpret_cast<JpegState*>(c->err);
  std::snprintf(s->why, sizeof s->why, "more than %d scans", kMaxJpegScans);
  s->code = -1;
  jpegJump(s);
}

// A scan may name any of four Huffman tables; the file must have defined the ones it names (libjpeg
// would quietly use the standard tables instead, and other decoders read garbage). Checked as each
// scan header is read, before its tables are put to use.
int jpegReadMarkers(j_decompress_ptr c) {
  auto* s = reinterpret_cast<JpegState*>(c->err);
  const int r = s->readMarkers(c);
  if (r != JPEG_REACHED_SOS || c->arith_code) return r;
  for (int i = 0; i < c->comps_in_scan; ++i) {
    const jpeg_component_info* comp = c->cur_comp_info[i];
    const bool dc = !c->progressive_mode || (c->Ss == 0 && c->Ah == 0);
    const bool ac = !c->progressive_mode || c->Ss > 0;
    const char* missing = nullptr;
    int table = 0;
    // The selectors are 4 bits in the file, the tables only four (found by fuzzing).
    auto undefined = [](int n, JHUFF_TBL* const* tables) { return n < 0 || n >= NUM_HUFF_TBLS || !tables[n]; };
    if (dc && undefined(comp->dc_tbl_no, c->dc_huff_tbl_ptrs)) {
      missing = "DC";
      table = comp->dc_tbl_no;
    } else if (ac && undefined(comp->ac_tbl_no, c->ac_huff_tbl_ptrs)) {
      missing = "AC";
      table = comp->ac_tbl_no;
    }
    if (missing) {
      std::snprintf(s->why, sizeof s->why, "a scan uses %s Huffman table %d, which the file never defines", missing,
                    table);
      s->code = -1;
      jpegJump(s);
    }
  }
  return r;
}

// libjpeg's input from a file, a buffer at a time; the end of the data is libjpeg's usual fake end
// marker with its "premature end" warning, which refuses the picture (jpegMessage).
struct JpegSource {
  jpeg_source_mgr pub;  // first: libjpeg sees only this
  ByteSource* src;
  JOCTET* buffer;
  size_t bufferSize;
};

void jpegSourceInit(j_decompress_ptr) {}
void jpegSourceTerm(j_decompress_ptr) {}

boolean jpegSourceFill(j_decompress_ptr c) {
  auto* js = reinterpret_cast<JpegSource*>(c->src);
  size_t got = readSome(js->src, js->buffer, js->bufferSize);
  if (js->src->failed) {
    auto* s = reinterpret_cast<JpegState*>(c->err);
    std::snprintf(s->why, sizeof s->why, "cannot read the file");
    s->code = -1;
    jpegJump(s);
  }
  if (got == 0) {
    WARNMS(c, JWRN_JPEG_EOF);
    js->buffer[0] = 0xFF;
    js->buffer[1] = JPEG_EOI;
    got = 2;
  }
  js->pub.next_input_byte = js->buffer;
  js->pub.bytes_in_buffer = got;
  return TRUE;
}

void jpegSourceSkip(j_decompress_ptr c, long n) {
  if (n <= 0) return;
  auto* js = reinterpret_cast<JpegSource*>(c->src);
  while (size_t(n) > js->pub.bytes_in_buffer) {
    n -= long(js->pub.bytes_in_buffer);
    jpegSourceFill(c);  // never suspends: a fake end marker at worst
  }
  js->pub.next_input_byte += n;
  js->pub.bytes_in_buffer -= size_t(n);
}

bool jpegHeader(j_decompress_ptr c, JpegState* s, ByteSource* src, JpegSource* js) {
  if (setjmp(s->jump)) return false;
  if (!src->file) {
    jpeg_mem_src(c, src->data, static_cast<unsigned long>(src->size));
  } else {
    js->pub.init_source = jpegSourceInit;
    js->pub.fill_input_buffer = jpegSourceFill;
    js->pub.skip_input_data = jpegSourceSkip;
    js->pub.resync_to_restart = jpeg_resync_to_restart;
    js->pub.term_source = jpegSourceTerm;
    js->pub.bytes_in_buffer = 0;
    js->pub.next_input_byte = nullptr;
    c->src = &js->pub;
  }
  jpeg_read_header(c, TRUE);
  return true;
}

bool jpegStart(j_decompress_ptr c, JpegState* s) {
  if (setjmp(s->jump)) return false;
  jpeg_calc_output_dimensions(c);
  jpeg_start_decompress(c);
  return true;
}

// CMYK as Adobe writes it (inverted), turned into RGB the usual way: each colour times the black.
void cmykToRgb(uint8_t* row, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x) {
    const unsigned k = row[4 * x + 3];
    for (int i = 0; i < 3; ++i) {
      const unsigned t = row[4 * x + unsigned(i)] * k + 128;
      row[3 * x + unsigned(i)] = uint8_t((t + (t >> 8)) >> 8);
    }
  }
}

bool jpegRows(j_decompress_ptr c, JpegState* s, JSAMPROW row, RowSink sink, void* ctx) {
  if (setjmp(s->jump)) return false;
  while (c->output_scanline < c->output_height) {
    if (jpeg_read_scanlines(c, &row, 1) != 1) {
      std::snprintf(s->why, sizeof s->why, "no more rows after %u", c->output_scanline);
      s->code = -1;
      return false;
    }
    if (c->out_color_space == JCS_CMYK) cmykToRgb(row, c->output_width);
    sink(ctx, row);
  }
  return true;
}

struct JpegHandle {
  jpeg_decompress_struct cinfo{};
  bool made = false;
  ~JpegHandle() {
    if (made) jpeg_destroy_decompress(&cinfo);
  }
};

// Making the handle can itself fail (out of memory): its own step.
bool jpegCreate(j_decompress_ptr c, JpegState* s) {
  if (setjmp(s->jump)) return false;
  jpeg_create_decompress(c);
  return true;
}

// The scale the decoder itself applies, in eighths: the smallest that still gives at least the
// output size, so that an 8192-pixel photo wanted at 1024 is decoded at 1024 and never whole.
int jpegEighths(int w, int h, int outW, int outH) {
  for (int m = 1; m < 8; ++m) {
    const int64_t sw = (int64_t(w) * m + 7) / 8, sh = (int64_t(h) * m + 7) / 8;
    if (sw >= outW && sh >= outH) return m;
  }
  return 8;
}

std::optional<RgbImage> decodeJpeg(ByteSource& src, int maxSize, std::string& error, const ImageLimits& limits) {
  auto s = std::make_unique<JpegState>();  // jmp_buf is large; kept off the stack
  JpegHandle h;
  h.cinfo.err = jpeg_std_error(&s->pub);
  s->pub.error_exit = jpegFail;
  s->pub.emit_message = jpegMessage;
  if (!jpegCreate(&h.cinfo, s.get())) {
    error = std::string("cannot decode the JPEG (") + s->why + ")";
    return std::nullopt;
  }
  h.made = true;
  s->readMarkers = h.cinfo.marker->read_markers;
  h.cinfo.marker->read_markers = jpegReadMarkers;
  s->progress.progress_monitor = jpegProgress;
  h.cinfo.progress = &s->progress;
  // What libjpeg may hold at once; past it, it would need a backing store, which it has not.
  h.cinfo.mem->max_memory_to_use = long(std::min<size_t>(limits.maxBufferedBytes, size_t(LONG_MAX)));
  auto corrupt = [&] {
    std::string big = h.cinfo.image_width ? tooLargeReason(h.cinfo.image_width, h.cinfo.image_height, limits)
                                          : std::string();
    if (!big.empty())
      error = big;
    else if (s->code == JERR_NO_BACKING_STORE || s->code == JERR_OUT_OF_MEMORY)
      error = "JPEG too large to decode (" + std::to_string(h.cinfo.image_width) + " x " +
              std::to_string(h.cinfo.image_height) + " needs more than " + mib(limits.maxBufferedBytes) + ")";
    else
      error = std::string("corrupt JPEG (") + s->why + ")";
    return std::nullopt;
  };
  std::vector<JOCTET> buffer(src.file ? size_t(64) << 10 : 0);
  JpegSource js{};
  js.src = &src;
  js.buffer = buffer.data();
  js.bufferSize = buffer.size();
  if (!jpegHeader(&h.cinfo, s.get(), &src, &js)) return corrupt();
  const int w = int(h.cinfo.image_width), ht = int(h.cinfo.image_height);
  if (std::string big = tooLargeReason(w, ht, limits); !big.empty()) {
    error = big;
    return std::nullopt;
  }
  RgbImage img;
  fitWithin(w, ht, maxSize, img.width, img.height);
  const bool cmyk = h.cinfo.jpeg_color_space == JCS_CMYK || h.cinfo.jpeg_color_space == JCS_YCCK;
  h.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  h.cinfo.scale_num = unsigned(jpegEighths(w, ht, img.width, img.height));
  h.cinfo.scale_denom = 8;
  if (!jpegStart(&h.cinfo, s.get())) return corrupt();
  const int sw = int(h.cinfo.output_width), sh = int(h.cinfo.output_height);
  if (sw < img.width || sh < img.height) {
    error = "cannot decode the JPEG (the decoder gave " + std::to_string(sw) + " x " + std::to_string(sh) + ")";
    return std::nullopt;
  }
  std::vector<JSAMPLE> row(size_t(sw) * size_t(h.cinfo.output_components));
  RowScaler scaler(sw, sh, img.width, img.height);
  if (!jpegRows(&h.cinfo, s.get(), row.data(), toScaler, &scaler)) return corrupt();
  img.rgb = scaler.take();
  return img;
}

#endif  // FISTLANE_FILE_DECODER

}  // namespace

namespace {

std::optional<RgbImage> decodeFrom([[maybe_unused]] void* source, ImageFormat format, int maxSize, std::string& error,
                                   [[maybe_unused]] const ImageLimits& limits) {
  if (maxSize < 1) {
    error = "invalid maximum size " + std::to_string(maxSize);
    return std::nullopt;
  }
  if (format == ImageFormat::Unknown) {
    error = "not a PNG or JPEG image";
    return std::nullopt;
  }
#ifndef FISTLANE_FILE_DECODER
  // The page decodes pictures with the browser's own decoder; no file decoder is built in here.
  error = "this build does not decode image files";
  return std::nullopt;
#else
  ByteSource& src = *static_cast<ByteSource*>(source);
  auto img = format == ImageFormat::Png ? decodePng(src, maxSize, error, limits)
                                        : decodeJpeg(src, maxSize, error, limits);
  if (img && (img->width < 1 || img->height < 1)) {
    error = "cannot read the image header (no pixels)";
    return std::nullopt;
  }
  return img;
#endif
}

}  // namespace

std::optional<RgbImage> decodeImage(std::span<const uint8_t> bytes, int maxSize, std::string& error,
                                    const ImageLimits& limits) {
  if (bytes.empty()) {
    error = "empty file";
    return std::nullopt;
  }
  if (bytes.size() > limits.maxFileBytes || bytes.size() > size_t(INT_MAX)) {
    error = "file too large (" + std::to_string(bytes.size()) + " bytes, at most " +
            std::to_string(limits.maxFileBytes) + ")";
    return std::nullopt;
  }
#ifndef FISTLANE_FILE_DECODER
  void* src = nullptr;
#else
  ByteSource bs;
  bs.data = bytes.data();
  bs.size = bytes.size();
  void* src = &bs;
#endif
  return decodeFrom(src, sniffImageFormat(bytes), maxSize, error, limits);
}

std::optional<RgbImage> scaleRgba(std::span<const uint8_t> rgba, int w, int h, int maxSize, std::string& error,
                                  const ImageLimits& limits) {
  if (maxSize < 1) {
    error = "invalid maximum size " + std::to_string(maxSize);
    return std::nullopt;
  }
  if (w < 1 || h < 1 || w > limits.maxSide || h > limits.maxSide || int64_t(w) * h > limits.maxPixels) {
    error = "image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels refused (at most " +
            std::to_string(limits.maxSide) + " per side and " + std::to_string(limits.maxPixels) + " pixels)";
    return std::nullopt;
  }
  if (rgba.size() != size_t(w) * size_t(h) * 4) {
    error = "pixel data of " + std::to_string(rgba.size()) + " bytes for " + std::to_string(w) + " x " +
            std::to_string(h) + " RGBA";
    return std::nullopt;
  }
  RgbImage img;
  fitWithin(w, h, maxSize, img.width, img.height);
  RowScaler scaler(w, h, img.width, img.height);
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = rgba.data() + size_t(y) * size_t(w) * 4;
    for (int x = 0; x < w; ++x) std::memcpy(&row[size_t(x) * 3], src + size_t(x) * 4, 3);
    scaler.push(row.data());
  }
  img.rgb = scaler.take();
  return img;
}

std::optional<RgbImage> loadImageFile(const std::filesystem::path& path, int maxSize, std::string& error,
                                      const ImageLimits& limits) {
  auto fail = [&](const std::string& why) {
    error = path.string() + ": " + why;
    return std::nullopt;
  };
  // Only a regular file is opened: a FIFO, folder, device or broken link in a picture's place is
  // refused before anything could block on it.
  std::string why;
  auto file = fl::openOutsideFile(path, limits.maxFileBytes, why);
  if (!file) {
    error = why;
    return std::nullopt;
  }
  if (file->size() == 0) return fail("empty file");
  // Read as the decoder goes, never whole; at most the limit, even if the file grows meanwhile.
  const int fd = ::dup(file->fd());
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(fd >= 0 ? ::fdopen(fd, "rb") : nullptr, std::fclose);
  if (!in) {
    if (fd >= 0) ::close(fd);
    return fail("cannot open the file (" + std::string(std::strerror(errno)) + ")");
  }
  uint8_t head[8] = {};
  const size_t got = std::fread(head, 1, sizeof head, in.get());
  if (std::ferror(in.get()) || std::fseek(in.get(), 0, SEEK_SET) != 0) return fail("cannot read the file");
#ifndef FISTLANE_FILE_DECODER
  void* src = nullptr;
#else
  ByteSource bs;
  bs.file = in.get();
  bs.limit = size_t(limits.maxFileBytes);
  void* src = &bs;
#endif
  auto img = decodeFrom(src, sniffImageFormat({head, got}), maxSize, why, limits);
  if (!img) return fail(why);
  return img;
}

ImageDecodeWorker::~ImageDecodeWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

uint64_t ImageDecodeWorker::submit(std::filesystem::path path, int maxSize, const ImageLimits& limits) {
  std::lock_guard lock(mutex_);
  const uint64_t id = ++nextId_;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  // No threads in this build: the picture is decoded at once, and is done when it is asked for.
  Done d;
  d.id = id;
  d.image = loadImageFile(path, maxSize, d.error, limits);
  done_.push_back(std::move(d));
  lastFinished_ = id;
#else
  queue_.push_back({id, std::move(path), maxSize, limits});
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  wake_.notify_one();
#endif
  return id;
}

void ImageDecodeWorker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    Done d;
    d.id = job.id;
    d.image = loadImageFile(job.path, job.maxSize, d.error, job.limits);
    lock.lock();
    done_.push_back(std::move(d));
    lastFinished_ = job.id;
    finished_.notify_all();
  }
}

std::vector<ImageDecodeWorker::Done> ImageDecodeWorker::takeDone() {
  std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

std::vector<ImageDecodeWorker::Done> ImageDecodeWorker::waitFor(uint64_t id) {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return lastFinished_ >= id || stop_; });
  return std::exchange(done_, {});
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
