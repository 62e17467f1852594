// The photo file's safe replace: temporary file, fsync, rename, fsync of the directory.
#include "menu/store/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace photofile {

namespace {

// Buffers small records; pixel arrays go to the kernel straight from their own memory.
class FdSink : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(const void* data, std::size_t n) override {
    if (error) return;
    const auto* p = static_cast<const uint8_t*>(data);
    if (used_ + n <= sizeof buf_) {
      std::memcpy(buf_ + used_, p, n);
      used_ += n;
      return;
    }
    flush();
    if (n >= sizeof buf_) {
      writeAll(p, n);
    } else {
      std::memcpy(buf_, p, n);
      used_ = n;
    }
  }
  void flush() {
    if (used_ && !error) writeAll(buf_, used_);
    used_ = 0;
  }
  int error = 0;

 private:
  void writeAll(const uint8_t* p, std::size_t n) {
    while (n && !error) {
      ssize_t w = ::write(fd_, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error = w < 0 ? errno : EIO;
        return;
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  int fd_;
  std::size_t used_ = 0;
  uint8_t buf_[64 * 1024];
};

std::string reason(const std::filesystem::path& path, const char* step, int err) {
  return path.string() + ": " + step + ": " + std::strerror(err);
}

}  // namespace

bool writeFileSafely(const std::filesystem::path& path, const std::function<void(Sink&)>& produce,
                     std::string& error) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  // Same directory, so that the rename cannot cross file systems; a unique name, so that two writers
  // never share a temporary.
  const std::filesystem::path tmp =
      dir / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));

  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = reason(tmp, "cannot create", errno);
    return false;
  }
  auto fail = [&](const char* step, int err) {
    error = reason(path, step, err);
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  };

  {
    auto sink = std::make_unique<FdSink>(fd);
    produce(*sink);
    sink->flush();
    if (sink->error) return fail("write failed", sink->error);
  }
  if (::fsync(fd) != 0) return fail("fsync failed", errno);
  int rc = ::close(fd);
  fd = -1;
  if (rc != 0) return fail("close failed", errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename failed", errno);

  // Without this the rename itself may be lost in a power cut, bringing the old file back.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    error = reason(dir, "cannot open directory to sync", errno);
    return false;
  }
  rc = ::fsync(dfd);
  int err = errno;
  ::close(dfd);
  if (rc != 0) {
    error = reason(dir, "directory fsync failed", err);
    return false;
  }
  return true;
}

}  // namespace photofile
