// Reads a photo set from an MS-NRBF message: a strict, bounded parser of the whole record grammar,
// then a walk from the root down the fixed shape UserData -> List -> array -> byte[].
//
// The traps this guards against: a length field is only believed when the bytes still to come could
// hold that many elements (a null-run record can stand for 2^31 array slots in 5 bytes, so object
// arrays keep only their non-null entries); nested inline records are followed to a fixed depth; no
// type is ever looked up or created from a name in the file.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "menu/store/nrbf_records.h"
#include "menu/store/photo_file.h"

namespace menu {

// Comparing with the bytes left, not with pos_ + n, keeps a huge n from wrapping around. pos_
// moves only after a copy that fits, so it never passes the end and the subtraction cannot go
// below zero. A refused read consumes nothing.
bool MemorySource::read(void* dst, std::size_t n) {
  if (n > data_.size() - pos_) return false;
  if (n) std::memcpy(dst, data_.data() + pos_, n);
  pos_ += n;
  return true;
}

namespace {

using namespace nrbf;

// Levels of inline records below a top-level one. Nested records are read by recursion, so this
// also bounds the call stack a file can demand.
constexpr int kMaxDepth = 32;

// One member or array slot. A nested object is never held inside its parent: it is registered
// under its own id and the slot keeps a Ref to that id, just as for a reference written in the
// file. A default Value is null.
struct Value {
  enum Kind : uint8_t { Null, Ref, Prim } kind = Null;
  uint8_t prim = 0;   // for Prim
  int64_t n = 0;      // Ref: the id; Prim: integer value (0 for non-integer types)
};

// The layout of a class, kept once in metas_ and shared by index, because a ClassWithId record
// names an earlier object instead of repeating the member list.
struct ClassMeta {
  std::string name;
  std::vector<std::string> members;
  bool typed = false;
  std::vector<uint8_t> types;   // BinaryType per member (typed only)
  std::vector<uint8_t> prims;   // PrimitiveType per member for Primitive members, else 0
};

// A registered record of the graph. For a String just the kind is recorded, since no text value is
// needed later. An array of Char or Decimal has a length but leaves raw empty.
struct Object {
  enum Kind : uint8_t { Class, PrimArray, RefArray, String } kind = Class;
  std::size_t meta = 0;                 // Class
  std::vector<Value> fields;            // Class, in member order
  uint8_t prim = 0;                     // PrimArray element type
  int32_t rank = 1;                     // arrays
  uint64_t length = 0;                  // arrays: the number of elements
  std::vector<uint8_t> raw;             // PrimArray: the elements as stored (little-endian)
  std::vector<std::pair<uint64_t, Value>> entries;  // RefArray: non-null entries, index ascending
  bool taken = false;                   // raw moved into the result
};

// Every reading method returns false once fail() has filled the error, and callers pass that false
// straight up. Nesting runs from valueRecord through objectRecord to classRecord or an array
// reader, and from there back to valueRecord. Ids, libraries and class layouts pile up during a
// parse, so one Parser serves one message.
class Parser {
 public:
  Parser(Source& in, std::string& error) : in_(in), error_(error) {}

  bool parse(PhotoSet& out);

 private:
  // Returns false in all cases, so that callers can write "return fail(...)".
  bool fail(const std::string& what) {
    // Offsets only help while reading records; faults of the graph belong to no single byte.
    error_ = graph_ ? what : what + " at byte " + std::to_string(at_);
    return false;
  }
  bool truncated() { return fail("file ends inside a record"); }

