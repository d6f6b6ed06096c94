// The cost of the match logic: 100 concurrent 20-player bot matches in the
// normal profile, one shard tick per iteration. A finished match is replaced
// at once, so the mix of early, middle and late matches stays realistic.

#include <benchmark/benchmark.h>

#include "server/match/MatchShard.h"
#include "server/match/WorldFromData.h"

namespace {

using namespace RedzoneMatch;

struct NullOutput : IMatchOutput {
  void Send(int32_t, Kestrel::CPacket) override {}
  void PlayerFinished(int64_t, const PlayerResult&) override {}
  void MatchEnded(const MatchSummary&) override {}
};

void BM_HundredBotMatches(benchmark::State& state) {
  Data::DataGame data(REDZONE_SOURCE_DIR "/assets/Data");
  const WorldPtr world = WorldFromData(data);
  const MatchSettings settings = MatchSettings::Normal();
  MatchShard shard(world, settings);
  NullOutput out;
  const auto matches = static_cast<int64_t>(state.range(0));
  int64_t nextId = 1;
  auto fill = [&] {
    while (static_cast<int64_t>(shard.Count()) < matches) {
      MatchDescription d;
      d.matchId = nextId;
      d.mode = static_cast<GameStruct::GameMode>(nextId % 3);
      d.practice = true;
      d.seed = static_cast<uint64_t>(nextId);
      d.layout.startUsers = 20;
      ++nextId;
      shard.Create(std::move(d), out);
    }
  };
  fill();
  // Warm up past the quiet opening so the figure covers fights and hazards.
  for (int i = 0; i < 600; ++i) {
    shard.Step();
    fill();
  }
  for (auto _ : state) {
    shard.Step();
    fill();
  }
  const double matchSeconds = static_cast<double>(state.iterations()) * matches * settings.tickSeconds;
  state.counters["match_s_per_cpu_s"] = benchmark::Counter(matchSeconds, benchmark::Counter::kIsRate);
  state.counters["matches_started"] = static_cast<double>(nextId - 1);
}
BENCHMARK(BM_HundredBotMatches)->Arg(100)->Unit(benchmark::kMicrosecond)->MinTime(5.0);

}  // namespace
