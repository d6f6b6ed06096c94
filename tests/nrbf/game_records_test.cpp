/*
 * Checks that Item and NearZone survive the trip through NRBF, DEFLATE and CPacket, and that the
 * bytes match those in the fixtures. Decoding has two routes: Match functions that read the known
 * layouts directly, and a general path of TryParse followed by ReadItem or ReadNearZone. The
 * central rule is that the Decode functions give the same outcome, error text and value as the
 * general path, and the ExpectSame helpers apply it to good, damaged and unusual records.
 * Hand-built records from ItemStream and patched fixtures supply the input that the encoders don't
 * produce.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "TestBytes.h"
#include "nrbf/Codecs.h"
#include "nrbf/Deflate.h"
#include "nrbf/GameRecords.h"
#include "nrbf/KnownLayouts.h"
#include "nrbf/Reader.h"
#include "nrbf/Writer.h"
#include "transport/CPacket.h"

namespace {

using namespace std::string_view_literals;
using GameStruct::ConsumableType;
using GameStruct::Direction;
using GameStruct::Item;
using GameStruct::ItemType;
using GameStruct::NearZone;
using Kestrel::CPacket;
using Nrbf::BinaryType;
using Nrbf::PrimitiveType;
using Nrbf::RecordType;
using Nrbf::Writer;
using NrbfTest::Bytes;
using NrbfTest::Find;
using NrbfTest::Fixture;
using NrbfTest::Le32;

// Pushed right after an object in a packet. Popping it intact shows that the object consumed
// exactly its own bytes.
constexpr std::int32_t kSentinel = 0x5a5a1234;

// Takes a view with its length, so patterns written with the sv suffix keep their embedded zero
// bytes.
Bytes Text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// The fixture's documented item.
Item WeaponItem() {
  Item item;
  item.Index = 4242;
  item.Type = ItemType::WEAPON;
  item.ConsumType = ConsumableType::NONE;
  item.BulletID = 3;
  item.ID = 17;
  item.Count = 1;
  item.Durability = 12.5f;
  item.Weight = 3.25f;
  item.IsSupply = true;
  return item;
}

void ExpectSameItem(const Item& a, const Item& b) {
  EXPECT_EQ(a.Index, b.Index);
  EXPECT_EQ(a.Type, b.Type);
  EXPECT_EQ(a.ConsumType, b.ConsumType);
  EXPECT_EQ(a.BulletID, b.BulletID);
  EXPECT_EQ(a.ID, b.ID);
  EXPECT_EQ(a.Count, b.Count);
  // Floats are compared by their bits: NaN would differ from itself under ==, and -0.0 would pass
  // for 0.0.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.Durability), std::bit_cast<std::uint32_t>(b.Durability));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.Weight), std::bit_cast<std::uint32_t>(b.Weight));
  EXPECT_EQ(a.IsSupply, b.IsSupply);
}

// What a decode finds in out before it runs: a failure must leave it so, a
// success must leave nothing of it.
Item StaleItem() {
  // These values differ from both the default and the fixture's item, so leftovers from a previous
  // use of the object show up in a comparison.
  Item item;
  item.Index = -77;
  item.Count = 9;
  item.Weight = 1.5f;
  item.IsSupply = true;
  return item;
}

NearZone StaleZone() {
  NearZone zone;
  zone.Near = {{Direction::RIGHT, -5}, {Direction::UP, 6}};
  return zone;
}

// The general reader alone: the answer every decode must give.
bool GeneralItem(std::span<const std::uint8_t> record, Item& out, std::string* error) {
  Nrbf::Document doc;
  // ReadItem runs only if parsing succeeded, so after a parse failure out still has its old
  // content and error holds the parser's reason.
  return Nrbf::TryParse(record, doc, error) && Nrbf::ReadItem(doc, out, error);
}

bool GeneralNearZone(std::span<const std::uint8_t> record, NearZone& out, std::string* error) {
  Nrbf::Document doc;
  return Nrbf::TryParse(record, doc, error) && Nrbf::ReadNearZone(doc, out, error);
}

// The decoders give what the general reader gives, taken as either record:
// the same outcome, the same reason, the same value.
void ExpectSameAsGeneral(std::span<const std::uint8_t> record) {
  // Both sides start from equal stale values. On failure the comparison therefore also shows that
  // the decoder left its output as it was, and on success that nothing stale remains. Any record
  // may be passed in: one of the wrong class simply has to fail in the same way on both routes.
  Item item = StaleItem(), generalItem = StaleItem();
  std::string error, generalError;
  EXPECT_EQ(Nrbf::DecodeItem(record, item, &error),
            GeneralItem(record, generalItem, &generalError));
  EXPECT_EQ(error, generalError);
  ExpectSameItem(item, generalItem);

  NearZone zone = StaleZone(), generalZone = StaleZone();
  // The item half may have left a reason behind; without clearing, it could hide or fake a
  // difference in the zone half.
  error.clear(), generalError.clear();
  EXPECT_EQ(Nrbf::DecodeNearZone(record, zone, &error),
            GeneralNearZone(record, generalZone, &generalError));
  EXPECT_EQ(error, generalError);
  EXPECT_EQ(zone.Near, generalZone.Near);
}

// The same from the deflated bytes: the general path inflates with
// Decompress, then reads with the general reader.
void ExpectDeflatedSameAsGeneral(std::span<const std::uint8_t> deflated) {
  Bytes record;
  std::string error, generalError;
  Item item = StaleItem(), generalItem = StaleItem();
  // The chain stops at the first step that fails, so generalError holds the reason from inflating
  // or from reading, whichever came first, and the decoder must report that same one.
  EXPECT_EQ(Nrbf::DecodeDeflatedItem(deflated, item, &error),
            Nrbf::Decompress(deflated, record, &generalError) &&
                GeneralItem(record, generalItem, &generalError));
  EXPECT_EQ(error, generalError);
  ExpectSameItem(item, generalItem);

  NearZone zone = StaleZone(), generalZone = StaleZone();
  error.clear(), generalError.clear();
  EXPECT_EQ(Nrbf::DecodeDeflatedNearZone(deflated, zone, &error),
            Nrbf::Decompress(deflated, record, &generalError) &&
                GeneralNearZone(record, generalZone, &generalError));
  EXPECT_EQ(error, generalError);
  EXPECT_EQ(zone.Near, generalZone.Near);
}

// A received frame: [count][deflated bytes][sentinel].
CPacket Received(const Bytes& deflated) {
  CPacket p = CPacket::create(42);
  // The count is that of the deflated bytes, which tells the reader where the object ends even if
  // its content can't be decoded.
  p.push(static_cast<std::int32_t>(deflated.size()));
  for (const auto b : deflated) p.push_byte(b);
  p.push(kSentinel);
  p.record_size();
  // Cuts the buffer at position, so the receiving packet holds what was pushed and no unused space
  // behind it.
  return CPacket(Bytes(p.buffer().begin(), p.buffer().begin() + p.position), nullptr);
}

TEST(GameRecords, FixturesDecodeThroughThePacket) {
  CPacket item = Received(Fixture("item_weapon.deflate"));
  ExpectSameItem(item.pop_object<Item>(), WeaponItem());
  EXPECT_EQ(item.pop_int32(), kSentinel);

  CPacket three = Received(Fixture("nearzone_3.deflate"));
  const NearZone zone = three.pop_object<NearZone>();
  // Maps compare by sorted keys, so the order in which the fixture lists its pairs plays no part
  // here.
  EXPECT_EQ(zone.Near, (std::map<Direction, std::int32_t>{
                           {Direction::LEFT, 101}, {Direction::DOWN, 205}, {Direction::UP, 3}}));
  EXPECT_EQ(three.pop_int32(), kSentinel);

  CPacket empty = Received(Fixture("nearzone_empty.deflate"));
  EXPECT_TRUE(empty.pop_object<NearZone>().Near.empty());
  EXPECT_EQ(empty.pop_int32(), kSentinel);
}

TEST(GameRecords, WriterReproducesTheRuntimesBytes) {
  EXPECT_EQ(Nrbf::EncodeItem(WeaponItem()), Fixture("item_weapon.nrbf"));
  EXPECT_EQ(Kestrel::ObjectCodec<Item>::encode(WeaponItem()), Fixture("item_weapon.deflate"));
  // The fixture's dictionary lists its pairs in insertion order.
  const std::pair<Direction, std::int32_t> inserted[] = {
      {Direction::LEFT, 101}, {Direction::DOWN, 205}, {Direction::UP, 3}};
  // Takes the pairs in the order given. EncodeNearZone would write this zone in map order, LEFT,
  // UP, DOWN, and so could not reproduce these bytes.
  EXPECT_EQ(Nrbf::EncodeNearZonePairs(inserted), Fixture("nearzone_3.nrbf"));
  EXPECT_EQ(Nrbf::EncodeNearZone(NearZone{}), Fixture("nearzone_empty.nrbf"));
  EXPECT_EQ(Kestrel::ObjectCodec<NearZone>::encode(NearZone{}), Fixture("nearzone_empty.deflate"));
}

TEST(GameRecords, ItemsRoundTripThroughThePacket) {
  // The four items cover the fixture's values, integer limits with negative zero and infinity,
  // unnamed enum values with NaN and the smallest denormal, and plain defaults.
  std::vector<Item> items(4);
  items[0] = WeaponItem();
  items[1].Index = std::numeric_limits<std::int32_t>::max();
  items[1].Type = ItemType::CONSUMABLE;
  items[1].ConsumType = ConsumableType::VACCINE;
  items[1].BulletID = std::numeric_limits<std::int32_t>::min();
  items[1].Count = -1;
  items[1].Durability = -0.0f;
  items[1].Weight = std::numeric_limits<float>::infinity();
  items[2].Type = static_cast<ItemType>(99);  // a value the enum does not name travels as is
  items[2].Durability = std::numeric_limits<float>::quiet_NaN();
  items[2].Weight = std::numeric_limits<float>::denorm_min();
  // items[3]: the default item
  for (const Item& item : items) {
    CPacket out = CPacket::create(42);
    out.push_object(item);
    out.push(kSentinel);
    out.record_size();
    CPacket in(Bytes(out.buffer().begin(), out.buffer().begin() + out.position), nullptr);
    ExpectSameItem(in.pop_object<Item>(), item);
    EXPECT_EQ(in.pop_int32(), kSentinel);
  }
}

TEST(GameRecords, EveryNeighbourSetRoundTrips) {
  const Direction all[] = {Direction::LEFT, Direction::RIGHT, Direction::UP, Direction::DOWN};
  // Each bit of mask stands for one direction, which gives all 16 subsets. The zone values differ
  // by direction and by mask: mask 5 sets LEFT to 1005 and UP to 1205, so a swapped or stale entry
  // is noticed.
  for (int mask = 0; mask < 16; ++mask) {
    NearZone zone;
    for (int d = 0; d < 4; ++d)
      if (mask & (1 << d)) zone.Near[all[d]] = 1000 + 100 * d + mask;
    const Bytes record = Nrbf::EncodeNearZone(zone);
    // Copying the map gives the pairs in ascending direction order, the order in which
    // EncodeNearZone has to write them.
    const std::vector<std::pair<Direction, std::int32_t>> pairs(zone.Near.begin(), zone.Near.end());
    EXPECT_EQ(record, Nrbf::EncodeNearZonePairs(pairs)) << "mask " << mask;
    NearZone direct;
    // Calls the direct reader on its own. DecodeNearZone further down could hide a layout it
    // failed to recognise by falling back to the general reader.
    EXPECT_TRUE(Nrbf::MatchNearZone(record, direct)) << "mask " << mask;
    EXPECT_EQ(direct.Near, zone.Near);
    NearZone back;
    std::string error;
    ASSERT_TRUE(Nrbf::DecodeNearZone(record, back, &error)) << error;
    EXPECT_EQ(back.Near, zone.Near) << "mask " << mask;
    CPacket out = CPacket::create(42);
    out.push_object(zone);
    out.record_size();
    CPacket in(Bytes(out.buffer().begin(), out.buffer().begin() + out.position), nullptr);
    EXPECT_EQ(in.pop_object<NearZone>().Near, zone.Near);
  }
  // Directions no enum member names still travel, past the four known layouts.
  NearZone six;
  // Directions 4 and 5 have no name. Six pairs also exceed what the direct layouts cover, so
  // encoding and decoding must still agree without them.
  for (int d = 0; d < 6; ++d) six.Near[static_cast<Direction>(d)] = 70 + d;
  const std::vector<std::pair<Direction, std::int32_t>> sixPairs(six.Near.begin(), six.Near.end());
  EXPECT_EQ(Nrbf::EncodeNearZone(six), Nrbf::EncodeNearZonePairs(sixPairs));
  NearZone sixBack;
  ASSERT_TRUE(Nrbf::DecodeDeflatedNearZone(Nrbf::CompressNearZone(six), sixBack));
  EXPECT_EQ(sixBack.Near, six.Near);
  // Four pairs outgrow the first three buckets, as the runtime's dictionary does.
  NearZone four;
  for (const Direction d : all) four.Near[d] = 1;
  const Nrbf::Document doc = Nrbf::Parse(Nrbf::EncodeNearZone(four));
  // Near holds a reference to the dictionary object, so it takes a second lookup to get from the
  // member to the object itself.
  const Nrbf::Object& dict = *doc.Resolve(*doc.Member(*doc.Root(), "Near"));
  EXPECT_EQ(doc.Member(dict, "HashSize")->AsInt32(), 7);
  // One for each of the four insertions.
  EXPECT_EQ(doc.Member(dict, "Version")->AsInt32(), 4);
}

// What other conforming writers may lay out differently for an item.
struct ItemStyle {
  // Has no default, so each style must name it. The styles are written as positional lists, which
  // makes the order of these fields part of how they are read.
  enum class Deconstructor { UserDelegate, SystemDelegate, DelegateObject, Absent } deconstructor;
  bool enumsAsIntegers = false;  // enum fields as their underlying Int32
  bool untyped = false;          // ClassWithMembers: every value a record of its own
  bool reversed = false;         // members in another order
};

// Builds an item record by hand in the given style. The members are first collected together with
// functions that write their values, then optionally reversed, and only then written, so one list
// serves both the typed and the untyped form. Objects that are merely referenced follow after the
// root.
Bytes ItemStream(const ItemStyle& style, const Item& item) {
  Writer w;
  w.Header(1, -1);
  // Library 2 is the id that the class records and class-typed members below refer to.
  w.Library(2, Nrbf::kGameStructAssembly);
  using Emit = std::function<void()>;
  struct M {
    Writer::Member type;
    Emit typed;    // the value as written after member types
    Emit untyped;  // the value as a record
  };
  // Writing is deferred until the member list is complete. The value is captured by copy, because
  // the parameter is gone by the time the function runs.
  auto i32 = [&](std::int32_t v) { return Emit([&w, v] { w.Int32(v); }); };
  // Without declared member types a value has to describe itself: a record type byte, then the
  // primitive type, then the value.
  auto i32rec = [&](std::int32_t v) {
    return Emit([&w, v] {
      w.Byte(static_cast<std::uint8_t>(RecordType::MemberPrimitiveTyped));
      w.Byte(static_cast<std::uint8_t>(PrimitiveType::Int32));
      w.Int32(v);
    });
  };
  auto f32rec = [&](float v) {
    return Emit([&w, v] {
      w.Byte(static_cast<std::uint8_t>(RecordType::MemberPrimitiveTyped));
      w.Byte(static_cast<std::uint8_t>(PrimitiveType::Single));
      w.Single(v);
    });
  };
  // Starts at 10 to stay clear of the ids used elsewhere in the record: 1 and 2, and 50 and 51 for
  // the delegate.
  std::int32_t nextId = 10;
  auto enumObject = [&](std::string_view cls, std::int32_t v) {
    // The id is drawn when the function is created, not when it runs. An enum member creates two
    // of them, so Type reserves 10 and 11 though only one gets written; ids may have gaps but must
    // not repeat. The class name is kept as a view, so callers have to pass text that outlives the
    // record's construction, such as a literal.
    return Emit([&w, cls, v, id = nextId++] {
      const Writer::Member m{"value__", BinaryType::Primitive, PrimitiveType::Int32};
      w.ClassWithMembersAndTypes(id, cls, std::span(&m, 1), 2);
      w.Int32(v);
    });
  };
  auto enumMember = [&](std::string_view name, std::string_view cls, std::int32_t v) {
    if (style.enumsAsIntegers)
      return M{{name, BinaryType::Primitive, PrimitiveType::Int32}, i32(v), i32rec(v)};
    // Typed and untyped forms are the same here, since an enum object is a full record that
    // carries its own class and member type.
    return M{{name, BinaryType::Class, PrimitiveType::Int32, cls, 2},
             enumObject(cls, v),
             enumObject(cls, v)};
  };
  std::vector<M> members = {
      {{"Index", BinaryType::Primitive, PrimitiveType::Int32}, i32(item.Index), i32rec(item.Index)},
      enumMember("Type", "GameStruct.ItemType", static_cast<std::int32_t>(item.Type)),
      enumMember("ConsumType", "GameStruct.ConsumableType",
                 static_cast<std::int32_t>(item.ConsumType)),
      {{"BulletID", BinaryType::Primitive, PrimitiveType::Int32},
       i32(item.BulletID),
       i32rec(item.BulletID)},
      {{"ID", BinaryType::Primitive, PrimitiveType::Int32}, i32(item.ID), i32rec(item.ID)},
      {{"Count", BinaryType::Primitive, PrimitiveType::Int32}, i32(item.Count), i32rec(item.Count)},
      {{"Durability", BinaryType::Primitive, PrimitiveType::Single},
       [&] { w.Single(item.Durability); },
       f32rec(item.Durability)},
      {{"Weight", BinaryType::Primitive, PrimitiveType::Single},
       [&] { w.Single(item.Weight); },
       f32rec(item.Weight)},
      {{"IsSupply", BinaryType::Primitive, PrimitiveType::Boolean},
       [&] { w.Boolean(item.IsSupply); },
       [&] {
         w.Byte(static_cast<std::uint8_t>(RecordType::MemberPrimitiveTyped));
         w.Byte(static_cast<std::uint8_t>(PrimitiveType::Boolean));
         w.Boolean(item.IsSupply);
       }},
  };
  const Emit null = [&] { w.ObjectNull(); };
  // Points forward to object 50, which is written after the root, so a reader can't resolve it on
  // first sight.
  const Emit delegateRef = [&] { w.MemberReference(50); };
  switch (style.deconstructor) {
    case ItemStyle::Deconstructor::UserDelegate:
      members.push_back({{"Deconstructor", BinaryType::Class, PrimitiveType::Int32,
                          "GameStruct.ItemDeconstructor", 2},
                         null,
                         null});
      break;
    case ItemStyle::Deconstructor::SystemDelegate:
      members.push_back(
          {{"Deconstructor", BinaryType::SystemClass, PrimitiveType::Int32,
            "System.Action`1[[GameStruct.Item, GameStruct, Version=1.0.0.0, Culture=neutral, "
            "PublicKeyToken=null]]"},
           null,
           null});
      break;
    case ItemStyle::Deconstructor::DelegateObject:
      members.push_back({{"Deconstructor", BinaryType::SystemClass, PrimitiveType::Int32,
                          "System.DelegateSerializationHolder"},
                         delegateRef,
                         delegateRef});
      break;
    case ItemStyle::Deconstructor::Absent:
      break;
  }
  // Type and value travel together in M, so reversing the list keeps names, types and values in
  // step.
  if (style.reversed) std::reverse(members.begin(), members.end());
  std::vector<Writer::Member> types;
  for (const auto& m : members) types.push_back(m.type);
  if (style.untyped) {
    // This record kind lists the member names and the library but no types, which is why the
    // values below use their self-describing form.
    w.Byte(static_cast<std::uint8_t>(RecordType::ClassWithMembers));
    w.Int32(1);
    w.String("GameStruct.Item");
    w.Int32(static_cast<std::int32_t>(types.size()));
    for (const auto& t : types) w.String(t.name);
    w.Int32(2);
    for (const auto& m : members) m.untyped();
  } else {
    w.ClassWithMembersAndTypes(1, "GameStruct.Item", types, 2);
    for (const auto& m : members) m.typed();
  }
  // Supplies the target of the reference to 50. Its two string members are filled by a string with
  // id 51 and a null.
  if (style.deconstructor == ItemStyle::Deconstructor::DelegateObject) {
    const Writer::Member holder[] = {{"Delegate", BinaryType::String},
                                     {"method0", BinaryType::String}};
    w.SystemClassWithMembersAndTypes(50, "System.DelegateSerializationHolder", holder);
    w.Byte(static_cast<std::uint8_t>(RecordType::BinaryObjectString)), w.Int32(51),
        w.String("target");
    w.ObjectNull();
  }
  w.MessageEnd();
  return w.Take();
}

// An item has to decode to the same value whatever a conforming writer chose for its enums, its
// delegate, its member types and the order of its members.
TEST(GameRecords, ItemLayoutsOfOtherWritersDecode) {
  using D = ItemStyle::Deconstructor;
  const ItemStyle styles[] = {
      {D::UserDelegate},
      {D::SystemDelegate},
      {D::DelegateObject},
      {D::Absent},
      {D::UserDelegate, true},
      {D::SystemDelegate, false, true},
      {D::UserDelegate, true, true, true},
      {D::DelegateObject, false, false, true},
  };
  const Item item = WeaponItem();
  for (std::size_t i = 0; i < std::size(styles); ++i) {
    SCOPED_TRACE("style " + std::to_string(i));
    Item back;
    std::string error;
    const Bytes record = ItemStream(styles[i], item);
    ASSERT_TRUE(Nrbf::DecodeItem(record, back, &error)) << error;
    ExpectSameItem(back, item);
    // Also compares against the general path, to show that a style the direct reader doesn't know
    // is handed over without a change in the result.
    ExpectSameAsGeneral(record);
  }
  // The first style is the runtime's own layout.
  EXPECT_EQ(ItemStream(styles[0], item).size(), Fixture("item_weapon.nrbf").size());
}

TEST(GameRecords, DictionaryHistoryDoesNotMatter) {
  // Entries removed and added again: a higher version, a bigger bucket count,
  // and the pairs in the order the free slots were reused.
  Bytes record = Fixture("nearzone_3.nrbf");
  // The pattern closes the last type name in the dictionary's member list, so 4 bytes further on
  // the member values begin.
  const std::size_t members = Find(record, Text("]][]"sv)) + 4;
  // Integers are stored low byte first, so overwriting one byte is enough for such small numbers.
  // Version takes 4 bytes and Comparer 5, which puts HashSize 9 bytes in.
  record[members] = 9;       // Version
  record[members + 9] = 17;  // HashSize
  NearZone zone;
  std::string error;
  ASSERT_TRUE(Nrbf::DecodeNearZone(record, zone, &error)) << error;
  ExpectSameAsGeneral(record);
  EXPECT_EQ(zone.Near.size(), 3u);
  EXPECT_EQ(zone.Near.at(Direction::DOWN), 205);

  // Removing everything again leaves buckets and an empty pair list.
  const Bytes none = [] {
    Writer w;
    w.Header(1, -1);
    w.Library(2, Nrbf::kGameStructAssembly);
    const Writer::Member near{"Near", BinaryType::SystemClass, PrimitiveType::Int32,
                              "System.Collections.Generic.Dictionary`2[[x]]"};
    w.ClassWithMembersAndTypes(1, "GameStruct.NearZone", std::span(&near, 1), 2);
    w.MemberReference(3);
    const Writer::Member dict[] = {{"Version", BinaryType::Primitive, PrimitiveType::Int32},
                                   {"Comparer", BinaryType::Object},
                                   {"HashSize", BinaryType::Primitive, PrimitiveType::Int32},
                                   {"KeyValuePairs", BinaryType::Object}};
    w.SystemClassWithMembersAndTypes(3, "System.Collections.Generic.Dictionary`2[[x]]", dict);
    // The values follow the declared order: Version 6, no comparer, HashSize 3, and a reference to
    // array 5, which comes next with no elements.
    w.Int32(6), w.ObjectNull(), w.Int32(3), w.MemberReference(5);
    w.BinaryArraySingle(5, 0, BinaryType::SystemClass,
                        "System.Collections.Generic.KeyValuePair`2[[x]]");
    w.MessageEnd();
    return w.Take();
  }();
  // The zone now holds four neighbours, so the empty result below shows that decoding replaces the
  // map and does not merge into it.
  zone.Near[Direction::UP] = 1;
  ASSERT_TRUE(Nrbf::DecodeNearZone(none, zone, &error)) << error;
  EXPECT_TRUE(zone.Near.empty());
  ExpectSameAsGeneral(none);
}

// A copy of `bytes` with every occurrence of `from` replaced by `to` (same length).
Bytes Patch(Bytes bytes, const Bytes& from, const Bytes& to) {
  // Outside the try on purpose to the reader's benefit: a pattern that doesn't occur at all throws
  // out of Patch and fails the test, instead of returning the bytes unchanged.
  std::size_t at = Find(bytes, from);
  for (;;) {
    std::copy(to.begin(), to.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    try {
      // Not finding another match is the normal way out of the loop. Searching from at + 1
      // guarantees progress even if the replacement contains the pattern.
      at = Find(bytes, from, at + 1);
    } catch (const std::runtime_error&) {
      return bytes;
    }
  }
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each case spoils one thing and names a piece of the expected error. Patches keep the length, so
// the damage shows where the reader trips over it: raising the name length from 15 to 127 makes
// the name swallow the bytes behind it, and the failure then surfaces at the member count. In the
// case with a repeated direction, UP (2) is turned into LEFT (0), which the fixture already has.
TEST(GameRecords, MalformedRecordsGiveTheDefaultAndKeepThePosition) {
  const Bytes item = Fixture("item_weapon.nrbf");
  const Bytes zone = Fixture("nearzone_3.nrbf");
  struct Case {
    const char* name;
    // Part of the error text, so the wording around it may change without breaking the case.
    const char* reason;
    // Selects the decoder, which in the two swapped cases is deliberately the one for the other
    // class.
    bool isItem;
    Bytes deflated;
  } cases[] = {
      {"not DEFLATE", "invalid DEFLATE", true, {0x07, 0x00, 0x01, 0x02}},
      {"empty", "truncated", true, {}},
      {"zone sent as item", "root is GameStruct.NearZone", true, Nrbf::Compress(zone)},
      {"item sent as zone", "root is GameStruct.Item", false, Nrbf::Compress(item)},
      {"other root class", "root is GameStruct.Itex", true,
       Nrbf::Compress(Patch(item, Text("Struct.Item\x0a"sv), Text("Struct.Itex\x0a"sv)))},
      {"Index not an int32", "Index is not a 32-bit integer", true,
       Nrbf::Compress(Patch(item,
                            {0x00, 0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x08},
                            {0x00, 0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x0b}))},
      {"member missing", "Count missing", true,
       Nrbf::Compress(Patch(item, Text("Count"sv), Text("Cound"sv)))},
      {"enum of another class", "ItemTypf", true,
       Nrbf::Compress(Patch(item, Text("ItemType"sv), Text("ItemTypf"sv)))},
      {"member count too big", "member count", true,
       Nrbf::Compress(Patch(item, Text("Item\x0a\x00\x00\x00"sv), Text("Item\x0a\x00\x00\x7f"sv)))},
      {"name length too big", "member count", true,
       Nrbf::Compress(Patch(item, Text("\x0fGameStruct.Item"sv), Text("\x7fGameStruct.Item"sv)))},
      {"record type changed", "record type 20", true,
       Nrbf::Compress(Patch(item, Text("\x05\x01\x00\x00\x00"sv), Text("\x14\x01\x00\x00\x00"sv)))},
      {"trailing end record missing", "truncated", true,
       Nrbf::Compress(Bytes(item.begin(), item.end() - 1))},
      {"dangling reference", "undefined object 8", false,
       Nrbf::Compress(Patch(zone, Cat({0x09}, Le32(3)), Cat({0x09}, Le32(8))))},
      {"pairs not an array", "not an array", false,
       Nrbf::Compress(Patch(zone, Cat({0x09}, Le32(5)), Cat({0x09}, Le32(4))))},
      {"direction twice", "twice", false,
       Nrbf::Compress(Patch(zone, Cat(Le32(-7), Cat(Le32(2), Le32(3))),
                            Cat(Le32(-7), Cat(Le32(0), Le32(3)))))},
      {"direction of another class", "Directiox", false,
       Nrbf::Compress(Patch(zone, Text("Struct.Direction\x01"sv), Text("Struct.Directiox\x01"sv)))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    Item item;
    NearZone zone;
    EXPECT_FALSE(c.isItem ? Nrbf::DecodeDeflatedItem(c.deflated, item, &error)
                          : Nrbf::DecodeDeflatedNearZone(c.deflated, zone, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // The same bytes now go through a packet, where a bad object yields a default value and not an
    // error.
    CPacket p = Received(c.deflated);
    if (c.isItem) {
      ExpectSameItem(p.pop_object<Item>(), Item{});
    } else {
      EXPECT_TRUE(p.pop_object<NearZone>().Near.empty());
    }
    // A failed pop has read the 4-byte count but moves no further. The position is therefore 10
    // whatever the length of the payload, and the sentinel is not reached.
    EXPECT_EQ(p.position, 6 + 4);
    ExpectDeflatedSameAsGeneral(c.deflated);
    Bytes record;
    // Some cases are not valid DEFLATE at all and have no record to compare.
    if (Nrbf::Decompress(c.deflated, record)) ExpectSameAsGeneral(record);
  }
}

TEST(GameRecords, EveryTruncationFails) {
  for (const char* name : {"item_weapon.nrbf", "nearzone_3.nrbf", "nearzone_empty.nrbf"}) {
    const Bytes record = Fixture(name);
    for (std::size_t n = 0; n < record.size(); ++n) {
      const auto prefix = std::span(record).first(n);
      Item item;
      NearZone zone;
      // The || is false only if both decoders refuse the prefix, so one check covers the right and
      // the wrong class.
      EXPECT_FALSE(Nrbf::DecodeItem(prefix, item) || Nrbf::DecodeNearZone(prefix, zone))
          << name << " cut at " << n;
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(n));
      ExpectSameAsGeneral(prefix);
    }
    // The loop stops one byte short of the full record; this adds the complete one.
    ExpectSameAsGeneral(record);
  }
  for (const char* name : {"item_weapon.deflate", "nearzone_3.deflate", "nearzone_empty.deflate"}) {
    const Bytes deflated = Fixture(name);
    // Runs up to and including the full length, so the last round compares a successful decode.
    for (std::size_t n = 0; n <= deflated.size(); ++n) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(n));
      ExpectDeflatedSameAsGeneral(std::span(deflated).first(n));
    }
  }
  // One cut through the packet, to see the position rule on a real frame.
  const Bytes item = Fixture("item_weapon.nrbf");
  // The record is cut before it is compressed. The DEFLATE stream is therefore whole, and the
  // failure must come from reading the record.
  CPacket p = Received(Nrbf::Compress(std::span(item).first(item.size() / 2)));
  ExpectSameItem(p.pop_object<Item>(), Item{});
  EXPECT_EQ(p.position, 10);
}

// The runtime's layouts are read without the general reader; anything that
// differs from them in more than the values is left to it.
TEST(GameRecords, KnownLayoutsAreReadDirectly) {
  Item item = StaleItem();
  ASSERT_TRUE(Nrbf::MatchItem(Fixture("item_weapon.nrbf"), item));
  ExpectSameItem(item, WeaponItem());
  NearZone zone = StaleZone();
  ASSERT_TRUE(Nrbf::MatchNearZone(Fixture("nearzone_3.nrbf"), zone));
  EXPECT_EQ(zone.Near, (std::map<Direction, std::int32_t>{
                           {Direction::LEFT, 101}, {Direction::DOWN, 205}, {Direction::UP, 3}}));
  // zone still holds three neighbours from the match before, which an empty record has to remove.
  ASSERT_TRUE(Nrbf::MatchNearZone(Fixture("nearzone_empty.nrbf"), zone));
  EXPECT_TRUE(zone.Near.empty());

  // Values the enums do not name travel as they are, as with the general reader.
  Item odd = WeaponItem();
  odd.Type = static_cast<ItemType>(99);
  odd.ConsumType = static_cast<ConsumableType>(-1);
  odd.Durability = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(Nrbf::MatchItem(Nrbf::EncodeItem(odd), item));
  ExpectSameItem(item, odd);
  // Any boolean byte but 0 is true.
  const Bytes supply2 = Patch(Fixture("item_weapon.nrbf"), {0x01, 0x0a, 0x0b}, {0x02, 0x0a, 0x0b});
  // The pattern patched above spans IsSupply, the null Deconstructor and the end record, so that
  // it hits the boolean at the end and not some other byte of value 1.
  ASSERT_TRUE(Nrbf::MatchItem(supply2, item));
  EXPECT_TRUE(item.IsSupply);
  ExpectSameAsGeneral(supply2);

  // Records that the direct readers must decline, whether or not the general reader accepts them.
  // The case with the trailing byte has to stay first, because the end of the test picks it by
  // index.
  struct Case {
    const char* name;
    Bytes record;
  } others[] = {
      {"trailing byte", Cat(Fixture("nearzone_3.nrbf"), {0x00})},
      {"direction twice", Patch(Fixture("nearzone_3.nrbf"), Cat(Le32(-7), Cat(Le32(2), Le32(3))),
                                Cat(Le32(-7), Cat(Le32(0), Le32(3))))},
      {"other object ids",
       Patch(Fixture("nearzone_3.nrbf"), Cat({0x09}, Le32(5)), Cat({0x09}, Le32(8)))},
      {"item with a system delegate", ItemStream({ItemStyle::Deconstructor::SystemDelegate}, odd)},
      {"item without member types",
       ItemStream({ItemStyle::Deconstructor::UserDelegate, false, true}, odd)},
      {"item as a zone", Fixture("item_weapon.nrbf")},
  };
  for (const auto& c : others) {
    SCOPED_TRACE(c.name);
    Item i = StaleItem();
    NearZone z = StaleZone();
    EXPECT_FALSE(Nrbf::MatchNearZone(c.record, z));
    // A declined match must not have touched its output, since the general reader goes on with the
    // same object.
    EXPECT_EQ(z.Near, StaleZone().Near);
    // This prefix fits both the "item with" and the "item without" case. It leaves out "item as a
    // zone", whose bytes are the known item layout and would match. A new item case takes part
    // only if its name starts this way.
    if (std::string_view(c.name).starts_with("item with")) {
      EXPECT_FALSE(Nrbf::MatchItem(c.record, i));
      ExpectSameItem(i, StaleItem());
    }
    ExpectSameAsGeneral(c.record);
  }
  // The trailing byte changes nothing for the general reader.
  ASSERT_TRUE(Nrbf::DecodeNearZone(others[0].record, zone));
  EXPECT_EQ(zone.Near.size(), 3u);
}

TEST(GameRecords, RecordsBeyondTheStackBufferTakeTheGeneralPath) {
  // Trailing bytes after the end record are ignored; these make the inflated
  // record larger than a received record ever is.
  const Bytes record = Cat(Fixture("nearzone_3.nrbf"), Bytes(10000, 0x00));
  const Bytes deflated = Nrbf::Compress(record);
  NearZone zone;
  std::string error;
  ASSERT_TRUE(Nrbf::DecodeDeflatedNearZone(deflated, zone, &error)) << error;
  EXPECT_EQ(zone.Near.size(), 3u);
  ExpectDeflatedSameAsGeneral(deflated);
  // Past the inflate limit: refused, with the reason.
  const Bytes huge = Nrbf::Compress(Bytes(Nrbf::kMaxInflatedSize + 1, 0x00));
  Item item;
  EXPECT_FALSE(Nrbf::DecodeDeflatedItem(huge, item, &error));
  EXPECT_NE(error.find("size limit"), std::string::npos) << error;
}

// Each thread keeps its own zlib streams; a stream left mid-way by a bad
// input must not leak into the next call.
TEST(GameRecords, ReusedStreamsStartCleanOnEveryThread) {
  const Bytes itemDeflated = Fixture("item_weapon.deflate");
  const Bytes emptyDeflated = Fixture("nearzone_empty.deflate");
  // Results are gathered in ok, and gtest checks are left to the main thread once both runs are
  // over. With &= the calls on the right run even after an earlier failure, so each round goes
  // through the same sequence.
  auto run = [&](int rounds, bool& ok) {
    ok = true;
    for (int r = 0; r < rounds; ++r) {
      // The order matters: two failing inputs come first, so that the good ones after them meet
      // streams that were abandoned mid-way.
      Item item;
      NearZone zone;
      // Cut short, corrupt, then whole.
      ok &= !Nrbf::DecodeDeflatedItem(std::span(itemDeflated).first(itemDeflated.size() / 2), item);
      ok &= !Nrbf::DecodeDeflatedNearZone(Bytes{0x07, 0x00, 0x01, 0x02}, zone);
      ok &= Nrbf::DecodeDeflatedItem(itemDeflated, item) && item.Index == 4242;
      ok &= Nrbf::DecodeDeflatedNearZone(Fixture("nearzone_3.deflate"), zone) &&
            zone.Near.size() == 3;
      // Compression has to reset as well; state kept from an earlier round would change these
      // bytes.
      ok &= Nrbf::CompressItem(WeaponItem()) == itemDeflated;
      ok &= Nrbf::CompressNearZone(NearZone{}) == emptyDeflated;
    }
  };
  bool here = false, there = false;
  // std::thread copies its arguments, so std::ref is needed for the result to arrive in there.
  // Each run writes to its own flag, and the captured fixtures are only read.
  std::thread other(run, 50, std::ref(there));
  run(50, here);
  // there may be read only after the join.
  other.join();
  EXPECT_TRUE(here);
  EXPECT_TRUE(there);
}

}  // namespace
