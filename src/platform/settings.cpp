// Stored settings: "key=int" lines in settings.txt, read strictly, written whole and atomically; what
// was there and could not be used is kept aside or left alone, never lost.
#include "platform/settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/files.h"
#include "platform/log.h"

namespace fl {

namespace {
constexpr const char* kFile = "settings.txt";
// A damaged file is kept as settings.txt.damaged, the next one as .damaged2, and so on up to this many;
// past that a damaged file is written over (with a warning) rather than filling the folder.
constexpr const char* kDamagedSuffix = ".damaged";
constexpr int kDamagedCopies = 20;
// A few keys take a few dozen bytes; anything near this is not ours.
constexpr std::uintmax_t kMaxBytes = 64 * 1024;

bool validKey(std::string_view k) {
  if (k.empty()) return false;
  for (char c : k)
    if (c == '=' || c == '\n' || c == '\r' || c == '\0') return false;
  return true;
}

bool parseInt(std::string_view s, int& out) {
  if (s.empty() || s.size() > 12) return false;
  std::size_t i = 0;
  if (s[0] == '-') i = 1;
  if (i == s.size()) return false;
  for (std::size_t j = i; j < s.size(); ++j)
    if (s[j] < '0' || s[j] > '9') return false;
  const std::string tmp(s);
  errno = 0;
  const long long v = std::strtoll(tmp.c_str(), nullptr, 10);
  if (errno != 0 || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}
}  // namespace

Settings::Settings(Files& files, Log& log) : files_(files), log_(log) { load(); }

void Settings::load() {
  values_.clear();
  if (!files_.exists(kFile)) return;  // first run: defaults, nothing to report
  std::string error;
  auto bytes = files_.read(kFile, kMaxBytes, error);
  if (!bytes) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(files_.path(kFile), ec)) {
      // A file we cannot read may still be all the player had: it goes aside before the next write.
      log_.warn("stored settings unreadable, using defaults: " + error);
      damaged_ = true;
    } else {
      // A FIFO, a folder, a device or a broken link is somebody else's: never written over.
      inTheWay_ = error;
      log_.warn("stored settings: " + error + "; using defaults, and nothing is saved over it");
    }
    return;
  }
  std::map<std::string, int> parsed;
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  std::size_t lineNo = 0;
  std::string problem;
  while (!text.empty() && problem.empty()) {
    ++lineNo;
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t eq = line.find('=');
    int v = 0;
    if (eq == std::string_view::npos || !validKey(line.substr(0, eq)) || !parseInt(line.substr(eq + 1), v))
      problem = "line " + std::to_string(lineNo) + " is not key=integer";
    else
      parsed[std::string(line.substr(0, eq))] = v;
  }
  if (!problem.empty()) {
    log_.warn("stored settings damaged (" + problem + "), using defaults");
    damaged_ = true;
    return;
  }
  values_ = std::move(parsed);
}

int Settings::getInt(const std::string& key, int defaultValue) const {
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

bool Settings::has(const std::string& key) const { return values_.count(key) != 0; }

void Settings::setInt(const std::string& key, int value) {
  if (!validKey(key)) {
    log_.warn("stored settings: key \"" + key + "\" cannot be stored");
    return;
  }
  values_[key] = value;
  save();
}

void Settings::eraseAll() {
  values_.clear();
  save();
}

void Settings::save() {
  std::string error;
  if (!inTheWay_.empty()) {
    log_.warn("stored settings not saved: " + inTheWay_);
    return;
  }
  if (damaged_) {
    damaged_ = false;
    if (files_.exists(kFile)) {
      if (auto kept = moveAside(files_.path(kFile), kDamagedSuffix, kDamagedCopies, error))
        log_.info("stored settings: the damaged file was kept as " + kept->filename().string());
      else
        log_.warn("stored settings: the damaged file is not kept: " + error);
    }
  }
  std::string text;
  for (const auto& [k, v] : values_) text += k + "=" + std::to_string(v) + "\n";
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  if (!files_.write(kFile, std::span<const uint8_t>(p, text.size()), error))
    log_.warn("stored settings not saved: " + error);
}

}  // namespace fl
