// Damaged and hostile photo files: each is rejected with a reason, and no length field in them can
// make the reader allocate more than the file's own size would justify.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "menu/store/photo_file.h"
#include "nrbf_builder.h"

using namespace nrbftest;
using menu::PhotoSet;

// Every allocation of this test program passes here, so the largest single request and the total of
// one decode can be checked (the sanitizer build also caps single allocations, see CMakeLists.txt).
namespace {
// Measures what menu::decode allocates while it is fed malformed messages. The replaced operator
// new adds each request to these two counters, and the decode() helper zeroes them just before the
// call and copies them just after. Form and the Msg builder make the inputs, and the tests check
// the error text and hold the counters against allowance(). Frees are not subtracted, so g_total
// is the sum of all requests and not the peak in use.
std::size_t g_largest = 0, g_total = 0;
}
void* operator new(std::size_t n) {
  // Counted before malloc is tried, so a huge request is recorded even when it fails.
  g_largest = std::max(g_largest, n);
  g_total += n;
  // A request for 0 bytes must still yield a non-null pointer, which malloc(0) does not promise.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single form, so an array allocation is counted once.
void* operator new[](std::size_t n) { return operator new(n); }
// g++ sees malloc inside our own operator new and warns about the free below; the pair is ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The compiler may call the sized forms instead of the plain ones, so they too must release with
// free.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

struct Outcome {
  bool ok;
  std::string error;
  std::size_t largest, total;
  PhotoSet set;
};

// Runs one decode into a fresh set and reports its result with its allocation figures. The input
// is already built when the counters are zeroed, so its own memory is not charged to the reader.
Outcome decode(const Bytes& b) {
  Outcome o;
  std::string error;
  PhotoSet set;
  g_largest = g_total = 0;
  o.ok = menu::decode(b, set, error);
  // Both figures are taken before the error is copied, since that copy may allocate as well.
  o.largest = g_largest;
  o.total = g_total;
  o.error = error;
  o.set = std::move(set);
  return o;
}

// Allocation a file of n bytes may cause: its pixels once, plus bookkeeping a small factor above it.
std::size_t allowance(std::size_t n) { return 64 * 1024 + 64 * n; }

// Photo 0 is 2 x 1 and has 6 pixel bytes, photo 1 is 1 x 3 and has 9.
const PhotoSet kTwo = makeSet({{2, 1}, {1, 3}}, 5);

// The writer's form with hooks to change single fields.
struct Form {
  // The id the header names as root. The UserData record keeps id 1, so 3 points at the photo list
  // and 77 at nothing.
  int32_t root = 1;
  std::string rootName = "UserData";
  // These are the lists' _size fields, set apart from the real array lengths so that the two can
  // disagree.
  int32_t bytesSize = 2, widthSize = 2, heightSize = 2;
  int32_t itemsLength = 2;
  std::vector<int32_t> width = {2, 1}, height = {1, 3};
  Bytes p0 = kTwo.bytes[0], p1 = kTwo.bytes[1];
  // p1Id changes only the id on photo 1's array, while the items entry still refers to 10; 9
  // collides with photo 0. heightMeta names the class record whose layout the height list reuses,
  // normally the width list's, and ref0 is the first items entry.
  int32_t p1Id = 10, heightMeta = 4, ref0 = 9;

  Bytes build() const {
    Msg m;
    m.header(root).library(2).userDataClass(1, 2, rootName).ref(3).ref(4).ref(5);
    m.bytesListClass(3).listValues(6, bytesSize);
    m.intListClass(4).listValues(7, widthSize);
    m.classWithId(5, heightMeta).listValues(8, heightSize);
    // The items refer to arrays 9 and 10 before those records appear, so the reader has to resolve
    // references to later objects.
    m.jaggedBytesArray(6, itemsLength).ref(ref0).ref(10);
    for (int32_t i = 2; i < itemsLength; ++i) m.null();
    m.intArray(7, width).intArray(8, height);
    m.byteArray(9, p0).byteArray(p1Id, p1).end();
    return m.b;
  }
};

}  // namespace

// The baseline for the tests below: as the untouched form loads, a rejection there comes from the
// changed field.
TEST(HostileFile, TheUnchangedFormLoads) {
  Outcome o = decode(Form{}.build());
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.set, kTwo);
}

