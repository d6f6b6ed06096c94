/*
 * Turns Item and NearZone values into record bytes and back. Decoding first tries the fixed
 * layouts of KnownLayouts; when those do not match, the bytes are parsed into a Document and View
 * looks the members up by name. Checks on that path throw DecodeError, which Guard turns into a
 * false return plus a text. Encoding is a fixed sequence of Writer calls, and the same two write
 * functions report where each value landed. The layout tables are built from those offsets, so a
 * change in the write order here also changes what the quick path accepts.
 */
#include "nrbf/GameRecords.h"

#include <limits>
#include <stdexcept>

#include "nrbf/Deflate.h"
#include "nrbf/KnownLayouts.h"
#include "nrbf/Reader.h"
#include "nrbf/Writer.h"

namespace Nrbf {

namespace {

using GameStruct::Direction;

constexpr std::string_view kItemClass = "GameStruct.Item";
constexpr std::string_view kItemTypeClass = "GameStruct.ItemType";
constexpr std::string_view kConsumableTypeClass = "GameStruct.ConsumableType";
constexpr std::string_view kDeconstructorClass = "GameStruct.ItemDeconstructor";
constexpr std::string_view kNearZoneClass = "GameStruct.NearZone";
constexpr std::string_view kDirectionClass = "GameStruct.Direction";
// Only the start of the name is compared, because the rest spells out type arguments and assembly
// versions. A dictionary of other types therefore passes this test and fails later, when its pairs
// are read.
constexpr std::string_view kDictionaryPrefix = "System.Collections.Generic.Dictionary`2";
// The name .NET gives the one instance field that holds an enum's number.
constexpr std::string_view kEnumValueMember = "value__";

// These long names go into the stream as they stand. Their assembly part repeats the text of
// kGameStructAssembly, so a change of version there has to be made in each of them too.
constexpr std::string_view kDictionaryClass =
    "System.Collections.Generic.Dictionary`2[[GameStruct.Direction, GameStruct, Version=1.0.0.0, "
    "Culture=neutral, PublicKeyToken=null],[System.Int32, mscorlib, Version=4.0.0.0, "
    "Culture=neutral, PublicKeyToken=b77a5c561934e089]]";
constexpr std::string_view kComparerClass =
    "System.Collections.Generic.EnumEqualityComparer`1[[GameStruct.Direction, GameStruct, "
    "Version=1.0.0.0, Culture=neutral, PublicKeyToken=null]]";
constexpr std::string_view kPairClass =
    "System.Collections.Generic.KeyValuePair`2[[GameStruct.Direction, GameStruct, Version=1.0.0.0, "
    "Culture=neutral, PublicKeyToken=null],[System.Int32, mscorlib, Version=4.0.0.0, "
    "Culture=neutral, PublicKeyToken=b77a5c561934e089]]";
// kPairClass followed by []: this is the declared type of the KeyValuePairs member, while
// kPairClass is the element type in the array record itself.
constexpr std::string_view kPairArrayClass =
    "System.Collections.Generic.KeyValuePair`2[[GameStruct.Direction, GameStruct, Version=1.0.0.0, "
    "Culture=neutral, PublicKeyToken=null],[System.Int32, mscorlib, Version=4.0.0.0, "
    "Culture=neutral, PublicKeyToken=b77a5c561934e089]][]";

// Ids as the runtime's formatter hands them out: one counter shared by
// libraries and objects, value-type objects (enums, pairs) negated.
constexpr std::int32_t kRootId = 1;
// The root takes 1 and the library 2, so the next object written counts from 3.
constexpr std::int32_t kLibraryId = 2;

[[noreturn]] void Fail(const std::string& why) {
  throw DecodeError(why);
}

// Typed access to one parsed stream; throws DecodeError naming what is wrong.
class View {
 public:
  // Keeps a reference, so the Document has to outlive the View.
  explicit View(const Document& doc) : doc_(doc) {}

  const Object& Class(const Value& v, std::string_view what) const {
    const Object* o = doc_.Resolve(v);
    if (!o || o->kind != Object::Kind::Class) Fail(std::string(what) + " is not an object");
    return *o;
  }

  // The class name has to be equal to the last character, unlike the dictionary test, which looks
  // at a prefix.
  const Object& Root(std::string_view className) const {
    const Object* root = doc_.Root();
    if (!root || root->kind != Object::Kind::Class) Fail("root is not an object");
    if (doc_.ClassOf(*root).name != className)
      Fail("root is " + doc_.ClassOf(*root).name + ", not " + std::string(className));
    return *root;
  }