  bool bytes(void* dst, std::size_t n) { return in_.read(dst, n) || truncated(); }
  bool u8(uint8_t& v) { return bytes(&v, 1); }
  // Put together byte by byte, so the result does not depend on the host's byte order: 2C 01 00 00
  // gives 0x2C + 0x100 = 300.
  bool i32(int32_t& v) {
    uint8_t b[4];
    if (!bytes(b, 4)) return false;
    v = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
  }
  bool count(int32_t& v, const char* what) {
    // Moves the reported position to the count itself, so a message about a bad count points at
    // the field and not at the start of its record.
    at_ = in_.offset();
    if (!i32(v)) return false;
    if (v < 0) return fail(std::string("negative ") + what);
    return true;
  }
  // n elements of at least `each` bytes must still fit in the file.
  bool fits(uint64_t n, uint64_t each, const char* what) {
    // Dividing avoids the overflow that n * each could have. With 100 bytes left and 8 per element
    // the limit is 12: a claim of 13 is refused before anything is allocated for it.
    if (each && n > in_.remaining() / each) return fail(std::string(what) + " claims more than the file holds");
    return true;
  }
  bool lps(std::string& s);
  bool skip(uint64_t n);
  bool primitive(uint8_t type, Value& v, std::vector<uint8_t>* raw);
  bool typeInfo(uint8_t& binType, uint8_t& prim);
  bool registerObject(int32_t id, Object&& o);
  bool library();
  bool classRecord(uint8_t rt, int depth, int32_t& id);
  bool memberValues(std::size_t meta, Object& o, int depth);
  bool arraySinglePrimitive(int32_t& id);
  bool arrayOfRecords(Object& o, uint64_t n, int depth);
  bool binaryArray(int32_t& id, int depth);
  bool objectRecord(uint8_t rt, int depth, int32_t& id);
  // One member or element value given as a record. nulls > 1 only where `inArray`.
  bool valueRecord(int depth, bool inArray, Value& v, uint64_t& nulls);

  bool checkReferences();
  // The pointer goes into objects_ and holds only until the next registerObject(), which may move
  // the vector.
  const Object* object(int64_t id) const {
    auto it = ids_.find(static_cast<int32_t>(id));
    return it == ids_.end() ? nullptr : &objects_[it->second];
  }
  Object* object(int64_t id) {
    auto it = ids_.find(static_cast<int32_t>(id));
    return it == ids_.end() ? nullptr : &objects_[it->second];
  }
  const Value* field(const Object& o, const char* name) const;
  bool list(const Object& root, const char* name, const Object*& items, int32_t& size);
  bool intList(const Object& root, const char* name, std::vector<int32_t>& out);

