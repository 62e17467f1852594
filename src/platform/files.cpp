// The data directory, reading outside files without ever blocking, and the one safe way to replace a
// file: an unnamed (or locked, named) temporary, fsync, rename, fsync the directory.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace fl {

namespace {
bool& unnamedTemporaries() {
  static bool allowed = true;
  return allowed;
}

std::string errnoText(const std::string& what, const std::filesystem::path& p, int err) {
  return what + " " + p.string() + ": " + std::strerror(err);
}

const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string notAFile(mode_t mode) {
  const std::string kind = kindOf(mode);
  return kind.rfind("not ", 0) == 0 ? kind : kind + ", not a file";
}

// Why looking at or opening `path` failed with `err`, in the words of whyNotAFile().
std::string errnoReason(const std::filesystem::path& path, int err) {
  if (err == ELOOP) return "a loop of symbolic links";
  if (err == ENOENT) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return "a symbolic link to nothing";
    return "no such file";
  }
  return std::strerror(err);
}

std::string tooLarge(std::uintmax_t size, std::uintmax_t maxBytes) {
  return "too large (" + std::to_string(size) + " bytes, at most " + std::to_string(maxBytes) + ")";
}

// Our temporaries are "." + NAME + ".tmp" + six letters or digits, beside NAME.
constexpr std::size_t kSuffixLength = 6;
std::string temporaryPrefix(const std::filesystem::path& target) { return "." + target.filename().string() + ".tmp"; }

bool isTemporaryName(const std::string& n) {
  if (n.size() < 2 + 4 + kSuffixLength || n[0] != '.') return false;
  const std::size_t suffix = n.size() - kSuffixLength;
  if (n.compare(suffix - 4, 4, ".tmp") != 0) return false;
  for (std::size_t i = suffix; i < n.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(n[i]))) return false;
  return true;
}

// 0, or the errno of the write that failed.
int writeAll(int fd, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

#if defined(__linux__) && defined(O_TMPFILE)
std::string randomSuffix() {
  static uint64_t counter = 0;
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  uint64_t x = (uint64_t(::getpid()) << 40) ^ uint64_t(ts.tv_nsec) ^ (uint64_t(ts.tv_sec) << 20) ^
               (++counter * 0x9E3779B97F4A7C15ull);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (std::size_t i = 0; i < kSuffixLength; ++i, x /= 62) s += kAlphabet[x % 62];
  return s;
}

// Gives the complete unnamed file `fd` a temporary name in `dir`; false when this system cannot
// (no /proc and no right to link by descriptor).
bool nameUnnamed(int fd, const std::filesystem::path& dir, const std::string& prefix, std::filesystem::path& named) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < 64; ++attempt) {
    named = dir / (prefix + randomSuffix());
    if (::linkat(AT_FDCWD, proc, AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) continue;
    if (::linkat(fd, "", AT_FDCWD, named.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}
#endif

// The last steps of replaceFile(): the complete temporary `tmp` (open as `fd`, locked) goes over
// `path`. The lock is held until the rename is done, so a sweep never takes a live temporary.
bool putInPlace(int fd, const std::filesystem::path& tmp, const std::filesystem::path& path,
                const std::filesystem::path& dir, std::string& error) {
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    ::close(fd);
    error = errnoText("cannot replace", path, err);
    return false;
  }
  ::close(fd);  // fsync has reported any write error already
  // Without this the rename itself may be lost on a power cut.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}
}  // namespace

std::filesystem::path defaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An empty or relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
  if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "fistlane";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "fistlane";
  return std::filesystem::path(".local") / "share" / "fistlane";
}

bool somethingAt(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

ReadableFile& ReadableFile::operator=(ReadableFile&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    size_ = o.size_;
    o.fd_ = -1;
  }
  return *this;
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string whyNotAFile(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errnoReason(path, errno);
  return S_ISREG(st.st_mode) ? std::string() : notAFile(st.st_mode);
}

std::optional<ReadableFile> openOutsideFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                            std::string& error) {
  auto fail = [&](const std::string& why) {
    error = path.string() + ": " + why;
    return std::nullopt;
  };
  // Looked at before it is opened: opening a FIFO waits for a writer, and opening some devices does
  // something by itself.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(errnoReason(path, errno));
  if (!S_ISREG(st.st_mode)) return fail(notAFile(st.st_mode));
  if (std::uintmax_t(st.st_size) > maxBytes) return fail(tooLarge(std::uintmax_t(st.st_size), maxBytes));
  // Never blocks, even if something else was put there since the look.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(errnoReason(path, errno));
  std::string why;
  if (::fstat(fd, &st) != 0)
    why = std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    why = notAFile(st.st_mode);
  else if (std::uintmax_t(st.st_size) > maxBytes)
    why = tooLarge(std::uintmax_t(st.st_size), maxBytes);
  if (!why.empty()) {
    ::close(fd);
    return fail(why);
  }
  return ReadableFile(fd, std::uint64_t(st.st_size));
}

std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                             std::string& error) {
  auto file = openOutsideFile(path, maxBytes, error);
  if (!file) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(static_cast<std::size_t>(file->size()));
  uint8_t buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(file->fd(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errnoText("cannot read", path, errno);
      return std::nullopt;
    }
    if (n == 0) break;
    if (out.size() + std::size_t(n) > maxBytes) {
      error = path.string() + ": too large (more than " + std::to_string(maxBytes) + " bytes)";
      return std::nullopt;
    }
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

bool replaceFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error,
                 unsigned permissions) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  const std::string prefix = temporaryPrefix(path);
#if defined(__linux__) && defined(O_TMPFILE)
  // The new bytes get a name only once they are complete on disk: a kill before that leaves nothing.
  int ufd = unnamedTemporaries() ? ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
  if (ufd >= 0) {
    ::flock(ufd, LOCK_EX);
    ::fchmod(ufd, mode_t(permissions));  // whatever the umask (settings and photos: ordinary user files)
    const int err = writeAll(ufd, bytes);
    if (err != 0 || ::fsync(ufd) != 0) {
      const int why = err ? err : errno;
      ::close(ufd);
      error = errnoText(err ? "cannot write a new" : "cannot flush a new", path, why);
      return false;
    }
    std::filesystem::path named;
    if (nameUnnamed(ufd, dir, prefix, named)) return putInPlace(ufd, named, path, dir, error);
    ::close(ufd);  // no way to name it here: the named way below writes it again
  }
#endif
  std::string tmpl = (dir / (prefix + std::string(kSuffixLength, 'X'))).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errnoText("cannot create a temporary file in", dir, errno);
    return false;
  }
  const std::filesystem::path tmp(name.data());
  // Locked while it has a name, so a start-up sweep of another run leaves it alone.
  ::flock(fd, LOCK_EX);
  auto fail = [&](const std::string& what, int err) {
    ::unlink(tmp.c_str());
    ::close(fd);
    error = errnoText(what, tmp, err);
    return false;
  };
  // mkstemp makes 0600 files; settings and photos are ordinary user files.
  ::fchmod(fd, mode_t(permissions));
  if (const int err = writeAll(fd, bytes)) return fail("cannot write", err);
  if (::fsync(fd) != 0) return fail("cannot flush", errno);
  return putInPlace(fd, tmp, path, dir, error);
}

