// One chat line reaching a channel, in process: the lobby's fan-out (read the
// request, clean and filter the line, one LOBBY_CHAT_RES per member) beside a
// minimal loop that builds and hands over the same sends to the same members.
// Both hand their packets to the same link, which keeps the last packet of
// each client, so the difference is the lobby's own work per line.
// Arguments: clients logged in, players per channel.

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "messages/Messages.h"
#include "server/Lobby.h"
#include "server/ServerMatchEngine.h"
#include "server/ServerTables.h"
#include "server/SqliteStorage.h"
#include "server/match/WorldFromData.h"
#include "transport/CPacket.h"

namespace {

using Kestrel::CPacket;
using RedzoneServer::ClientId;

// Ids index the vector directly, and a new packet for a client replaces the one before it, so an
// answer has to be taken out before the lobby sends that client something else.
struct KeepLast final : RedzoneServer::ILobbyLink {
  std::vector<CPacket> last;
  std::size_t sends = 0;
  void Send(ClientId client, CPacket packet) override {
    // Ids start at 1 here, so slot 0 stays unused and the vector grows to id + 1.
    if (client >= last.size()) last.resize(client + 1);
    last[client] = std::move(packet);
    ++sends;
  }
  void Drop(ClientId, const std::string&) override {}
};

// Turns a freshly built packet into one that can be read from its start. record_size() has to run
// before the copy so that what it records is part of the copied bytes, and the copy stops at
// `position`, leaving out any spare room in the buffer.
CPacket Received(CPacket p) {
  p.record_size();
  CPacket::Bytes bytes(p.buffer().begin(), p.buffer().begin() + p.position);
  return CPacket(std::move(bytes), nullptr);
}

// The static local loads the tables on the first call; later lobbies in the process share them.
std::shared_ptr<const Data::DataGame> Tables() {
  static const auto data = RedzoneServer::LoadGameData(REDZONE_SOURCE_DIR "/assets/Data");
  return data;
}

// A lobby with `clients` logged in; the database lives in memory-backed files.
struct LoggedInLobby {
  std::filesystem::path dir;
  std::unique_ptr<RedzoneServer::SqliteStorage> storage;
  std::unique_ptr<RedzoneMatch::ServerMatchEngine> engine;
  KeepLast link;
  std::unique_ptr<RedzoneServer::Lobby> lobby;
  std::vector<int32_t> channelOf;  // by client id

  // Logs the clients in one by one and throws if one fails, so a benchmark never runs on a partly
  // filled lobby.
  LoggedInLobby(int clients, int channelSize) {
    spdlog::set_level(spdlog::level::warn);
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    // The process id and both sizes are in the name, so lobbies of different sizes and parallel
    // runs don't share a database.
    dir = base / ("redzone-fanout-" + std::to_string(::getpid()) + "-" + std::to_string(clients) + "-" +
                  std::to_string(channelSize));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    storage = std::make_unique<RedzoneServer::SqliteStorage>(dir / "lobby.db");
    engine = std::make_unique<RedzoneMatch::ServerMatchEngine>(RedzoneMatch::WorldFromData(*Tables()),
                                                               RedzoneMatch::MatchSettings::Fast(), 1, false);
    RedzoneServer::LobbySettings settings;
    settings.chatChannelSize = channelSize;
    lobby = std::make_unique<RedzoneServer::Lobby>(*storage, link, *engine, RedzoneServer::MakeLobbyTables(Tables()),
                                                   settings);
    // One slot more than there are clients, so that ids 1 to `clients` index it directly.
    channelOf.assign(static_cast<std::size_t>(clients) + 1, 0);
    for (ClientId id = 1; id <= static_cast<ClientId>(clients); ++id) {
      lobby->OnConnected(id);
      const Messages::ConnectReq login{
          .name = "player" + std::to_string(id), .guid = "", .language = GameStruct::Language::ENGLISH};
      auto in = Received(login.Build());
      lobby->OnMessage(id, in, RedzoneServer::Clock::now());
      // Read right after OnMessage: the login answer must be the last packet sent to this client
      // by then, as the link holds just one.
      auto sent = Received(std::move(link.last[id]));
      Messages::ConnectRes answer;
      if (const auto read = answer.Read(sent); !read) throw std::runtime_error(read.description);
      if (answer.id <= 0) throw std::runtime_error("login refused");
      channelOf[id] = answer.chatChannel;
    }
  }
  // The lobby was built on the storage, the link and the engine, so it goes first. The storage is
  // gone before the directory with its database is removed.
  ~LoggedInLobby() {
    lobby.reset();
    engine.reset();
    storage.reset();
    std::filesystem::remove_all(dir);
  }
  // Scans the ids in ascending order, so both benchmarks walk the members in the same order.
  std::vector<ClientId> MembersOf(int32_t channel) const {
    std::vector<ClientId> out;
    for (ClientId id = 1; id < channelOf.size(); ++id)
      if (channelOf[id] == channel) out.push_back(id);
    return out;
  }
};

CPacket ChatLine(int i) {
  return Received(Messages::LobbyChatReq{.form = 0, .message = "a line of chat, number " + std::to_string(i)}.Build());
}

void BM_LobbyChatFanOut(benchmark::State& state) {
  LoggedInLobby l(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const auto members = l.MembersOf(1);
  int i = 0;
  for (auto _ : state) {
    const ClientId sender = members[static_cast<std::size_t>(i) % members.size()];
    auto line = ChatLine(i++);
    l.lobby->OnMessage(sender, line, RedzoneServer::Clock::now());
  }
  state.counters["members"] = static_cast<double>(members.size());
  state.counters["sends_per_line"] = static_cast<double>(l.link.sends) / static_cast<double>(state.iterations());
}

// The anchor: the same LOBBY_CHAT_RES to the same members in a bare loop.
void BM_MinimalChatFanOut(benchmark::State& state) {
  LoggedInLobby l(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const auto members = l.MembersOf(1);
  // The logins above already went through this link, so their sends are subtracted from the
  // counter at the end.
  const std::size_t before = l.link.sends;
  int i = 0;
  for (auto _ : state) {
    const ClientId sender = members[static_cast<std::size_t>(i) % members.size()];
    // `sender` was picked from `i` before the i++ in this initializer, so sender and line number
    // belong to the same iteration.
    const Messages::LobbyChatRes line{.entries = {{.kind = 0,
                                                   .senderGuid = "#" + std::to_string(sender),
                                                   .message = "a line of chat, number " + std::to_string(i++),
                                                   .senderName = "player" + std::to_string(sender)}}};
    // Send takes the packet by value and keeps it, so each member gets a newly built one and the
    // build is part of the measured cost per send.
    for (const ClientId to : members) l.link.Send(to, line.Build());
  }
  state.counters["members"] = static_cast<double>(members.size());
  state.counters["sends_per_line"] =
      static_cast<double>(l.link.sends - before) / static_cast<double>(state.iterations());
}

// The two sizes with 5000 clients differ only in the channel limit, 5000 against 100, which
// separates the cost of members reached from that of players logged in.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1000, 1000})->Args({5000, 5000})->Args({5000, 100})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_LobbyChatFanOut)->Apply(Sizes);
BENCHMARK(BM_MinimalChatFanOut)->Apply(Sizes);

}  // namespace
