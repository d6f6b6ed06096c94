#pragma once

// The rules of a match as plain functions, so tables of cases can test them.

#include <cstdint>

#include "model/Inventory.h"
#include "model/Item.h"
#include "model/Point.h"
#include "model/Records.h"
#include "server/match/MatchSettings.h"
#include "server/match/Random.h"

namespace RedzoneMatch {

// Seconds to cross into a neighbouring zone: the vehicle's Mobility (kind 0
// when walking), shortened by the car racer's Value3 percent when driving.
double TravelSeconds(const GameStruct::Vehicle& vehicle, bool driving, bool carRacer,
                     float racerPercent, const MatchSettings& settings);

// The figures of one weapon as used in this blow.
struct BlowFigures {
  int32_t minDamage = 0;
  int32_t maxDamage = 0;
  float speed = 1.0f;
  float accuracy = 0.0f;
  float critical = 0.0f;
};
// With ammunition the weapon's own figures, otherwise its Non* figures.
BlowFigures FiguresOf(const GameStruct::Weapon& weapon, bool withAmmo);

struct BlowInput {
  BlowFigures figures;
  float dodge = 0.0f;          // defender's evasion in percent points
  float accuracyPenalty = 0.0f;
  float vestPercent = 0.0f;    // defender's vest protection
  float damagePercent = 100.0f;  // defender's damage taken (painkiller lowers it)
};

struct Blow {
  GameStruct::BattleEffect effect = GameStruct::BattleEffect::MISS;
  int32_t damage = 0;  // what reaches Player::Damage; 0 for a miss
};

// One blow: a smash attempt with settings.smashChance, else a normal hit
// roll against accuracy minus dodge and penalty; a hit may be critical.
// The vest and damage percent shrink every hit but a smash, which ignores
// the vest. A hit always does at least 1.
Blow ResolveBlow(Random& rng, const BlowInput& in, const MatchSettings& settings);

// Chance in percent that an escape works: the base plus the vehicle's dodge
// when it still runs, capped at 90.
double EscapeChance(const MatchSettings& settings, float vehicleDodge, bool vehicleRuns);
// Running on foot means throwing away everything but the vehicle.
bool EscapeDropsAll(bool vehicleRuns);

// Units of an item that fit in the free load (the client's pickup rule); a
// weightless item fits whole whenever there is any free load.
int32_t UnitsThatFit(const GameStruct::Inventory& inventory, const GameStruct::Item& item);
// A vehicle can be taken only when it carries the current load.
bool VehicleCarries(const GameStruct::Inventory& inventory, float capacity);

// The safe area: an inclusive rectangle of grid cells; empty when left > right.
struct SafeArea {
  int32_t left = 0, right = -1, top = 0, bottom = -1;
  bool Contains(GameStruct::Point p) const {
    return p.X >= left && p.X <= right && p.Y >= top && p.Y <= bottom;
  }
  bool Empty() const { return left > right || top > bottom; }
  friend bool operator==(const SafeArea&, const SafeArea&) = default;
};
// One ring closer to the final cell: every side that still has room moves
// one cell inward, never past the final cell.
SafeArea ShrinkTowards(const SafeArea& area, GameStruct::Point finalCell);
// Rings until only the final cell is left.
int32_t RingsToClose(const SafeArea& area, GameStruct::Point finalCell);
// Seconds after the start at which step n (from 1) of `rings` closes; step
// rings + 1 turns the whole map red.
double RingTime(const MatchSettings& settings, int32_t step, int32_t rings);
// Red-zone damage per period while ring n is the latest (n >= 1).
float RedZoneDamage(const MatchSettings& settings, int32_t ring);

// The client's minimap depth from each edge (15 x 15 cells) for a safe area,
// after shifting by `shift` (ZOMBIE: 3, 3) and subtracting the room offset.
struct MinimapBounds {
  int32_t left = 0, right = 0, top = 0, down = 0;
};
MinimapBounds ToMinimap(const SafeArea& area, GameStruct::Point shift, GameStruct::Point offset);

// Experience for a player's match.
int32_t MatchExperience(const MatchSettings& settings, bool win, int32_t kills, double secondsAlive);

}  // namespace RedzoneMatch