  // Lookup by name makes the order of members irrelevant, and members nobody asks for are ignored.
  const Value& Member(const Object& o, std::string_view name) const {
    const Value* v = doc_.Member(o, name);
    if (!v) Fail("member " + std::string(name) + " missing");
    return *v;
  }

  std::int32_t Int32(const Object& o, std::string_view name) const {
    const auto v = Member(o, name).AsInt32();
    if (!v) Fail("member " + std::string(name) + " is not a 32-bit integer");
    return *v;
  }

  float Single(const Object& o, std::string_view name) const {
    const auto v = Member(o, name).AsSingle();
    if (!v) Fail("member " + std::string(name) + " is not a 32-bit float");
    return *v;
  }

  bool Boolean(const Object& o, std::string_view name) const {
    const auto v = Member(o, name).AsBoolean();
    if (!v) Fail("member " + std::string(name) + " is not a boolean");
    return *v;
  }

  // An enum value: an object of the enum's class holding value__, or (as
  // some writers lay out enum fields) the bare underlying integer.
  std::int32_t Enum(const Value& v, std::string_view className, std::string_view what) const {
    // The bare integer is tried first; in that form there is no class name to compare, so
    // className plays no part.
    if (const auto raw = v.AsInt32()) return *raw;
    const Object& o = Class(v, what);
    // Without this test an enum of another type would pass, since each of them holds a value__.
    if (doc_.ClassOf(o).name != className)
      Fail(std::string(what) + " is " + doc_.ClassOf(o).name + ", not " + std::string(className));
    const auto raw = Member(o, kEnumValueMember).AsInt32();
    if (!raw) Fail(std::string(what) + " has no 32-bit value");
    return *raw;
  }

  const Document& doc() const { return doc_; }

