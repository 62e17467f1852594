// The journal of a run: what came from outside (frame times, pointer events, window focus and size,
// the services' answers), enough to play the run again exactly. Binary, streamed frame by frame.
//
// Layout (all integers little-endian; "varint" is LEB128, "zz" a zigzag varint):
//   "FLJOURNAL <format>\n"  then one line of JSON: the header (JournalHeader)
//   one record per frame:  flags byte, then the parts its bits announce, in bit order:
//     0x01 frame time as float bits (4 bytes)          0x02 frame time in tenths of a millisecond, zz delta
//     0x04 pointer events: varint count, each a kind byte (0 down, 1 up, 2 move; +0x80 when x and y
//          follow as zz varints of whole pixels) then x, y (zz varints, or 4 + 4 bytes of float bits)
//     0x08 window focus pause: 1 byte (0 or 1)         0x10 screen size: varint w, varint h
//     0x20 answers: varint count, each a varint length and that many bytes of compact JSON
//   a closing record: the byte 0x80, a varint length and a JSON summary (frames, checksum, score, lives).
// A part that did not change since the frame before is left out, so a still, fixed-step frame is one byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"

namespace fistlane {

// 2: the header names no data directory (format 1 did; such journals are still read, the path unused).
inline constexpr int kJournalFormat = 2;

struct JournalHeader {
  std::string build;                     // the version of the build that recorded it
  std::string platform;                  // "window", "headless", "web"
  uint32_t seed = 1;
  std::string scene = "Menu";
  int width = 1080, height = 1920;       // the screen at the start
  std::map<std::string, int> settings;   // the stored settings at the start
  std::string photos;                    // hash of userdata.dat at the start; empty: there was none
  std::string ads = "normal";            // how the house adverts behaved (--ads)
  std::string games = "menu";            // game services: "menu" (signs in there), "signed-in" (from the
                                         // start) or "signed-out" (never)
};

struct JournalFrame {
  float dt = 0.f;
  std::vector<fl::PointerEvent> events;
  bool paused = false;                   // the window's focus pause, as it stood before the frame
  int width = 0, height = 0;             // the screen before the frame
  std::vector<std::string> answers;      // the services' answers delivered in the frame (compact JSON)
};

struct JournalSummary {
  uint64_t frames = 0;
  std::optional<int64_t> score;          // the player's score and lives after the last frame (a game ran)
  std::optional<int> lives;
};

struct Journal {
  JournalHeader header;
  std::vector<JournalFrame> frames;
  std::optional<JournalSummary> summary;  // none: the recording stopped without closing (a crash)
  bool cutShort = false;                  // the last record was incomplete and is left out
};

// FNV-1a, 64 bits, as 16 hex digits: the journal's checksum and the hashes of files and traces.
std::string hashBytes(const void* data, std::size_t size);
std::string hashText(const std::string& s);
// The same over bytes that come in pieces (a trace, line by line).
// The wall clock of a live run in the steps the journal keeps compactly (tenths of a millisecond),
// the part of a step left over carried into the next frame, so game time never drifts from it.
class FrameClock {
 public:
  explicit FrameClock(double startSeconds) : last_(startSeconds) {}
  // The frame time from the last call (or the start) to `nowSeconds`. With the display's `interval`
  // (vsync), a whole number of intervals, at least one: a frame is shown for whole intervals, and the
  // clock's jitter would move things unevenly where the interval does not.
  float next(double nowSeconds, double interval = 0.0);

 private:
  double last_;
};

class Hasher {
 public:
  void add(const void* data, std::size_t size);
  void add(const std::string& s) { add(s.data(), s.size()); }
  std::string hex() const;

 private:
  uint64_t h_ = 14695981039346656037ull;
};

// Encodes one frame after `previous` (nullptr for the first) onto `out`.
void encodeFrame(const JournalFrame* previous, const JournalFrame& frame, std::string& out);
std::string encodeHeader(const JournalHeader& header);
std::string encodeSummary(const JournalSummary& summary, const std::string& checksum);

// Reads a whole journal. false with a one-line reason for a journal of a newer format or a damaged
// one; a last record cut short by a crash is dropped and noted in `cutShort`.
bool parseJournal(const std::string& bytes, Journal& out, std::string& error);

// Writes a journal as the run goes: every frame reaches the file before the next one runs.
class JournalWriter {
 public:
  JournalWriter() = default;
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  bool open(const std::string& path, const JournalHeader& header, std::string& error);
  bool isOpen() const { return file_ != nullptr; }
  bool write(const JournalFrame& frame, std::string& error);
  bool close(const JournalSummary& summary, std::string& error);
  std::size_t bytesWritten() const { return bytes_; }
  const std::string& path() const { return path_; }

  // Called with each piece that reached the file (the header, each frame's record, the closing
  // record) and where in the file it begins. The browser keeps every piece in IndexedDB as it comes,
  // because its file system reaches IndexedDB only now and then. Empty: nothing.
  std::function<void(std::size_t offset, std::string_view bytes)> onWritten;

 private:
  bool put(const std::string& bytes, std::string& error);
  std::FILE* file_ = nullptr;
  std::string path_;
  std::optional<JournalFrame> previous_;
  std::string record_;
  uint64_t frames_ = 0;
  uint64_t checksum_ = 14695981039346656037ull;
  std::size_t bytes_ = 0;
};

}  // namespace fistlane
