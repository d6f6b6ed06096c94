#pragma once

// An item instance of a match. Items are shared by reference
// (std::shared_ptr<Item>); the record readers hand one back by value, so the
// type is default-constructible and movable.
//
// Deconstructor belongs to the object, not to its data:
//  - it is called once, with the item, when the object is destroyed; an
//    exception from it is swallowed and the teardown goes on;
//  - a copy carries the data members only (a copy is another object, and one
//    callback must not fire twice); copy assignment keeps the target's own
//    callback;
//  - a move hands the callback over: the moved-from item no longer has one,
//    so it is called by the object that now holds it. Move assignment drops
//    the target's previous callback without calling it (the target object is
//    not being destroyed).

#include <cstdint>
#include <functional>

#include "model/Enums.h"

namespace GameStruct {

struct Item {
  int32_t Index = 0;  // instance id from the server; 0 marks an empty slot
  ItemType Type = ItemType::NPC;
  ConsumableType ConsumType = ConsumableType::NONE;
  int32_t BulletID = 0;
  int32_t ID = 0;     // table id of the item's kind
  int32_t Count = 0;  // units in the stack
  float Durability = 0.0f;
  float Weight = 0.0f;  // per unit; a vehicle's carrying capacity
  bool IsSupply = false;
  std::function<void(Item&)> Deconstructor;

  Item() = default;
  Item(const Item& other);
  Item(Item&& other) noexcept;
  Item& operator=(const Item& other);
  Item& operator=(Item&& other) noexcept;
  ~Item();

 private:
  void CopyData(const Item& other);
};

}  // namespace GameStruct
