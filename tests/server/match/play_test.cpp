#include <gtest/gtest.h>

#include <cstdio>

#include "server/match/Match.h"
#include "server/match/WorldFromData.h"

using namespace RedzoneMatch;

namespace {
struct Out : IMatchOutput {
  int sends = 0;
  bool ended = false;
  MatchSummary s;
  void Send(int32_t, Kestrel::CPacket) override { ++sends; }
  void PlayerFinished(int64_t, const PlayerResult&) override {}
  void MatchEnded(const MatchSummary& x) override { ended = true; s = x; }
};
}  // namespace

TEST(MatchSmoke, BotsFinish) {
  Data::DataGame data(REDZONE_SOURCE_DIR "/assets/Data");
  auto world = WorldFromData(data);
  EXPECT_EQ(world->Check({1000, 2000, 3000}), "");
  for (int mode = 0; mode < 3; ++mode)
    for (uint64_t seed = 1; seed < 4; ++seed) {
      Out out;
      MatchDescription d;
      d.matchId = 1;
      d.mode = static_cast<GameStruct::GameMode>(mode);
      d.practice = true;
      d.seed = seed;
      d.players.push_back({7, "Human", GameStruct::PlayerClassType::SNIPER, GameStruct::TeamType::RED, true});
      Match m(world, (getenv("NORMAL") ? MatchSettings::Normal() : MatchSettings::Fast()), d, out);
      m.Start();
      int ticks = 0;
      while (!m.Over() && ticks < 20000) {
        m.Tick(0.1);
        ++ticks;
      }
      printf("mode %d seed %lu: over=%d t=%.1f sends=%d winner=%s alive=%d\n", mode, (unsigned long)seed, m.Over(),
             m.Now(), out.sends, out.s.winnerName.c_str(), m.AliveCount());
    }
}
