/*
 * Builds NRBF byte streams record by record, parses them, and checks either the resulting object
 * graph or that the stream is refused. The helpers put tags and fields straight into a Writer in
 * wire order, so a test can also produce streams that break the format. Stream supplies the
 * header, one library and, unless told otherwise, the end record; the body it calls must define
 * object 1, which the header names as root. Tests on good streams start at doc.Root(), look
 * members up by name and follow references with Resolve. Two recorded fixtures cover real object
 * layouts next to the hand-made ones.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <initializer_list>

#include "TestBytes.h"
#include "nrbf/Reader.h"
#include "nrbf/Writer.h"

namespace {

using Nrbf::BinaryType;
using Nrbf::Document;
using Nrbf::Object;
using Nrbf::PrimitiveType;
using Nrbf::RecordType;
using Nrbf::Value;
using Nrbf::Writer;
using NrbfTest::Bytes;
using NrbfTest::Fixture;

// Writes the tag alone; the caller must follow it at once with that record's fields in wire order.
void Rec(Writer& w, RecordType t) {
  w.Byte(static_cast<std::uint8_t>(t));
}

// Adds no tag, length or padding, which lets a test place a payload that is too short or out of
// range.
void Raw(Writer& w, std::initializer_list<std::uint8_t> bytes) {
  for (auto b : bytes) w.Byte(b);
}

// A user class without member types (ClassWithMembers): its values are records.
void Untyped(Writer& w, std::int32_t id, std::string_view name,
             std::initializer_list<std::string_view> members, std::int32_t library = 2) {
  Rec(w, RecordType::ClassWithMembers);
  w.Int32(id);
  w.String(name);
  // The count is taken from the list, so it agrees with the names written after it. Cases that
  // need a false count write the record by hand instead.
  w.Int32(static_cast<std::int32_t>(members.size()));
  for (auto m : members) w.String(m);
  // The default id 2 is the library that Stream has already written; a class that names another id
  // needs its own library record first.
  w.Int32(library);
}

// Puts the type byte in front of the value, as a member or element without a declared type needs.
// The type is cast to a byte unchecked, so values such as 4 or 18 reach the parser unchanged.
void PrimitiveTyped(Writer& w, PrimitiveType t, std::initializer_list<std::uint8_t> bytes) {
  Rec(w, RecordType::MemberPrimitiveTyped);
  w.Byte(static_cast<std::uint8_t>(t));
  Raw(w, bytes);
}

// Header (root 1), library 2, the body, the end record.
Bytes Stream(const std::function<void(Writer&)>& body, bool end = true) {
  Writer w;
  // Root id 1 is fixed here, so a body whose objects lack id 1 gives a stream with an undefined
  // root.
  w.Header(1, -1);
  w.Library(2, "Lib");
  body(w);
  // With end false the stream stops right after the body, for the cases about a missing end or
  // cut-off data.
  if (end) w.MessageEnd();
  return w.Take();
}

// Throws on a missing name, so the test fails with that name in the message instead of
// dereferencing null. A member that is present but null still returns normally.
const Value& MemberOf(const Document& doc, const Object& o, std::string_view name) {
  const Value* v = doc.Member(o, name);
  if (!v) throw std::runtime_error("no member " + std::string(name));
  return *v;
}

TEST(Reader, FixturesParseIntoTheirObjects) {
  const Document item = Nrbf::Parse(Fixture("item_weapon.nrbf"));
  const Object& root = *item.Root();
  EXPECT_EQ(item.ClassOf(root).name, "GameStruct.Item");
  EXPECT_EQ(item.libraries.at(item.ClassOf(root).libraryId),
            "GameStruct, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null");
  // Member types are looked up by position, not by name, so this index depends on the member order
  // in the fixture.
  EXPECT_EQ(item.ClassOf(root).memberTypes.at(9).className, "GameStruct.ItemDeconstructor");
  EXPECT_EQ(MemberOf(item, root, "Index").AsInt32(), 4242);
  const Object* type = item.Resolve(MemberOf(item, root, "Type"));
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(item.ClassOf(*type).name, "GameStruct.ItemType");
  // An enum value arrives as an object of its own whose number sits in the member value__, hence
  // the Resolve before it.
  EXPECT_EQ(MemberOf(item, *type, "value__").AsInt32(), 1);
  EXPECT_EQ(MemberOf(item, root, "Weight").AsSingle(), 3.25f);
  // A null member is still listed with kind Null; had it been left out, MemberOf would have
  // thrown.
  EXPECT_EQ(MemberOf(item, root, "Deconstructor").kind, Value::Kind::Null);

  const Document zone = Nrbf::Parse(Fixture("nearzone_3.nrbf"));
  // The member holds a reference, and Resolve turns it into the object; the pair array inside the
  // dictionary is reached the same way.
  const Object* dict = zone.Resolve(MemberOf(zone, *zone.Root(), "Near"));
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(MemberOf(zone, *dict, "HashSize").AsInt32(), 3);
  const Object* pairs = zone.Resolve(MemberOf(zone, *dict, "KeyValuePairs"));
  ASSERT_NE(pairs, nullptr);
  ASSERT_EQ(pairs->kind, Object::Kind::Array);
  ASSERT_EQ(pairs->values.size(), 3u);
  // Later pairs reuse the first pair's class through ClassWithId.
  const Object* first = zone.Resolve(pairs->values[0]);
  const Object* third = zone.Resolve(pairs->values[2]);
  ASSERT_TRUE(first && third);
  // Equal indexes show that both objects share one class entry, rather than two entries with the
  // same content.
  EXPECT_EQ(first->classIndex, third->classIndex);
  EXPECT_EQ(MemberOf(zone, *third, "value").AsInt32(), 3);
}

struct PrimitiveCase {
  PrimitiveType type;
  // This list is a view of an array whose lifetime is tied to the local table in the test. Copying
  // a case out to outlive the table would leave it dangling.
  std::initializer_list<std::uint8_t> bytes;
  // The expected raw 64-bit form: signed integers are sign-extended, so Int16 bytes fe ff become
  // -2 in 64 bits. Floating-point values keep their bit pattern, and a Decimal holds an index into
  // doc.decimals.
  std::uint64_t bits;
};

TEST(Reader, EveryPrimitiveTypeTypedAndUntyped) {
  // Bytes are little-endian: 92 10 00 00 is 0x1092, or 4242. A Char is one UTF-8 sequence: c3 a9
  // gives (3 << 6) | 0x29 = 0xe9. A Boolean byte of 2 must come out as 1, a Decimal is a length
  // byte followed by text, and a DateTime keeps its top bits unmasked.
  const PrimitiveCase cases[] = {
      {PrimitiveType::Boolean, {0x01}, 1},
      {PrimitiveType::Boolean, {0x02}, 1},
      {PrimitiveType::Byte, {0xff}, 255},
      {PrimitiveType::SByte, {0xff}, ~0ull},
      {PrimitiveType::Char, {'A'}, 'A'},
      {PrimitiveType::Char, {0xc3, 0xa9}, 0xe9},
      {PrimitiveType::Char, {0xed, 0x95, 0x9c}, 0xd55c},
      {PrimitiveType::Decimal, {3, '1', '.', '5'}, 0},
      {PrimitiveType::Double, {0, 0, 0, 0, 0, 0, 0xf8, 0x3f}, std::bit_cast<std::uint64_t>(1.5)},
      {PrimitiveType::Int16, {0xfe, 0xff}, static_cast<std::uint64_t>(-2)},
      {PrimitiveType::UInt16, {0xfe, 0xff}, 0xfffe},
      {PrimitiveType::Int32, {0x92, 0x10, 0, 0}, 4242},
      {PrimitiveType::UInt32, {0xff, 0xff, 0xff, 0xff}, 0xffffffffu},
      {PrimitiveType::Single, {0, 0, 0x48, 0x41}, std::bit_cast<std::uint32_t>(12.5f)},
      {PrimitiveType::Int64, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, ~0ull},
      {PrimitiveType::UInt64, {1, 2, 3, 4, 5, 6, 7, 8}, 0x0807060504030201ull},
      {PrimitiveType::TimeSpan, {1, 0, 0, 0, 0, 0, 0, 0}, 1},
      {PrimitiveType::DateTime, {2, 0, 0, 0, 0, 0, 0, 0x40}, 0x4000000000000002ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Nrbf::PrimitiveTypeName(c.type));
    const Writer::Member member{"v", BinaryType::Primitive, c.type};
    // The class declares the member's type here, so the value bytes follow bare, without a record
    // tag.
    const Bytes typed = Stream([&](Writer& w) {
      w.ClassWithMembersAndTypes(1, "C", std::span(&member, 1), 2);
      Raw(w, c.bytes);
    });
    // The same bytes now sit in a record that carries its own type. Both routes must give an
    // identical Value.
    const Bytes untyped = Stream([&](Writer& w) {
      Untyped(w, 1, "C", {"v"});
      PrimitiveTyped(w, c.type, c.bytes);
    });
    for (const Bytes* bytes : {&typed, &untyped}) {
      const Document doc = Nrbf::Parse(*bytes);
      const Value& v = MemberOf(doc, *doc.Root(), "v");
      EXPECT_EQ(v.kind, Value::Kind::Primitive);
      EXPECT_EQ(v.primitive, c.type);
      EXPECT_EQ(v.bits, c.bits);
      if (c.type == PrimitiveType::Decimal) {
        // The stream holds one decimal, so its index is 0 and the text is stored under that entry.
        EXPECT_EQ(doc.decimals.at(v.bits), "1.5");
      }
    }
  }
}

// A reference may name an object that has not been read yet, so a reader cannot insist on finding
// its target at once. One member here points forward and one points back.
TEST(Reader, ReferencesResolveAfterTheFact) {
  const Bytes bytes = Stream([](Writer& w) {
    Rec(w, RecordType::SystemClassWithMembers);  // no library, no member types
    w.Int32(1);
    w.String("Holder");
    // Three names mean that the next three values belong to Holder; the string with id 7 comes
    // after them and is therefore a top-level record.
    w.Int32(3);
    w.String("later");
    w.String("inline");
    w.String("again");
    w.MemberReference(7);  // defined further down, at top level
    Rec(w, RecordType::BinaryObjectString);
    w.Int32(5);
    w.String("here");
    w.MemberReference(5);
    Rec(w, RecordType::BinaryObjectString);
    w.Int32(7);
    w.String("there");
  });
  const Document doc = Nrbf::Parse(bytes);
  const Object& root = *doc.Root();
  const Object* later = doc.Resolve(MemberOf(doc, root, "later"));
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->text, "there");
  // Compares object addresses: the inline string and the later reference to id 5 must lead to one
  // object, not to two equal strings.
  EXPECT_EQ(doc.Resolve(MemberOf(doc, root, "inline")), doc.Resolve(MemberOf(doc, root, "again")));
  EXPECT_EQ(doc.Resolve(MemberOf(doc, root, "again"))->text, "here");
}

TEST(Reader, ArraysOfEveryKind) {
  const Bytes bytes = Stream([](Writer& w) {
    // The seven values follow in the order of these names, so moving a block below without its
    // name would attach it to the wrong member.
    Untyped(w, 1, "Arrays", {"ints", "strings", "objects", "grid", "offset", "jagged", "nested"});
    Rec(w, RecordType::ArraySinglePrimitive);
    w.Int32(10);
    w.Int32(3);
    w.Byte(static_cast<std::uint8_t>(PrimitiveType::Int32));
    // Elements of a primitive array are bare values, since the array record has already given
    // their type.
    w.Int32(1), w.Int32(2), w.Int32(-3);
    Rec(w, RecordType::ArraySingleString);
    w.Int32(11);
    w.Int32(3);
    Rec(w, RecordType::BinaryObjectString), w.Int32(12), w.String("a");
    w.ObjectNull();
    // Points at the string defined two elements earlier, inside the same array.
    w.MemberReference(12);
    Rec(w, RecordType::ArraySingleObject);
    w.Int32(13);
    w.Int32(6);
    // A run of 3 nulls, one value and a run of 2 make up the declared length of 6.
    Rec(w, RecordType::ObjectNullMultiple256), w.Byte(3);
    PrimitiveTyped(w, PrimitiveType::Int32, {7, 0, 0, 0});
    Rec(w, RecordType::ObjectNullMultiple), w.Int32(2);
    // grid: Int16[2,3]
    Rec(w, RecordType::BinaryArray);
    w.Int32(14);
    // Array kind 2, rank 2, then one length per dimension: 2 and 3, so six elements must follow.
    w.Byte(2), w.Int32(2), w.Int32(2), w.Int32(3);
    w.Byte(0), w.Byte(static_cast<std::uint8_t>(PrimitiveType::Int16));
    for (int i = 0; i < 6; ++i) Raw(w, {static_cast<std::uint8_t>(i), 0});
    // offset: string[5..6]
    Rec(w, RecordType::BinaryArray);
    w.Int32(15);
    // Kind 3 adds a lower bound per dimension after the lengths: rank 1, length 2, lower bound 5,
    // hence indexes 5 and 6.
    w.Byte(3), w.Int32(1), w.Int32(2), w.Int32(5);
    w.Byte(static_cast<std::uint8_t>(BinaryType::String));
    w.ObjectNull();
    w.MemberReference(12);
    // jagged: int[][] holding the first array
    Rec(w, RecordType::BinaryArray);
    w.Int32(16);
    w.Byte(1), w.Int32(1), w.Int32(1);
    w.Byte(static_cast<std::uint8_t>(BinaryType::PrimitiveArray)),
        w.Byte(static_cast<std::uint8_t>(PrimitiveType::Int32));
    w.MemberReference(10);
    // nested: a library record may precede the class it serves, even inline
    w.Library(3, "Other");
    Untyped(w, 17, "Inner", {"x"}, 3);
    PrimitiveTyped(w, PrimitiveType::Boolean, {1});
  });
  const Document doc = Nrbf::Parse(bytes);
  const Object& root = *doc.Root();
  const Object& ints = *doc.Resolve(MemberOf(doc, root, "ints"));
  ASSERT_EQ(ints.values.size(), 3u);
  EXPECT_EQ(ints.values[2].AsInt32(), -3);
  const Object& strings = *doc.Resolve(MemberOf(doc, root, "strings"));
  ASSERT_EQ(strings.values.size(), 3u);
  EXPECT_TRUE(strings.values[1].IsNull());
  EXPECT_EQ(doc.Resolve(strings.values[2])->text, "a");
  const Object& objects = *doc.Resolve(MemberOf(doc, root, "objects"));
  // elementCount is the logical length, 3 + 1 + 2 = 6, while values keeps one entry per run. An
  // index into values is therefore no array index: the number 7 is array element 3 but values[1].
  EXPECT_EQ(objects.elementCount, 6u);
  ASSERT_EQ(objects.values.size(), 3u);
  EXPECT_EQ(objects.values[0].kind, Value::Kind::NullRun);
  EXPECT_EQ(objects.values[1].AsInt32(), 7);
  const Object& grid = *doc.Resolve(MemberOf(doc, root, "grid"));
  EXPECT_EQ(grid.lengths, (std::vector<std::int32_t>{2, 3}));
  ASSERT_EQ(grid.values.size(), 6u);
  EXPECT_EQ(grid.values[5].bits, 5u);
  const Object& offset = *doc.Resolve(MemberOf(doc, root, "offset"));
  EXPECT_EQ(offset.lowerBounds, (std::vector<std::int32_t>{5}));
  const Object& jagged = *doc.Resolve(MemberOf(doc, root, "jagged"));
  // The jagged array must refer to the very object that the ints member resolves to, not to a copy
  // of it.
  EXPECT_EQ(doc.Resolve(jagged.values.at(0)), &ints);
  const Object& nested = *doc.Resolve(MemberOf(doc, root, "nested"));
  EXPECT_EQ(doc.libraries.at(doc.ClassOf(nested).libraryId), "Other");
}

// The length costs the sender a few bytes, so the reader must keep the run as a single entry.
// Expanding it would allocate a billion values.
TEST(Reader, LongNullRunsCostNoMemory) {
  const Bytes bytes = Stream([](Writer& w) {
    Rec(w, RecordType::ArraySingleObject);
    w.Int32(1);
    w.Int32(1'000'000'000);
    Rec(w, RecordType::ObjectNullMultiple), w.Int32(1'000'000'000);
  });
  const Document doc = Nrbf::Parse(bytes);
  EXPECT_EQ(doc.Root()->elementCount, 1'000'000'000u);
  EXPECT_EQ(doc.Root()->values.size(), 1u);
}

// Root class "N" holding one nested untyped class per level.
Bytes Nested(int levels) {
  return Stream([&](Writer& w) {
    // Each class record is the value of the previous level's "next" member. Nested(3) writes ids
    // 1, 2 and 3 inside one another, and the null below fills the innermost member.
    for (int i = 0; i < levels; ++i) Untyped(w, i + 1, "N", {"next"});
    w.ObjectNull();
  });
}

TEST(Reader, NestingIsBounded) {
  // A depth of exactly kMaxDepth still has to parse; the limit must not shut out the last
  // permitted level.
  EXPECT_NO_THROW(Nrbf::Parse(Nested(Nrbf::kMaxDepth)));
  Document doc;
  std::string error;
  EXPECT_FALSE(Nrbf::TryParse(Nested(Nrbf::kMaxDepth + 2), doc, &error));
  EXPECT_NE(error.find("deep"), std::string::npos) << error;
  // At such a depth, recursion without a limit could exhaust the call stack; the parser must give
  // up early and report an ordinary error.
  EXPECT_FALSE(Nrbf::TryParse(Nested(100000), doc, &error));
}

// Each stream is meant to break the rule in its name and stay well formed otherwise, so that
// another check does not hide the one under test.
TEST(Reader, MalformedStreamsAreRejected) {
  const Writer::Member intMember{"v", BinaryType::Primitive, PrimitiveType::Int32};
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"no header", {0x0c, 2, 0, 0, 0, 0}},
      {"wrong version",
       [] {
         Writer w;
         Rec(w, RecordType::SerializedStreamHeader);
         w.Int32(1), w.Int32(-1), w.Int32(2), w.Int32(0);
         return w.Take();
       }()},
      {"no end record", Stream([](Writer& w) { Untyped(w, 1, "C", {}); }, false)},
      {"root not defined", Stream([](Writer& w) { Untyped(w, 9, "C", {}); })},
      {"unknown record type", Stream([](Writer& w) { Raw(w, {0x14}); })},
      {"method call record", Stream([](Writer& w) {
         Raw(w, {0x15, 0, 0, 0, 0});
       })},
      {"header inside", Stream([](Writer& w) { w.Header(1, -1); })},
      {"value at top level", Stream([](Writer& w) { w.MemberReference(1); })},
      {"member count beyond the data", Stream([](Writer& w) {
         // The count must be held against the bytes that remain before anything is reserved for
         // it.
         Rec(w, RecordType::ClassWithMembers), w.Int32(1), w.String("C"), w.Int32(0x7fffffff);
       })},
      {"negative member count", Stream([](Writer& w) {
         Rec(w, RecordType::ClassWithMembers), w.Int32(1), w.String("C"), w.Int32(-1);
       })},
      {"string length beyond the data", Stream([](Writer& w) {
         // The length is coded in groups of 7 bits, low group first: four times 0x7f plus 7 << 28
         // makes 0x7fffffff, far more than the stream holds.
         Rec(w, RecordType::BinaryObjectString), w.Int32(1), Raw(w, {0xff, 0xff, 0xff, 0xff, 0x07});
       })},
      {"string length over 5 bytes", Stream([](Writer& w) {
         // Five bytes in a row announce another one. The sixth would end the number, but a length
         // may take no more than five.
         Rec(w, RecordType::BinaryObjectString), w.Int32(1),
             Raw(w, {0x80, 0x80, 0x80, 0x80, 0x80, 0x00});
       })},
      {"dangling reference", Stream([](Writer& w) {
         Untyped(w, 1, "C", {"r"});
         // Because forward references are legal, this one can be judged only once the rest of the
         // stream has been read.
         w.MemberReference(42);
       })},
      {"reference to id 0", Stream([](Writer& w) {
         Untyped(w, 1, "C", {"r"});
         w.MemberReference(0);
       })},
      {"object id twice", Stream([](Writer& w) {
         Untyped(w, 1, "C", {"s"});
         // Id 1 already belongs to the class that contains this string.
         Rec(w, RecordType::BinaryObjectString), w.Int32(1), w.String("x");
       })},
      {"object id 0", Stream([](Writer& w) {
         Untyped(w, 1, "C", {"s"});
         Rec(w, RecordType::BinaryObjectString), w.Int32(0), w.String("x");
       })},
      {"metadata never defined", Stream([](Writer& w) { w.ClassWithId(1, 5); })},
      {"metadata defined later", Stream([](Writer& w) {
         Untyped(w, 1, "C", {"a", "b"});
         // Object 3 borrows the class of object 4, which comes after it. Unlike a reference this
         // cannot wait, because the class tells the reader how to read the members of object 3.
         w.ClassWithId(3, 4);
         Untyped(w, 4, "D", {});
       })},
      {"library never defined", Stream([](Writer& w) { Untyped(w, 1, "C", {}, 9); })},
      {"library twice", Stream([](Writer& w) {
         // Stream has already defined library 2 before calling this body.
         w.Library(2, "Again");
         Untyped(w, 1, "C", {});
       })},
      {"primitive type 4", Stream([](Writer& w) {
         Untyped(w, 1, "C", {"v"});
         PrimitiveTyped(w, static_cast<PrimitiveType>(4), {0});
       })},
      {"primitive type Null", Stream([](Writer& w) {
         Untyped(w, 1, "C", {"v"});
         PrimitiveTyped(w, static_cast<PrimitiveType>(17), {});
       })},
      {"primitive type String", Stream([](Writer& w) {
         Untyped(w, 1, "C", {"v"});
         PrimitiveTyped(w, static_cast<PrimitiveType>(18), {0});
       })},
      {"member type 8", Stream([](Writer& w) {
         Rec(w, RecordType::ClassWithMembersAndTypes), w.Int32(1), w.String("C"), w.Int32(1),
             w.String("v");
         Raw(w, {8});
       })},
      {"truncated primitive member", Stream(
                                         [&](Writer& w) {
                                           w.ClassWithMembersAndTypes(1, "C",
                                                                      std::span(&intMember, 1), 2);
                                           // Supplies two of the four bytes an Int32 needs, with
                                           // the end record left out so that nothing follows them.
                                           Raw(w, {1, 2});
                                         },
                                         false)},
      {"bad UTF-8 char", Stream([](Writer& w) {
         Untyped(w, 1, "C", {"v"});
         // 0xc3 opens a two-byte sequence, but 0x41 is not a continuation byte.
         PrimitiveTyped(w, PrimitiveType::Char, {0xc3, 0x41});
       })},
      {"end record as a value", Stream([](Writer& w) { Untyped(w, 1, "C", {"v"}); })},
      {"null run as a member", Stream([](Writer& w) {
         Untyped(w, 1, "C", {"v"});
         // A run of 2 stands for two values where a member has room for one.
         Rec(w, RecordType::ObjectNullMultiple256), w.Byte(2);
       })},
      {"null run past the array end", Stream([](Writer& w) {
         Rec(w, RecordType::ArraySingleObject), w.Int32(1), w.Int32(2);
         Rec(w, RecordType::ObjectNullMultiple), w.Int32(3);
       })},
      {"null run of 0", Stream([](Writer& w) {
         Rec(w, RecordType::ArraySingleObject), w.Int32(1), w.Int32(1);
         Rec(w, RecordType::ObjectNullMultiple256), w.Byte(0);
         // This null fills the one-element array, which leaves the empty run before it as the
         // reason to refuse the stream.
         w.ObjectNull();
       })},
      {"negative array length",
       Stream([](Writer& w) { Rec(w, RecordType::ArraySingleObject), w.Int32(1), w.Int32(-1); })},
      {"primitive array beyond the data", Stream([](Writer& w) {
         // 0x10000000 elements of 8 bytes come to 2^31 bytes, one more than a signed 32-bit size
         // can hold, so the size check has to use wider arithmetic.
         Rec(w, RecordType::ArraySinglePrimitive), w.Int32(1), w.Int32(0x10000000);
         w.Byte(static_cast<std::uint8_t>(PrimitiveType::Int64));
       })},
      {"array rank 0", Stream([](Writer& w) {
         Rec(w, RecordType::BinaryArray), w.Int32(1), w.Byte(0), w.Int32(0), w.Byte(2);
       })},
      {"single array of rank 2", Stream([](Writer& w) {
         Rec(w, RecordType::BinaryArray), w.Int32(1), w.Byte(0), w.Int32(2), w.Int32(0), w.Int32(0),
             w.Byte(2);
       })},
      {"array kind 6", Stream([](Writer& w) {
         Rec(w, RecordType::BinaryArray), w.Int32(1), w.Byte(6), w.Int32(1), w.Int32(0), w.Byte(2);
       })},
      {"array dimensions overflow", Stream([](Writer& w) {
         // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would then pass for an empty
         // array.
         Rec(w, RecordType::BinaryArray), w.Int32(1), w.Byte(2), w.Int32(2), w.Int32(65536),
             w.Int32(65536);
         w.Byte(2);
       })},
      {"rank beyond the data", Stream([](Writer& w) {
         // The rank announces that many lengths, none of which follow, so it too must be checked
         // before space is set aside.
         Rec(w, RecordType::BinaryArray), w.Int32(1), w.Byte(2), w.Int32(0x7fffffff);
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    std::string error;
    // Failure has to come back as false with a message; an exception escaping from TryParse would
    // fail the test as well.
    EXPECT_FALSE(Nrbf::TryParse(c.bytes, doc, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
