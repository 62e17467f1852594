// The MS-NRBF record, type and primitive codes the photo file uses, and the .NET names of its classes.
#pragma once

#include <cstdint>

namespace menu::nrbf {

// Rec writes one of these as the first byte of a record. The values are stored in files, so they
// must not be renumbered.
enum RecordType : uint8_t {
  SerializationHeader = 0,
  ClassWithId = 1,
  SystemClassWithMembers = 2,
  ClassWithMembers = 3,
  SystemClassWithMembersAndTypes = 4,
  ClassWithMembersAndTypes = 5,
  BinaryObjectString = 6,
  BinaryArray = 7,
  MemberPrimitiveTyped = 8,
  MemberReference = 9,
  ObjectNull = 10,
  MessageEnd = 11,
  BinaryLibrary = 12,
  ObjectNullMultiple256 = 13,
  ObjectNullMultiple = 14,
  ArraySinglePrimitive = 15,
  ArraySingleObject = 16,
  ArraySingleString = 17,
};

// A class record lists one of these per member, then the details in the same member order: a type
// name for SystemClass, a primitive code for Primitive and PrimitiveArray.
enum BinaryType : uint8_t {
  Primitive = 0,
  String = 1,
  Object = 2,
  SystemClass = 3,
  Class = 4,
  ObjectArray = 5,
  StringArray = 6,
  PrimitiveArray = 7,
};

enum PrimitiveType : uint8_t {
  Boolean = 1,
  Byte = 2,
  Char = 3,
  Decimal = 5,
  Double = 6,
  Int16 = 7,
  Int32 = 8,
  Int64 = 9,
  SByte = 10,
  Single = 11,
  TimeSpan = 12,
  DateTime = 13,
  UInt16 = 14,
  UInt32 = 15,
  UInt64 = 16,
  Null = 17,
  PrimString = 18,
};

// The writer stores the photo list's items as Jagged with rank 1, since each element is itself an
// array.
enum BinaryArrayType : uint8_t {
  OneDimensional = 0,
  Jagged = 1,
  Rectangular = 2,
  SingleOffset = 3,
  JaggedOffset = 4,
  RectangularOffset = 5,
};

// The names .NET's mscorlib gives List<byte[]>, List<int> and byte[][].
inline constexpr const char* kListOfByteArrays =
    "System.Collections.Generic.List`1[[System.Byte[], mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";
// Written both as a member's type name in UserData and as the list's own class name.
inline constexpr const char* kListOfInt32 =
    "System.Collections.Generic.List`1[[System.Int32, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";
inline constexpr const char* kArrayOfByteArrays = "System.Byte[][]";

}  // namespace menu::nrbf
