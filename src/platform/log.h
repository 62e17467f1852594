// The debug log: information and warning lines, to stderr and to a record that tests read.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace fl {

struct LogLine {
  enum class Level { Info, Warning };
  Level level = Level::Info;
  std::string text;
  uint64_t frame = 0;
};

class Log {
 public:
  void info(std::string text);
  void warn(std::string text);
  const std::deque<LogLine>& lines() const { return lines_; }  // the newest `capacity` lines
  bool contains(const std::string& text) const;
  // Lines written since the last call (the trace's per-frame "log").
  std::vector<LogLine> takeNew();
  void clear();

  bool echo = true;        // also to stderr
  bool echoInfo = true;    // information lines too (warnings always, while echo is on)
  std::size_t capacity = 10000;
  uint64_t frame = 0;      // stamped on new lines

 private:
  void add(LogLine::Level l, std::string text);
  std::deque<LogLine> lines_;
  std::vector<LogLine> fresh_;
};

}  // namespace fl
