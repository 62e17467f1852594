// The static store of the current photo set, which outlives both scenes, and its file "userdata.dat".
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "menu/store/user_data.h"

namespace fl {
class Files;
class Log;
}  // namespace fl

class DataTransistor {
 public:
  // The current set: null until the first load or save, afterwards always a set.
  static std::shared_ptr<::UserData> UserData;

  // Where the file lives and where the load writes its log line; set once by whoever owns the engine.
  // Without it the file is in fl::defaultDataDir() and nothing is logged.
  static void Attach(fl::Files& files, fl::Log& log);
  static void Detach();
  static std::filesystem::path FilePath();

  // Makes the set stored in the file current (an empty set when there is no file). On failure nothing
  // changes, and false comes back with the reason in `error`.
  static bool LoadUserData(std::string& error);

  // Makes `userData` current, rebuilds its raw lists from its textures and replaces the file. A failed
  // write leaves the old file as it was; the set in memory is current with its rebuilt lists anyway.
  static bool SaveImages(std::shared_ptr<::UserData> userData, std::string& error);

 private:
  static fl::Files* files_;
  static fl::Log* log_;
};