  Source& in_;
  std::string& error_;
  uint64_t at_ = 0;  // start of the record or field being read, for messages
  bool graph_ = false;  // all records read, checking the graph
  std::vector<ClassMeta> metas_;
  std::vector<Object> objects_;
  std::unordered_map<int32_t, std::size_t> ids_;
  std::unordered_map<int32_t, std::string> libraries_;
};

// Reads a string whose length comes first, in groups of 7 bits, lowest group first, with the top
// bit saying that another byte follows. AC 02 is 0x2C + (2 << 7) = 300.
bool Parser::lps(std::string& s) {
  uint32_t len = 0;
  for (int i = 0;; ++i) {
    uint8_t b;
    if (!u8(b)) return false;
    // Four bytes have given 28 bits, so the fifth may add just 3 more. The mask also refuses its
    // continuation bit, which ends the loop here at the latest and keeps the length below 2^31.
    if (i == 4 && (b & 0xF8)) return fail("string length out of range");
    len |= uint32_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) break;
  }
  // Must come before the resize, or a few bytes could ask for a string of 2 GB.
  if (!fits(len, 1, "string length")) return false;
  s.resize(len);
  return bytes(s.data(), len);
}

bool Parser::skip(uint64_t n) {
  uint8_t buf[256];
  while (n) {
    std::size_t k = static_cast<std::size_t>(std::min<uint64_t>(n, sizeof buf));
    if (!bytes(buf, k)) return false;
    n -= k;
  }
  return true;
}

// Fixed size of a primitive, 0 for the variable-length ones.
std::size_t primSize(uint8_t t) {
  switch (t) {
    case Boolean: case Byte: case SByte: return 1;
    case Int16: case UInt16: return 2;
    case Int32: case UInt32: case Single: return 4;
    case Double: case Int64: case UInt64: case TimeSpan: case DateTime: return 8;
    // Char and Decimal land here, and so do unknown types; primitive() takes the 0 as the sign to
    // go on to its own branches.
    default: return 0;
  }
}

// 4 lies inside the range but names no type in the format, so the range test alone would let it
// through.
bool validPrim(uint8_t t) { return t >= Boolean && t <= UInt64 && t != 4; }

// Reads one bare value, with no record byte in front. Values that are not integers are still read
// in full, because the next field starts right behind them, but v.n stays 0 for them.
bool Parser::primitive(uint8_t type, Value& v, std::vector<uint8_t>* raw) {
  v.kind = Value::Prim;
  v.prim = type;
  v.n = 0;
  if (std::size_t sz = primSize(type)) {
    uint8_t b[8];
    if (!bytes(b, sz)) return false;
    if (raw) raw->insert(raw->end(), b, b + sz);
    uint64_t u = 0;
    for (std::size_t i = 0; i < sz; ++i) u |= uint64_t(b[i]) << (8 * i);
    // The cast to the stored width brings back the sign: an SByte of FF is u = 255 and becomes -1,
    // while a Byte of FF stays 255.
    switch (type) {
      case SByte: v.n = static_cast<int8_t>(u); break;
      case Int16: v.n = static_cast<int16_t>(u); break;
      case Int32: v.n = static_cast<int32_t>(u); break;
      case Boolean: case Byte: case UInt16: case UInt32: v.n = static_cast<int64_t>(u); break;
      case Int64: case UInt64: v.n = static_cast<int64_t>(u); break;
      default: break;  // floats and times: never needed as numbers here
    }
    return true;
  }
  if (type == Char) {  // one UTF-8 encoded character
    uint8_t lead;
    if (!u8(lead)) return false;
    // The lead byte tells how many bytes follow: E2 shifted right by 4 is 14, so two more. They
    // are skipped unread, as no Char value is used later; -1 marks a byte that cannot start a
    // character.
    int more = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    if (more < 0) return fail("bad UTF-8 in a Char value");
    return skip(static_cast<uint64_t>(more));
  }
  // Stored as a string with its length in front; the text is read to get past it and then dropped.
  if (type == Decimal) {
    std::string s;
    return lps(s);
  }
  return fail("unknown primitive type " + std::to_string(type));
}

// Reads what follows a type code in the file, which differs by code: a primitive type, a class
// name, a name with a library id, or nothing. Skipping the wrong amount would shift everything
// after it. Names are dropped. prim is set for PrimitiveArray as well as for Primitive.
bool Parser::typeInfo(uint8_t& binType, uint8_t& prim) {
  prim = 0;
  std::string name;
  switch (binType) {
    case Primitive:
    case PrimitiveArray:
      if (!u8(prim)) return false;
      if (!validPrim(prim)) return fail("unknown primitive type " + std::to_string(prim));
      return true;
    case SystemClass:
      return lps(name);
    case Class: {
      int32_t lib;
      if (!lps(name) || !i32(lib)) return false;
      if (!libraries_.count(lib)) return fail("class refers to an undeclared library " + std::to_string(lib));
      return true;
    }
    case nrbf::String: case nrbf::Object: case ObjectArray: case StringArray:
      return true;
    default:
      return fail("unknown member type " + std::to_string(binType));
  }
}

bool Parser::registerObject(int32_t id, Object&& o) {
  // The index is taken before the push, so it is the place the object is about to get. Refusing a
  // second use of an id keeps each reference unambiguous.
  if (!ids_.emplace(id, objects_.size()).second) return fail("duplicate object id " + std::to_string(id));
  objects_.push_back(std::move(o));
  return true;
}

bool Parser::library() {
  int32_t id;
  std::string name;
  if (!i32(id) || !lps(name)) return false;
  if (!libraries_.emplace(id, std::move(name)).second) return fail("duplicate library id " + std::to_string(id));
  return true;
}

// Reads a class instance, either with its own layout or with the layout of an earlier object, then
// its member values. The object is registered after its members, so objects nested in it stand
// before it in objects_.
bool Parser::classRecord(uint8_t rt, int depth, int32_t& id) {
  std::size_t meta;
  if (rt == ClassWithId) {
    int32_t metaId;
    if (!i32(id) || !i32(metaId)) return false;
    const Object* def = object(metaId);
    if (!def || def->kind != Object::Class) return fail("class record refers to unknown class id " + std::to_string(metaId));
    // Only the index is kept: def points into objects_, which may move when nested objects are
    // registered below.
    meta = def->meta;
  } else {
    ClassMeta m;
    int32_t n;
    // The order matters: n is set and known not to be negative before fits() sees it as unsigned.
    // Each name takes at least its one length byte, hence the 1.
    if (!i32(id) || !lps(m.name) || !count(n, "member count") || !fits(uint64_t(n), 1, "member count"))
      return false;
    m.members.resize(static_cast<std::size_t>(n));
    for (auto& name : m.members)
      if (!lps(name)) return false;
    m.typed = rt == SystemClassWithMembersAndTypes || rt == ClassWithMembersAndTypes;
    if (m.typed) {
      m.types.resize(m.members.size());
      m.prims.resize(m.members.size());
      // The file holds all type codes first and then the extra information for each member in the
      // same order, so this takes two passes. The library id comes after both.
      if (!bytes(m.types.data(), m.types.size())) return false;
      for (std::size_t i = 0; i < m.types.size(); ++i)
        if (!typeInfo(m.types[i], m.prims[i])) return false;
    }
    if (rt == ClassWithMembers || rt == ClassWithMembersAndTypes) {
      int32_t lib;
      if (!i32(lib)) return false;
      if (!libraries_.count(lib)) return fail("class refers to an undeclared library " + std::to_string(lib));
    }
    // Stored before the values are read, because memberValues() looks the layout up by index.
    meta = metas_.size();
    metas_.push_back(std::move(m));
  }
  Object o;
  o.kind = Object::Class;
  o.meta = meta;
  if (!memberValues(meta, o, depth)) return false;
  return registerObject(id, std::move(o));
}

bool Parser::memberValues(std::size_t meta, Object& o, int depth) {
  const std::size_t n = metas_[meta].members.size();
  // Needed again although the definition was checked: a short ClassWithId record can reuse a
  // layout with many members near the end of the file. Any member value takes at least one byte.
  if (!fits(n, 1, "member count")) return false;
  o.fields.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // metas_ may grow (and move) while nested records are read: index it afresh each time.
    const bool typed = metas_[meta].typed;
    // Members declared primitive are stored bare. All others, and every member of an untyped
    // class, start with a record type byte.
    if (typed && metas_[meta].types[i] == Primitive) {
      at_ = in_.offset();
      if (!primitive(metas_[meta].prims[i], o.fields[i], nullptr)) return false;
    } else {
      uint64_t nulls = 1;
      if (!valueRecord(depth, false, o.fields[i], nulls)) return false;
    }
  }
  return true;
}

