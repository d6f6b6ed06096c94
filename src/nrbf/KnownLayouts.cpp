/*
 * Reads and writes the two records by position instead of parsing them. On first use the writer
 * runs once per layout with placeholder values, and its bytes plus the offsets it reports form a
 * Layout. Matching compares the bytes outside the value fields and then loads the values from
 * their offsets; writing a zone copies the bytes and stores the values there. The tables are
 * function-local statics, built once and only read afterwards.
 */
#include "nrbf/KnownLayouts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "nrbf/GameRecords.h"

namespace Nrbf {

namespace {

using GameStruct::Direction;

// Four directions: a fifth pair would repeat one, which the reader refuses.
constexpr std::size_t kMaxPairs = 4;

// Lowest byte first on any host and at any alignment: 01 02 00 00 gives 513. The casts come before
// the shifts because a byte would otherwise be promoted to a signed int.
std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Store32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Has no bounds check of its own; it is called only after Matches has confirmed the record's size.
std::int32_t LoadInt32(std::span<const std::uint8_t> record, std::size_t at) {
  return static_cast<std::int32_t>(Load32(record.data() + at));
}

// The writer's bytes for one layout and the runs of them that a record must
// repeat exactly (everything but the value fields).
struct Layout {
  std::vector<std::uint8_t> bytes;
  std::vector<std::pair<std::size_t, std::size_t>> fixed;  // offset, length

  // Turns the value fields into the list of runs between them. With 20 bytes and holes (4, 4) and
  // (12, 1), the runs are (0, 4), (8, 4) and (13, 7).
  Layout(std::vector<std::uint8_t> written, std::vector<std::pair<std::size_t, std::size_t>> holes)
      : bytes(std::move(written)) {
    // The single pass below needs ascending offsets; holes may be passed in any order but must not
    // overlap.
    std::sort(holes.begin(), holes.end());
    std::size_t pos = 0;
    for (const auto& [at, width] : holes) {
      if (at > pos) fixed.emplace_back(pos, at - pos);
      pos = at + width;
    }
    if (bytes.size() > pos) fixed.emplace_back(pos, bytes.size() - pos);
  }

