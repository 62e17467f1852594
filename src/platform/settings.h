// Stored settings: integers by key in one small text file in the data directory, replaced atomically.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fl {

class Files;
class Log;

class Settings {
 public:
  Settings(Files& files, Log& log);  // loads "settings.txt"; a damaged file gives defaults and a warning
  int getInt(const std::string& key, int defaultValue) const;
  bool has(const std::string& key) const;
  const std::map<std::string, int>& all() const { return values_; }  // every stored value, by key
  void setInt(const std::string& key, int value);  // written through at once
  void eraseAll();

 private:
  void load();
  void save();
  Files& files_;
  Log& log_;
  std::map<std::string, int> values_;
  // A damaged file read as defaults: its bytes are kept aside (settings.txt.damaged) before the first
  // write replaces it, so nothing the player had is lost without a trace.
  bool damaged_ = false;
  std::vector<uint8_t> damagedBytes_;
};

}  // namespace fl
