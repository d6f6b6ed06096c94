/*
 * Parses a whole record stream into a Document in a single pass. Cursor does the bounds-checked
 * reads; Parser turns records into objects, with ReadValue, ReadObject, ReadClass and ReadArray
 * calling each other for nested ones. References are kept as ids while reading, because their
 * target may come later, and are checked once the end record is reached. Broken rules throw
 * DecodeError, which Parse lets through and TryParse turns into false and a text.
 */
#include "nrbf/Reader.h"

#include <bit>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace Nrbf {

namespace {

// Keeps pos_ at or below the size of the input: each read calls Need before it advances.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Remaining() const { return bytes_.size() - pos_; }
  std::size_t Position() const { return pos_; }

  // Compares with what is left instead of adding n to the position, so a huge n cannot overflow.
  void Need(std::size_t n, const char* what) const {
    if (n > Remaining()) throw DecodeError(std::string("truncated: ") + what);
  }

  std::uint8_t U8(const char* what) {
    Need(1, what);
    return bytes_[pos_++];
  }

  template <class T>
  T Fixed(const char* what) {
    Need(sizeof(T), what);
    T v{};
    // Copied rather than read through a pointer, because values sit at arbitrary alignment in the
    // stream.
    std::memcpy(&v, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    if constexpr (std::endian::native == std::endian::big) v = ByteSwap(v);
    return v;
  }

  std::int32_t I32(const char* what) { return Fixed<std::int32_t>(what); }

  // A count that needs at least `unit` bytes per item still in the stream.
  std::int32_t Count(const char* what, std::size_t unit = 1) {
    const std::int32_t n = I32(what);
    if (n < 0) throw DecodeError(std::string("negative ") + what);
    // Multiplied in 64 bits so it cannot wrap. With a unit of 4, a count of 10 needs 40 more
    // bytes; a false count is refused before anything is reserved for it.
    if (static_cast<std::uint64_t>(n) * unit > Remaining())
      throw DecodeError(std::string(what) + " exceeds the remaining bytes");
    return n;
  }

  // Length-prefixed string: a 7-bit variable-length byte count, then UTF-8.
  std::string String(const char* what) {
    // Each byte gives seven bits, lowest first, and its top bit says that another follows: 0x96
    // 0x01 is 22 + 128 = 150.
    std::uint32_t length = 0;
    for (int shift = 0;; shift += 7) {
      if (shift > 28) throw DecodeError(std::string("bad length of ") + what);
      const std::uint8_t b = U8(what);
      // The fifth byte may add only three bits, which keeps the length within 31 bits. The test
      // also refuses a continuation bit there.
      if (shift == 28 && b > 0x07) throw DecodeError(std::string("bad length of ") + what);
      length |= static_cast<std::uint32_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) break;
    }
    // Checked before the string is built, so a false length costs no allocation. The bytes are
    // copied without validating the UTF-8.
    Need(length, what);
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
    pos_ += length;
    return s;
  }

