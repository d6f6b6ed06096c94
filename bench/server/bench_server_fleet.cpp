// A fleet on loopback: three nodes sharing PostgreSQL and a Redis bus, beside
// one node on SQLite. Reports chat delivery within a node and across nodes
// (p50/p99 from a line being sent to its arrival at each channel member),
// logins per second on each store, and how long a node killed without a
// goodbye stays in the other nodes' registry (and so in their lookups).
//
// Needs PostgreSQL 15 and redis-server installed; started here on free ports.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "messages/Messages.h"
#include "model/Protocol.h"
#include "server/GameServer.h"
#include "server/bus/RedisBus.h"
#include "support/ServiceProcess.h"
#include "transport/CMessageResolver.h"
#include "transport/CPacket.h"
#include "transport/Defines.h"

namespace {

using Clock = std::chrono::steady_clock;
using Kestrel::CPacket;
using RedzoneServer::GameServer;

// `node` is the index of the server it connects to; `channel` means something only once `loggedIn`
// is set.
struct BenchClient {
  asio::ip::tcp::socket socket;
  Kestrel::CMessageResolver resolver;
  int node = 0;
  int32_t channel = 0;
  bool loggedIn = false;
  explicit BenchClient(asio::io_context& io) : socket(io) {}
};

// Blocks until the whole frame is written and throws if the socket fails. The size has to be
// recorded before the bytes go out.
void SendPacket(BenchClient& c, CPacket p) {
  p.record_size();
  asio::write(c.socket, asio::buffer(p.buffer().data(), static_cast<std::size_t>(p.position)));
}

// Senders and receivers live in this process, so a time written into a line can be subtracted from
// the time of its arrival.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Waits once, then reads each ready socket once and hands over the complete frames. fds[i] must
// belong to clients[i]. Bytes beyond one buffer stay in the socket, and the next call finds it
// ready again.
template <class F>
void Pump(std::vector<std::unique_ptr<BenchClient>>& clients, std::vector<pollfd>& fds,
          int timeoutMs, F onFrame) {
  // A timeout and a failed poll both return without a frame, so callers loop under a deadline of
  // their own.
  if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (!(fds[i].revents & POLLIN)) continue;
    uint8_t buf[16384];
    asio::error_code ec;
    const auto n = clients[i]->socket.read_some(asio::buffer(buf), ec);
    if (ec || n == 0) {
      // poll skips negative descriptors. Erasing the entry instead would shift the ones after it
      // away from their clients.
      fds[i].fd = -1;
      continue;
    }
    // A read can end in the middle of a frame, which is why each client has its own resolver.
    clients[i]->resolver.on_receive(buf, 0, n, [&](Kestrel::FrameView frame) {
      CPacket p(frame, nullptr);
      onFrame(i, p);
    });
  }
}

// Raises the soft limit to the hard one. Clients and nodes share this process, so each connection
// takes two descriptors: 6000 clients need about 12,000.
void RaiseFileLimit() {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
}

