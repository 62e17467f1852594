// The user data file "userdata.dat": raw photo sets, and the MS-NRBF message that holds one on disk.
//
// Pure byte handling, no textures and no renderer: the menu's DataTransistor and the fistlane-photos
// tool both sit on top of this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace menu {

// The three stored lists of a UserData record, index i describing photo i. Pixels are rows bottom-up,
// RGB, width*height*3 bytes.
struct PhotoSet {
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<int32_t> width;
  std::vector<int32_t> height;

  std::size_t size() const { return bytes.size(); }
  bool operator==(const PhotoSet&) const = default;
};

// The display name written in the BinaryLibrary record. A .NET program reading our files needs its
// [Serializable] UserData class in an assembly with the simple name "Fistlane".
inline constexpr const char* kLibraryName = "Fistlane, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// Where the encoded message goes; each pixel array is handed over in one piece.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const void* data, std::size_t n) = 0;
};

class VectorSink : public Sink {
 public:
  void write(const void* data, std::size_t n) override;
  std::vector<uint8_t> bytes;
};

// Where the reader takes its bytes from. remaining() must be exact: every allocation the reader makes
// is checked against it, so a length field can never claim more than the file holds.
class Source {
 public:
  virtual ~Source() = default;
  virtual bool read(void* dst, std::size_t n) = 0;  // false: fewer than n bytes were left
  virtual uint64_t remaining() const = 0;
  virtual uint64_t offset() const = 0;
};

class MemorySource : public Source {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : data_(bytes) {}
  bool read(void* dst, std::size_t n) override;
  uint64_t remaining() const override { return data_.size() - pos_; }
  uint64_t offset() const override { return pos_; }

 private:
  std::span<const uint8_t> data_;
  std::size_t pos_ = 0;
};

// Checks that the three lists agree and every entry holds exactly width*height*3 bytes; the writer
// only ever stores sets that load back.
bool validate(const PhotoSet& set, std::string& error);

// The message, records in this order: header, BinaryLibrary, UserData, the byte-array list, the width
// list, the height list (ClassWithId), the byte-array list's items, width items, height items, one
// byte array per photo, MessageEnd. Lists are written with capacity == count.
void encode(const PhotoSet& set, Sink& out);
std::vector<uint8_t> encode(const PhotoSet& set);

// Reads one message whose root is a UserData record. On failure `error` names the fault and `out` is
// left untouched. Bytes after MessageEnd are ignored. Entries with more than width*height*3 bytes are
// accepted and cut to exactly that size.
bool decode(Source& in, PhotoSet& out, std::string& error);
bool decode(std::span<const uint8_t> bytes, PhotoSet& out, std::string& error);

// Streams the file through decode(): pixel arrays are read straight into their final buffers.
bool loadFile(const std::filesystem::path& path, PhotoSet& out, std::string& error);

// validate(), then fl::replaceFile: the old file stays intact unless the new one is complete on disk.
bool saveFile(const std::filesystem::path& path, const PhotoSet& set, std::string& error);

// FNV-1a 64 of a photo's first width*height*3 bytes.
uint64_t fnv1a64(std::span<const uint8_t> bytes);

}  // namespace menu
