/*
 * Keeps one compressed neighbour record per slot and rebuilds it only when the neighbour ids
 * differ from those it was made from.
 */
#include "server/match/NearRecords.h"

#include "nrbf/GameRecords.h"

namespace RedzoneMatch {

std::span<const std::uint8_t> NearRecords::Get(const MapGroup& map, int32_t slot) {
  const ZoneCell& cell = map.zones.at(static_cast<size_t>(slot));
  Key key;
  for (size_t d = 0; d < key.size(); ++d)
    key[d] = cell.near[d] >= 0 ? map.zones[static_cast<size_t>(cell.near[d])].id : kNone;
  if (entries_.size() < map.zones.size()) entries_.resize(map.zones.size());
  Entry& entry = entries_[static_cast<size_t>(slot)];
  if (!entry.made || entry.key != key) {
    entry.deflated = Nrbf::CompressNearZone(map.Near(slot));
    entry.key = key;
    entry.made = true;
  }
  // The span views the entry's own buffer, so use it before a later Get rebuilds this slot.
  return entry.deflated;
}

}  // namespace RedzoneMatch
