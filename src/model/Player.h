#pragma once

// A player of a match, or a creature in a zone (which carries only its
// creature id in SubID and has no inventory). Shared by std::shared_ptr.
// Members whose name is also a type name (Inventory, TeamType) are declared
// with the qualified type.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "model/Enums.h"
#include "model/Inventory.h"

namespace GameStruct {

class Player {
 public:
  std::string Guid;  // empty until the account id is known
  int32_t ID = 0;
  int32_t SubID = 0;
  std::string Name;
  int32_t ZoneID = 0;
  float Health = 0.0f;
  float MaxHealth = 0.0f;
  bool IsStop = false;
  bool IsHide = false;
  bool IsCoolTime = false;
  bool ActiveSkill = false;
  int32_t EscapeCount = 0;
  PlayerState State = PlayerState::INTRO;
  PlayerClassType Class = PlayerClassType::SPECIAL_FORCES;
  std::shared_ptr<GameStruct::Inventory> Inventory;  // absent for creatures and after Dispose
  // Per consumable kind, > 0 while its effect runs; absent for creatures and
  // after Dispose.
  std::optional<std::map<ConsumableType, int32_t>> ActiveItem;
  GameMode Mode = GameMode::SURVIVAL;
  GameStruct::TeamType TeamType = GameStruct::TeamType::RED;

  // A creature or the placeholder before login: no inventory, no ActiveItem.
  Player() = default;
  // A user: full health, an empty inventory and every ActiveItem at 0.
  Player(std::string name, int32_t id);

  // One object per player; copying would share the inventory by accident.
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  Player(Player&&) = default;
  Player& operator=(Player&&) = default;

  // Applies a hit: armour first (unless direct), then the vehicle reduced by
  // vehicleArmor percent (unless direct), then Health. True when this hit
  // wrecked the vehicle. Does nothing without an inventory.
  bool Damage(int32_t damage, bool direct, int32_t vehicleArmor);

  // Vehicle durability + armour durability + Health, in that order. A slot
  // that names no item adds nothing; without an inventory it is Health alone.
  float GetTotalHealth() const;

  // Drops ActiveItem and the inventory (after emptying it).
  void Dispose();
  // Dispose, then a fresh ActiveItem and an empty inventory (match start).
  void DisposeInit();

  // "Name(ID)[ZoneID]", for logs.
  std::string ToString() const;

  // Every ConsumableType at 0.
  static std::map<ConsumableType, int32_t> NewActiveItem();
};

std::ostream& operator<<(std::ostream& out, const Player& player);

}  // namespace GameStruct
