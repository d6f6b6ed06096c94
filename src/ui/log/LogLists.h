#pragma once
// The cards and lists the game log shows among its sentences: the battle
// card (and its zombie-mode variant), the zone's item list and its creature
// list. The queue operations are ScrollCtrl's; this header holds what the
// rows remember and their default look.
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Resources.h"
#include "model/Item.h"
#include "model/Player.h"
#include "model/Records.h"

namespace UI {

// An entry of the item list: the item it offers.
class LogItemEntry : public engine::Behaviour {
 public:
  std::shared_ptr<GameStruct::Item> item;
};

// An entry of the creature list: the creature and its table record.
class LogNPCEntry : public engine::Behaviour {
 public:
  std::shared_ptr<GameStruct::Player> creature;
  GameStruct::NPC npc;
};

// The six row templates drawn for a terminal: "Prefabs/UI/Scroll/Battle",
// "... Battle Zombie", "... Item", "... Item Sample", "... NPC", "... NPC Sample".
void RegisterLogListTemplates(engine::ResourceStore& store);

// The item entry's label: the kind's localized name and its suffix (vehicle
// durability, weapon ammunition, stack count). Empty for a kind the tables
// do not know or a type without a name.
std::string ItemEntryLabel(const GameStruct::Item& item);

// The sum of the rank points of a creature's weapon, armour and vehicle
// kinds, and of the kinds the local player has equipped; 0 for a missing one.
float CreatureRankPoints(const GameStruct::NPC& npc);
float PlayerRankPoints(const GameStruct::Player& player);

// A float as its shortest decimal text: 12.5 is "12.5", 40 is "40".
std::string FloatText(float value);

}  // namespace UI