// Reads one value and tells through nulls how many slots it fills, which is 1 for everything but a
// null run. An object written inline is registered by objectRecord() and comes back as a Ref, so
// callers need not tell it from a reference.
bool Parser::valueRecord(int depth, bool inArray, Value& v, uint64_t& nulls) {
  nulls = 1;
  for (;;) {
    at_ = in_.offset();
    uint8_t rt;
    if (!u8(rt)) return false;
    switch (rt) {
      case BinaryLibrary:
        if (!library()) return false;
        // A library may be declared just before the record that needs it. It is no value itself,
        // so the loop goes on to the next record.
        continue;
      case ObjectNull:
        v = Value{};
        return true;
      case ObjectNullMultiple256:
      case ObjectNullMultiple: {
        if (!inArray) return fail("null run outside an array");
        int32_t c;
        if (rt == ObjectNullMultiple256) {
          uint8_t b;
          if (!u8(b)) return false;
          c = b;
        } else if (!count(c, "null count")) {
          return false;
        }
        // A run of 0 would fill no slot, while the caller counts on each value moving it forward.
        if (c == 0) return fail("empty null run");
        v = Value{};
        nulls = static_cast<uint64_t>(c);
        return true;
      }
      case MemberReference: {
        int32_t id;
        if (!i32(id)) return false;
        v = Value{Value::Ref, 0, id};
        return true;
      }
      case MemberPrimitiveTyped: {
        uint8_t t;
        if (!u8(t)) return false;
        if (!validPrim(t)) return fail("unknown primitive type " + std::to_string(t));
        return primitive(t, v, nullptr);
      }
      default: {
        // Records read by parse() have depth 0 and each inline one adds 1, so a record at depth 32
        // can hold no further inline object.
        if (depth >= kMaxDepth) return fail("records nested too deeply");
        int32_t id;
        if (!objectRecord(rt, depth + 1, id)) return false;
        v = Value{Value::Ref, 0, id};
        return true;
      }
    }
  }
}