TEST(HostileFile, EveryTruncationIsRejected) {
  for (const Bytes& whole : {Form{}.build(), menu::encode(kTwo), menu::encode(PhotoSet{})}) {
    // Runs from the empty file to the file short of its last byte, the end record, which must be
    // refused although all photo data is present.
    for (std::size_t n = 0; n < whole.size(); ++n) {
      Outcome o = decode(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
      EXPECT_FALSE(o.ok) << "accepted a file cut to " << n << " of " << whole.size() << " bytes";
      EXPECT_FALSE(o.error.empty());
      EXPECT_LE(o.total, allowance(whole.size()));
    }
  }
}

TEST(HostileFile, DamagedFilesAreRejected) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* expect;  // a word of the error
  };
  // Builds a default Form with one change applied, so each such case differs from a loadable file
  // only in what its lambda sets.
  auto form = [](auto change) {
    Form f;
    change(f);
    return f.build();
  };
  // Zero padding lets the length field itself be read whole, so the refusal has to come from
  // comparing the claim with the bytes left.
  auto padTo = [](Msg m, std::size_t n) {
    while (m.size() < n) m.u8(0);
    return m.b;
  };
  // String lengths carry seven bits per byte, lowest first: four 0xFF and 0x07 give 2^31-1, and
  // 0x0F as the last byte gives 2^32-1, past the int32 range. 65536 x 65536 elements make 2^32,
  // which would wrap to 0 in 32 bits, and three dimensions of 2^31-1 exceed 64 bits. In the case
  // of nulls claimed as photos, array length and null run agree, so a tiny file is consistent and
  // must be refused without storing the entries.
  std::vector<Case> cases = {
      {"byte array of 2^31-1 in 100 bytes", padTo(Msg().header().u8(15).i32(9).i32(0x7FFFFFFF).u8(2), 100), "claims"},
      {"int array of 2^31-1 in 100 bytes", padTo(Msg().header().u8(15).i32(9).i32(0x7FFFFFFF).u8(8), 100), "claims"},
      {"string of 2^31-1", padTo(Msg().header().u8(12).i32(2).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x07), 100),
       "claims"},
      {"string length beyond 2^31", Msg().header().u8(12).i32(2).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x0F).b,
       "range"},
      {"member count 2^31-1", padTo(Msg().header().library(2).u8(5).i32(1).str("UserData").i32(0x7FFFFFFF), 100),
       "claims"},
      {"negative member count", Msg().header().library(2).u8(5).i32(1).str("UserData").i32(-1).b, "negative"},
      {"negative array length", Msg().header().u8(15).i32(9).i32(-4).u8(2).b, "negative"},
      {"rank 2^31-1", padTo(Msg().header().u8(7).i32(6).u8(2).i32(0x7FFFFFFF), 100), "claims"},
      {"rectangular 65536 x 65536 Int32", padTo(Msg().header().u8(7).i32(6).u8(2).i32(2).i32(65536).i32(65536).u8(0).u8(8), 100),
       "claims"},
      {"huge rectangular size", padTo(Msg().header().u8(7).i32(6).u8(2).i32(3).i32(0x7FFFFFFF).i32(0x7FFFFFFF).i32(0x7FFFFFFF).u8(0).u8(2), 100),
       "overflows"},
      {"2^31-1 nulls claimed as photos",
       Msg().header().library(2).userDataClass(1, 2).ref(3).ref(4).ref(4)
           .bytesListClass(3).listValues(6, 0x7FFFFFFF).intListClass(4).listValues(7, 0)
           .jaggedBytesArray(6, 0x7FFFFFFF).nulls(0x7FFFFFFF).intArray(7, {}).end().b,
       "photo"},
      {"null run overruns its array",
       Msg().header().u8(16).i32(6).i32(3).nulls256(4).end().b, "overruns"},
      {"empty null run", Msg().header().u8(16).i32(6).i32(3).nulls256(0).end().b, "null"},
      {"null run outside an array", Msg().header().library(2).userDataClass(1, 2).nulls256(2).null().null().end().b, "outside"},
      {"wrong root class", form([](Form& f) { f.rootName = "UserDatum"; }), "root"},
      {"root is a list", form([](Form& f) { f.root = 3; }), "root"},
      {"root is missing", form([](Form& f) { f.root = 77; }), "root"},
      {"duplicate object id", form([](Form& f) { f.p1Id = 9; }), "duplicate"},
      {"duplicate library id", Msg().header().library(2).library(2).end().b, "duplicate"},
      {"dangling reference", form([](Form& f) { f.ref0 = 999; }), "missing"},
      {"ClassWithId of an unknown class", form([](Form& f) { f.heightMeta = 55; }), "unknown class"},
      {"ClassWithId of an array", Msg().header().byteArray(9, {1}).classWithId(5, 9).end().b, "unknown class"},
      {"class of an undeclared library", Msg().header().userDataClass(1, 2).b, "library"},
      {"unknown record type", Msg().header().u8(0x2A).b, "unknown record"},
      {"method call record", Msg().header().u8(21).i32(0).b, "unknown record"},
      {"value record at the top", Msg().header().ref(3).end().b, "outside"},
      {"no header", Msg().library(2).end().b, "header"},
      {"second header", Msg().header().header().end().b, "header"},
      {"empty file", Bytes{}, "empty"},
      {"bad version", Msg().u8(0).i32(1).i32(-1).i32(2).i32(0).end().b, "version"},
      {"missing width entry", form([](Form& f) { f.widthSize = 1; f.width = {2}; }), "width"},
      {"missing height entry", form([](Form& f) { f.heightSize = 1; }), "height"},
      {"too few pixel bytes", form([](Form& f) { f.p0.pop_back(); }), "needs"},
      {"width 0", form([](Form& f) { f.width = {0, 1}; }), "size"},
      {"negative height", form([](Form& f) { f.height = {1, -3}; }), "size"},
      {"absurd size", form([](Form& f) { f.width = {0x7FFFFFFF, 1}; f.height = {0x7FFFFFFF, 3}; }), "needs"},
      {"negative _size", form([](Form& f) { f.bytesSize = -1; }), "negative"},
      {"_size beyond _items", form([](Form& f) { f.bytesSize = 3; }), "beyond"},
      {"unknown primitive type", Msg().header().u8(15).i32(9).i32(1).u8(4).u8(0).end().b, "primitive"},
      {"unknown member type", Msg().header().library(2).u8(5).i32(1).str("X").i32(1).str("a").u8(9).b, "member type"},
  };
  {
    // A photo entry that is an Int32 array, and _items that is a class.
    Msg m;
    m.header().library(2).userDataClass(1, 2).ref(3).ref(4).ref(4);
    m.bytesListClass(3).listValues(6, 1).intListClass(4).listValues(7, 1);
    // Entry 7 is the width list's own Int32 array. It exists and the sizes are valid, so only its
    // element type is wrong.
    m.jaggedBytesArray(6, 1).ref(7).intArray(7, {1}).end();
    cases.push_back({"photo that is not a byte array", m.b, "byte array"});
    Msg c;
    c.header().library(2).userDataClass(1, 2).ref(3).ref(4).ref(4);
    // The photo list's _items refers to object 4, which is the int list and not an array.
    c.bytesListClass(3).listValues(4, 1).intListClass(4).listValues(7, 1).intArray(7, {1}).end();
    cases.push_back({"_items that is a list", c.b, "array"});
  }
  {
    // Inline records nested far deeper than any photo file needs: refused without exhausting the stack.
    Msg m;
    m.header();
    // Each 9-byte record is an array of one entry, and that entry is the next record, giving
    // 100000 levels. The ids differ, so the duplicate check cannot be what stops the reader.
    for (int i = 0; i < 100000; ++i) m.u8(16).i32(i + 1).i32(1);
    cases.push_back({"deep nesting", m.b, "deeply"});
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = decode(c.bytes);
    EXPECT_FALSE(o.ok);
    // Matching a word of the reason shows that the intended check fired and not some earlier one.
    EXPECT_NE(o.error.find(c.expect), std::string::npos) << o.error;
    // For a 100-byte file the allowance is 65536 + 6400 = 71936 bytes, far below the 2 GiB that a
    // length of 2^31-1 claims.
    EXPECT_LE(o.largest, allowance(c.bytes.size()));
    EXPECT_LE(o.total, allowance(c.bytes.size()));
  }
}