 private:
  template <class T>
  static T ByteSwap(T v) {
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
    std::memcpy(&v, b, sizeof(T));
    return v;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Numbers are cast to PrimitiveType only after this test, so the default branches in MinSize and
// ReadPrimitive can stand for the 8-byte types alone.
bool ValidPrimitive(std::uint8_t t) {
  return t >= 1 && t <= 16 && t != 4;
}

// Fewest bytes a raw value of this type takes.
std::size_t MinSize(PrimitiveType t) {
  // A lower bound is enough for the array check: a Char takes one to four bytes, and a Decimal is
  // a string with at least its length byte.
  switch (t) {
    case PrimitiveType::Boolean:
    case PrimitiveType::Byte:
    case PrimitiveType::SByte:
    case PrimitiveType::Char:
    case PrimitiveType::Decimal:
      return 1;
    case PrimitiveType::Int16:
    case PrimitiveType::UInt16:
      return 2;
    case PrimitiveType::Int32:
    case PrimitiveType::UInt32:
    case PrimitiveType::Single:
      return 4;
    default:
      return 8;
  }
}

// Good for one Run only, since that moves the Document out.
class Parser {
 public:
  explicit Parser(std::span<const std::uint8_t> bytes) : in_(bytes) {}

  Document Run() {
    if (in_.U8("header") != static_cast<std::uint8_t>(RecordType::SerializedStreamHeader))
      throw DecodeError("stream does not start with a header record");
    doc_.rootId = in_.I32("header");
    doc_.headerId = in_.I32("header");
    const std::int32_t major = in_.I32("header");
    const std::int32_t minor = in_.I32("header");
    if (major != 1 || minor != 0) throw DecodeError("unsupported format version");

    for (;;) {
      const auto type = static_cast<RecordType>(in_.U8("record type"));
      // Bytes after the end record are not looked at. A stream without one fails as truncated at
      // the next read of a record type.
      if (type == RecordType::MessageEnd) break;
      if (type == RecordType::BinaryLibrary) {
        ReadLibrary();
      } else if (IsObjectRecord(type)) {
        ReadObject(type, 0);
      } else {
        throw DecodeError("unexpected record type " + std::to_string(static_cast<int>(type)) +
                          " at top level");
      }
    }
    // Has to wait for the whole stream: a member may refer to an object, or name a library, that
    // is defined further on.
    CheckReferences();
    return std::move(doc_);
  }

 private:
  // The records that define an object with an id. References and nulls are not among them, so they
  // are refused at top level and accepted only as values.
  static bool IsObjectRecord(RecordType t) {
    switch (t) {
      case RecordType::ClassWithId:
      case RecordType::SystemClassWithMembers:
      case RecordType::ClassWithMembers:
      case RecordType::SystemClassWithMembersAndTypes:
      case RecordType::ClassWithMembersAndTypes:
      case RecordType::BinaryObjectString:
      case RecordType::BinaryArray:
      case RecordType::ArraySinglePrimitive:
      case RecordType::ArraySingleObject:
      case RecordType::ArraySingleString:
        return true;
      default:
        return false;
    }
  }

  void ReadLibrary() {
    const std::int32_t id = in_.I32("library");
    std::string name = in_.String("library name");
    if (!doc_.libraries.emplace(id, std::move(name)).second)
      throw DecodeError("library id " + std::to_string(id) + " defined twice");
  }

  // Strings, arrays and classes share one set of ids; negative ones are allowed. The id is taken
  // before the contents are read, so a nested object cannot reuse the id of the one around it.
  std::int32_t NewObjectId(const char* what) {
    const std::int32_t id = in_.I32(what);
    if (id == 0) throw DecodeError(std::string("object id 0 in ") + what);
    if (!ids_.insert(id).second)
      throw DecodeError("object id " + std::to_string(id) + " defined twice");
    return id;
  }

  PrimitiveType ReadPrimitiveType(const char* what) {
    const std::uint8_t t = in_.U8(what);
    if (!ValidPrimitive(t)) throw DecodeError(std::string("bad primitive type in ") + what);
    return static_cast<PrimitiveType>(t);
  }

  TypeInfo ReadTypeInfo(std::uint8_t binaryType) {
    if (binaryType > static_cast<std::uint8_t>(BinaryType::PrimitiveArray))
      throw DecodeError("bad member type");
    TypeInfo info;
    info.binary = static_cast<BinaryType>(binaryType);
    switch (info.binary) {
      case BinaryType::Primitive:
      case BinaryType::PrimitiveArray:
        info.primitive = ReadPrimitiveType("member type");
        break;
      case BinaryType::SystemClass:
        info.className = in_.String("member class name");
        break;
      case BinaryType::Class:
        info.className = in_.String("member class name");
        info.libraryId = in_.I32("member class library");
        // Only noted here, because the library's own record may follow later.
        libraryRefs_.push_back(info.libraryId);
        break;
      default:
        break;
    }
    return info;
  }

  // Puts every type into the same 64 bits. Signed integers are sign-extended, so an SByte of 0xff
  // becomes -1 with all 64 bits set; unsigned ones and the raw bits of a Single are zero-extended.
  Value ReadPrimitive(PrimitiveType t) {
    Value v;
    v.kind = Value::Kind::Primitive;
    v.primitive = t;
    switch (t) {
      case PrimitiveType::Boolean:
        // Any non-zero byte becomes 1.
        v.bits = in_.U8("boolean") != 0 ? 1 : 0;
        break;
      case PrimitiveType::Byte:
        v.bits = in_.U8("byte");
        break;
      case PrimitiveType::SByte:
        v.bits = static_cast<std::uint64_t>(
            static_cast<std::int64_t>(static_cast<std::int8_t>(in_.U8("sbyte"))));
        break;
      case PrimitiveType::Char:
        v.bits = ReadChar();
        break;
      case PrimitiveType::Decimal:
        // A decimal does not fit in the bits, so they hold its index in doc_.decimals. The index
        // is taken before the push: the first decimal gets 0.
        v.bits = doc_.decimals.size();
        doc_.decimals.push_back(in_.String("decimal"));
        break;
      case PrimitiveType::Int16:
        v.bits =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(in_.Fixed<std::int16_t>("int16")));
        break;
      case PrimitiveType::UInt16:
        v.bits = in_.Fixed<std::uint16_t>("uint16");
        break;
      case PrimitiveType::Int32:
        v.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(in_.I32("int32")));
        break;
      case PrimitiveType::UInt32:
      case PrimitiveType::Single:
        v.bits = in_.Fixed<std::uint32_t>("32-bit value");
        break;
      default:  // Int64, UInt64, Double, TimeSpan, DateTime
        v.bits = in_.Fixed<std::uint64_t>("64-bit value");
        break;
    }
    return v;
  }

