// Loading and saving photo files: a streaming file source for the reader, and the safe replace.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "menu/store/photo_file.h"
#include "platform/files.h"

namespace menu {

namespace {

// Buffered reads of a file whose size is fixed when it is opened; big reads (the pixels) bypass the
// buffer and land in the caller's memory directly.
class FileSource : public Source {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}

  bool read(void* dst, std::size_t n) override {
    if (n > remaining()) return false;
    if (n == 0) return true;  // dst may be the null data() of an empty buffer
    auto* out = static_cast<uint8_t*>(dst);
    std::size_t have = end_ - begin_;
    if (n <= have) {
      std::memcpy(out, buf_ + begin_, n);
      begin_ += n;
      pos_ += n;
      return true;
    }
    std::memcpy(out, buf_ + begin_, have);
    begin_ = end_ = 0;
    out += have;
    pos_ += have;
    std::size_t left = n - have;
    if (left >= sizeof buf_) {
      if (!readFully(out, left)) return false;
      pos_ += left;
      return true;
    }
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(sizeof buf_, size_ - pos_));
    if (!readFully(buf_, want)) return false;
    end_ = want;
    std::memcpy(out, buf_, left);
    begin_ = left;
    pos_ += left;
    return true;
  }
  uint64_t remaining() const override { return size_ - pos_; }
  uint64_t offset() const override { return pos_; }
  int error = 0;  // errno of a failed read

 private:
  bool readFully(uint8_t* dst, std::size_t n) {
    while (n) {
      ssize_t r = ::read(fd_, dst, n);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        error = r < 0 ? errno : 0;
        size_ = pos_;  // the file got shorter under us: nothing more to read
        return false;
      }
      dst += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }

  int fd_;
  uint64_t size_;
  uint64_t pos_ = 0;
  std::size_t begin_ = 0, end_ = 0;
  uint8_t buf_[64 * 1024];
};

}  // namespace

bool validate(const PhotoSet& set, std::string& error) {
  if (set.width.size() != set.bytes.size() || set.height.size() != set.bytes.size()) {
    error = "photo set lists differ in length";
    return false;
  }
  if (set.bytes.size() > 0x7FFFFFF0u) {
    error = "too many photos";
    return false;
  }
  for (std::size_t k = 0; k < set.bytes.size(); ++k) {
    const int32_t w = set.width[k], h = set.height[k];
    if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) * 3 != set.bytes[k].size()) {
      error = "photo " + std::to_string(k) + " does not hold " + std::to_string(w) + "x" + std::to_string(h) +
              " RGB pixels";
      return false;
    }
    if (set.bytes[k].size() > 0x7FFFFFFFu) {
      error = "photo " + std::to_string(k) + " is too large";
      return false;
    }
  }
  return true;
}

bool loadFile(const std::filesystem::path& path, PhotoSet& out, std::string& error) {
  // Only a regular file, opened without blocking; its size is what the reader may allocate against.
  auto file = fl::openOutsideFile(path, UINT64_MAX, error);
  if (!file) return false;
  auto src = std::make_unique<FileSource>(file->fd(), file->size());
  std::string why;
  bool ok = decode(*src, out, why);
  if (!ok && src->error) why = std::string("read failed: ") + std::strerror(src->error);
  if (!ok) error = path.string() + ": " + why;
  return ok;
}

bool saveFile(const std::filesystem::path& path, const PhotoSet& set, std::string& error) {
  if (!validate(set, error)) {
    error = path.string() + ": " + error;
    return false;
  }
  // One contiguous message for the shared safe replace; building it costs a copy of the pixels, small
  // beside the fsync (see bench/store).
  const std::vector<uint8_t> message = encode(set);
  return fl::replaceFile(path, message, error);
}

}  // namespace menu
