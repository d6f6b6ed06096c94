// Load on the real server over loopback: 1,000 clients log in, then chat.
// Reports logins per second and the 99th-percentile time from a chat line
// being sent to its arrival at each player of the channel.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include "messages/Messages.h"
#include "model/Protocol.h"
#include "server/GameServer.h"
#include "transport/CMessageResolver.h"
#include "transport/CPacket.h"
#include "transport/Defines.h"

namespace {

using Clock = std::chrono::steady_clock;
using Kestrel::CPacket;

// The resolver belongs to one connection because it holds the part of a frame that a read cut off
// until later bytes complete it. The channel means something only once loggedIn is true.
struct BenchClient {
  asio::ip::tcp::socket socket;
  Kestrel::CMessageResolver resolver;
  int32_t channel = 0;
  bool loggedIn = false;
  explicit BenchClient(asio::io_context& io) : socket(io) {}
};

// Takes the packet by value because record_size() changes it, and that must happen before the
// bytes are handed over. The write blocks until all bytes up to position have been accepted.
void SendPacket(BenchClient& c, CPacket p) {
  p.record_size();
  asio::write(c.socket, asio::buffer(p.buffer().data(), static_cast<std::size_t>(p.position)));
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Reads whatever is ready on every socket and hands each frame to onFrame.
template <class F>
void Pump(std::vector<std::unique_ptr<BenchClient>>& clients, std::vector<pollfd>& fds, int timeoutMs, F onFrame) {
  // A timeout gives 0 and an error gives -1. Both return without a callback, so the caller's loop
  // can check its own deadline again.
  if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (!(fds[i].revents & POLLIN)) continue;
    uint8_t buf[16384];
    asio::error_code ec;
    // One read per ready socket keeps a busy client from holding up the others. Whatever exceeds
    // 16384 bytes stays in the socket, and the next poll reports it again.
    const auto n = clients[i]->socket.read_some(asio::buffer(buf), ec);
    if (ec || n == 0) {
      // poll skips negative descriptors, so a closed connection drops out while fds and clients
      // keep matching indexes.
      fds[i].fd = -1;
      continue;
    }
    clients[i]->resolver.on_receive(buf, 0, n, [&](Kestrel::FrameView frame) {
      CPacket p(frame, nullptr);
      onFrame(i, p);
    });
  }
}

void BM_LoginAndChat(benchmark::State& state) {
  const int kClients = static_cast<int>(state.range(0));
  spdlog::set_level(spdlog::level::warn);
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  // Both ends of each connection live in this process, so 1,000 clients need about 2,000
  // descriptors. Raising the soft limit as far as the hard one needs no privilege.
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);

