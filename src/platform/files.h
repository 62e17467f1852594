// The per-application data directory and the one safe way to replace a file in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fl {

// $XDG_DATA_HOME/fistlane, else ~/.local/share/fistlane.
std::filesystem::path defaultDataDir();

// Write a temporary file beside `path`, flush and fsync it, rename it over `path`, fsync the directory.
// On any failure the old file is untouched, the temporary is removed, and the reason is in `error`.
bool replaceFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error);


// Reads a whole file; nullopt (with the reason) when it cannot be read.
std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& path, std::string& error);

class Files {
 public:
  explicit Files(std::filesystem::path dataDir);
  const std::filesystem::path& dataDir() const { return dir_; }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  bool exists(const std::string& name) const;
  // Creates the directory if needed; false (with the reason) when it cannot.
  bool ensureDir(std::string& error) const;
  // Reads a whole file of the data directory; nullopt (with the reason) when it cannot.
  std::optional<std::vector<uint8_t>> read(const std::string& name, std::string& error) const;
  // Replaces (or creates) a file of the data directory through replaceFile(), making the directory.
  bool write(const std::string& name, std::span<const uint8_t> bytes, std::string& error) const;
  // replaceFile() for a path of the data directory given whole, then the observer.
  bool replace(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error) const;

  // Called after every file of the data directory that write() or replace() replaced, and for those
  // a caller replaced itself and reports with replaced(). A backend whose files only live in memory
  // until it copies them out (the browser's) persists them from here; empty: nothing.
  void setReplaceObserver(std::function<void(const std::filesystem::path&)> observer) { observer_ = std::move(observer); }
  void replaced(const std::filesystem::path& path) const {
    if (observer_) observer_(path);
  }

 private:
  std::filesystem::path dir_;
  std::function<void(const std::filesystem::path&)> observer_;
};

}  // namespace fl
