#pragma once

// The tutorial's script: the numbered steps the client's overlay knows, in
// the order that teaches the game, what the server waits for before it sends
// the step after each one, and what lies where on the training map.
//
// The client shows a step, the player taps it, the client carries out the
// step's action (a pickup, a move, a fight, a use) and reports the step; the
// answer to the report is the next step. A step that leads somewhere (a move,
// a fight) is answered once the player got there.

#include <cstdint>
#include <vector>

#include "model/Enums.h"

namespace RedzoneMatch {

// The training map and its landmarks.
inline constexpr int32_t kTutorialGroup = 0;
inline constexpr int32_t kTutorialStartZone = 101;
inline constexpr int32_t kTutorialCreatureZone = 201;
inline constexpr int32_t kTutorialOpponentZone = 601;
// The answer to a report that leads to no step: the client has no step of
// that number, so it shows and reports nothing.
inline constexpr int32_t kNoTutorialStep = 0;
// The step after which the player plays freely, and the last one.
inline constexpr int32_t kTutorialFreeStep = 27;
inline constexpr int32_t kTutorialLastStep = 28;

enum class TutorialWait {
  None,      // the next step follows at once
  Arrive,    // the player reaches `zone` (and has been told what lies there)
  Fight,     // the fight with the creature is over
  Opponent,  // the opponent is down: the player has won
};

struct TutorialStep {
  int32_t step = 0;
  TutorialWait wait = TutorialWait::None;
  int32_t zone = 0;  // Arrive only
};

// The steps in the order they are sent.
const std::vector<TutorialStep>& TutorialScript();

// One thing placed on the map before the tutorial starts; list order is the
// order of the zone's item list, which decides what the client's "first item
// of a kind" is.
struct TutorialLoot {
  int32_t zone = 0;
  GameStruct::ItemType type = GameStruct::ItemType::WEAPON;
  int32_t id = 0;  // table id; consumables use `consumable`
  GameStruct::ConsumableType consumable = GameStruct::ConsumableType::NONE;
  int32_t count = 1;
};

const std::vector<TutorialLoot>& TutorialLootTable();

}  // namespace RedzoneMatch
