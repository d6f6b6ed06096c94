/*
 * Builds the short-timing profile by starting from the defaults, which are the Normal profile, and
 * overwriting selected fields; whatever is not assigned here, such as tickSeconds or smashChance,
 * keeps its Normal value.
 */
#include "server/match/MatchSettings.h"

namespace RedzoneMatch {

MatchSettings MatchSettings::Fast() {
  MatchSettings s;
  s.botWaitSeconds = 2.0;
  s.moveScale = 0.15;
  s.attackScale = 0.2;
  s.encounterDelay = 0.5;
  s.encounterChance = 60.0;
  s.escapeCooldown = 1.0;
  s.effectScale = 0.2;
  s.cooldownScale = 0.2;
  s.searchScale = 0.2;
  s.exchangeGap = 0.0;
  s.standoffInterval = 2.0;
  s.presenceRepeat = 10.0;
  s.redZoneStart = 10.0;
  s.redZoneAllRed = 80.0;
  s.redZoneDamagePeriod = 1.0;
  s.redZoneDamageBase = 6.0f;
  s.redZoneDamageStep = 2.0f;
  s.aerialStart = 20.0;
  s.aerialInterval = 20.0;
  s.aerialWarning = 5.0;
  s.rainEarliest = 10.0;
  s.rainLatest = 40.0;
  s.rainDuration = 20.0;
  s.virusRelease = 15.0;
  s.virusAlertBefore = 5.0;
  s.virusSpreadPeriod = 2.0;
  // Counted from the release, so the first supply comes at 15 + 4 = 19 seconds.
  s.supplyFirst = 4.0;
  s.supplyInterval = 12.0;
  s.botThink = 0.3;
  return s;
}

}  // namespace RedzoneMatch
