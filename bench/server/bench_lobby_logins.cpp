// New accounts through the lobby, in process, with the database on a
// memory-backed file: the lobby's own work per login (read the request,
// make the identifier, store the account, answer), without the sockets.
// Arguments: logins per pass over the queue (1: each stored alone), whether
// the per-address account limit is on, with every login from its own
// address, as on a busy public server. Returning players log in to their
// accounts with their identifiers.

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "messages/Messages.h"
#include "model/Protocol.h"
#include "server/Lobby.h"
#include "server/ServerMatchEngine.h"
#include "server/ServerTables.h"
#include "server/SqliteStorage.h"
#include "server/match/WorldFromData.h"
#include "transport/CPacket.h"

namespace {

using Kestrel::CPacket;
using RedzoneServer::ClientId;

// Checks the answers while the benchmark runs: `accepted` is compared with the number of logins
// sent once the loop is over. Decoding happens inside Send, so its cost is part of the time
// measured around the lobby calls.
struct CountAnswers final : RedzoneServer::ILobbyLink {
  std::size_t accepted = 0;
  std::vector<std::string> guids;  // by client, once logged in
  void Send(ClientId client, CPacket packet) override {
    if (packet.protocol_id != static_cast<int16_t>(PROTOCOL::CONNECT_RES)) return;
    packet.record_size();
    CPacket in(CPacket::Bytes(packet.buffer().begin(), packet.buffer().begin() + packet.position), nullptr);
    Messages::ConnectRes answer;
    // An unreadable answer or an id of 0 or less is not counted, which leaves `accepted` short and
    // makes the final check fail.
    if (!answer.Read(in) || answer.id <= 0) return;
    ++accepted;
    if (guids.size() <= client) guids.resize(client + 1);
    guids[client] = std::move(answer.guid);
  }
  void Drop(ClientId, const std::string&) override {}
  // Spreads the low 24 bits of the id over the last three parts of the address: client 300 is 1 *
  // 256 + 44, so it ends in 1 and 44. Addresses stay distinct for ids below 16,777,216.
  std::string AddressOf(ClientId client) const override {
    return "10." + std::to_string((client >> 16) & 0xFF) + "." + std::to_string((client >> 8) & 0xFF) + "." +
           std::to_string(client & 0xFF);
  }
};

// A new account passes no identifier; a returning player passes the one the link stored from its
// earlier answer.
CPacket LoginRequest(ClientId id, std::string_view guid = {}) {
  auto p = Messages::ConnectReq{.name = "player" + std::to_string(id),
                                .guid = std::string(guid),
                                .language = GameStruct::Language::ENGLISH}
               .Build();
  p.record_size();
  return CPacket(CPacket::Bytes(p.buffer().begin(), p.buffer().begin() + p.position), nullptr);
}

void BM_NewAccounts(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  const auto batch = static_cast<std::size_t>(state.range(0));
  const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  const auto dir = base / ("redzone-logins-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    // The library may call this function several times while it settles on an iteration count; the
    // static keeps the tables from being loaded again.
    static const auto data = RedzoneServer::LoadGameData(REDZONE_SOURCE_DIR "/assets/Data");
    RedzoneServer::SqliteStorage storage(dir / "lobby.db");
    RedzoneMatch::ServerMatchEngine engine(RedzoneMatch::WorldFromData(*data), RedzoneMatch::MatchSettings::Fast(),
                                           1, false);
    RedzoneServer::LobbySettings settings;
    // With the limit on, ten accounts a minute are allowed per address. AddressOf gives each login
    // its own, so the run pays for the check without reaching the limit.
    settings.accountsPerAddressPerMinute = state.range(1) ? 10 : 0;
    CountAnswers link;
    RedzoneServer::Lobby lobby(storage, link, engine, RedzoneServer::MakeLobbyTables(data), settings);
    ClientId next = 1;
    std::vector<CPacket> requests(batch);
    for (auto _ : state) {
      // Building the requests is the client's work and stays outside the clock.
      state.PauseTiming();
      const ClientId first = next;
      // Ids are not reused between passes: with a batch of 256 the first pass takes 1 to 256 and
      // the second 257 to 512.
      for (auto& r : requests) r = LoginRequest(next++);
      state.ResumeTiming();
      lobby.StartLoginBatch();
      for (std::size_t i = 0; i < batch; ++i) {
        lobby.OnConnected(first + i);
        lobby.OnMessage(first + i, requests[i], RedzoneServer::Clock::now());
      }
      // The flush comes before the iteration ends, so finishing the batch is timed together with
      // its logins.
      lobby.FlushLoginBatch();
    }
    // `next` is one past the last id used, so next - 1 logins were sent and as many must have been
    // accepted.
    if (link.accepted != next - 1) state.SkipWithError("a login was refused");
    state.SetItemsProcessed(static_cast<int64_t>(next - 1));
  }
  // The block above has closed the lobby and its storage by now, so the database is no longer open
  // when its directory goes.
  std::filesystem::remove_all(dir);
}
// Players coming back: each logs in to its account with its identifier.
void BM_ReturningPlayers(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  // Sixteen batches of 256 go through all the accounts once; after that they come round again.
  constexpr ClientId kAccounts = 4096;
  const auto batch = static_cast<std::size_t>(state.range(0));
  const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  const auto dir = base / ("redzone-returning-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    static const auto data = RedzoneServer::LoadGameData(REDZONE_SOURCE_DIR "/assets/Data");
    RedzoneServer::SqliteStorage storage(dir / "lobby.db");
    RedzoneMatch::ServerMatchEngine engine(RedzoneMatch::WorldFromData(*data), RedzoneMatch::MatchSettings::Fast(),
                                           1, false);
    RedzoneServer::LobbySettings settings;
    settings.accountsPerAddressPerMinute = 0;
    CountAnswers link;
    RedzoneServer::Lobby lobby(storage, link, engine, RedzoneServer::MakeLobbyTables(data), settings);
    // The accounts are made in one untimed batch. Clients 1 to kAccounts create them, so an
    // account's number is also its slot in link.guids.
    lobby.StartLoginBatch();
    for (ClientId id = 1; id <= kAccounts; ++id) {
      lobby.OnConnected(id);
      auto r = LoginRequest(id);
      lobby.OnMessage(id, r, RedzoneServer::Clock::now());
    }
    lobby.FlushLoginBatch();
    // An error set before the loop leaves it no iterations, so link.guids is not read for an
    // account that was refused.
    if (link.accepted != kAccounts) state.SkipWithError("an account was refused");
    // Each login comes on a new connection; the older one is closed.
    ClientId next = kAccounts + 1;
    std::size_t logins = 0;
    std::vector<CPacket> requests(batch);
    for (auto _ : state) {
      state.PauseTiming();
      for (std::size_t i = 0; i < batch; ++i) {
        // Wraps around the accounts: when `logins` is 3840 a batch of 256 covers 3841 to 4096, and
        // the next one starts at 1 again.
        const ClientId account = 1 + (logins + i) % kAccounts;
        // Later connections have ids above kAccounts and store their answers in higher slots, so
        // the first 4096 identifiers stay as they were.
        requests[i] = LoginRequest(account, link.guids[account]);
      }
      state.ResumeTiming();
      lobby.StartLoginBatch();
      for (std::size_t i = 0; i < batch; ++i) {
        lobby.OnConnected(next + i);
        lobby.OnMessage(next + i, requests[i], RedzoneServer::Clock::now());
      }
      lobby.FlushLoginBatch();
      // `next` and `logins` advance together, which gives each pass unused connection ids and the
      // accounts that follow.
      next += batch;
      logins += batch;
    }
    // The count also holds the logins that created the accounts, hence kAccounts on top.
    if (link.accepted != kAccounts + logins) state.SkipWithError("a login was refused");
    state.SetItemsProcessed(static_cast<int64_t>(logins));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReturningPlayers)->ArgNames({"batch"})->Arg(256)->Unit(benchmark::kMicrosecond);

// Batches of 1 and 256 show what storing together saves; the last pair adds the address limit to
// the larger batch.
BENCHMARK(BM_NewAccounts)
    ->ArgNames({"batch", "limit"})
    ->Args({1, 0})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