std::vector<std::filesystem::path> removeStaleTemporaries(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> removed;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path p = it->path();
    if (!isTemporaryName(p.filename().string())) continue;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    // A writer holds its temporary locked until it is renamed; one that died holds nothing.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(p.c_str()) == 0) removed.push_back(p);
    ::close(fd);
  }
  return removed;
}

void setUnnamedTemporaries(bool allowed) { unnamedTemporaries() = allowed; }

std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path, const std::string& suffix,
                                               int limit, std::string& error) {
  for (int i = 1; i <= limit; ++i) {
    std::filesystem::path aside = path;
    aside += i == 1 ? suffix : suffix + std::to_string(i);
    if (somethingAt(aside)) continue;
    if (::rename(path.c_str(), aside.c_str()) != 0) {
      error = errnoText("cannot move aside", path, errno);
      return std::nullopt;
    }
    return aside;
  }
  std::filesystem::path last = path;
  last += suffix + std::to_string(limit);
  error = "cannot move " + path.string() + " aside: every name up to " + last.filename().string() + " is taken";
  return std::nullopt;
}

Files::Files(std::filesystem::path dataDir) : dir_(std::move(dataDir)) {}

bool Files::exists(const std::string& name) const { return somethingAt(path(name)); }

bool Files::ensureDir(std::string& error) const {
  std::error_code ec;
  if (std::filesystem::is_directory(dir_, ec)) return true;
  std::filesystem::create_directories(dir_, ec);
  if (ec || !std::filesystem::is_directory(dir_)) {
    error = "cannot create the data directory " + dir_.string() + ": " + (ec ? ec.message() : "not a directory");
    return false;
  }
  return true;
}

std::optional<std::vector<uint8_t>> Files::read(const std::string& name, std::uintmax_t maxBytes,
                                                std::string& error) const {
  return readFile(path(name), maxBytes, error);
}

bool Files::write(const std::string& name, std::span<const uint8_t> bytes, std::string& error) const {
  if (!ensureDir(error)) return false;
  return replace(path(name), bytes, error);
}

bool Files::replace(const std::filesystem::path& p, std::span<const uint8_t> bytes, std::string& error) const {
  if (!replaceFile(p, bytes, error)) return false;
  replaced(p);
  return true;
}

}  // namespace fl
