#pragma once

// A bot: a player without a client. It looks at the match the way its zone
// data would show it and answers with the very requests a client sends, so
// it plays by the same rules through the same code.

#include <cstdint>
#include <optional>

#include "server/match/Random.h"
#include "transport/CPacket.h"

namespace RedzoneMatch {

class Match;

class Bot {
 public:
  // Draws a temperament from the match's random source.
  explicit Bot(Random& rng);

  // The next request, if the bot wants to do something now.
  std::optional<Kestrel::CPacket> Think(const Match& match, int32_t member, Random& rng);

  double aggression = 0.5;  // picks fights with creatures, throws grenades
  double caution = 0.5;     // flees early, hides
  double greed = 0.5;       // loots more, wanders less
  double thinkFactor = 1.0;

 private:
  std::optional<Kestrel::CPacket> InBattle(const Match& match, int32_t member, Random& rng);
  std::optional<Kestrel::CPacket> InZone(const Match& match, int32_t member, Random& rng);
  std::optional<Kestrel::CPacket> Loot(const Match& match, int32_t member);
  std::optional<Kestrel::CPacket> Equip(const Match& match, int32_t member);
  std::optional<Kestrel::CPacket> Travel(const Match& match, int32_t member, Random& rng, bool urgent);

  double nextAt_ = 0.0;
  int32_t idleTicks_ = 0;
};

}  // namespace RedzoneMatch
