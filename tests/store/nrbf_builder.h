// Hand-assembled MS-NRBF messages for the store tests: each record spelled out from the record
// layouts, independent of the writer under test, so that variants and corruptions are easy to make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menu/store/photo_file.h"

namespace nrbftest {

using Bytes = std::vector<uint8_t>;

struct Msg {
  Bytes b;

  Msg& u8(uint8_t v) { b.push_back(v); return *this; }
  Msg& i32(int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return *this;
  }
  Msg& str(const std::string& s) {
    uint32_t n = uint32_t(s.size());
    do {
      uint8_t x = n & 0x7F;
      n >>= 7;
      b.push_back(uint8_t(x | (n ? 0x80 : 0)));
    } while (n);
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Msg& raw(const Bytes& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
  std::size_t size() const { return b.size(); }

  // Records.
  Msg& header(int32_t root = 1) { return u8(0).i32(root).i32(-1).i32(1).i32(0); }
  Msg& library(int32_t id, const std::string& name = "Fistlane, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null") {
    return u8(12).i32(id).str(name);
  }
  Msg& end() { return u8(11); }
  Msg& ref(int32_t id) { return u8(9).i32(id); }
  Msg& null() { return u8(10); }
  Msg& nulls256(uint8_t n) { return u8(13).u8(n); }
  Msg& nulls(int32_t n) { return u8(14).i32(n); }

  // ClassWithMembersAndTypes "UserData": three SystemClass members, values follow (caller adds them).
  Msg& userDataClass(int32_t id, int32_t lib, const std::string& name = "UserData") {
    u8(5).i32(id).str(name).i32(3).str("userTexturesInBytes").str("width").str("height");
    u8(3).u8(3).u8(3).str(kBytesList).str(kIntList).str(kIntList);
    return i32(lib);
  }
  // SystemClassWithMembersAndTypes of a List<byte[]>; values follow: _items, then two raw Int32s.
  Msg& bytesListClass(int32_t id) {
    u8(4).i32(id).str(kBytesList).i32(3).str("_items").str("_size").str("_version");
    return u8(3).u8(0).u8(0).str("System.Byte[][]").u8(8).u8(8);
  }
  Msg& intListClass(int32_t id) {
    u8(4).i32(id).str(kIntList).i32(3).str("_items").str("_size").str("_version");
    return u8(7).u8(0).u8(0).u8(8).u8(8).u8(8);
  }
  Msg& classWithId(int32_t id, int32_t metaId) { return u8(1).i32(id).i32(metaId); }
  // List members in the usual value form: reference to the items, then size and version.
  Msg& listValues(int32_t itemsId, int32_t size, int32_t version = 0) { return ref(itemsId).i32(size).i32(version); }

  // BinaryArray, jagged, rank 1, element type PrimitiveArray of Byte; entries follow.
  Msg& jaggedBytesArray(int32_t id, int32_t length) { return u8(7).i32(id).u8(1).i32(1).i32(length).u8(7).u8(2); }
  Msg& intArray(int32_t id, const std::vector<int32_t>& v) {
    u8(15).i32(id).i32(int32_t(v.size())).u8(8);
    for (int32_t x : v) i32(x);
    return *this;
  }
  Msg& byteArray(int32_t id, const Bytes& px) { return u8(15).i32(id).i32(int32_t(px.size())).u8(2).raw(px); }

  static constexpr const char* kBytesList =
      "System.Collections.Generic.List`1[[System.Byte[], mscorlib, Version=4.0.0.0, Culture=neutral, "
      "PublicKeyToken=b77a5c561934e089]]";
  static constexpr const char* kIntList =
      "System.Collections.Generic.List`1[[System.Int32, mscorlib, Version=4.0.0.0, Culture=neutral, "
      "PublicKeyToken=b77a5c561934e089]]";
};

// The message the writer emits for `set`, spelled out record by record with the writer's ids
// (root 1, library 2, lists 3-5, items 6-8, photos from 9).
inline Bytes canonical(const menu::PhotoSet& set) {
  const int32_t n = int32_t(set.size());
  Msg m;
  m.header(1).library(2);
  m.userDataClass(1, 2).ref(3).ref(4).ref(5);
  m.bytesListClass(3).listValues(6, n, n);
  m.intListClass(4).listValues(7, n, n);
  m.classWithId(5, 4).listValues(8, n, n);
  m.jaggedBytesArray(6, n);
  for (int32_t k = 0; k < n; ++k) m.ref(9 + k);
  m.intArray(7, set.width).intArray(8, set.height);
  for (int32_t k = 0; k < n; ++k) m.byteArray(9 + k, set.bytes[std::size_t(k)]);
  m.end();
  return m.b;
}

inline menu::PhotoSet makeSet(const std::vector<std::pair<int32_t, int32_t>>& sizes, uint32_t seed = 1) {
  menu::PhotoSet s;
  for (auto [w, h] : sizes) {
    Bytes px(std::size_t(w) * std::size_t(h) * 3);
    for (auto& x : px) {
      seed = seed * 1664525u + 1013904223u;
      x = uint8_t(seed >> 24);
    }
    s.bytes.push_back(std::move(px));
    s.width.push_back(w);
    s.height.push_back(h);
  }
  return s;
}

}  // namespace nrbftest
