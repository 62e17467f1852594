// Stored settings: integers by key in one small text file in the data directory, replaced atomically.
#pragma once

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
  void setInt(const std::string& key, int value);  // written through at once
  void eraseAll();

 private:
  void load();
  void save();
  Files& files_;
  Log& log_;
  std::map<std::string, int> values_;
};

}  // namespace fl
