// The photo file's writer and reader: round trips, the writer's exact bytes, and the reader on other
// valid encodings of the same graph (the forms other writers, .NET among them, produce).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "menu/store/photo_file.h"
#include "nrbf_builder.h"

using namespace nrbftest;
using menu::PhotoSet;

namespace {

PhotoSet decodeOk(const Bytes& b) {
  PhotoSet s;
  std::string error;
  EXPECT_TRUE(menu::decode(b, s, error)) << error;
  return s;
}

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    path = std::filesystem::temp_directory_path() /
           ("fistlane-store-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

}  // namespace

TEST(PhotoFile, RoundTrips) {
  const std::vector<std::vector<std::pair<int32_t, int32_t>>> cases = {
      {},
      {{1, 1}},
      {{3, 2}, {1, 7}, {16, 16}, {5, 1}},
      {{640, 480}, {1, 1024}},
  };
  TempDir dir;
  for (const auto& sizes : cases) {
    const PhotoSet set = makeSet(sizes, uint32_t(sizes.size()));
    EXPECT_EQ(decodeOk(menu::encode(set)), set);

    const auto path = dir.path / "userdata.dat";
    std::string error;
    ASSERT_TRUE(menu::saveFile(path, set, error)) << error;
    PhotoSet back;
    ASSERT_TRUE(menu::loadFile(path, back, error)) << error;
    EXPECT_EQ(back, set);
  }
}

TEST(PhotoFile, WriterBytesAreTheHandDerivedMessage) {
  PhotoSet set;
  set.bytes = {{0x10, 0x20, 0x30}, {1, 2, 3, 4, 5, 6}};
  set.width = {1, 2};
  set.height = {1, 1};
  const Bytes got = menu::encode(set);
  EXPECT_EQ(got, canonical(set));

  // A few fields checked literally, so that a shared mistake in the helper cannot hide.
  const Bytes head = {0x00, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x02, 0, 0, 0, 0x3F};
  ASSERT_GE(got.size(), head.size());
  EXPECT_EQ(Bytes(got.begin(), got.begin() + std::ptrdiff_t(head.size())), head);
  const Bytes tail = {0x0F, 0x0A, 0, 0, 0, 0x06, 0, 0, 0, 0x02, 1, 2, 3, 4, 5, 6, 0x0B};
  EXPECT_EQ(Bytes(got.end() - std::ptrdiff_t(tail.size()), got.end()), tail);

  // The empty set: three lists of _size 0 and empty arrays.
  EXPECT_EQ(menu::encode(PhotoSet{}), canonical(PhotoSet{}));
}

TEST(PhotoFile, ReaderAcceptsOtherEncodings) {
  const PhotoSet two = makeSet({{2, 1}, {1, 3}}, 9);
  const Bytes p0 = two.bytes[0], p1 = two.bytes[1];

  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;

  {  // Full class records for both int lists instead of ClassWithId, other ids, and nulls in spare slots.
    Msg m;
    m.header(100).library(7).userDataClass(100, 7).ref(-5).ref(40).ref(41);
    m.bytesListClass(-5).listValues(500, 2, 17);
    m.intListClass(40).listValues(501, 2);
    m.intListClass(41).listValues(502, 2);
    m.jaggedBytesArray(500, 6).ref(900).ref(901).null().nulls256(2).nulls(1);
    m.intArray(501, {2, 1, 0, 0}).intArray(502, {1, 3, 0, 0});
    m.byteArray(900, p0).byteArray(901, p1).end();
    cases.push_back({"full records, other ids, null records", m.b});
  }
  {  // Spare capacity holding stale values, as a list that lost entries keeps them; trailing bytes.
    Msg m;
    m.header().library(2).userDataClass(1, 2).ref(3).ref(4).ref(5);
    m.bytesListClass(3).listValues(6, 2, 9);
    m.intListClass(4).listValues(7, 2);
    m.classWithId(5, 4).listValues(8, 2);
    m.jaggedBytesArray(6, 4).ref(9).ref(10).ref(11).null();
    m.intArray(7, {2, 1, 77, 0}).intArray(8, {1, 3, 88, 5});
    m.byteArray(9, p0).byteArray(10, p1).byteArray(11, Bytes(5, 0xEE)).end();
    m.raw(Bytes(300, 0xAB));
    cases.push_back({"stale spare entries, trailing bytes", m.b});
  }
  {  // Everything inline: lists inside the root's members, arrays inside the lists, photos inside the
     // items array; BinaryLibrary records between them; the width list reused by ClassWithId.
    Msg m;
    m.header().library(2).userDataClass(1, 2);
    m.bytesListClass(3);
    m.jaggedBytesArray(6, 2).library(20, "Other").byteArray(9, p0).byteArray(10, p1);
    m.i32(2).i32(0);
    m.intListClass(4).intArray(7, {2, 1}).i32(2).i32(0);
    m.classWithId(5, 4).intArray(8, {1, 3}).i32(2).i32(0);
    m.end();
    cases.push_back({"inline records", m.b});
  }
  {  // Untyped class records: every member value is a record, Int32s as MemberPrimitiveTyped; the items
     // as an ArraySingleObject.
    Msg m;
    m.header().library(2);
    m.u8(3).i32(1).str("UserData").i32(3).str("height").str("width").str("userTexturesInBytes").i32(2);
    m.ref(5).ref(4).ref(3);
    auto untypedList = [&](int32_t id, const char* cls, int32_t items, int32_t size) {
      m.u8(2).i32(id).str(cls).i32(3).str("_items").str("_size").str("_version");
      m.ref(items).u8(8).u8(8).i32(size).u8(8).u8(8).i32(0);
    };
    untypedList(3, Msg::kBytesList, 6, 2);
    untypedList(4, Msg::kIntList, 7, 2);
    untypedList(5, Msg::kIntList, 8, 2);
    m.u8(16).i32(6).i32(2).ref(9).ref(10);
    m.intArray(7, {2, 1}).intArray(8, {1, 3});
    m.byteArray(9, p0).byteArray(10, p1).end();
    cases.push_back({"untyped records, members in another order", m.b});
  }
  {  // Photos as single-dimension BinaryArrays of Byte, items as a non-jagged BinaryArray.
    Msg m;
    m.header().library(2).userDataClass(1, 2).ref(3).ref(4).ref(5);
    m.bytesListClass(3).listValues(6, 2);
    m.intListClass(4).listValues(7, 2);
    m.classWithId(5, 4).listValues(8, 2);
    m.u8(7).i32(6).u8(0).i32(1).i32(2).u8(7).u8(2).ref(9).ref(10);
    m.intArray(7, {2, 1}).intArray(8, {1, 3});
    m.u8(7).i32(9).u8(0).i32(1).i32(int32_t(p0.size())).u8(0).u8(2).raw(p0);
    m.u8(7).i32(10).u8(3).i32(1).i32(int32_t(p1.size())).i32(0).u8(0).u8(2).raw(p1);
    m.end();
    cases.push_back({"BinaryArray forms", m.b});
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeOk(c.bytes), two);
  }
}

