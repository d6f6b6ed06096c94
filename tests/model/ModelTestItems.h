/*
 * Builds shared items from a few arguments, leaving any value a test does not name at a neutral
 * default. The consumable builder goes through the general one and then adds the kind.
 */
#pragma once

#include <memory>

#include "model/Item.h"

// Builds the items the inventory and damage tests add.
namespace ModelTestItems {

using GameStruct::ConsumableType;
using GameStruct::Item;
using GameStruct::ItemType;

inline std::shared_ptr<Item> Make(int32_t index, ItemType type, int32_t id = 1, int32_t count = 1,
                                  float durability = 0.0f, float weight = 0.0f) {
  auto item = std::make_shared<Item>();
  item->Index = index;
  item->Type = type;
  item->ID = id;
  item->Count = count;
  item->Durability = durability;
  item->Weight = weight;
  return item;
}

// The kind ends up in both ID and ConsumType, so two items of one kind also agree in ID.
inline std::shared_ptr<Item> Consum(int32_t index, ConsumableType kind, int32_t count = 1,
                                    float weight = 0.0f) {
  auto item = Make(index, ItemType::CONSUMABLE, static_cast<int32_t>(kind), count, 0.0f, weight);
  item->ConsumType = kind;
  return item;
}

}  // namespace ModelTestItems
