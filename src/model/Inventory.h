#pragma once

// A player's inventory, mirrored from the server by applying the same AddItem
// rules, so the equipped and consumable-slot indexes agree without being sent.
// Owned by its Player (through std::shared_ptr, like every object shared by
// reference). Slots hold an item Index, 0 for empty.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/Item.h"

namespace GameStruct {

class Inventory {
 public:
  // Carrying capacity without a vehicle.
  static constexpr float BaseMaxWeight = 35.0f;

  int32_t WeaponIdx = 0;
  int32_t ArmorIdx = 0;
  int32_t VehicleIdx = 0;
  std::array<int32_t, 2> ConsumeIdx{0, 0};
  int32_t VestIdx = 0;
  std::vector<std::shared_ptr<Item>> ItemList;  // in the order the items were added

  // The first item of ItemList whose Index is idx; null when none.
  std::shared_ptr<Item> GetItem(int32_t idx) const;
  std::shared_ptr<Item> WeaponItem() const { return GetItem(WeaponIdx); }
  std::shared_ptr<Item> ArmorItem() const { return GetItem(ArmorIdx); }
  std::shared_ptr<Item> VehicleItem() const { return GetItem(VehicleIdx); }
  std::shared_ptr<Item> VestItem() const { return GetItem(VestIdx); }

  // Fills the free equip slots (when equip is true), then stacks bullets and
  // consumables into the first stack of their kind or appends the item.
  // A null item is ignored.
  void AddItem(const std::shared_ptr<Item>& item, bool equip);

  // Removes the item and clears every slot holding its Index; null when absent.
  std::shared_ptr<Item> RemoveItem(int32_t idx);

  // The first BULLET item with this table id; null when none.
  std::shared_ptr<Item> GetBullet(int32_t id) const;
  // Takes count bullets off the first stack of this id; false (and nothing
  // changes) when there is no stack or it holds fewer. An emptied stack is
  // removed.
  bool RemoveBullet(int32_t id, int32_t count);

  // The first CONSUMABLE item of this kind; null when none.
  std::shared_ptr<Item> GetConsum(ConsumableType type) const;
  // Like RemoveBullet; an emptied stack also leaves its consumable slots.
  bool RemoveConsum(ConsumableType type, int32_t count);

  // Weight x Count over every item that is not a vehicle.
  float GetWeight() const;
  // The vehicle item's Weight when VehicleIdx > 0, otherwise BaseMaxWeight.
  float GetMaxWeight() const;

  // Empties the list and the consumable slots (the teardown of Player::Dispose).
  void Dispose();
};

}  // namespace GameStruct
