// How long stopping takes: the match engine with a match running on its
// shard, and the whole server as the client embeds it (started, then
// stopped). The time reported is the stop alone; a stop that waits out the
// shard's tick shows as about one tick (the tick is printed beside it).

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "server/GameServer.h"
#include "server/ServerMatchEngine.h"
#include "server/ServerTables.h"
#include "server/match/WorldFromData.h"

namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<const Data::DataGame> Tables() {
  static const auto data = RedzoneServer::LoadGameData(REDZONE_SOURCE_DIR "/assets/Data");
  return data;
}

struct NullHost final : RedzoneServer::IMatchHost {
  void SendToPlayer(int32_t, Kestrel::CPacket) override {}
  void ReturnToLobby(int32_t) override {}
  void RecordResults(std::vector<RedzoneServer::MatchRecord>) override {}
  void AnnounceWinner(int16_t, std::string) override {}
};

void BM_MatchEngineStopWithAMatch(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  const auto world = RedzoneMatch::WorldFromData(*Tables());
  const auto settings = RedzoneMatch::MatchSettings::Normal();
  NullHost host;
  for (auto _ : state) {
    auto engine = std::make_unique<RedzoneMatch::ServerMatchEngine>(world, settings, 1);
    RedzoneServer::MatchPlan plan;
    plan.matchId = 1;
    plan.practice = true;
    plan.players.push_back({1, "p1", GameStruct::PlayerClassType::SNIPER, GameStruct::TeamType::RED, false, 0});
    engine->Start(plan, *engine->Prepare(plan), host);
    // Let it tick a few times: the thread is in the middle of its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const auto start = Clock::now();
    engine.reset();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["tick_ms"] = settings.tickSeconds * 1000;
}
BENCHMARK(BM_MatchEngineStopWithAMatch)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_EmbeddedServerStartStop(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  const auto dir = base / ("redzone-stop-" + std::to_string(::getpid()));
  double startSeconds = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    RedzoneServer::ServerSettings settings;
    settings.bind = "127.0.0.1";
    settings.port = 0;
    settings.lookupPort = 0;
    settings.db = dir / "server.db";
    settings.ioThreads = 1;
    const auto begin = Clock::now();
    auto server = std::make_unique<RedzoneServer::GameServer>(settings, RedzoneServer::MakeLobbyTables(Tables()),
                                                              RedzoneMatch::MakeMatchEngine(settings.match, *Tables()));
    server->Start();
    startSeconds += std::chrono::duration<double>(Clock::now() - begin).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const auto stop = Clock::now();
    server.reset();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - stop).count());
  }
  std::filesystem::remove_all(dir);
  state.counters["start_ms"] = startSeconds * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EmbeddedServerStartStop)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