bool Parser::arraySinglePrimitive(int32_t& id) {
  int32_t len;
  uint8_t t;
  if (!i32(id) || !count(len, "array length") || !u8(t)) return false;
  if (!validPrim(t)) return fail("unknown primitive type " + std::to_string(t));
  Object o;
  o.kind = Object::PrimArray;
  o.prim = t;
  o.length = static_cast<uint64_t>(len);
  // 0 for Char and Decimal, whose elements are counted as at least one byte each for the size
  // check.
  const std::size_t sz = primSize(t);
  if (!fits(o.length, sz ? sz : 1, "array length")) return false;
  if (sz) {
    // The pixels: straight from the source into the buffer that becomes the photo.
    o.raw.resize(o.length * sz);
    if (!bytes(o.raw.data(), o.raw.size())) return false;
  } else {
    // Elements of varying length are read one at a time, just to find where the array ends.
    Value ignored;
    for (uint64_t i = 0; i < o.length; ++i)
      if (!primitive(t, ignored, nullptr)) return false;
  }
  return registerObject(id, std::move(o));
}

// Fills a sparse array: length counts all slots, entries has just those that are not null. Memory
// therefore follows the bytes read and not n, which is why n needs no fits() check here.
bool Parser::arrayOfRecords(Object& o, uint64_t n, int depth) {
  o.kind = Object::RefArray;
  o.length = n;
  uint64_t i = 0;
  while (i < n) {
    Value v;
    uint64_t nulls;
    if (!valueRecord(depth, true, v, nulls)) return false;
    // i is below n here, so the subtraction cannot wrap. With n = 4 and one entry read, a run of 3
    // just fits and a run of 4 is refused.
    if (nulls > n - i) return fail("null run overruns its array");
    if (v.kind != Value::Null) o.entries.emplace_back(i, v);
    i += nulls;
  }
  return true;
}

// Reads the general array record: shape, lengths, lower bounds if the shape has them, element
// type, then the elements. All dimensions are flattened into one length; rank is kept so that
// list() can refuse anything but one dimension.
bool Parser::binaryArray(int32_t& id, int depth) {
  uint8_t shape;
  int32_t rank;
  if (!i32(id) || !u8(shape)) return false;
  if (shape > RectangularOffset) return fail("unknown array shape " + std::to_string(shape));
  if (!count(rank, "array rank")) return false;
  if (rank == 0) return fail("array of rank 0");
  if (!fits(uint64_t(rank), 4, "array rank")) return false;
  uint64_t total = 1;
  bool overflow = false;
  for (int32_t r = 0; r < rank; ++r) {
    int32_t len;
    if (!count(len, "array length")) return false;
    // Tested before multiplying, with len checked first because it is the divisor. A product that
    // wraps is never used: the flag ends the read after the loop. Three lengths of 2^31 - 1 pass
    // the first two rounds and set it in the third.
    if (len && total > (uint64_t(1) << 62) / uint64_t(len)) overflow = true;
    total *= uint64_t(len);
  }
  if (overflow) return fail("array size overflows");
  if (shape >= SingleOffset) {
    for (int32_t r = 0; r < rank; ++r) {
      // Lower bounds are read to get past them; slots are counted from 0 here whatever they say.
      int32_t lower;
      if (!i32(lower)) return false;
    }
  }
  uint8_t elem, prim;
  if (!u8(elem) || !typeInfo(elem, prim)) return false;
  Object o;
  o.rank = rank;
  if (elem == Primitive) {
    o.kind = Object::PrimArray;
    o.prim = prim;
    o.length = total;
    const std::size_t sz = primSize(prim);
    if (!fits(total, sz ? sz : 1, "array length")) return false;
    if (sz) {
      // fits() has shown that total * sz is no more than the bytes left, so the product cannot
      // overflow.
      o.raw.resize(total * sz);
      if (!bytes(o.raw.data(), o.raw.size())) return false;
    } else {
      Value ignored;
      for (uint64_t i = 0; i < total; ++i)
        if (!primitive(prim, ignored, nullptr)) return false;
    }
  } else if (!arrayOfRecords(o, total, depth)) {
    return false;
  }
  return registerObject(id, std::move(o));
}

