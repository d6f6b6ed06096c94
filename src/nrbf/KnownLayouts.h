#pragma once

// The exact layouts the runtime's formatter gives Item and NearZone (and our
// writer reproduces byte for byte). A record in one of them is read by
// comparing it with the writer's own bytes and taking the values from where
// the writer put them: no parse, no allocation. Anything else goes to the
// general reader, which gives the same answer for these layouts, only slower.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "model/Item.h"
#include "model/Zone.h"
#include "nrbf/Writer.h"

namespace Nrbf {

// Where the writer put each value (byte offsets into the record).
struct ItemFields {
  std::size_t index = 0, type = 0, consumType = 0, bulletId = 0, id = 0, count = 0;
  std::size_t durability = 0, weight = 0;
  std::size_t isSupply = 0;  // one byte; the others are four
};

struct NearZoneFields {
  std::size_t version = 0, hashSize = 0;  // what the reader does not look at
  std::vector<std::size_t> keys, values;  // per pair
};

// The record writers behind EncodeItem and EncodeNearZonePairs; `at`, when
// given, receives the offsets.
void WriteItem(Writer& w, const GameStruct::Item& item, ItemFields* at = nullptr);
void WriteNearZone(Writer& w, std::span<const std::pair<GameStruct::Direction, std::int32_t>> pairs,
                   NearZoneFields* at = nullptr);

// True when record is exactly one of the known layouts: out then holds what
// the general reader would give (an item keeps its own Deconstructor). False
// otherwise, with out untouched.
bool MatchItem(std::span<const std::uint8_t> record, GameStruct::Item& out);
bool MatchNearZone(std::span<const std::uint8_t> record, GameStruct::NearZone& out);

// EncodeNearZone's bytes into out (its buffer reused), from the known layout
// of that many neighbours.
void WriteNearZoneRecord(const GameStruct::NearZone& zone, std::vector<std::uint8_t>& out);

}  // namespace Nrbf
