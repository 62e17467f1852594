// The journal's bytes: a strict reader (nothing unknown, nothing out of bounds) and a streaming writer.
#include "app/journal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

namespace fistlane {

namespace {

constexpr const char* kMagic = "FLJOURNAL ";
// The six part flags may be combined and together make up kKnownBits. kClosing is compared as a
// whole byte, so it never shares a byte with a part flag.
enum : uint8_t {
  kDtBits = 0x01,
  kDtTicks = 0x02,
  kEvents = 0x04,
  kPause = 0x08,
  kSize = 0x10,
  kAnswers = 0x20,
  kKnownBits = 0x3f,
  kClosing = 0x80,
};
// Bounds of the reader: far beyond any real run, small enough that damage cannot ask for much memory.
constexpr uint64_t kMaxEventsPerFrame = 4096;
constexpr uint64_t kMaxAnswersPerFrame = 4096;
constexpr uint64_t kMaxTextBytes = 1 << 16;
// Below 1 << 24 a float holds every whole number exactly, so a pixel position survives the trip
// through an integer and back.
constexpr int64_t kMaxPixel = 1 << 24;

// Takes the running hash and returns the new one, so hashing a run of bytes in pieces gives the
// same result as hashing them in one go.
uint64_t fnv(uint64_t h, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

// Fills the digits from the right and keeps leading zeros: 255 gives fourteen zeros and then "ff".
// The fixed width lets hashes be compared as strings.
std::string hex16(uint64_t v) {
  static const char* digits = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = digits[v & 15];
  return s;
}

// Seven bits per byte, lowest first, with the top bit set on each byte but the last: 300 becomes
// 0xAC 0x02, and values below 128 take one byte.
void putVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}
// Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
// become 0, 1, 2, 3.
void putZigzag(std::string& out, int64_t v) {
  putVarint(out, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}
// Stores the bit pattern, not a rounded value, since a replay needs exactly the same number. The
// shifts fix the byte order whatever the machine's own is.
void putFloat(std::string& out, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xff);
}

constexpr double kTicksPerSecond = 1e4;  // the journal's compact frame times: tenths of a millisecond
float fromTicks(int64_t ticks) { return static_cast<float>(static_cast<double>(ticks) / kTicksPerSecond); }

// Whole ticks that give exactly this frame time, if there are such.
std::optional<int64_t> ticks(float dt) {
  const double t = std::round(static_cast<double>(dt) * kTicksPerSecond);
  // Written as a negated range so that NaN fails it too. The check has to come before the casts to
  // int64_t below.
  if (!(t >= 0 && t < 1e9)) return std::nullopt;
  // 0.0167f comes back from 167 ticks unchanged and passes. A frame time of 1/60 also rounds to
  // 167 ticks but does not come back the same, so it has to be stored as float bits.
  if (fromTicks(static_cast<int64_t>(t)) != dt) return std::nullopt;
  return static_cast<int64_t>(t);
}

bool wholePixel(float v) { return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < kMaxPixel; }

// A cursor over the bytes that fails softly: `ok` goes false at the first read past the end.
struct Cursor {
  // A reference, so the bytes must outlive the cursor. `ok` is never set back to true, so a caller
  // may do several reads and check it once, before using the values.
  const std::string& s;
  std::size_t at = 0;
  bool ok = true;
  bool more() const { return at < s.size(); }
  uint8_t byte() {
    if (at >= s.size()) return ok = false, 0;
    return static_cast<uint8_t>(s[at++]);
  }
  uint64_t varint() {
    uint64_t v = 0;
    // Ten groups of seven bits at most, with shifts from 0 to 63.
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t b = byte();
      if (!ok) return 0;
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    ok = false;  // longer than any 64-bit value: damage
    return 0;
  }
  int64_t zigzag() {
    const uint64_t u = varint();
    // Undoes putZigzag: 3 gives 1 ^ -1, which is -2.
    return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
  }
  float f32() {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(byte()) << (8 * i);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  std::string text(uint64_t n) {
    // Compared with the bytes that remain, because `at + n` could wrap around for a huge n. `at`
    // never passes the end, so the subtraction cannot go below zero.
    if (!ok || n > s.size() - at) return ok = false, std::string();
    std::string t = s.substr(at, n);
    at += n;
    return t;
  }
};

}  // namespace

float FrameClock::next(double nowSeconds, double interval) {
  double elapsed = nowSeconds - last_;
  // With an interval of 1/60 s, 0.031 s of elapsed time is 1.86 intervals and becomes 2. A frame
  // that comes early still counts as one whole interval.
  if (interval > 0.0) elapsed = std::max(1.0, std::round(elapsed / interval)) * interval;
  const double t = std::floor(elapsed * kTicksPerSecond);
  // Less than one tick has passed, or the clock went back. last_ stays where it is, so short waits
  // add up until they make a tick.
  if (!(t > 0)) return 0.f;
  // Moves on by the time handed out, not to nowSeconds, and so carries the rest over: 0.01667 s
  // gives 166 ticks and leaves 0.00007 s for the next call.
  last_ += t / kTicksPerSecond;
  return fromTicks(static_cast<int64_t>(t));
}

std::string hashBytes(const void* data, std::size_t size) { return hex16(fnv(14695981039346656037ull, data, size)); }
void Hasher::add(const void* data, std::size_t size) { h_ = fnv(h_, data, size); }
std::string Hasher::hex() const { return hex16(h_); }
std::string hashText(const std::string& s) { return hashBytes(s.data(), s.size()); }

std::string encodeHeader(const JournalHeader& h) {
  nlohmann::ordered_json j;
  j["build"] = h.build;
  j["platform"] = h.platform;
  j["seed"] = h.seed;
  j["scene"] = h.scene;
  j["size"] = {h.width, h.height};
  // Created before the loop so that a run without settings still writes an empty object.
  // parseJournal requires the key.
  j["settings"] = nlohmann::ordered_json::object();
  for (const auto& [k, v] : h.settings) j["settings"][k] = v;
  j["photos"] = h.photos;
  j["ads"] = h.ads;
  j["games"] = h.games;
  // The dump without indentation escapes line breaks inside strings, so the header stays on one
  // line, which is how the reader finds its end. Invalid UTF-8 is replaced, where the default
  // handler would throw.
  return std::string(kMagic) + std::to_string(kJournalFormat) + "\n" +
         j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The parts are collected in `body` because the flags byte goes first and is known only at the
// end. Their order here must match the order in which parseJournal reads them.
void encodeFrame(const JournalFrame* prev, const JournalFrame& f, std::string& out) {
  uint8_t flags = 0;
  std::string body;
  if (!prev || prev->dt != f.dt) {
    const auto now = ticks(f.dt);
    const auto before = prev ? ticks(prev->dt) : std::nullopt;
    // A step needs both frame times to be whole ticks. The first frame has none before it and
    // always stores float bits. Going from 167 to 166 ticks is a step of -1, one byte in place of
    // four.
    if (now && before) {
      flags |= kDtTicks;
      putZigzag(body, *now - *before);
    } else {
      flags |= kDtBits;
      putFloat(body, f.dt);
    }
  }
  if (!f.events.empty()) {
    flags |= kEvents;
    putVarint(body, f.events.size());
    for (const fl::PointerEvent& e : f.events) {
      const uint8_t kind = e.kind == fl::PointerEvent::Kind::Down ? 0 : e.kind == fl::PointerEvent::Kind::Up ? 1 : 2;
      // A press at (540, 960) takes five bytes this way, the kind and two for each coordinate,
      // against nine with float bits. Both coordinates must be whole, as one bit speaks for the
      // pair.
      if (wholePixel(e.position.x) && wholePixel(e.position.y)) {
        body += static_cast<char>(kind | 0x80);
        putZigzag(body, static_cast<int64_t>(e.position.x));
        putZigzag(body, static_cast<int64_t>(e.position.y));
      } else {
        body += static_cast<char>(kind);
        putFloat(body, e.position.x);
        putFloat(body, e.position.y);
      }
    }
  }
  // A first frame is compared with "not paused", the value the reader starts from.
  if (prev ? prev->paused != f.paused : f.paused) {
    flags |= kPause;
    body += static_cast<char>(f.paused ? 1 : 0);
  }
  if (!prev || prev->width != f.width || prev->height != f.height) {
    flags |= kSize;
    putVarint(body, static_cast<uint64_t>(std::max(f.width, 0)));
    putVarint(body, static_cast<uint64_t>(std::max(f.height, 0)));
  }
  if (!f.answers.empty()) {
    flags |= kAnswers;
    putVarint(body, f.answers.size());
    for (const std::string& a : f.answers) {
      putVarint(body, a.size());
      body += a;
    }
  }
  out += static_cast<char>(flags);
  out += body;
}

// The frame count and checksum let the reader tell a complete journal from an altered one. Score
// and lives are left out when no value is set, and the reader then leaves them empty.
std::string encodeSummary(const JournalSummary& s, const std::string& checksum) {
  nlohmann::ordered_json j;
  j["frames"] = s.frames;
  j["checksum"] = checksum;
  if (s.score) j["score"] = *s.score;
  if (s.lives) j["lives"] = *s.lives;
  const std::string text = j.dump();
  std::string out(1, static_cast<char>(kClosing));
  putVarint(out, text.size());
  return out + text;
}

// Reads the header, then one record after another, each filling in what it leaves out from the
// frame before. Damage returns false with a reason. A record that runs past the end only stops the
// loop, and the frames before it are kept. On failure `out` may be partly filled.
bool parseJournal(const std::string& bytes, Journal& out, std::string& error) {
  out = Journal{};
  const std::size_t magicLen = std::strlen(kMagic);
  if (bytes.compare(0, magicLen, kMagic) != 0) return error = "not a journal (it does not start with FLJOURNAL)", false;
  const std::size_t nl = bytes.find('\n');
  if (nl == std::string::npos) return error = "damaged journal: the header is cut short", false;
  const std::string version = bytes.substr(magicLen, nl - magicLen);
  char* end = nullptr;
  const long format = std::strtol(version.c_str(), &end, 10);
  // `end` must have reached the end of the text, so "2x" is refused as well as an empty or
  // non-numeric version.
  if (version.empty() || *end != '\0' || format < 1) return error = "damaged journal: bad format number \"" + version + "\"", false;
  if (format > kJournalFormat)
    return error = "the journal was written by a newer build (journal format " + std::to_string(format) +
                   "; this build reads format " + std::to_string(kJournalFormat) + ")",
           false;
  const std::size_t nl2 = bytes.find('\n', nl + 1);
  if (nl2 == std::string::npos) return error = "damaged journal: the header is cut short", false;
  // Parsing without exceptions gives a discarded value for bad JSON. The throw below then sends it
  // to the same catch as missing keys and wrong types, so all of them become one kind of message.
  const nlohmann::json j = nlohmann::json::parse(bytes.substr(nl + 1, nl2 - nl - 1), nullptr, false);
  JournalHeader& h = out.header;
  try {
    if (j.is_discarded() || !j.is_object()) throw std::runtime_error("not a JSON object");
    h.build = j.at("build").get<std::string>();
    h.platform = j.at("platform").get<std::string>();
    h.seed = j.at("seed").get<uint32_t>();
    h.scene = j.at("scene").get<std::string>();
    const auto& size = j.at("size");
    if (!size.is_array() || size.size() != 2) throw std::runtime_error("size is not [w, h]");
    h.width = size[0].get<int>();
    h.height = size[1].get<int>();
    if (h.width < 1 || h.height < 1 || h.width > 16384 || h.height > 16384) throw std::runtime_error("size out of range");
    for (const auto& [k, v] : j.at("settings").items()) h.settings[k] = v.get<int>();
    h.photos = j.at("photos").get<std::string>();
    h.ads = j.at("ads").get<std::string>();
    h.games = j.at("games").get<std::string>();
    if (h.games != "menu" && h.games != "signed-in" && h.games != "signed-out") throw std::runtime_error("games is " + h.games);
    if (h.scene.empty()) throw std::runtime_error("no scene");
  } catch (const std::exception& e) {
    return error = std::string("damaged journal: bad header (") + e.what() + ")", false;
  }

  Cursor c{bytes, nl2 + 1};
  uint64_t checksum = 14695981039346656037ull;
  // The previous frame's time in ticks, the base for a step. Empty before the first frame and
  // after a frame time that is not a whole number of ticks.
  std::optional<int64_t> lastTicks;
  JournalFrame prev;
  bool first = true;
  while (c.more()) {
    // Remembered so that the checksum can cover the record's raw bytes, flags included, just as
    // JournalWriter::write() hashes them.
    const std::size_t start = c.at;
    const uint8_t flags = c.byte();
    const std::string where = " in the record of frame " + std::to_string(out.frames.size());
    if (flags == kClosing) {
      const std::string text = c.text(c.varint());
      if (!c.ok) break;  // a closing record cut short: as if it were missing
      const nlohmann::json s = nlohmann::json::parse(text, nullptr, false);
      JournalSummary sum;
      try {
        if (s.is_discarded() || !s.is_object()) throw std::runtime_error("not JSON");
        sum.frames = s.at("frames").get<uint64_t>();
        // Covers the frame records only, neither the header nor this closing record.
        if (s.at("checksum").get<std::string>() != hex16(checksum)) throw std::runtime_error("the checksum does not match");
        if (s.contains("score")) sum.score = s["score"].get<int64_t>();
        if (s.contains("lives")) sum.lives = s["lives"].get<int>();
      } catch (const std::exception& e) {
        return error = std::string("damaged journal: bad closing record (") + e.what() + ")", false;
      }
      if (sum.frames != out.frames.size())
        return error = "damaged journal: it closes after " + std::to_string(sum.frames) + " frames but holds " +
                       std::to_string(out.frames.size()),
               false;
      if (c.more()) return error = "damaged journal: bytes after the closing record", false;
      out.summary = sum;
      return true;
    }
    // The closing byte was handled above, so a set 0x40 or 0x80 bit here belongs to no known part.
    // The length of such a part would be unknown, and nothing after it could be read.
    if (flags & ~kKnownBits) return error = "damaged journal: unknown record flags" + where, false;
    if ((flags & kDtBits) && (flags & kDtTicks)) return error = "damaged journal: two frame times" + where, false;
    // Later frames may leave these out because they inherit them. The first one would inherit only
    // the zeros of an empty JournalFrame.
    if (first && !(flags & (kDtBits | kDtTicks))) return error = "damaged journal: the first frame has no frame time", false;
    if (first && !(flags & kSize)) return error = "damaged journal: the first frame has no screen size", false;
    // Frame time, pause and size carry over when their parts are missing. Events and answers
    // belong to a single frame and must be cleared, or they would be repeated.
    JournalFrame f = prev;
    f.events.clear();
    f.answers.clear();
    if (flags & kDtBits) {
      f.dt = c.f32();
      lastTicks = ticks(f.dt);
    }
    if (flags & kDtTicks) {
      if (!lastTicks) return error = "damaged journal: a frame time step with no time before it" + where, false;
      const int64_t t = *lastTicks + c.zigzag();
      if (t < 0 || t > 1000000000) return error = "damaged journal: frame time out of range" + where, false;
      f.dt = fromTicks(t);
      // Taken from ticks() again, as encodeFrame does with the previous frame time, so that both
      // sides measure the next step from the same base.
      lastTicks = ticks(f.dt);
    }
    if (c.ok && !(std::isfinite(f.dt) && f.dt >= 0.f)) return error = "damaged journal: bad frame time" + where, false;
    if (flags & kEvents) {
      const uint64_t n = c.varint();
      if (n == 0 || n > kMaxEventsPerFrame) {
        // A failed varint returns 0 and would look like a bad count. Leaving the loop here treats
        // it as a record cut short, not as damage.
        if (!c.ok) break;
        return error = "damaged journal: bad event count" + where, false;
      }
      for (uint64_t i = 0; i < n && c.ok; ++i) {
        const uint8_t kind = c.byte();
        fl::PointerEvent e;
        const uint8_t k = kind & 0x7f;
        if (c.ok && k > 2) return error = "damaged journal: unknown pointer event" + where, false;
        e.kind = k == 0 ? fl::PointerEvent::Kind::Down : k == 1 ? fl::PointerEvent::Kind::Up : fl::PointerEvent::Kind::Move;
        if (kind & 0x80) {
          // x has to be read before y. Separate declarators are evaluated in order, which the
          // arguments of a call would not guarantee.
          const int64_t x = c.zigzag(), y = c.zigzag();
          if (c.ok && (std::llabs(x) >= kMaxPixel || std::llabs(y) >= kMaxPixel))
            return error = "damaged journal: pointer position out of range" + where, false;
          e.position = {static_cast<float>(x), static_cast<float>(y)};
        } else {
          e.position.x = c.f32();
          e.position.y = c.f32();
          if (c.ok && !(std::isfinite(e.position.x) && std::isfinite(e.position.y)))
            return error = "damaged journal: pointer position is not a number" + where, false;
        }
        f.events.push_back(e);
      }
    }
    if (flags & kPause) {
      const uint8_t p = c.byte();
      if (c.ok && p > 1) return error = "damaged journal: bad pause byte" + where, false;
      f.paused = p == 1;
    }
    if (flags & kSize) {
      const uint64_t w = c.varint(), h = c.varint();
      if (c.ok && (w < 1 || h < 1 || w > 16384 || h > 16384)) return error = "damaged journal: screen size out of range" + where, false;
      f.width = static_cast<int>(w);
      f.height = static_cast<int>(h);
    }
    if (flags & kAnswers) {
      const uint64_t n = c.varint();
      if (c.ok && (n == 0 || n > kMaxAnswersPerFrame)) return error = "damaged journal: bad answer count" + where, false;
      for (uint64_t i = 0; i < n && c.ok; ++i) {
        const uint64_t len = c.varint();
        if (c.ok && len > kMaxTextBytes) return error = "damaged journal: answer too long" + where, false;
        std::string a = c.text(len);
        if (c.ok && nlohmann::json::parse(a, nullptr, false).is_discarded())
          return error = "damaged journal: an answer is not JSON" + where, false;
        f.answers.push_back(std::move(a));
      }
    }
    // Checked before the checksum and the push, so `frames` never holds a half-read record.
    if (!c.ok) break;  // the last record is cut short
    checksum = fnv(checksum, bytes.data() + start, c.at - start);
    out.frames.push_back(f);
    prev = std::move(f);
    first = false;
  }
  // No closing record: the recording stopped early. Everything whole up to there plays.
  out.cutShort = !c.ok;
  return true;
}

// Closes the file without a closing record. A journal dropped this way still parses, with no
// summary.
JournalWriter::~JournalWriter() {
  if (file_) std::fclose(file_);
}

bool JournalWriter::open(const std::string& path, const JournalHeader& header, std::string& error) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return error = "cannot write the journal " + path, false;
  path_ = path;
  return put(encodeHeader(header), error);
}

// Needs an open file. Flushing after each piece hands it to the system before the next frame runs.
// On failure the file is closed and file_ cleared, so the error is reported once and later calls
// to write() and close() do nothing and return true.
bool JournalWriter::put(const std::string& bytes, std::string& error) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) {
    std::fclose(file_);
    file_ = nullptr;
    return error = "journal " + path_ + ": write failed", false;
  }
  // Called before bytes_ grows, so the offset is where this piece begins. The view is into the
  // caller's string, and record_ is reused for the next frame, so a receiver that keeps the bytes
  // must copy them.
  if (onWritten) onWritten(bytes_, bytes);
  bytes_ += bytes.size();
  return true;
}

bool JournalWriter::write(const JournalFrame& frame, std::string& error) {
  if (!file_) return true;
  record_.clear();
  encodeFrame(previous_ ? &*previous_ : nullptr, frame, record_);
  checksum_ = fnv(checksum_, record_.data(), record_.size());
  // Only the four fields that encodeFrame compares are kept. Events and answers are written
  // whenever there are any, so copying them would serve nothing.
  if (!previous_) previous_.emplace();
  previous_->dt = frame.dt;
  previous_->paused = frame.paused;
  previous_->width = frame.width;
  previous_->height = frame.height;
  ++frames_;
  return put(record_, error);
}

bool JournalWriter::close(const JournalSummary& summary, std::string& error) {
  if (!file_) return true;
  JournalSummary s = summary;
  // The writer's own count replaces the caller's, since the reader compares it with the number of
  // records it found.
  s.frames = frames_;
  const bool ok = put(encodeSummary(s, hex16(checksum_)), error);
  // put() has already closed the file if it failed, and closing it twice must not happen.
  if (file_) std::fclose(file_);
  file_ = nullptr;
  return ok;
}

}  // namespace fistlane