// Reads the rest of a record that defines an object, after its type byte, and registers it under
// the id it returns. Used for records at the top level and for inline ones alike.
bool Parser::objectRecord(uint8_t rt, int depth, int32_t& id) {
  switch (rt) {
    case ClassWithId:
    case SystemClassWithMembers:
    case ClassWithMembers:
    case SystemClassWithMembersAndTypes:
    case ClassWithMembersAndTypes:
      return classRecord(rt, depth, id);
    // The text is dropped, but the id must be registered or checkReferences() would reject a file
    // that refers to this string.
    case BinaryObjectString: {
      Object o;
      o.kind = Object::String;
      std::string s;
      if (!i32(id) || !lps(s)) return false;
      return registerObject(id, std::move(o));
    }
    case BinaryArray:
      return binaryArray(id, depth);
    case ArraySinglePrimitive:
      return arraySinglePrimitive(id);
    case ArraySingleObject:
    case ArraySingleString: {
      int32_t len;
      if (!i32(id) || !count(len, "array length")) return false;
      Object o;
      if (!arrayOfRecords(o, uint64_t(len), depth)) return false;
      return registerObject(id, std::move(o));
    }
    case SerializationHeader:
      return fail("second message header");
    // The end record is legal only between top-level records, where parse() catches it before
    // calling here.
    case MessageEnd:
      return fail("message ends inside an object");
    default:
      return fail("unknown record type " + std::to_string(rt));
  }
}

// Runs once all records are read, because a reference may point to an object that comes later in
// the file.
bool Parser::checkReferences() {
  for (const Object& o : objects_) {
    for (const Value& v : o.fields)
      if (v.kind == Value::Ref && !object(v.n)) return fail("reference to missing object " + std::to_string(v.n));
    for (const auto& e : o.entries)
      if (e.second.kind == Value::Ref && !object(e.second.n))
        return fail("reference to missing object " + std::to_string(e.second.n));
  }
  return true;
}

// Only for objects of kind Class, as other kinds have no layout of their own. fields has one value
// per member in the same order, so one index serves both. Null when there is no such member.
const Value* Parser::field(const Object& o, const char* name) const {
  const ClassMeta& m = metas_[o.meta];
  for (std::size_t i = 0; i < m.members.size(); ++i)
    if (m.members[i] == name) return &o.fields[i];
  return nullptr;
}

