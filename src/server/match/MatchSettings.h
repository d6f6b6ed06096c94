#pragma once

// Every timing and tunable of a match. Two profiles: Normal (a match lasts
// 10 to 20 minutes) and Fast (every timing short, so a 20-player practice
// match is over within two minutes; for tests and trying things out).

#include <cstdint>

namespace RedzoneMatch {

struct MatchSettings {
  // Logic step of a shard.
  double tickSeconds = 0.1;
  // Players in a full match; bots fill the rest.
  int32_t matchSize = 20;
  // How long matchmaking waits for real players before bots fill the match.
  double botWaitSeconds = 10.0;

  // Travel: the vehicle's Mobility seconds times moveScale.
  double moveScale = 1.0;
  // Battles: a weapon's Speed seconds between two blows, times attackScale.
  double attackScale = 1.0;
  // The first blow of a battle comes after this share of the interval.
  double firstBlowShare = 0.5;
  // Reading pace: two exchanges of one battle (and the battle start and its
  // first exchange) are at least this far apart. Shorter weapon intervals
  // stretch the whole battle, so a faster weapon still strikes more often.
  // 0 leaves the weapons' own clocks alone. See docs/rules.md for the figure.
  double exchangeGap = 3.5;
  // Two enemies in one zone fall into a fight after this standoff.
  double encounterDelay = 4.0;
  double encounterChance = 40.0;  // percent per standoff
  double smashChance = 6.0;       // percent of blows that are smash attempts
  double criticalFactor = 1.5;
  double smashFactor = 2.0;
  // Escapes: base chance in percent, plus the vehicle's dodge.
  double escapeChance = 55.0;
  double escapeCooldown = 3.0;
  int32_t escapesPerMatch = 3;

  // Timed consumables (smoke, flash, adrenaline, drink, painkiller, fire).
  double effectScale = 1.0;
  // Class skill cool-downs: the class CoolTime times this.
  double cooldownScale = 1.0;
  // Sniper search: the weapon's Speed times this.
  double searchScale = 1.0;

  // Enemies sharing a zone are checked for a new standoff this often.
  double standoffInterval = 5.0;
  // Awareness is told when it changes; an unchanged sound from one zone
  // (someone next door, an engine, gunfire) is told again after this long.
  double presenceRepeat = 60.0;

  // Red zone: the first ring closes at redZoneStart, the others follow at
  // even steps, and at redZoneAllRed the whole map is red.
  double redZoneStart = 300.0;
  double redZoneAllRed = 1020.0;
  double redZoneDamagePeriod = 5.0;
  float redZoneDamageBase = 3.0f;  // per period at the first ring
  float redZoneDamageStep = 2.0f;  // more per ring

  // Aerial bombing.
  double aerialStart = 300.0;
  double aerialInterval = 150.0;
  double aerialWarning = 30.0;
  int32_t aerialDamageMin = 30;
  int32_t aerialDamageMax = 55;
  double aerialHitChance = 60.0;  // percent; hiding halves it, a box shelters

  // Rain: starts somewhere in the window, lasts a while.
  double rainEarliest = 120.0;
  double rainLatest = 480.0;
  double rainDuration = 120.0;
  double rainAccuracyPenalty = 10.0;  // percent points off every blow and shot

  // Zombie mode.
  double virusRelease = 60.0;
  double virusAlertBefore = 30.0;
  // Zombies wander to a neighbouring zone with this chance every period.
  double virusSpreadPeriod = 10.0;
  double virusSpreadChance = 30.0;
  double supplyFirst = 20.0;  // after the release
  double supplyInterval = 90.0;
  int32_t supplyDrops = 3;    // zones per drop

  // Bots think this often (temperament varies it).
  double botThink = 1.0;

  // Creatures and loot.
  double creatureChance = 35.0;   // percent of zones with a creature
  int32_t itemsPerZoneMin = 1;
  int32_t itemsPerZoneMax = 3;
  float creatureHealth = 60.0f;
  float zombieHealth = 80.0f;
  // The tutorial's creature: beaten with bare hands, but it lands a few blows.
  float tutorialCreatureHealth = 15.0f;

  // Experience.
  int32_t expWin = 100;
  int32_t expKill = 20;
  int32_t expPerMinute = 5;

  static MatchSettings Normal() { return MatchSettings{}; }
  static MatchSettings Fast();
};

}  // namespace RedzoneMatch
