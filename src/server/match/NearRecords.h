#pragma once

// The deflated NearZone record of each zone of a match's map, made on first
// use and sent again as it is. A NearZone carries only the zone's neighbour
// ids by direction, so an entry stays good while those are the same; they
// are compared on every use, so a changed map never gets a stale record.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "server/match/MatchWorld.h"

namespace RedzoneMatch {

class NearRecords {
 public:
  // object<NearZone>'s bytes for the zone in `slot` of map.
  std::span<const std::uint8_t> Get(const MapGroup& map, int32_t slot);

 private:
  // What the record was made from: the neighbour zone id by direction,
  // kNone where there is none.
  using Key = std::array<int64_t, 4>;
  static constexpr int64_t kNone = INT64_MIN;

  struct Entry {
    bool made = false;
    Key key{};
    std::vector<std::uint8_t> deflated;
  };
  std::vector<Entry> entries_;
};

}  // namespace RedzoneMatch