// A List<T> member of the root: its _items array and its _size.
bool Parser::list(const Object& root, const char* name, const Object*& items, int32_t& size) {
  const std::string n(name);
  const Value* ref = field(root, name);
  if (!ref) return fail("UserData has no member " + n);
  const Object* lst = ref->kind == Value::Ref ? object(ref->n) : nullptr;
  if (!lst || lst->kind != Object::Class) return fail("member " + n + " is not a list");
  const Value* it = field(*lst, "_items");
  const Value* sz = field(*lst, "_size");
  if (!it || !sz) return fail("list " + n + " lacks _items or _size");
  if (sz->kind != Value::Prim || sz->prim != Int32) return fail("list " + n + " has a _size that is not an Int32");
  if (sz->n < 0) return fail("list " + n + " has a negative _size");
  size = static_cast<int32_t>(sz->n);
  items = it->kind == Value::Ref ? object(it->n) : nullptr;
  // An empty list may have a null _items. That returns true with items null, so callers must check
  // size before they touch items.
  if (!items) {
    if (size == 0 && it->kind == Value::Null) return true;
    return fail("list " + n + " has no _items array");
  }
  if (items->kind == Object::Class || items->kind == Object::String || items->rank != 1)
    return fail("list " + n + " has _items that is not a one-dimensional array");
  // The array may be longer than the list, since a List keeps spare room: _size 3 with 4 slots is
  // accepted and callers ignore the fourth.
  if (items->length < uint64_t(size)) return fail("list " + n + " has _size beyond its _items");
  return true;
}

// Copies the first _size numbers. list() has shown that the array has that many slots, and an
// Int32 array holds 4 raw bytes per slot, so the copy stays inside raw.
bool Parser::intList(const Object& root, const char* name, std::vector<int32_t>& out) {
  const Object* items = nullptr;
  int32_t size = 0;
  if (!list(root, name, items, size)) return false;
  if (size && (items->kind != Object::PrimArray || items->prim != Int32))
    return fail(std::string("list ") + name + " does not hold Int32 values");
  out.resize(static_cast<std::size_t>(size));
  if (size) std::memcpy(out.data(), items->raw.data(), out.size() * 4);
  for (int32_t& v : out) {  // stored little-endian
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    v = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  }
  return true;
}