TEST(PhotoFile, ExtraBytesAfterThePixelsAreDropped) {
  // A photo entry longer than width*height*3: accepted, and only its pixels are kept (and saved).
  Msg m;
  m.header().library(2).userDataClass(1, 2).ref(3).ref(4).ref(5);
  m.bytesListClass(3).listValues(6, 1);
  m.intListClass(4).listValues(7, 1);
  m.classWithId(5, 4).listValues(8, 1);
  m.jaggedBytesArray(6, 1).ref(9).intArray(7, {1}).intArray(8, {1});
  m.byteArray(9, {1, 2, 3, 4, 5}).end();
  const PhotoSet s = decodeOk(m.b);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s.bytes[0], (Bytes{1, 2, 3}));
}

TEST(PhotoFile, SharedPixelArraysGiveEachPhotoItsOwnCopy) {
  Msg m;
  m.header().library(2).userDataClass(1, 2).ref(3).ref(4).ref(4);  // width and height: the same list
  m.bytesListClass(3).listValues(6, 2);
  m.intListClass(4).listValues(7, 2);
  m.jaggedBytesArray(6, 2).ref(9).ref(9).intArray(7, {1, 2});
  m.byteArray(9, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).end();
  const PhotoSet s = decodeOk(m.b);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s.bytes[0], (Bytes{1, 2, 3}));
  EXPECT_EQ(s.bytes[1], (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(s.height, (std::vector<int32_t>{1, 2}));
}

TEST(PhotoFile, SaveRefusesInconsistentSets) {
  TempDir dir;
  const auto path = dir.path / "userdata.dat";
  std::string error;
  ASSERT_TRUE(menu::saveFile(path, makeSet({{2, 2}}), error)) << error;

  PhotoSet bad = makeSet({{2, 2}, {3, 3}});
  bad.bytes[1].pop_back();
  EXPECT_FALSE(menu::saveFile(path, bad, error));
  EXPECT_NE(error.find("photo 1"), std::string::npos) << error;
  bad = makeSet({{2, 2}});
  bad.height.clear();
  EXPECT_FALSE(menu::saveFile(path, bad, error));

  PhotoSet back;
  ASSERT_TRUE(menu::loadFile(path, back, error)) << error;
  EXPECT_EQ(back, makeSet({{2, 2}}));
}

TEST(PhotoFile, LoadReportsAMissingOrUnreadableFile) {
  TempDir dir;
  PhotoSet s = makeSet({{1, 1}});
  std::string error;
  EXPECT_FALSE(menu::loadFile(dir.path / "nothing.dat", s, error));
  EXPECT_NE(error.find("nothing.dat"), std::string::npos);
  EXPECT_FALSE(menu::loadFile(dir.path, s, error));  // a directory
  EXPECT_EQ(s, makeSet({{1, 1}}));
}
