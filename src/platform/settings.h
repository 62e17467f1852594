// Stored settings: integers by key in one small text file in the data directory, replaced atomically.
#pragma once

#include <cstdint>
#include <map>
#include <string>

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
  // A damaged or unreadable file read as defaults: it is moved aside (settings.txt.damaged, then
  // .damaged2, ...) before the first write replaces it, so nothing the player had is lost.
  bool damaged_ = false;
  // Why the thing at settings.txt is not a file we may replace (a FIFO, a folder, a broken link):
  // while set, nothing is written and the values live only in memory.
  std::string inTheWay_;
};

}  // namespace fl
