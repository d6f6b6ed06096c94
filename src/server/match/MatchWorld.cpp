/*
 * Builds city grids whose cells link to each other by slot, and answers table lookups for unknown
 * ids with a default or null. AddGroup gives each accepted zone a slot, the index into `zones`
 * that both lookup maps and the neighbour links share. Near turns those slots back into zone ids.
 * Weapon, Vehicle and Class return references into this object, so callers must keep the world
 * alive while they use them. Check reports the missing rows that those defaults would otherwise
 * hide.
 */
#include "server/match/MatchWorld.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace RedzoneMatch {

using GameStruct::Direction;
using GameStruct::Point;

GameStruct::NearZone MapGroup::Near(int32_t slot) const {
  GameStruct::NearZone out;
  // The slot must be a valid index: the -1 that Slot and SlotAt return for "none" would become a
  // huge size_t here.
  const ZoneCell& cell = zones[static_cast<size_t>(slot)];
  for (int d = 0; d < 4; ++d)
    if (cell.near[static_cast<size_t>(d)] >= 0)
      out.Near[static_cast<Direction>(d)] = zones[static_cast<size_t>(cell.near[static_cast<size_t>(d)])].id;
  return out;
}

int32_t MapGroup::Distance(Point a, Point b) {
  return std::abs(a.X - b.X) + std::abs(a.Y - b.Y);
}

void MatchWorld::AddGroup(int32_t group, const std::vector<GameStruct::Zone>& zones) {
  MapGroup map;
  map.group = group;
  bool first = true;
  for (const auto& zone : zones) {
    // The first record wins when two share an ID or a Coordinate, so each slot stays reachable
    // through both maps.
    if (!zone.Active || map.slotById.count(zone.ID) || map.slotByCell.count(zone.Coordinate)) continue;
    ZoneCell cell;
    cell.id = zone.ID;
    cell.at = zone.Coordinate;
    cell.hide = zone.Hide;
    const auto slot = static_cast<int32_t>(map.zones.size());
    map.zones.push_back(cell);
    map.slotById[zone.ID] = slot;
    map.slotByCell[zone.Coordinate] = slot;
    // The box starts at the first accepted zone, or the default Point would count as a corner.
    // Zones at (3,5) and (6,2) give min (3,2) and max (6,5).
    if (first) {
      map.min = map.max = zone.Coordinate;
      first = false;
    }
    map.min = {std::min(map.min.X, zone.Coordinate.X), std::min(map.min.Y, zone.Coordinate.Y)};
    map.max = {std::max(map.max.X, zone.Coordinate.X), std::max(map.max.Y, zone.Coordinate.Y)};
  }
  static constexpr Point offsets[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};  // LEFT RIGHT UP DOWN
  // Linking needs its own pass, because a neighbour may come later in the list and have no slot
  // yet.
  for (auto& cell : map.zones)
    for (size_t d = 0; d < 4; ++d) cell.near[d] = map.SlotAt(cell.at + offsets[d]);
  groups[group] = std::move(map);
}

const GameStruct::Weapon& MatchWorld::Weapon(int32_t id) const {
  const auto it = weapons.find(id);
  if (it != weapons.end()) return it->second;
  const auto bare = weapons.find(0);
  return bare != weapons.end() ? bare->second : bareHands_;
}

const GameStruct::Vehicle& MatchWorld::Vehicle(int32_t id) const {
  const auto it = vehicles.find(id);
  if (it != vehicles.end()) return it->second;
  const auto foot = vehicles.find(0);
  return foot != vehicles.end() ? foot->second : onFoot_;
}

const GameStruct::PlayerClass& MatchWorld::Class(GameStruct::PlayerClassType type) const {
  const auto it = classes.find(type);
  return it != classes.end() ? it->second : noClass_;
}

const GameStruct::Consumable* MatchWorld::Consumable(GameStruct::ConsumableType type) const {
  const auto it = consumables.find(type);
  return it != consumables.end() ? &it->second : nullptr;
}

bool MatchWorld::IsZombieGroup(const std::string& spawnGroup) {
  std::string lower;
  // The cast to unsigned char matters: tolower is undefined for negative char values.
  for (const char c : spawnGroup) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("zombie") != std::string::npos;
}

std::string MatchWorld::Check(const std::vector<int32_t>& requiredGroups) const {
  if (!weapons.count(0)) return "the weapon table has no bare hands (id 0)";
  if (!vehicles.count(0)) return "the vehicle table has no walking entry (id 0)";
  for (const auto type : GameStruct::EnumValues<GameStruct::PlayerClassType>())
    if (!classes.count(type)) return "the class table lacks " + std::string(GameStruct::EnumName(type));
  for (const int32_t group : requiredGroups) {
    const auto it = groups.find(group);
    if (it == groups.end() || it->second.zones.empty())
      return "map group " + std::to_string(group) + " has no usable zone";
  }
  return {};
}

}  // namespace RedzoneMatch
