#include "server/match/Tutorial.h"

namespace RedzoneMatch {

using GameStruct::ConsumableType;
using GameStruct::ItemType;

const std::vector<TutorialStep>& TutorialScript() {
  using W = TutorialWait;
  // 1000-1006 walk through the screen. Then, zone by zone along the path:
  // 101 ammunition; 201 a creature to look at and fight, a medical kit to pick
  // up and use, then the loot (901 takes the grenade under the loot text of
  // step 7), a bicycle and a pistol that goes straight into the hands; 301 the
  // scoped rifle (101, under the loot text of step 11), the bigger vehicle and
  // armour; 401 vehicle care and the bag; 501 the engine, all the loot, and
  // the rifle equipped from the bag; 601 the opponent, the grenade, the class
  // skill and free play until the opponent is down.
  static const std::vector<TutorialStep> script = {
      {1000}, {1001}, {1002}, {1003}, {1004}, {1005}, {1006},
      {1},
      {2, W::Arrive, 201},
      {3}, {4, W::Fight}, {5}, {6}, {7}, {901}, {8}, {9},
      {10, W::Arrive, 301},
      {11}, {101}, {12}, {13},
      {14, W::Arrive, 401},
      {15}, {16}, {17}, {18},
      {19, W::Arrive, 501},
      {20}, {21}, {22}, {23},
      {24, W::Arrive, 601},
      {25}, {26},
      {kTutorialFreeStep, W::Opponent},
      {kTutorialLastStep},
  };
  return script;
}

const std::vector<TutorialLoot>& TutorialLootTable() {
  static const std::vector<TutorialLoot> loot = {
      // Step 1: 9 mm rounds for the pistol found later.
      {101, ItemType::BULLET, 1, ConsumableType::NONE, 30},
      // Steps 5, 901, 8 and 9. The creature of step 3 waits here too.
      {201, ItemType::CONSUMABLE, 0, ConsumableType::MEDICAL_KIT, 1},
      {201, ItemType::CONSUMABLE, 0, ConsumableType::GRENADE, 1},
      {201, ItemType::VEHICLE, 2, ConsumableType::NONE, 1},   // bicycle
      {201, ItemType::WEAPON, 10, ConsumableType::NONE, 1},   // Glock 17
      // Steps 101, 12 and 13: the sniper's rifle, a pickup truck, kevlar.
      {301, ItemType::WEAPON, 51, ConsumableType::NONE, 1},   // SR-25
      {301, ItemType::VEHICLE, 8, ConsumableType::NONE, 1},
      {301, ItemType::ARMOR, 6, ConsumableType::NONE, 1},
      // Step 21 takes everything: rounds for the rifle and a vest.
      {501, ItemType::BULLET, 4, ConsumableType::NONE, 20},
      {501, ItemType::VEST, 3, ConsumableType::NONE, 1},
  };
  return loot;
}

}  // namespace RedzoneMatch
