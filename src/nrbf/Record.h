#pragma once

// The in-memory form of one binary record stream: every object the stream
// defines, by id, with its members or elements. References between objects
// stay ids; Document::Find resolves them.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Nrbf {

// Any malformed stream: the reader throws it, the public entry points turn it
// into a failure result.
struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class RecordType : std::uint8_t {
  SerializedStreamHeader = 0,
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

enum class BinaryType : std::uint8_t {
  Primitive = 0,
  String = 1,
  Object = 2,
  SystemClass = 3,
  Class = 4,
  ObjectArray = 5,
  StringArray = 6,
  PrimitiveArray = 7,
};

enum class PrimitiveType : std::uint8_t {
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
};

enum class BinaryArrayType : std::uint8_t {
  Single = 0,
  Jagged = 1,
  Rectangular = 2,
  SingleOffset = 3,
  JaggedOffset = 4,
  RectangularOffset = 5,
};

const char* PrimitiveTypeName(PrimitiveType type);

// The declared type of a member or of an array's elements.
struct TypeInfo {
  BinaryType binary = BinaryType::Object;
  PrimitiveType primitive = PrimitiveType::Int32;  // Primitive, PrimitiveArray
  std::string className;                           // SystemClass, Class
  std::int32_t libraryId = 0;                      // Class
};

// Class metadata, shared by every object that reuses it (ClassWithId).
struct ClassInfo {
  std::string name;
  std::int32_t libraryId = 0;  // 0 for system classes
  std::vector<std::string> memberNames;
  bool hasTypes = false;
  std::vector<TypeInfo> memberTypes;  // one per member when hasTypes
};

// One member value or array element.
struct Value {
  enum class Kind : std::uint8_t {
    Null,       // a null reference
    NullRun,    // `count` consecutive nulls (arrays only)
    Primitive,  // `primitive`, payload in `bits`
    Object,     // a reference to the object with id `id` (inline or not)
  };
  Kind kind = Kind::Null;
  PrimitiveType primitive = PrimitiveType::Int32;
  std::int32_t id = 0;      // Object
  std::uint32_t count = 0;  // NullRun
  // Primitive: integers sign- or zero-extended, floats as their bit pattern,
  // Char as its code point, Boolean as 0 or 1, Decimal as an index into
  // Document::decimals (its text form).
  std::uint64_t bits = 0;

  bool IsNull() const { return kind == Kind::Null || kind == Kind::NullRun; }
  std::optional<std::int32_t> AsInt32() const;
  std::optional<float> AsSingle() const;
  std::optional<bool> AsBoolean() const;
};

struct Object {
  enum class Kind : std::uint8_t { Class, Array, String };
  Kind kind = Kind::Class;
  std::int32_t id = 0;
  // Class
  std::uint32_t classIndex = 0;  // into Document::classes
  // Class members (in declaration order) or array elements (null runs kept compressed)
  std::vector<Value> values;
  // Array
  BinaryArrayType arrayType = BinaryArrayType::Single;
  TypeInfo elementType;
  std::vector<std::int32_t> lengths;
  std::vector<std::int32_t> lowerBounds;
  std::uint32_t elementCount = 0;
  // String
  std::string text;
};

class Document {
 public:
  std::int32_t rootId = 0;
  std::int32_t headerId = 0;
  std::unordered_map<std::int32_t, std::string> libraries;
  std::vector<ClassInfo> classes;
  std::vector<Object> objects;
  std::vector<std::string> decimals;

  const Object* Find(std::int32_t id) const;
  const Object* Root() const { return Find(rootId); }
  // The object a value refers to, or nullptr for anything else.
  const Object* Resolve(const Value& value) const;

  const ClassInfo& ClassOf(const Object& object) const { return classes[object.classIndex]; }
  // The named member of a class object, or nullptr when it has none.
  const Value* Member(const Object& object, std::string_view name) const;

  // Used by the reader.
  void Add(Object object);

 private:
  std::unordered_map<std::int32_t, std::size_t> index_;
};

}  // namespace Nrbf
