#include "model/Inventory.h"

#include <algorithm>
#include <limits>

namespace GameStruct {

namespace {

// Wears `item` in `slot` when the slot holds nothing wearable or the new piece
// is strictly more durable than the worn one.
void WearIfBetter(const Inventory& inv, int32_t& slot, const Item& item) {
  const auto current = inv.GetItem(slot);
  if (!current || item.Durability > current->Durability) slot = item.Index;
}

void FillConsumableSlot(const Inventory& inv, std::array<int32_t, 2>& slots, const Item& item) {
  auto holdsOtherKind = [&](int32_t idx) {
    const auto held = inv.GetItem(idx);
    return held && held->ConsumType != item.ConsumType;
  };
  if (slots[0] == 0) {
    if (slots[1] == 0 || holdsOtherKind(slots[1])) slots[0] = item.Index;
  } else if (slots[1] == 0) {
    if (holdsOtherKind(slots[0])) slots[1] = item.Index;
  }
}

// Takes count units off a stack; false when the stack holds fewer. Computed
// in 64 bits: a (negative) count that would overflow the stack is refused too.
bool TakeUnits(Item& stack, int32_t count) {
  const int64_t left = static_cast<int64_t>(stack.Count) - count;
  if (left < 0 || left > std::numeric_limits<int32_t>::max()) return false;
  stack.Count = static_cast<int32_t>(left);
  return true;
}

}  // namespace

std::shared_ptr<Item> Inventory::GetItem(int32_t idx) const {
  for (const auto& item : ItemList)
    if (item && item->Index == idx) return item;
  return nullptr;
}

void Inventory::AddItem(const std::shared_ptr<Item>& item, bool equip) {
  if (!item) return;

  // Slots are filled before stacking, so a slot may receive the Index of an
  // item that is merged into an older stack just below.
  if (equip) {
    switch (item->Type) {
      case ItemType::VEHICLE:
        if (VehicleIdx == 0) VehicleIdx = item->Index;
        break;
      case ItemType::WEAPON:
        if (WeaponIdx == 0) WeaponIdx = item->Index;
        break;
      case ItemType::VEST:
        WearIfBetter(*this, VestIdx, *item);
        break;
      case ItemType::ARMOR:
        WearIfBetter(*this, ArmorIdx, *item);
        break;
      case ItemType::CONSUMABLE:
        FillConsumableSlot(*this, ConsumeIdx, *item);
        break;
      default:
        break;
    }
  }

  std::shared_ptr<Item> stack;
  if (item->Type == ItemType::BULLET)
    stack = GetBullet(item->ID);
  else if (item->Type == ItemType::CONSUMABLE)
    stack = GetConsum(item->ConsumType);
  if (stack && stack != item) {
    stack->Count += item->Count;
    return;
  }
  ItemList.push_back(item);
}

std::shared_ptr<Item> Inventory::RemoveItem(int32_t idx) {
  auto item = GetItem(idx);
  if (!item) return nullptr;
  ItemList.erase(std::find(ItemList.begin(), ItemList.end(), item));
  for (int32_t* slot : {&VehicleIdx, &ArmorIdx, &WeaponIdx, &ConsumeIdx[0], &ConsumeIdx[1], &VestIdx})
    if (*slot == item->Index) *slot = 0;
  return item;
}

std::shared_ptr<Item> Inventory::GetBullet(int32_t id) const {
  for (const auto& item : ItemList)
    if (item && item->ID == id && item->Type == ItemType::BULLET) return item;
  return nullptr;
}

bool Inventory::RemoveBullet(int32_t id, int32_t count) {
  auto bullet = GetBullet(id);
  if (!bullet || !TakeUnits(*bullet, count)) return false;
  if (bullet->Count == 0) ItemList.erase(std::find(ItemList.begin(), ItemList.end(), bullet));
  return true;
}

std::shared_ptr<Item> Inventory::GetConsum(ConsumableType type) const {
  for (const auto& item : ItemList)
    if (item && item->ConsumType == type && item->Type == ItemType::CONSUMABLE) return item;
  return nullptr;
}

bool Inventory::RemoveConsum(ConsumableType type, int32_t count) {
  auto consum = GetConsum(type);
  if (!consum || !TakeUnits(*consum, count)) return false;
  if (consum->Count != 0) return true;
  for (int32_t& slot : ConsumeIdx)
    if (slot == consum->Index) slot = 0;
  ItemList.erase(std::find(ItemList.begin(), ItemList.end(), consum));
  return true;
}

float Inventory::GetWeight() const {
  float weight = 0.0f;
  for (const auto& item : ItemList)
    if (item && item->Type != ItemType::VEHICLE)
      weight += item->Weight * static_cast<float>(item->Count);
  return weight;
}

float Inventory::GetMaxWeight() const {
  if (VehicleIdx > 0) {
    // A slot naming no item falls back to carrying on foot.
    if (const auto vehicle = GetItem(VehicleIdx)) return vehicle->Weight;
  }
  return BaseMaxWeight;
}

void Inventory::Dispose() {
  ItemList.clear();
  ConsumeIdx = {0, 0};
}

}  // namespace GameStruct