  // One UTF-8 encoded character.
  std::uint32_t ReadChar() {
    // The lead byte tells how many bytes follow, and each adds six bits: 0xc3 0xa9 gives 3, then 3
    // * 64 + 41 = 233.
    const std::uint8_t lead = in_.U8("char");
    int extra = 0;
    std::uint32_t cp = 0;
    if (lead < 0x80) return lead;
    if ((lead & 0xe0) == 0xc0)
      extra = 1, cp = lead & 0x1f;
    else if ((lead & 0xf0) == 0xe0)
      extra = 2, cp = lead & 0x0f;
    else if ((lead & 0xf8) == 0xf0)
      extra = 3, cp = lead & 0x07;
    else
      throw DecodeError("bad UTF-8 in char");
    for (int i = 0; i < extra; ++i) {
      const std::uint8_t b = in_.U8("char");
      if ((b & 0xc0) != 0x80) throw DecodeError("bad UTF-8 in char");
      cp = (cp << 6) | (b & 0x3f);
    }
    return cp;
  }

  // A member value or array element given as a record of its own.
  Value ReadValue(int depth, bool inArray) {
    // Loops only because library records may stand in front of a value; they are stored and the
    // next record is read.
    for (;;) {
      const auto type = static_cast<RecordType>(in_.U8("value record"));
      Value v;
      switch (type) {
        case RecordType::BinaryLibrary:
          ReadLibrary();
          continue;
        case RecordType::MemberPrimitiveTyped:
          return ReadPrimitive(ReadPrimitiveType("primitive value"));
        case RecordType::MemberReference:
          v.kind = Value::Kind::Object;
          // The id may still be undefined here; CheckReferences looks at it at the end.
          v.id = in_.I32("reference");
          return v;
        case RecordType::ObjectNull:
          return v;
        case RecordType::ObjectNullMultiple256:
        case RecordType::ObjectNullMultiple: {
          // A class member is exactly one value, so a run covering several has no meaning there.
          if (!inArray) throw DecodeError("null run outside an array");
          const std::int32_t n = type == RecordType::ObjectNullMultiple256 ? in_.U8("null count")
                                                                           : in_.I32("null count");
          // A run of zero would be an entry that covers no element, and a negative number would
          // turn into a huge unsigned count.
          if (n <= 0) throw DecodeError("bad null count");
          v.kind = Value::Kind::NullRun;
          v.count = static_cast<std::uint32_t>(n);
          return v;
        }
        default:
          if (!IsObjectRecord(type))
            throw DecodeError("unexpected record type " + std::to_string(static_cast<int>(type)) +
                              " as a value");
          v.kind = Value::Kind::Object;
          v.id = ReadObject(type, depth + 1);
          return v;
      }
    }
  }

  std::int32_t ReadObject(RecordType type, int depth) {
    // Each nested record costs stack frames, and a few bytes of input are enough for another
    // level. Without the limit a small stream could exhaust the stack.
    if (depth > kMaxDepth) throw DecodeError("objects nested too deeply");
    switch (type) {
      case RecordType::BinaryObjectString: {
        Object o;
        o.kind = Object::Kind::String;
        o.id = NewObjectId("string");
        o.text = in_.String("string");
        // Saved first, because o is moved from on the next line.
        const std::int32_t id = o.id;
        doc_.Add(std::move(o));
        return id;
      }
      case RecordType::BinaryArray:
      case RecordType::ArraySinglePrimitive:
      case RecordType::ArraySingleObject:
      case RecordType::ArraySingleString:
        return ReadArray(type, depth);
      default:
        return ReadClass(type, depth);
    }
  }