// Works in two stages: read all records up to the end record, then walk from the root and check
// every photo. Bytes after the end record are not looked at. out is assigned at the very end, so a
// failure leaves it as it was.
bool Parser::parse(PhotoSet& out) {
  const uint64_t fileSize = in_.remaining();
  at_ = in_.offset();
  uint8_t rt;
  if (!in_.read(&rt, 1)) return fail("empty file");
  if (rt != SerializationHeader) return fail("not a serialized message (no header record)");
  int32_t rootId, headerId, major, minor;
  if (!i32(rootId) || !i32(headerId) || !i32(major) || !i32(minor)) return false;
  if (major != 1 || minor != 0) return fail("unsupported format version");

  for (;;) {
    at_ = in_.offset();
    if (!in_.read(&rt, 1)) return fail("file ends before the message end record");
    if (rt == MessageEnd) break;
    if (rt == BinaryLibrary) {
      if (!library()) return false;
      continue;
    }
    if (rt == MemberReference || rt == ObjectNull || rt == ObjectNullMultiple || rt == ObjectNullMultiple256 ||
        rt == MemberPrimitiveTyped)
      return fail("value record outside an object");
    int32_t id;
    if (!objectRecord(rt, 0, id)) return false;
  }
  // From here on messages carry no byte offset.
  graph_ = true;
  if (!checkReferences()) return false;

  Object* root = object(rootId);
  if (!root) return fail("root object " + std::to_string(rootId) + " is missing");
  if (root->kind != Object::Class || metas_[root->meta].name != "UserData")
    return fail("root object is not a UserData record");

  PhotoSet set;
  const Object* bytesItems = nullptr;
  int32_t n = 0;
  if (!list(*root, "userTexturesInBytes", bytesItems, n)) return false;
  if (!intList(*root, "width", set.width) || !intList(*root, "height", set.height)) return false;
  if (n && bytesItems->kind != Object::RefArray) return fail("userTexturesInBytes does not hold byte arrays");
  // Also bounds n before anything is sized by it: a null run can make the photo list look huge,
  // but width entries take 4 real bytes each. The message names the first photo without an entry,
  // so 2 widths for 3 photos reports photo 2.
  if (set.width.size() < std::size_t(n)) return fail("photo " + std::to_string(set.width.size()) + " has no width entry");
  if (set.height.size() < std::size_t(n)) return fail("photo " + std::to_string(set.height.size()) + " has no height entry");
  // Surplus entries are dropped so that the three lists end up equally long; LoadUserData()
  // indexes them side by side.
  set.width.resize(std::size_t(n));
  set.height.resize(std::size_t(n));

  // Photos sharing one array would each get their own copy: never more pixels than the file holds.
  uint64_t totalPixels = 0;
  std::vector<const Object*> arrays(std::size_t(n), nullptr);
  if (n) {
    for (const auto& e : bytesItems->entries) {
      // Entries ascend by index, so the first one past _size ends the search; the rest is spare
      // room of the list.
      if (e.first >= uint64_t(n)) break;
      arrays[e.first] = e.second.kind == Value::Ref ? object(e.second.n) : nullptr;
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    const std::string photo = "photo " + std::to_string(k);
    const Object* a = arrays[std::size_t(k)];
    // Still null when the slot was null in the file or held something other than a reference.
    if (!a) return fail(photo + " has no pixel array");
    if (a->kind != Object::PrimArray || a->prim != Byte || a->rank != 1) return fail(photo + " is not a byte array");
    const int32_t w = set.width[std::size_t(k)], h = set.height[std::size_t(k)];
    if (w <= 0 || h <= 0) return fail(photo + " has a size of " + std::to_string(w) + "x" + std::to_string(h));
    // Three bytes per pixel, so 640x480 needs 921600. Even the largest Int32 sizes stay below
    // 2^64.
    const uint64_t need = uint64_t(w) * uint64_t(h) * 3;
    if (a->raw.size() < need)
      return fail(photo + " has " + std::to_string(a->raw.size()) + " bytes, " + std::to_string(w) + "x" +
                  std::to_string(h) + " needs " + std::to_string(need));
    totalPixels += need;
    // For example, a 10x10 photo needs 300 bytes; three sharing one array add up to 900 and are
    // refused if the file has just 800.
    if (totalPixels > fileSize) return fail("photos share pixel arrays beyond the size of the file");
  }
  // Copies for the photos that share an array first, then the first user of each array takes it.
  set.bytes.resize(std::size_t(n));
  std::vector<bool> owner(std::size_t(n), false);
  // Has to finish before the next loop, which empties the arrays by moving them. If photos 0 and 1
  // share an array, 0 becomes its owner and 1 gets a copy now; 0 takes the buffer afterwards.
  for (int32_t k = 0; k < n; ++k) {
    auto* a = const_cast<Object*>(arrays[std::size_t(k)]);
    if (!a->taken) {
      a->taken = true;
      owner[std::size_t(k)] = true;
    } else {
      const std::size_t need = std::size_t(set.width[std::size_t(k)]) * std::size_t(set.height[std::size_t(k)]) * 3;
      set.bytes[std::size_t(k)].assign(a->raw.begin(), a->raw.begin() + std::ptrdiff_t(need));
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    if (!owner[std::size_t(k)]) continue;
    auto* a = const_cast<Object*>(arrays[std::size_t(k)]);
    const std::size_t need = std::size_t(set.width[std::size_t(k)]) * std::size_t(set.height[std::size_t(k)]) * 3;
    // Moving spares a second copy of the pixels for a photo that has its array to itself.
    set.bytes[std::size_t(k)] = std::move(a->raw);
    set.bytes[std::size_t(k)].resize(need);  // extra bytes after the pixels are dropped
  }
  // Reached only when every check has passed.
  out = std::move(set);
  return true;
}

}  // namespace

bool decode(Source& in, PhotoSet& out, std::string& error) {
  Parser p(in, error);
  return p.parse(out);
}

bool decode(std::span<const uint8_t> bytes, PhotoSet& out, std::string& error) {
  MemorySource src(bytes);
  return decode(src, out, error);
}

uint64_t fnv1a64(std::span<const uint8_t> bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    // The xor comes before the multiplication, as FNV-1a requires; the product wraps modulo 2^64
    // by design. Empty input returns the start value.
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace menu
