// Writes a photo set as one MS-NRBF message in the record order a .NET BinaryFormatter would use.
#include <cstring>

#include "menu/store/nrbf_records.h"
#include "menu/store/photo_file.h"

namespace menu {

void VectorSink::write(const void* data, std::size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + n);
}

namespace {

// Collects the small fields of a record so that each record reaches the sink in one call.
class Rec {
 public:
  explicit Rec(uint8_t type) { b_.push_back(type); }
  Rec& u8(uint8_t v) { b_.push_back(v); return *this; }
  Rec& i32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b_.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  // LengthPrefixedString: the UTF-8 length as 7 bits per byte, low group first.
  Rec& str(const std::string& s) {
    uint32_t n = static_cast<uint32_t>(s.size());
    do {
      uint8_t byte = n & 0x7F;
      n >>= 7;
      if (n) byte |= 0x80;
      b_.push_back(byte);
    } while (n);
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
  }
  void to(Sink& out) const { out.write(b_.data(), b_.size()); }
  std::vector<uint8_t>& bytes() { return b_; }

 private:
  std::vector<uint8_t> b_;
};

// The ids the writer hands out, in the order .NET would: the library takes 2 from the same counter.
constexpr int32_t kRootId = 1, kLibraryId = 2, kBytesListId = 3, kWidthListId = 4, kHeightListId = 5,
                  kBytesItemsId = 6, kWidthItemsId = 7, kHeightItemsId = 8, kFirstPhotoId = 9;

void intArray(Sink& out, int32_t id, const std::vector<int32_t>& values) {
  Rec r(nrbf::ArraySinglePrimitive);
  r.i32(id).i32(static_cast<int32_t>(values.size())).u8(nrbf::Int32);
  for (int32_t v : values) r.i32(v);
  r.to(out);
}

}  // namespace

void encode(const PhotoSet& set, Sink& out) {
  const int32_t n = static_cast<int32_t>(set.size());

  Rec(nrbf::SerializationHeader).i32(kRootId).i32(-1).i32(1).i32(0).to(out);
  Rec(nrbf::BinaryLibrary).i32(kLibraryId).str(kLibraryName).to(out);

  Rec(nrbf::ClassWithMembersAndTypes)
      .i32(kRootId).str("UserData").i32(3)
      .str("userTexturesInBytes").str("width").str("height")
      .u8(nrbf::SystemClass).u8(nrbf::SystemClass).u8(nrbf::SystemClass)
      .str(nrbf::kListOfByteArrays).str(nrbf::kListOfInt32).str(nrbf::kListOfInt32)
      .i32(kLibraryId)
      .u8(nrbf::MemberReference).i32(kBytesListId)
      .u8(nrbf::MemberReference).i32(kWidthListId)
      .u8(nrbf::MemberReference).i32(kHeightListId)
      .to(out);

  // _version counts the changes of a list; a list filled by n Adds has n.
  Rec(nrbf::SystemClassWithMembersAndTypes)
      .i32(kBytesListId).str(nrbf::kListOfByteArrays).i32(3)
      .str("_items").str("_size").str("_version")
      .u8(nrbf::SystemClass).u8(nrbf::Primitive).u8(nrbf::Primitive)
      .str(nrbf::kArrayOfByteArrays).u8(nrbf::Int32).u8(nrbf::Int32)
      .u8(nrbf::MemberReference).i32(kBytesItemsId).i32(n).i32(n)
      .to(out);
  Rec(nrbf::SystemClassWithMembersAndTypes)
      .i32(kWidthListId).str(nrbf::kListOfInt32).i32(3)
      .str("_items").str("_size").str("_version")
      .u8(nrbf::PrimitiveArray).u8(nrbf::Primitive).u8(nrbf::Primitive)
      .u8(nrbf::Int32).u8(nrbf::Int32).u8(nrbf::Int32)
      .u8(nrbf::MemberReference).i32(kWidthItemsId).i32(n).i32(n)
      .to(out);
  Rec(nrbf::ClassWithId)
      .i32(kHeightListId).i32(kWidthListId)
      .u8(nrbf::MemberReference).i32(kHeightItemsId).i32(n).i32(n)
      .to(out);

  Rec items(nrbf::BinaryArray);
  items.i32(kBytesItemsId).u8(nrbf::Jagged).i32(1).i32(n).u8(nrbf::PrimitiveArray).u8(nrbf::Byte);
  for (int32_t k = 0; k < n; ++k) items.u8(nrbf::MemberReference).i32(kFirstPhotoId + k);
  items.to(out);

  intArray(out, kWidthItemsId, set.width);
  intArray(out, kHeightItemsId, set.height);

  for (int32_t k = 0; k < n; ++k) {
    const auto& px = set.bytes[static_cast<std::size_t>(k)];
    Rec(nrbf::ArraySinglePrimitive).i32(kFirstPhotoId + k).i32(static_cast<int32_t>(px.size()))
        .u8(nrbf::Byte).to(out);
    if (!px.empty()) out.write(px.data(), px.size());
  }
  Rec(nrbf::MessageEnd).to(out);
}

std::vector<uint8_t> encode(const PhotoSet& set) {
  VectorSink sink;
  std::size_t total = 1024 + set.size() * 32;
  for (const auto& px : set.bytes) total += px.size();
  sink.bytes.reserve(total);
  encode(set, sink);
  return std::move(sink.bytes);
}

}  // namespace menu