// Tests the condition before the deadline, so one that already holds returns at once. The 5 ms
// sleep is also the precision of whatever is timed with it.
template <class F>
bool WaitFor(F&& done, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The databases, the bus and the nodes of one run.
struct Fleet {
  std::unique_ptr<TestServices::PostgresServer> pg;
  std::unique_ptr<TestServices::RedisServer> redis;
  std::filesystem::path dir;
  std::vector<std::unique_ptr<GameServer>> nodes;

  // Without `shared`, `pg` and `redis` stay null and Settings falls back to an SQLite file and no
  // bus.
  Fleet(int count, bool shared) {
    spdlog::set_level(spdlog::level::warn);
    if (shared) {
      pg = std::make_unique<TestServices::PostgresServer>();
      redis = std::make_unique<TestServices::RedisServer>();
    }
    dir = std::filesystem::temp_directory_path() / ("redzone-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    for (int i = 0; i < count; ++i) Start(i);
    if (shared) Joined();
  }
  ~Fleet() {
    // The nodes stop first, while the database and Redis still run and before the directory is
    // removed.
    nodes.clear();
    std::filesystem::remove_all(dir);
  }
  RedzoneServer::ServerSettings Settings(int i) const {
    RedzoneServer::ServerSettings s;
    // Port 0 lets the system pick a free one, so several nodes fit on one machine; GamePort()
    // tells which it was.
    s.port = 0;
    s.lookupPort = 0;
    s.heartbeatSeconds = 60;
    // All the clients come from loopback, so a limit per address would treat them as one player.
    s.connectionsPerAddress = 0;
    s.lobby.accountsPerAddressPerMinute = 0;
    // Looks at `pg` when a node starts, not when the fleet is made, so a database can be handed
    // over in between, as BM_Logins does.
    s.db = pg ? std::filesystem::path(pg->Url()) : dir / "redzone.db";
    if (redis) {
      s.bus = redis->Url();
      // The id follows the slot, so a node started again in slot 2 comes back as n2.
      s.nodeId = "n" + std::to_string(i);
    }
    return s;
  }
  void Start(int i) {
    if (nodes.size() <= static_cast<std::size_t>(i)) nodes.resize(static_cast<std::size_t>(i) + 1);
    nodes[static_cast<std::size_t>(i)] =
        std::make_unique<GameServer>(Settings(i), RedzoneServer::LobbyTables{});
    nodes[static_cast<std::size_t>(i)]->Start();
  }
  // Waits up to 30 s until each node is on the bus and lists as many nodes as are running. A node
  // counts itself: with three running, each list must hold three. Needs nodes that have a bus.
  bool Joined() {
    return WaitFor(
        [&] {
          std::size_t live = 0;
          for (auto& n : nodes) live += n != nullptr;
          for (auto& n : nodes)
            if (n && (!n->Bus()->Connected() || n->Bus()->Nodes().size() != live)) return false;
          return true;
        },
        std::chrono::seconds(30));
  }
};

struct Clients {
  asio::io_context io;
  std::vector<std::unique_ptr<BenchClient>> list;
  std::vector<pollfd> fds;
  double loginSeconds = 0;
  int logged = 0;

  // Connects everyone before the clock starts. `list` and `fds` grow together, which keeps the
  // indexes that Pump relies on in step.
  Clients(Fleet& fleet, int perNode) {
    for (std::size_t n = 0; n < fleet.nodes.size(); ++n)
      for (int i = 0; i < perNode; ++i) {
        auto c = std::make_unique<BenchClient>(io);
        c->node = static_cast<int>(n);
        c->socket.connect({asio::ip::make_address("127.0.0.1"), fleet.nodes[n]->GamePort()});
        c->socket.set_option(asio::ip::tcp::no_delay(true));
        fds.push_back({c->socket.native_handle(), POLLIN, 0});
        list.push_back(std::move(c));
      }
    // Every client asks at once; the clock runs until the last answer.
    const auto start = Clock::now();
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Messages::ConnectReq login{.name = "p" + std::to_string(i),
                                       .language = GameStruct::Language::ENGLISH};
      SendPacket(*list[i], login.Build());
    }
    // Refused or unanswered logins don't raise `logged`, so the time limit is what ends the loop
    // for them.
    while (logged < static_cast<int>(list.size()) &&
           Clock::now() - start < std::chrono::seconds(120)) {
      Pump(list, fds, 100, [&](std::size_t i, CPacket& p) {
        Messages::ConnectRes answer;
        if (p.protocol_id != static_cast<int16_t>(answer.Id) || !answer.Read(p) || answer.id <= 0)
          return;
        list[i]->channel = answer.chatChannel;
        list[i]->loggedIn = true;
        ++logged;
      });
    }
    loginSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  ~Clients() {
    for (auto& c : list) {
      // Taking the error code keeps a failed close from throwing out of the destructor.
      asio::error_code ec;
      c->socket.close(ec);
    }
  }
};

// Sorts the caller's vector and rounds the rank down: of 100 values, 0.99 * 99 = 98.01 picks index
// 98 and 0.50 picks index 49. An empty vector gives 0.
double Percentile(std::vector<double>& v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

// args: nodes, clients per node. One node runs alone on SQLite, as today.
void BM_Chat(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  const int perNode = static_cast<int>(state.range(1));
  RaiseFileLimit();
  for (auto _ : state) {
    Fleet fleet(nodes, nodes > 1);
    Clients clients(fleet, perNode);

    // A channel number names the same channel on every node.
    std::map<int32_t, std::vector<std::size_t>> channels;
    // Clients that didn't log in have no channel; counting them as members would make every round
    // wait for copies that can't come.
    for (std::size_t i = 0; i < clients.list.size(); ++i)
      if (clients.list[i]->loggedIn) channels[clients.list[i]->channel].push_back(i);

    std::vector<double> within, across;
    // The fixed seed gives the same sequence of random numbers in each run.
    std::mt19937 rng(7);
    const int kRounds = 20;
    std::size_t lost = 0;
    for (int round = 0; round < kRounds; ++round) {
      std::size_t expected = 0;
      for (auto& [ch, members] : channels) {
        const auto sender = members[rng() % members.size()];
        // The line carries its send time and the sender's node, so a receiver can work out the
        // delay and the path from the text alone.
        const Messages::LobbyChatReq line{
            .form = 0,
            .message = std::to_string(NowNs()) + " " + std::to_string(clients.list[sender]->node)};
        SendPacket(*clients.list[sender], line.Build());
        // The sender gets its own line back too, so a channel of 100 adds 100 expected copies.
        expected += members.size();
      }
      std::size_t got = 0;
      const auto roundStart = Clock::now();
      // The next round starts once all copies are in or 10 s have passed, which keeps one round's
      // lines from queueing behind another's.
      while (got < expected && Clock::now() - roundStart < std::chrono::seconds(10)) {
        Pump(clients.list, clients.fds, 100, [&](std::size_t i, CPacket& p) {
          if (p.protocol_id != static_cast<int16_t>(PROTOCOL::LOBBY_CHAT_RES)) return;
          // Taken before the packet is decoded, so the benchmark's own parsing of this line isn't
          // part of its delay.
          const int64_t arrived = NowNs();
          Messages::LobbyChatRes line;
          if (!line.Read(p) || line.entries.size() != 1) return;
          const auto& text = line.entries[0].message;
          const auto space = text.find(' ');
          // For the text "5000000 2" arriving at 5250000, the delay is 250 microseconds, filed
          // under `within` if the receiver is on node 2 and under `across` otherwise.
          const auto sent = std::stoll(text.substr(0, space));
          const int from = std::stoi(text.substr(space + 1));
          (from == clients.list[i]->node ? within : across)
              .push_back(static_cast<double>(arrived - sent) / 1000.0);
          ++got;
        });
      }
      lost += expected - got;
    }
    state.counters["clients"] = clients.logged;
    state.counters["logins_per_s"] =
        clients.loginSeconds > 0 ? clients.logged / clients.loginSeconds : 0;
    state.counters["lost_lines"] = static_cast<double>(lost);
    state.counters["within_p50_us"] = Percentile(within, 0.50);
    state.counters["within_p99_us"] = Percentile(within, 0.99);
    // A single node has no lines from elsewhere, so the counters are left out instead of showing
    // 0.
    if (nodes > 1) {
      state.counters["across_p50_us"] = Percentile(across, 0.50);
      state.counters["across_p99_us"] = Percentile(across, 0.99);
    }
  }
}

// args: 0 SQLite, 1 PostgreSQL; clients logging in at once on one node.
void BM_Logins(benchmark::State& state) {
  const bool postgres = state.range(0) == 1;
  const int count = static_cast<int>(state.range(1));
  RaiseFileLimit();
  for (auto _ : state) {
    std::unique_ptr<TestServices::PostgresServer> pg;
    if (postgres) pg = std::make_unique<TestServices::PostgresServer>();
    // Starts empty, because a shared fleet would bring up Redis too. The node is started only
    // after the database is in place, and so differs from the SQLite case in its store alone.
    Fleet fleet(0, false);
    fleet.pg = std::move(pg);
    fleet.Start(0);
    Clients clients(fleet, count);
    state.counters["logins"] = clients.logged;
    state.counters["logins_per_s"] =
        clients.loginSeconds > 0 ? clients.logged / clients.loginSeconds : 0;
    fleet.nodes.clear();
  }
}

// How long a node stopped without a goodbye stays in the view of the others.
void BM_KilledNodeHandedOut(benchmark::State& state) {
  for (auto _ : state) {
    Fleet fleet(3, true);
    std::vector<double> seconds;
    for (int kill = 0; kill < 5; ++kill) {
      // The port identifies the node in the others' lists, and has to be read while it is still
      // running.
      const uint16_t dead = fleet.nodes[2]->GamePort();
      fleet.nodes[2]->StopWithoutGoodbye();
      // The clock starts after the stop has returned, so the time the stop itself takes is not
      // counted.
      const auto at = Clock::now();
      auto gone = [&] {
        // Both surviving nodes must have dropped the port; the slower one decides the result.
        for (int i = 0; i < 2; ++i)
          for (const auto& n : fleet.nodes[static_cast<std::size_t>(i)]->Bus()->Nodes())
            if (n.port == dead) return false;
        return true;
      };
      WaitFor(gone, std::chrono::seconds(30));
      seconds.push_back(std::chrono::duration<double>(Clock::now() - at).count());
      fleet.nodes[2].reset();
      fleet.Start(2);
      // Waits until the new node is listed everywhere. Otherwise the next kill could find its port
      // absent from the start and record almost no time.
      fleet.Joined();
    }
    state.counters["kills"] = static_cast<double>(seconds.size());
    state.counters["handed_out_mean_s"] = [&] {
      double sum = 0;
      for (double s : seconds) sum += s;
      return sum / static_cast<double>(seconds.size());
    }();
    state.counters["handed_out_max_s"] = *std::max_element(seconds.begin(), seconds.end());
  }
}

// The sizes come in pairs with equal totals, 3 * 2000 against 6000 and 3 * 100 against 300, so
// fleet and single node carry the same number of players. Real time is used because much of the
// run is spent waiting.
BENCHMARK(BM_Chat)
    ->ArgNames({"nodes", "per_node"})
    ->Args({3, 2000})
    ->Args({1, 6000})
    ->Args({3, 100})
    ->Args({1, 300})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Logins)
    ->ArgNames({"postgres", "clients"})
    ->Args({0, 2000})
    ->Args({1, 2000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_KilledNodeHandedOut)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
