// The debug log: stderr plus a bounded in-memory record.
#include "platform/log.h"

#include <cstdio>

namespace fl {

void Log::info(std::string text) { add(LogLine::Level::Info, std::move(text)); }
void Log::warn(std::string text) { add(LogLine::Level::Warning, std::move(text)); }

void Log::add(LogLine::Level l, std::string text) {
  if (echo && (echoInfo || l == LogLine::Level::Warning)) std::fprintf(stderr, "%s%s\n", l == LogLine::Level::Warning ? "warning: " : "", text.c_str());
  LogLine line{l, std::move(text), frame};
  fresh_.push_back(line);
  // Nobody may ever take the fresh lines (no trace): keep them bounded too.
  if (fresh_.size() > capacity) fresh_.erase(fresh_.begin(), fresh_.begin() + (fresh_.size() - capacity));
  lines_.push_back(std::move(line));
  while (lines_.size() > capacity) lines_.pop_front();
}

bool Log::contains(const std::string& text) const {
  for (const auto& l : lines_)
    if (l.text == text) return true;
  return false;
}

std::vector<LogLine> Log::takeNew() {
  std::vector<LogLine> out;
  out.swap(fresh_);
  return out;
}

void Log::clear() {
  lines_.clear();
  fresh_.clear();
}

}  // namespace fl
