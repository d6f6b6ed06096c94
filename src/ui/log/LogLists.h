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
  char32_t letter = 0;  // its key after a verb; 0: none left
};

// An entry of the creature list: the creature and its table record.
class LogNPCEntry : public engine::Behaviour {
 public:
  std::shared_ptr<GameStruct::Player> creature;
  GameStruct::NPC npc;
  char32_t letter = 0;
};

// The zone's lists letter their entries a-z, then A-Z, one letter per entry
// across both lists; an entry keeps its letter while it is shown, and a
// vanished entry's letter goes to the next new one.
inline constexpr int kEntryLetters = 52;
// The letter of entry n (from 0), or 0 past the last one; the entry number of
// a letter, or -1; "a) " as shown beside an entry ("   " without a letter).
char32_t EntryLetter(int n);
int EntryOfLetter(char32_t c);
std::string EntryMark(char32_t letter);
enum class LogEntryAction { PickUp, Fight, Look };
// Presses what `action` means on the shown entry lettered `letter` (an item
// entry for PickUp, a creature's Battle or View button); false when no entry
// has the letter or its kind does not take the action. The press runs the
// entry's own checks, as a click would.
class ScrollCtrl;
// On the log's node, set by the screen that owns the keys: the labels of the
// verbs the lists show ("G", "A", "I").
class LogEntryKeys : public engine::Behaviour {
 public:
  std::string pickUp = "G", fight = "A", look = "I";

 protected:
  bool NeedsFrames() const override { return false; }
};
bool PressLogEntry(ScrollCtrl& log, char32_t letter, LogEntryAction action);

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