 private:
  const Document& doc_;
};

// Fills a local item and throws at the first member that is missing or of the wrong type, so a
// caller sees a complete item or none.
GameStruct::Item ReadItemOrThrow(const Document& doc) {
  const View view(doc);
  const Object& root = view.Root(kItemClass);
  GameStruct::Item item;
  item.Index = view.Int32(root, "Index");
  // No range check is made: a number without a named enum member is not refused.
  item.Type = static_cast<GameStruct::ItemType>(
      view.Enum(view.Member(root, "Type"), kItemTypeClass, "Type"));
  item.ConsumType = static_cast<GameStruct::ConsumableType>(
      view.Enum(view.Member(root, "ConsumType"), kConsumableTypeClass, "ConsumType"));
  item.BulletID = view.Int32(root, "BulletID");
  item.ID = view.Int32(root, "ID");
  item.Count = view.Int32(root, "Count");
  item.Durability = view.Single(root, "Durability");
  item.Weight = view.Single(root, "Weight");
  item.IsSupply = view.Boolean(root, "IsSupply");
  // Deconstructor is a callback of the sender's process: whatever it holds
  // (null from our server, any delegate class from others) means nothing here.
  return item;
}

GameStruct::NearZone ReadNearZoneOrThrow(const Document& doc) {
  const View view(doc);
  const Object& root = view.Root(kNearZoneClass);
  GameStruct::NearZone zone;
  const Value& near = view.Member(root, "Near");
  if (near.IsNull()) return zone;  // no dictionary: no neighbours
  const Object& dict = view.Class(near, "Near");
  if (!doc.ClassOf(dict).name.starts_with(kDictionaryPrefix))
    Fail("Near is " + doc.ClassOf(dict).name + ", not a dictionary");
  // Version, Comparer and HashSize say nothing about the contents. An empty
  // dictionary is written without KeyValuePairs.
  const Value* pairs = doc.Member(dict, "KeyValuePairs");
  // Both forms mean an empty dictionary: the member left out, or present and null.
  if (!pairs || pairs->IsNull()) return zone;
  const Object* array = doc.Resolve(*pairs);
  if (!array || array->kind != Object::Kind::Array) Fail("KeyValuePairs is not an array");
  for (const Value& element : array->values) {
    // Tested before Class so that the message tells a null entry from one of the wrong kind.
    if (element.IsNull()) Fail("null entry in KeyValuePairs");
    const Object& pair = view.Class(element, "dictionary entry");
    const auto key =
        static_cast<Direction>(view.Enum(view.Member(pair, "key"), kDirectionClass, "key"));
    const std::int32_t value = view.Int32(pair, "value");
    // emplace does not overwrite: with entries (0, 5) and (0, 9) the second call reports false and
    // the record is refused, instead of one of the two being dropped silently.
    if (!zone.Near.emplace(key, value).second) Fail("direction listed twice in Near");
  }
  return zone;
}

// Runs body and reports DecodeError and lack of memory as false; other exceptions pass through.
// Callers assign their out parameter as the last step of body, which is what leaves it unchanged
// on failure.
template <class F>
bool Guard(std::string* error, F&& body) {
  try {
    body();
    return true;
  } catch (const DecodeError& e) {
    if (error) *error = e.what();
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
  }
  return false;
}

// The runtime's bucket sizes: its listed primes, then any prime found by trial.
std::int64_t NextPrime(std::int64_t min) {
  static constexpr std::int64_t kPrimes[] = {3,    7,    11,   17,   23,   29,   37,   47,   59,
                                             71,   89,   107,  131,  163,  197,  239,  293,  353,
                                             431,  521,  631,  761,  919,  1103, 1327, 1597, 1931,
                                             2333, 2801, 3371, 4049, 4861, 5839, 7013, 8419};
  // The first listed prime that is large enough: 6 gives 7, 14 gives 17.
  for (const std::int64_t p : kPrimes)
    if (p >= min) return p;
  // Beyond the table, only odd candidates are tried. For 16838 the search starts at 16839
  // (divisible by 3), skips 16841 (divisible by 11) and returns 16843.
  for (std::int64_t n = min | 1;; n += 2) {
    bool prime = true;
    for (std::int64_t d = 3; d * d <= n && prime; d += 2) prime = n % d != 0;
    if (prime) return n;
  }
}

// HashSize of a dictionary filled by `count` additions from empty: none
// until the first, then 3, growing to the next prime past twice the size.
std::int32_t BucketCount(std::size_t count) {
  if (count == 0) return 0;
  // Repeats the growth step by step, because the result depends on the path: 4 pairs give 3, then
  // 7; 8 pairs give 3, 7, then 17. Asking for the next prime from 8 directly would give 11.
  std::int64_t size = 3;
  while (size < static_cast<std::int64_t>(count)) size = NextPrime(2 * size);
  // size is 64 bits wide, so it can pass the 32-bit maximum and be caught here instead of
  // wrapping. The exception is not a DecodeError and reaches the caller of the encoder.
  if (size > std::numeric_limits<std::int32_t>::max())
    throw std::length_error("dictionary too large");
  return static_cast<std::int32_t>(size);
}

// A metadataId of 0 means the stream has no object of this enum class yet, so the full definition
// is written; otherwise the record points to an earlier object whose definition it shares. Zero is
// free for this because it is not a valid object id.
void WriteEnum(Writer& w, std::int32_t id, std::int32_t metadataId, std::string_view className,
               std::int32_t value) {
  if (metadataId == 0) {
    const Writer::Member valueMember{kEnumValueMember, BinaryType::Primitive, PrimitiveType::Int32};
    w.ClassWithMembersAndTypes(id, className, std::span(&valueMember, 1), kLibraryId);
  } else {
    w.ClassWithId(id, metadataId);
  }
  // The number comes last in both forms and takes four bytes. The callers rely on that when they
  // mark its offset right after this call.
  w.Int32(value);
}

}  // namespace

// Items are assigned by copy: that takes the data and leaves out's own
// Deconstructor where it is.
bool ReadItem(const Document& doc, GameStruct::Item& out, std::string* error) {
  return Guard(error, [&] {
    // Holding the result in a named object makes the next line a copy; assigning the returned
    // temporary directly could select a move assignment.
    const GameStruct::Item item = ReadItemOrThrow(doc);
    out = item;
  });
}

bool ReadNearZone(const Document& doc, GameStruct::NearZone& out, std::string* error) {
  return Guard(error, [&] { out = ReadNearZoneOrThrow(doc); });
}

bool DecodeItem(std::span<const std::uint8_t> record, GameStruct::Item& out, std::string* error) {
  // False means only that the bytes are in no known layout and that out is untouched, so the
  // general reader starts afresh and supplies the error text.
  if (MatchItem(record, out)) return true;
  return Guard(error, [&] {
    // The temporary Document lives until the end of this statement, long enough for the View
    // inside ReadItemOrThrow.
    const GameStruct::Item item = ReadItemOrThrow(Parse(record));
    out = item;
  });
}

bool DecodeNearZone(std::span<const std::uint8_t> record, GameStruct::NearZone& out,
                    std::string* error) {
  // A record that lists a direction twice also comes back false here, and the general reader then
  // gives the reason.
  if (MatchNearZone(record, out)) return true;
  return Guard(error, [&] { out = ReadNearZoneOrThrow(Parse(record)); });
}

namespace {

// Records we receive inflate to under 2 KB; a larger one takes the general path.
constexpr std::size_t kInflateOnStack = 4096;

// Shared by both record types. Small records are inflated on the stack, which saves a heap buffer,
// and decode finishes while that buffer is still alive.
template <class T, class Decode>
bool DecodeDeflated(std::span<const std::uint8_t> deflated, T& out, std::string* error,
                    Decode decode) {
  // Left uninitialised on purpose: only the first *size bytes are handed on.
  std::uint8_t buffer[kInflateOnStack];
  if (const auto size = InflateInto(deflated, buffer))
    return decode(std::span<const std::uint8_t>(buffer, *size), out, error);
  // Too big for the buffer, or not a good stream: Decompress sorts out which.
  std::vector<std::uint8_t> record;
  // decode runs only if inflating succeeded, so error carries the reason of the step that failed.
  return Decompress(deflated, record, error) && decode(record, out, error);
}

}  // namespace

bool DecodeDeflatedItem(std::span<const std::uint8_t> deflated, GameStruct::Item& out,
                        std::string* error) {
  return DecodeDeflated(deflated, out, error, DecodeItem);
}

bool DecodeDeflatedNearZone(std::span<const std::uint8_t> deflated, GameStruct::NearZone& out,
                            std::string* error) {
  return DecodeDeflated(deflated, out, error, DecodeNearZone);
}

// The values follow the class definition without names, so they have to be written in the order of
// members[]; swapping two lines would put a value under another member's name.
void WriteItem(Writer& w, const GameStruct::Item& item, ItemFields* at) {
  // Call it straight after the value is written: the offset is counted back from the end. With 100
  // bytes written, a value of width 4 starts at 96. The width has to match the write, hence 1 for
  // IsSupply.
  const auto mark = [&](std::size_t ItemFields::*field, std::size_t width) {
    if (at) at->*field = w.Bytes().size() - width;
  };
  w.Header(kRootId, -1);
  w.Library(kLibraryId, kGameStructAssembly);
  const Writer::Member members[] = {
      {"Index", BinaryType::Primitive, PrimitiveType::Int32},
      {"Type", BinaryType::Class, PrimitiveType::Int32, kItemTypeClass, kLibraryId},
      {"ConsumType", BinaryType::Class, PrimitiveType::Int32, kConsumableTypeClass, kLibraryId},
      {"BulletID", BinaryType::Primitive, PrimitiveType::Int32},
      {"ID", BinaryType::Primitive, PrimitiveType::Int32},
      {"Count", BinaryType::Primitive, PrimitiveType::Int32},
      {"Durability", BinaryType::Primitive, PrimitiveType::Single},
      {"Weight", BinaryType::Primitive, PrimitiveType::Single},
      {"IsSupply", BinaryType::Primitive, PrimitiveType::Boolean},
      {"Deconstructor", BinaryType::Class, PrimitiveType::Int32, kDeconstructorClass, kLibraryId},
  };
  w.ClassWithMembersAndTypes(kRootId, kItemClass, members, kLibraryId);
  w.Int32(item.Index);
  mark(&ItemFields::index, 4);
  // Ids go on from the library's 2 and are negative for value types. The 0 asks for a full
  // definition, since each of the two enum classes appears here for the first time.
  WriteEnum(w, -3, 0, kItemTypeClass, static_cast<std::int32_t>(item.Type));
  mark(&ItemFields::type, 4);
  WriteEnum(w, -4, 0, kConsumableTypeClass, static_cast<std::int32_t>(item.ConsumType));
  mark(&ItemFields::consumType, 4);
  w.Int32(item.BulletID);
  mark(&ItemFields::bulletId, 4);
  w.Int32(item.ID);
  mark(&ItemFields::id, 4);
  w.Int32(item.Count);
  mark(&ItemFields::count, 4);
  w.Single(item.Durability);
  mark(&ItemFields::durability, 4);
  w.Single(item.Weight);
  mark(&ItemFields::weight, 4);
  w.Boolean(item.IsSupply);
  mark(&ItemFields::isSupply, 1);
  w.ObjectNull();  // a callback does not cross processes
  w.MessageEnd();
}

std::vector<std::uint8_t> EncodeItem(const GameStruct::Item& item) {
  Writer w;
  WriteItem(w, item);
  return w.Take();
}

std::vector<std::uint8_t> CompressItem(const GameStruct::Item& item) {
  thread_local Writer w;
  // The writer outlives the call to keep its buffer for the thread's next record; without Clear
  // the new record would be appended to the previous one.
  w.Clear();
  WriteItem(w, item);
  return Compress(w.Bytes());
}

// Objects are written one after another and linked by id: the root refers to the dictionary, the
// dictionary to its comparer and pair array, and each body follows later. Pairs are written as
// given, with no check for repeated directions.
void WriteNearZone(Writer& w, std::span<const std::pair<Direction, std::int32_t>> pairs,
                   NearZoneFields* at) {
  // Takes a reference into *at, which is why each call is guarded by a test of at.
  const auto mark = [&](std::size_t& field, std::size_t width) {
    field = w.Bytes().size() - width;
  };
  constexpr std::int32_t kDictionaryId = 3, kComparerId = 4, kArrayId = 5;
  w.Header(kRootId, -1);
  w.Library(kLibraryId, kGameStructAssembly);
  const Writer::Member rootMembers[] = {
      {"Near", BinaryType::SystemClass, PrimitiveType::Int32, kDictionaryClass}};
  w.ClassWithMembersAndTypes(kRootId, kNearZoneClass, rootMembers, kLibraryId);
  w.MemberReference(kDictionaryId);

  // A dictionary that never held anything has no buckets and no pair list.
  const bool empty = pairs.empty();
  const Writer::Member dictMembers[] = {
      {"Version", BinaryType::Primitive, PrimitiveType::Int32},
      {"Comparer", BinaryType::SystemClass, PrimitiveType::Int32, kComparerClass},
      {"HashSize", BinaryType::Primitive, PrimitiveType::Int32},
      {"KeyValuePairs", BinaryType::SystemClass, PrimitiveType::Int32, kPairArrayClass},
  };
  // Three or four members are declared, and the reference and the array further down depend on the
  // same flag. If they disagreed, a reader would take the following bytes for the missing value.
  w.SystemClassWithMembersAndTypes(kDictionaryId, kDictionaryClass,
                                   std::span(dictMembers, empty ? 3 : 4));
  w.Int32(static_cast<std::int32_t>(pairs.size()));  // Version: one step per addition
  if (at) mark(at->version, 4);
  w.MemberReference(kComparerId);
  w.Int32(BucketCount(pairs.size()));
  if (at) mark(at->hashSize, 4);
  if (!empty) w.MemberReference(kArrayId);

  // The comparer has no members, so its record ends with the definition.
  w.SystemClassWithMembersAndTypes(kComparerId, kComparerClass, {});

  if (!empty) {
    w.BinaryArraySingle(kArrayId, static_cast<std::int32_t>(pairs.size()), BinaryType::SystemClass,
                        kPairClass);
    const Writer::Member pairMembers[] = {
        {"key", BinaryType::Class, PrimitiveType::Int32, kDirectionClass, kLibraryId},
        {"value", BinaryType::Primitive, PrimitiveType::Int32},
    };
    // Pairs and their keys take alternating ids after the array's 5: the first pair is -6 and its
    // key -7, the second -8 and -9.
    std::int32_t next = -(kArrayId + 1);
    const std::int32_t pairMeta = next, keyMeta = next - 1;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      // Only the first pair carries the definitions of pair and key; later ones name -6 and -7 as
      // their metadata and add just the values.
      if (i == 0) {
        w.SystemClassWithMembersAndTypes(next--, kPairClass, pairMembers);
        WriteEnum(w, next--, 0, kDirectionClass, static_cast<std::int32_t>(pairs[i].first));
      } else {
        w.ClassWithId(next--, pairMeta);
        WriteEnum(w, next--, keyMeta, kDirectionClass, static_cast<std::int32_t>(pairs[i].first));
      }
      // Appends an offset for each pair, so at should arrive with empty lists for keys[i] to
      // belong to pair i.
      if (at) mark(at->keys.emplace_back(), 4);
      w.Int32(pairs[i].second);
      if (at) mark(at->values.emplace_back(), 4);
    }
  }
  w.MessageEnd();
}

// Runs the writer itself, so it takes any number of pairs and keeps their order.
std::vector<std::uint8_t> EncodeNearZonePairs(
    std::span<const std::pair<Direction, std::int32_t>> pairs) {
  Writer w;
  WriteNearZone(w, pairs);
  return w.Take();
}

// Fills in the stored layout instead of running the writer when the zone is small enough; pairs
// come out in the iteration order of zone.Near.
std::vector<std::uint8_t> EncodeNearZone(const GameStruct::NearZone& zone) {
  std::vector<std::uint8_t> out;
  WriteNearZoneRecord(zone, out);
  return out;
}

std::vector<std::uint8_t> CompressNearZone(const GameStruct::NearZone& zone) {
  // Kept per thread for its capacity; it needs no clearing because WriteNearZoneRecord replaces
  // the contents.
  thread_local std::vector<std::uint8_t> record;
  WriteNearZoneRecord(zone, record);
  return Compress(record);
}

}  // namespace Nrbf
