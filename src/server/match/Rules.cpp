/*
 * Computes match outcomes from the settings and the values passed in, keeping no state between
 * calls. A blow starts in FiguresOf, whose ordered damage bounds ResolveBlow rolls between; the
 * generator it is given is the only thing changed here. The red zone works in rings: RingsToClose
 * counts them, RingTime schedules them and ShrinkTowards applies one.
 */
#include "server/match/Rules.h"

#include <algorithm>
#include <cmath>

namespace RedzoneMatch {

using GameStruct::BattleEffect;
using GameStruct::ItemType;

double TravelSeconds(const GameStruct::Vehicle& vehicle, bool driving, bool carRacer,
                     float racerPercent, const MatchSettings& settings) {
  double time = vehicle.Mobility;
  // The percentage is taken off the time: 4 seconds with 25 percent gives 4 - 1 = 3, before
  // moveScale.
  if (driving && carRacer) time = time + time * racerPercent * -0.01;
  return std::max(0.0, time) * settings.moveScale;
}

BlowFigures FiguresOf(const GameStruct::Weapon& weapon, bool withAmmo) {
  BlowFigures f;
  if (withAmmo) {
    f = {weapon.MinDamage, weapon.MaxDamage, weapon.Speed, weapon.Accuracy, weapon.Critical};
  } else {
    f = {weapon.NonMinDamage, weapon.NonMaxDamage, weapon.NonSpeed, weapon.NonAccuracy, weapon.NonCritical};
  }
  if (f.maxDamage < f.minDamage) std::swap(f.minDamage, f.maxDamage);
  // Written as a negation so that NaN also ends up at the 0.05 minimum.
  if (!(f.speed > 0.05f)) f.speed = 0.05f;
  return f;
}

Blow ResolveBlow(Random& rng, const BlowInput& in, const MatchSettings& settings) {
  // Accuracy 80 with dodge 15 and penalty 10 gives 55; the clamp leaves every normal blow some
  // chance to hit and to miss.
  const double hitChance = std::clamp<double>(in.figures.accuracy - in.dodge - in.accuracyPenalty, 5.0, 98.0);
  const double taken = std::clamp<double>(in.damagePercent, 0.0, 100.0) / 100.0;
  Blow blow;
  // The number and order of rolls are part of a seeded replay: changing them shifts every later
  // result drawn from the same generator.
  if (rng.Percent(settings.smashChance)) {
    // A wild, heavy swing: lands less often, ignores the vest.
    if (!rng.Percent(hitChance * 0.6)) {
      blow.effect = BattleEffect::SMASHMISS;
      return blow;
    }
    blow.effect = BattleEffect::SMASH;
    const double dmg = in.figures.maxDamage * settings.smashFactor * taken;
    blow.damage = std::max(1, static_cast<int32_t>(dmg));
    return blow;
  }
  if (!rng.Percent(hitChance)) {
    blow.effect = BattleEffect::MISS;
    return blow;
  }
  double dmg = rng.Range(in.figures.minDamage, in.figures.maxDamage);
  blow.effect = BattleEffect::NORMAL;
  if (rng.Percent(in.figures.critical)) {
    blow.effect = BattleEffect::CRITICAL;
    dmg *= settings.criticalFactor;
  }
  // A roll of 40 against vest 25 and damage percent 50 becomes 40 * 0.75 * 0.5 = 15. The vest
  // stops at 90 percent.
  dmg *= 1.0 - std::clamp<double>(in.vestPercent, 0.0, 90.0) / 100.0;
  dmg *= taken;
  blow.damage = std::max(1, static_cast<int32_t>(dmg));
  return blow;
}

double EscapeChance(const MatchSettings& settings, float vehicleDodge, bool vehicleRuns) {
  double chance = settings.escapeChance + (vehicleRuns ? vehicleDodge : 0.0f);
  return std::clamp(chance, 0.0, 90.0);
}

bool EscapeDropsAll(bool vehicleRuns) { return !vehicleRuns; }

int32_t UnitsThatFit(const GameStruct::Inventory& inventory, const GameStruct::Item& item) {
  const float free = inventory.GetMaxWeight() - inventory.GetWeight();
  if (!(free > 0.0f)) return 0;
  if (!(item.Weight > 0.0f)) return std::max(0, item.Count);
  const float units = free / item.Weight;
  // Comparing before the cast keeps a huge quotient from overflowing int32_t. Otherwise the
  // fraction is dropped: 5 free at weight 2 fits 2 units.
  if (units >= static_cast<float>(item.Count)) return std::max(0, item.Count);
  return static_cast<int32_t>(units);
}

bool VehicleCarries(const GameStruct::Inventory& inventory, float capacity) {
  // Strictly less: a load equal to the capacity is refused.
  return inventory.GetWeight() < capacity;
}

SafeArea ShrinkTowards(const SafeArea& area, GameStruct::Point finalCell) {
  SafeArea next = area;
  if (next.left < finalCell.X) ++next.left;
  if (next.right > finalCell.X) --next.right;
  if (next.top < finalCell.Y) ++next.top;
  if (next.bottom > finalCell.Y) --next.bottom;
  return next;
}

int32_t RingsToClose(const SafeArea& area, GameStruct::Point finalCell) {
  // The farthest side decides, as all sides move together: distances 2, 5, 1 and 3 need 5 rings.
  return std::max({finalCell.X - area.left, area.right - finalCell.X, finalCell.Y - area.top,
                   area.bottom - finalCell.Y, 0});
}

double RingTime(const MatchSettings& settings, int32_t step, int32_t rings) {
  const double span = std::max(0.0, settings.redZoneAllRed - settings.redZoneStart);
  // With start 60, all red at 180 and 4 rings, steps close 30 seconds apart: step 1 at 60, step 5
  // at 180.
  return settings.redZoneStart + span * (step - 1) / std::max(1, rings);
}

float RedZoneDamage(const MatchSettings& settings, int32_t ring) {
  return settings.redZoneDamageBase + settings.redZoneDamageStep * static_cast<float>(std::max(0, ring - 1));
}

MinimapBounds ToMinimap(const SafeArea& area, GameStruct::Point shift, GameStruct::Point offset) {
  constexpr int32_t cells = 15;
  MinimapBounds b;
  // A left depth of all 15 columns already covers the whole minimap.
  if (area.Empty()) return {cells, 0, 0, 0};
  const int32_t l = area.left + shift.X - offset.X;
  const int32_t r = area.right + shift.X - offset.X;
  const int32_t t = area.top + shift.Y - offset.Y;
  const int32_t d = area.bottom + shift.Y - offset.Y;
  b.left = std::clamp(l, 0, cells);
  // Depth counts from the far edge: a right column of 11 leaves 15 - 1 - 11 = 3.
  b.right = std::clamp(cells - 1 - r, 0, cells);
  b.top = std::clamp(t, 0, cells);
  b.down = std::clamp(cells - 1 - d, 0, cells);
  return b;
}

int32_t MatchExperience(const MatchSettings& settings, bool win, int32_t kills, double secondsAlive) {
  // Only whole minutes count: 119 seconds earn one.
  const auto minutes = static_cast<int32_t>(std::max(0.0, secondsAlive) / 60.0);
  return (win ? settings.expWin : 0) + settings.expKill * std::max(0, kills) + settings.expPerMinute * minutes;
}

}  // namespace RedzoneMatch