  for (auto _ : state) {
    // The process id keeps simultaneous runs apart, and clearing the directory makes each
    // iteration start with an empty database.
    const auto dir = std::filesystem::temp_directory_path() / ("redzone-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    RedzoneServer::ServerSettings settings;
    settings.port = 0;
    settings.lookupPort = 0;
    settings.db = dir / "redzone.db";
    settings.heartbeatSeconds = 60;
    // Every client comes from loopback.
    settings.connectionsPerAddress = 0;
    settings.lobby.accountsPerAddressPerMinute = 0;
    auto server = std::make_unique<RedzoneServer::GameServer>(settings, RedzoneServer::LobbyTables{});
    server->Start();

    asio::io_context io;
    std::vector<std::unique_ptr<BenchClient>> clients;
    std::vector<pollfd> fds;
    for (int i = 0; i < kClients; ++i) {
      auto c = std::make_unique<BenchClient>(io);
      c->socket.connect({asio::ip::make_address("127.0.0.1"), server->GamePort()});
      c->socket.set_option(asio::ip::tcp::no_delay(true));
      // Pushed together with the client, since Pump uses one index for both vectors.
      fds.push_back({c->socket.native_handle(), POLLIN, 0});
      clients.push_back(std::move(c));
    }

    // Logins: every client asks at once; the clock runs until the last answer.
    const auto loginStart = Clock::now();
    for (int i = 0; i < kClients; ++i) {
      const Messages::ConnectReq login{.name = "p" + std::to_string(i), .language = GameStruct::Language::ENGLISH};
      SendPacket(*clients[static_cast<std::size_t>(i)], login.Build());
    }
    int logged = 0;
    // The deadline ends the wait if some logins are refused or lost; the chat part then runs with
    // the clients that got in.
    while (logged < kClients && Clock::now() - loginStart < std::chrono::seconds(60)) {
      Pump(clients, fds, 100, [&](std::size_t i, CPacket& p) {
        Messages::ConnectRes answer;
        if (p.protocol_id != static_cast<int16_t>(answer.Id) || !answer.Read(p) || answer.id <= 0) return;
        clients[i]->channel = answer.chatChannel;
        clients[i]->loggedIn = true;
        ++logged;
      });
    }
    const double loginSeconds = std::chrono::duration<double>(Clock::now() - loginStart).count();

    // A channel gets an entry only with its first logged-in member, so no list is empty and the
    // modulo below never divides by zero.
    std::map<int32_t, std::vector<std::size_t>> channels;
    for (std::size_t i = 0; i < clients.size(); ++i)
      if (clients[i]->loggedIn) channels[clients[i]->channel].push_back(i);

    // Chat: rounds of one line per channel from a different player each time;
    // a line carries its send time.
    std::vector<double> latenciesUs;
    std::mt19937 rng(7);
    const int kRounds = 30;
    for (int round = 0; round < kRounds; ++round) {
      std::size_t expected = 0;
      for (auto& [ch, members] : channels) {
        const auto sender = members[rng() % members.size()];
        SendPacket(*clients[sender], Messages::LobbyChatReq{.form = 0, .message = std::to_string(NowNs())}.Build());
        // The sender counts as a receiver too: channels of 300 and 200 players make 500 expected
        // deliveries per round.
        expected += members.size();
      }
      std::size_t got = 0;
      const auto roundStart = Clock::now();
      while (got < expected && Clock::now() - roundStart < std::chrono::seconds(10)) {
        Pump(clients, fds, 100, [&](std::size_t, CPacket& p) {
          if (p.protocol_id != static_cast<int16_t>(PROTOCOL::LOBBY_CHAT_RES)) return;
          // Taken before the line is parsed, so decoding it does not add to the latency.
          const int64_t arrived = NowNs();
          Messages::LobbyChatRes line;
          if (!line.Read(p) || line.entries.size() != 1) return;
          // Sender and receiver share this process's steady clock, so the two times can be
          // subtracted directly. Nanoseconds divided by 1000 give microseconds.
          const auto sent = std::stoll(line.entries[0].message);
          latenciesUs.push_back(static_cast<double>(arrived - sent) / 1000.0);
          ++got;
        });
      }
    }
    std::sort(latenciesUs.begin(), latenciesUs.end());
    // Needs the sorted vector. The index is rounded down: with 1,000 samples, 0.99 * 999 = 989.01
    // picks element 989.
    auto pct = [&](double q) {
      return latenciesUs.empty() ? 0.0 : latenciesUs[static_cast<std::size_t>(q * (latenciesUs.size() - 1))];
    };
    state.counters["clients"] = logged;
    state.counters["logins_per_s"] = loginSeconds > 0 ? logged / loginSeconds : 0;
    state.counters["chat_deliveries"] = static_cast<double>(latenciesUs.size());
    state.counters["chat_p50_us"] = pct(0.50);
    state.counters["chat_p99_us"] = pct(0.99);

    for (auto& c : clients) {
      asio::error_code ec;
      c->socket.close(ec);
    }
    // The server goes before its directory, which holds the database it was given.
    server.reset();
    std::filesystem::remove_all(dir);
  }
}

BENCHMARK(BM_LoginAndChat)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