  // Reads either a new class definition or a pointer to an earlier one, then the member values,
  // and returns the object's id.
  std::int32_t ReadClass(RecordType type, int depth) {
    Object o;
    o.kind = Object::Kind::Class;
    if (type == RecordType::ClassWithId) {
      o.id = NewObjectId("class");
      const std::int32_t metadataId = in_.I32("class metadata id");
      // Unlike a reference, this id has to be defined already: without the definition it is not
      // known how many values follow or of what type.
      const auto it = metadata_.find(metadataId);
      if (it == metadata_.end())
        throw DecodeError("class metadata id " + std::to_string(metadataId) +
                          " not defined before");
      o.classIndex = it->second;
    } else {
      o.id = NewObjectId("class");
      ClassInfo info;
      info.name = in_.String("class name");
      // Every name takes at least its length byte, so the count is bounded by the remaining bytes
      // before reserve uses it.
      const std::int32_t count = in_.Count("member count");
      info.memberNames.reserve(static_cast<std::size_t>(count));
      for (std::int32_t i = 0; i < count; ++i)
        info.memberNames.push_back(in_.String("member name"));
      info.hasTypes = type == RecordType::SystemClassWithMembersAndTypes ||
                      type == RecordType::ClassWithMembersAndTypes;
      if (info.hasTypes) {
        in_.Need(static_cast<std::size_t>(count), "member types");
        // The stream gives all the type bytes first and then their details, hence two loops.
        std::vector<std::uint8_t> kinds(static_cast<std::size_t>(count));
        for (auto& k : kinds) k = in_.U8("member types");
        info.memberTypes.reserve(kinds.size());
        for (const auto k : kinds) info.memberTypes.push_back(ReadTypeInfo(k));
      }
      // System classes carry no library id, so none is read for them.
      if (type == RecordType::ClassWithMembers || type == RecordType::ClassWithMembersAndTypes) {
        info.libraryId = in_.I32("class library");
        libraryRefs_.push_back(info.libraryId);
      }
      if (doc_.classes.size() >= std::numeric_limits<std::uint32_t>::max())
        throw DecodeError("too many classes");
      o.classIndex = static_cast<std::uint32_t>(doc_.classes.size());
      doc_.classes.push_back(std::move(info));
      // Registered before the members are read, so that an object nested in this one can already
      // share the definition, as in a list whose nodes contain nodes.
      metadata_.emplace(o.id, o.classIndex);
    }

    // Copy what the member loop needs: reading members may add classes.
    const std::size_t count = doc_.classes[o.classIndex].memberNames.size();
    // Each value takes at least one byte. The count may come from a definition far back, so it is
    // checked against what is left now.
    in_.Need(count, "members");
    o.values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      // Fetched anew on each turn: ReadValue may add a class and move the vector's storage, which
      // would leave an older reference dangling.
      const ClassInfo& info = doc_.classes[o.classIndex];
      if (info.hasTypes && info.memberTypes[i].binary == BinaryType::Primitive) {
        o.values.push_back(ReadPrimitive(info.memberTypes[i].primitive));
      } else {
        // Members without a declared primitive type come as records of their own, including every
        // member of a class written without types.
        o.values.push_back(ReadValue(depth, false));
      }
    }
    const std::int32_t id = o.id;
    // Added after its members, so nested objects come before the one that holds them in
    // doc_.objects.
    doc_.Add(std::move(o));
    return id;
  }

  std::int32_t ReadArray(RecordType type, int depth) {
    Object o;
    o.kind = Object::Kind::Array;
    o.id = NewObjectId("array");
    std::uint64_t total = 0;
    if (type == RecordType::BinaryArray) {
      const std::uint8_t arrayType = in_.U8("array type");
      if (arrayType > static_cast<std::uint8_t>(BinaryArrayType::RectangularOffset))
        throw DecodeError("bad array type");
      o.arrayType = static_cast<BinaryArrayType>(arrayType);
      // Each dimension has a four-byte length, hence the unit of 4.
      const std::int32_t rank = in_.Count("array rank", 4);
      const bool rectangular = o.arrayType == BinaryArrayType::Rectangular ||
                               o.arrayType == BinaryArrayType::RectangularOffset;
      if (rank < 1 || (!rectangular && rank != 1) || rank > 32) throw DecodeError("bad array rank");
      total = 1;
      for (std::int32_t i = 0; i < rank; ++i) {
        const std::int32_t n = in_.I32("array length");
        if (n < 0) throw DecodeError("negative array length");
        o.lengths.push_back(n);
        // Both factors fit in 31 bits, because total is checked after each step, so the 64-bit
        // product cannot overflow. A zero length makes the whole array empty.
        total *= static_cast<std::uint64_t>(n);
        if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
          throw DecodeError("array too large");
      }
      // These kinds give one lower bound per dimension, placed between the lengths and the element
      // type.
      if (o.arrayType == BinaryArrayType::SingleOffset ||
          o.arrayType == BinaryArrayType::JaggedOffset ||
          o.arrayType == BinaryArrayType::RectangularOffset) {
        for (std::int32_t i = 0; i < rank; ++i)
          o.lowerBounds.push_back(in_.I32("array lower bound"));
      }
      o.elementType = ReadTypeInfo(in_.U8("array element type"));
    } else {
      const std::int32_t n = in_.I32("array length");
      if (n < 0) throw DecodeError("negative array length");
      o.lengths.push_back(n);
      total = static_cast<std::uint64_t>(n);
      if (type == RecordType::ArraySinglePrimitive) {
        o.elementType.binary = BinaryType::Primitive;
        o.elementType.primitive = ReadPrimitiveType("array element type");
      } else if (type == RecordType::ArraySingleString) {
        o.elementType.binary = BinaryType::String;
      } else {
        o.elementType.binary = BinaryType::Object;
      }
    }
    o.elementCount = static_cast<std::uint32_t>(total);

    if (o.elementType.binary == BinaryType::Primitive) {
      const PrimitiveType pt = o.elementType.primitive;
      // 1000 Int32 elements need 4000 bytes. For Char and Decimal this is only the minimum, and
      // each read still checks its own bytes.
      if (total * MinSize(pt) > in_.Remaining())
        throw DecodeError("array length exceeds the remaining bytes");
      o.values.reserve(total);
      for (std::uint64_t i = 0; i < total; ++i) o.values.push_back(ReadPrimitive(pt));
    } else {
      // Null runs cover many elements in a few bytes, so the element count
      // alone does not justify an allocation; the remaining bytes do.
      o.values.reserve(std::min<std::uint64_t>(total, in_.Remaining()));
      std::uint64_t filled = 0;
      while (filled < total) {
        Value v = ReadValue(depth, true);
        // A run stays one entry in values: a value, a run of three and another value make three
        // entries for five elements. The length of the array is therefore elementCount, not
        // values.size().
        const std::uint64_t n = v.kind == Value::Kind::NullRun ? v.count : 1;
        // filled is below total inside the loop, so the subtraction cannot wrap.
        if (n > total - filled) throw DecodeError("null run past the end of the array");
        filled += n;
        o.values.push_back(v);
      }
    }
    const std::int32_t id = o.id;
    doc_.Add(std::move(o));
    return id;
  }

  // After this, every id stored in a value leads to an object, and the root exists.
  void CheckReferences() const {
    if (!doc_.Root())
      throw DecodeError("root object " + std::to_string(doc_.rootId) + " not defined");
    for (const Object& o : doc_.objects)
      for (const Value& v : o.values)
        if (v.kind == Value::Kind::Object && !doc_.Find(v.id))
          throw DecodeError("reference to undefined object " + std::to_string(v.id));
    for (const std::int32_t lib : libraryRefs_)
      if (!doc_.libraries.count(lib)) throw DecodeError("undefined library " + std::to_string(lib));
  }

  Cursor in_;
  Document doc_;
  // Holds the ids of all objects, while metadata_ has only those that brought a class definition.
  std::unordered_set<std::int32_t> ids_;
  std::unordered_map<std::int32_t, std::uint32_t> metadata_;  // object id -> class index
  std::vector<std::int32_t> libraryRefs_;
};

}  // namespace

Document Parse(std::span<const std::uint8_t> bytes) {
  return Parser(bytes).Run();
}

bool TryParse(std::span<const std::uint8_t> bytes, Document& out, std::string* error) {
  try {
    // Assigned only once Parse has returned, so a failure leaves out as it was.
    out = Parse(bytes);
    return true;
  } catch (const DecodeError& e) {
    if (error) *error = e.what();
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
  }
  return false;
}

}  // namespace Nrbf