TEST(HostileFile, FlippedBytesNeverCrashOrOverAllocate) {
  // Any single byte changed: the reader may accept (a pixel changed) or refuse, but stays bounded, and
  // what it accepts is a consistent set.
  const Bytes base = Form{}.build();
  for (std::size_t i = 0; i < base.size(); ++i) {
    // The masks flip the top bit, all bits, the lowest bit, and all but the top. None is zero, so
    // each try differs from the base. A width of 2 becomes 3 under 0x01, and photo 0 would then
    // need 9 bytes but has 6.
    for (uint8_t x : {uint8_t(0x80), uint8_t(0xFF), uint8_t(0x01), uint8_t(0x7F)}) {
      Bytes b = base;
      b[i] ^= x;
      Outcome o = decode(b);
      EXPECT_LE(o.total, allowance(b.size())) << "byte " << i;
      if (o.ok) {
        std::string why;
        // An accepted file must still give lists of matching length and pixel data that fits each
        // size.
        EXPECT_TRUE(menu::validate(o.set, why)) << "byte " << i << ": " << why;
      } else {
        EXPECT_FALSE(o.error.empty());
      }
    }
  }
}

TEST(HostileFile, FailedDecodeLeavesTheOutputAlone) {
  // Starts out filled, so clearing or partly overwriting it would show. menu::decode is called
  // directly because the helper above hands it an empty set.
  PhotoSet out = kTwo;
  std::string error;
  Form f;
  // The array record states its new length of 5, so the message is well formed and fails only
  // because a 2 x 1 photo needs 6 bytes.
  f.p0.pop_back();
  EXPECT_FALSE(menu::decode(f.build(), out, error));
  EXPECT_EQ(out, kTwo);
}
