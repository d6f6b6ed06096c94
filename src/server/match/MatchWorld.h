#pragma once

// The static data a match plays on: the item, class and creature tables and
// the city grids with their neighbour links, prepared once and shared
// read-only by every match. Filled from the game's data tables.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/Enums.h"
#include "model/Point.h"
#include "model/Records.h"
#include "model/Zone.h"

namespace RedzoneMatch {

struct ZoneCell {
  int32_t id = 0;
  GameStruct::Point at;
  bool hide = false;
  // Neighbour slots by Direction (LEFT, RIGHT, UP, DOWN): a slot of
  // MapGroup::zones, -1 for none.
  std::array<int32_t, 4> near{-1, -1, -1, -1};
};

// One city grid. Only usable zones take part.
struct MapGroup {
  int32_t group = 0;
  std::vector<ZoneCell> zones;
  std::unordered_map<int32_t, int32_t> slotById;
  std::unordered_map<GameStruct::Point, int32_t> slotByCell;
  GameStruct::Point min, max;  // bounding box of the zones

  // Slot of a zone id, -1 when the group has no such usable zone.
  int32_t Slot(int32_t zoneId) const {
    const auto it = slotById.find(zoneId);
    return it == slotById.end() ? -1 : it->second;
  }
  int32_t SlotAt(GameStruct::Point cell) const {
    const auto it = slotByCell.find(cell);
    return it == slotByCell.end() ? -1 : it->second;
  }
  GameStruct::NearZone Near(int32_t slot) const;
  static int32_t Distance(GameStruct::Point a, GameStruct::Point b);
};

class MatchWorld {
 public:
  std::map<int32_t, GameStruct::Weapon> weapons;
  std::map<int32_t, GameStruct::Armor> armors;
  std::map<int32_t, GameStruct::Bullet> bullets;
  std::map<int32_t, GameStruct::Vest> vests;
  std::map<int32_t, GameStruct::Vehicle> vehicles;
  std::map<GameStruct::ConsumableType, GameStruct::Consumable> consumables;
  std::map<GameStruct::PlayerClassType, GameStruct::PlayerClass> classes;
  std::map<int32_t, GameStruct::NPC> npcs;
  // Creatures of the TUTORIAL spawn group: only the tutorial places them.
  std::map<int32_t, GameStruct::NPC> tutorialNpcs;
  std::map<int32_t, MapGroup> groups;

  // Adds a grid from its zone records (Coordinate already set); zones that
  // are not Active are left out, neighbours are the cells left, right, above
  // and below.
  void AddGroup(int32_t group, const std::vector<GameStruct::Zone>& zones);

  const GameStruct::Weapon& Weapon(int32_t id) const;  // unknown ids: bare hands
  const GameStruct::Vehicle& Vehicle(int32_t id) const;  // unknown ids: on foot
  const GameStruct::PlayerClass& Class(GameStruct::PlayerClassType type) const;
  const GameStruct::Consumable* Consumable(GameStruct::ConsumableType type) const;

  // True for creatures of a zombie spawn group (they live in ZOMBIE matches
  // only, and other creatures stay out of those).
  static bool IsZombieGroup(const std::string& spawnGroup);

  // Checks what a match relies on: weapon 0, vehicle 0, all four classes and
  // each map group named. Returns the first problem, or "".
  std::string Check(const std::vector<int32_t>& requiredGroups) const;

 private:
  GameStruct::Weapon bareHands_;
  GameStruct::Vehicle onFoot_;
  GameStruct::PlayerClass noClass_;
};

using WorldPtr = std::shared_ptr<const MatchWorld>;

}  // namespace RedzoneMatch