  // Records come without trailing bytes; one that has them is left to the
  // general reader.
  bool Matches(std::span<const std::uint8_t> record) const {
    // Equal size comes first: it keeps the comparisons below, and the loads after a match, inside
    // the record.
    if (record.size() != bytes.size()) return false;
    for (const auto& [at, length] : fixed)
      if (std::memcmp(record.data() + at, bytes.data() + at, length) != 0) return false;
    return true;
  }
};

struct ItemLayout {
  ItemFields at;
  Layout layout{{}, {}};
};

const ItemLayout& KnownItem() {
  static const ItemLayout known = [] {
    ItemLayout l;
    Writer w;
    WriteItem(w, GameStruct::Item{}, &l.at);
    const ItemFields& f = l.at;
    // Every value field has to be listed. One left out would count as fixed, and only records
    // holding the placeholder's value there would match.
    l.layout = Layout(w.Take(), {{f.index, 4},
                                 {f.type, 4},
                                 {f.consumType, 4},
                                 {f.bulletId, 4},
                                 {f.id, 4},
                                 {f.count, 4},
                                 {f.durability, 4},
                                 {f.weight, 4},
                                 {f.isSupply, 1}});
    return l;
  }();
  return known;
}

struct NearZoneLayout {
  NearZoneFields at;
  Layout layout{{}, {}};
};

// One layout per number of pairs, 0 to kMaxPairs.
const std::array<NearZoneLayout, kMaxPairs + 1>& KnownNearZones() {
  static const std::array<NearZoneLayout, kMaxPairs + 1> known = [] {
    std::array<NearZoneLayout, kMaxPairs + 1> all;
    for (std::size_t n = 0; n <= kMaxPairs; ++n) {
      std::vector<std::pair<Direction, std::int32_t>> pairs;
      for (std::size_t i = 0; i < n; ++i) pairs.emplace_back(static_cast<Direction>(i), 0);
      NearZoneLayout& l = all[n];
      Writer w;
      WriteNearZone(w, pairs, &l.at);
      // The general reader ignores these two as well, so a dictionary with another history but the
      // same pairs still matches.
      std::vector<std::pair<std::size_t, std::size_t>> holes = {{l.at.version, 4},
                                                                {l.at.hashSize, 4}};
      for (std::size_t i = 0; i < n; ++i) {
        holes.emplace_back(l.at.keys[i], 4);
        holes.emplace_back(l.at.values[i], 4);
      }
      l.layout = Layout(w.Take(), std::move(holes));
    }
    return all;
  }();
  return known;
}

}  // namespace

// The bytes of Deconstructor are among the fixed ones, so an item that carries one does not match
// and is left to the general reader.
bool MatchItem(std::span<const std::uint8_t> record, GameStruct::Item& out) {
  const ItemLayout& known = KnownItem();
  if (!known.layout.Matches(record)) return false;
  const ItemFields& f = known.at;
  out.Index = LoadInt32(record, f.index);
  out.Type = static_cast<GameStruct::ItemType>(LoadInt32(record, f.type));
  out.ConsumType = static_cast<GameStruct::ConsumableType>(LoadInt32(record, f.consumType));
  out.BulletID = LoadInt32(record, f.bulletId);
  out.ID = LoadInt32(record, f.id);
  out.Count = LoadInt32(record, f.count);
  out.Durability = std::bit_cast<float>(Load32(record.data() + f.durability));
  out.Weight = std::bit_cast<float>(Load32(record.data() + f.weight));
  out.IsSupply = record[f.isSupply] != 0;
  return true;
}

bool MatchNearZone(std::span<const std::uint8_t> record, GameStruct::NearZone& out) {
  // Each further pair makes the layout longer, so the size test lets at most one of them match.
  for (const NearZoneLayout& known : KnownNearZones()) {
    if (!known.layout.Matches(record)) continue;
    const std::size_t n = known.at.keys.size();
    // Collected here first, so that out is still untouched if a repeated direction turns up.
    std::array<std::pair<Direction, std::int32_t>, kMaxPairs> pairs;
    for (std::size_t i = 0; i < n; ++i) {
      pairs[i] = {static_cast<Direction>(LoadInt32(record, known.at.keys[i])),
                  LoadInt32(record, known.at.values[i])};
      for (std::size_t j = 0; j < i; ++j)
        if (pairs[j].first == pairs[i].first) return false;  // the reader says why
    }
    out.Near.clear();
    for (std::size_t i = 0; i < n; ++i) out.Near.emplace(pairs[i]);
    return true;
  }
  return false;
}

void WriteNearZoneRecord(const GameStruct::NearZone& zone, std::vector<std::uint8_t>& out) {
  const auto& known = KnownNearZones();
  if (zone.Near.size() > kMaxPairs) {  // only directions no enum member names
    const std::vector<std::pair<Direction, std::int32_t>> pairs(zone.Near.begin(), zone.Near.end());
    Writer w;
    WriteNearZone(w, pairs);
    out = w.Take();
    return;
  }
  // The number of neighbours is the index into the table.
  const NearZoneLayout& l = known[zone.Near.size()];
  // The copied bytes already hold the Version and HashSize for this number of pairs, so only keys
  // and values remain to be stored.
  out.assign(l.layout.bytes.begin(), l.layout.bytes.end());
  std::size_t i = 0;
  for (const auto& [direction, id] : zone.Near) {
    Store32(out.data() + l.at.keys[i], static_cast<std::uint32_t>(direction));
    Store32(out.data() + l.at.values[i], static_cast<std::uint32_t>(id));
    ++i;
  }
}

}  // namespace Nrbf
