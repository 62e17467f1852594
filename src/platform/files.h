// The per-application data directory, the one way to read a file that came from outside the game, and
// the one safe way to replace a file in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace fl {

// $XDG_DATA_HOME/fistlane, else ~/.local/share/fistlane.
std::filesystem::path defaultDataDir();

// Whether anything at all is at `path`: a file, a folder, a FIFO, a device, or a symbolic link even
// when it leads nowhere. The data files use this, not "does the file exist", so that a dangling link
// in their place is reported instead of being taken for a first start.
bool somethingAt(const std::filesystem::path& path);

// Why `path` is no regular file to read: "a FIFO (named pipe), not a file", "a folder, not a file",
// "a device, not a file", "a symbolic link to nothing", "a loop of symbolic links", "no such file"...
// Empty when it is one (or a link to one). Looks without opening anything.
std::string whyNotAFile(const std::filesystem::path& path);

// A regular file open for reading; closed with the value.
class ReadableFile {
 public:
  ReadableFile() = default;
  ReadableFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ReadableFile(ReadableFile&& o) noexcept : fd_(o.fd_), size_(o.size_) { o.fd_ = -1; }
  ReadableFile& operator=(ReadableFile&& o) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ~ReadableFile();

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }  // as it was when opened

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Opens a file that came from outside the game (settings, photos, the profile, a replay, a picture).
// Only a regular file of at most maxBytes is opened; a symbolic link to one is followed. A FIFO, a
// folder, a device, a socket, a dangling link or a loop of links is refused before anything could
// block or read without end. nullopt with "PATH: reason" in `error`.
std::optional<ReadableFile> openOutsideFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                            std::string& error);

// openOutsideFile(), then the whole file; still at most maxBytes when it grows while being read.
std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                             std::string& error);

// Writes the new bytes beside `path`, flushes and fsyncs them, renames them over `path` and fsyncs
// the directory. On Linux the new file has no name until it is complete (O_TMPFILE), so a process
// killed while writing leaves nothing behind; where the file system cannot do that, a temporary
// ".NAME.tmpXXXXXX" is written instead. On any failure the old file is untouched, the temporary is
// gone, and the reason is in `error`. The new file gets `permissions` whatever the umask, set before
// the first byte is written (0600 for a secret, so it is never readable by others on the way).
bool replaceFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error,
                 unsigned permissions = 0644);

// Removes what a replaceFile() killed in the middle left in `dir`: its temporaries, recognised by
// their name, that no live writer holds locked. Returns the paths removed.
std::vector<std::filesystem::path> removeStaleTemporaries(const std::filesystem::path& dir);

// Tests only: false makes replaceFile() write named temporaries, as on a file system without O_TMPFILE.
void setUnnamedTemporaries(bool allowed);

// Renames `path` to the first name of path+suffix, path+suffix+"2", ... path+suffix+N (N = limit)
// that nothing holds, so an earlier copy is never replaced. The new name, or nullopt with the reason
// (also when every name is taken).
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path, const std::string& suffix,
                                               int limit, std::string& error);

class Files {
 public:
  explicit Files(std::filesystem::path dataDir);
  const std::filesystem::path& dataDir() const { return dir_; }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  // Anything at all under that name (see somethingAt()).
  bool exists(const std::string& name) const;
  // Creates the directory if needed; false (with the reason) when it cannot.
  bool ensureDir(std::string& error) const;
  // Reads a whole file of the data directory through readFile(); nullopt (with the reason) when it cannot.
  std::optional<std::vector<uint8_t>> read(const std::string& name, std::uintmax_t maxBytes, std::string& error) const;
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

  // Files whose last load failed: whoever reads one must not write over it before moving it aside.
  // Remembered here, with the directory, because the scenes that read them are rebuilt on every load.
  void markUnreadable(const std::filesystem::path& path) { unreadable_.insert(path); }
  void forgetUnreadable(const std::filesystem::path& path) { unreadable_.erase(path); }
  bool unreadable(const std::filesystem::path& path) const { return unreadable_.count(path) != 0; }

 private:
  std::filesystem::path dir_;
  std::function<void(const std::filesystem::path&)> observer_;
  std::set<std::filesystem::path> unreadable_;
};

}  // namespace fl
