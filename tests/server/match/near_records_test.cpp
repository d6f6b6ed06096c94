// The match's cache of deflated NearZone records.

#include <gtest/gtest.h>

#include "nrbf/GameRecords.h"
#include "server/match/NearRecords.h"

namespace {

using GameStruct::Direction;
using RedzoneMatch::MapGroup;
using RedzoneMatch::MatchWorld;
using RedzoneMatch::NearRecords;

// A 3 x 2 grid with ids 1..6: 1 2 3 over 4 5 6.
MapGroup Grid() {
  std::vector<GameStruct::Zone> zones;
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      GameStruct::Zone z;
      z.Group = 1000;
      z.ID = 1 + y * 3 + x;
      z.Coordinate = {x, y};
      z.Active = true;
      zones.push_back(z);
    }
  MatchWorld world;
  world.AddGroup(1000, zones);
  return world.groups.at(1000);
}

std::map<Direction, int32_t> Decoded(std::span<const std::uint8_t> deflated) {
  GameStruct::NearZone zone;
  EXPECT_TRUE(Nrbf::DecodeDeflatedNearZone(deflated, zone));
  return zone.Near;
}

TEST(NearRecords, EachZoneIsDeflatedOnceAndMadeAgainWhenItsNeighboursChange) {
  MapGroup map = Grid();
  NearRecords records;
  const int32_t centre = map.Slot(2), corner = map.Slot(4);
  const auto first = records.Get(map, centre);
  EXPECT_EQ(Decoded(first),
            (std::map<Direction, int32_t>{
                {Direction::LEFT, 1}, {Direction::RIGHT, 3}, {Direction::DOWN, 5}}));
  // Byte for byte what the codec writes for the zone.
  const auto fresh = Nrbf::CompressNearZone(map.Near(centre));
  EXPECT_TRUE(std::equal(first.begin(), first.end(), fresh.begin(), fresh.end()));
  // Sent again: the same bytes, not made again.
  EXPECT_EQ(records.Get(map, centre).data(), first.data());
  EXPECT_EQ(Decoded(records.Get(map, corner)),
            (std::map<Direction, int32_t>{{Direction::RIGHT, 5}, {Direction::UP, 1}}));

  // A neighbour that is gone, then a neighbour with another id.
  map.zones[static_cast<size_t>(centre)].near[1] = -1;
  EXPECT_EQ(Decoded(records.Get(map, centre)),
            (std::map<Direction, int32_t>{{Direction::LEFT, 1}, {Direction::DOWN, 5}}));
  map.zones[static_cast<size_t>(map.Slot(5))].id = 55;
  EXPECT_EQ(Decoded(records.Get(map, centre)),
            (std::map<Direction, int32_t>{{Direction::LEFT, 1}, {Direction::DOWN, 55}}));
  EXPECT_EQ(Decoded(records.Get(map, corner)),
            (std::map<Direction, int32_t>{{Direction::RIGHT, 55}, {Direction::UP, 1}}));
}

}  // namespace
