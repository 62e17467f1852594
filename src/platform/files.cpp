// The data directory and the one safe way to replace a file: temp, fsync, rename, fsync the directory.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace fl {

namespace {
std::string errnoText(const std::string& what, const std::filesystem::path& p, int err) {
  return what + " " + p.string() + ": " + std::strerror(err);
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

bool replaceFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string tmpl = (dir / ("." + path.filename().string() + ".tmpXXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error = errnoText("cannot create a temporary file in", dir, errno);
    return false;
  }
  const std::filesystem::path tmp(name.data());
  auto fail = [&](const std::string& what, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    error = errnoText(what, tmp, err);
    return false;
  };
  // mkstemp makes 0600 files; settings and photos are ordinary user files.
  ::fchmod(fd, 0644);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write", errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot flush", errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("cannot close", errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    error = errnoText("cannot replace", path, err);
    return false;
  }
  // Without this the rename itself may be lost on a power cut.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    error = errnoText("cannot open", path, errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = errnoText("cannot read", path, EISDIR);
    return std::nullopt;
  }
  std::vector<uint8_t> out;
  uint8_t buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      error = errnoText("cannot read", path, err);
      return std::nullopt;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

Files::Files(std::filesystem::path dataDir) : dir_(std::move(dataDir)) {}

bool Files::exists(const std::string& name) const {
  std::error_code ec;
  return std::filesystem::exists(path(name), ec);
}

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

std::optional<std::vector<uint8_t>> Files::read(const std::string& name, std::string& error) const {
  return readFile(path(name), error);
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
