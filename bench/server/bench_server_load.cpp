// Load on the game server over loopback, beside a minimal asio fan-out server
// driven by the same clients in the same run.
//
// Each server runs in a child process, so its resident memory is its own; the
// clients are plain non-blocking sockets on one epoll thread here. For 1,000,
// 5,000 and 10,000 clients, per server:
//   connect_s      the clients connecting one after another (blocking connects)
//   logins_per_s   every client asks to log in at once; until the last answer
//   chat_p50/p99   send to arrival of each copy of a chat line; 100 lines a
//                  second spread evenly over 3 s, the channels in turn, each
//                  line to the 100 members of its channel
//   rss_conn_kb    the server's resident memory per connected session
//   rss_idle_kb    the same once every session has logged in and gone quiet
// The summary prints ours beside the minimal server with the ratios. A run of
// the connects against the server with the old listen backlog of 128 shows
// what the backlog does. Run by hand (Release); every phase is bounded in time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spdlog/spdlog.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "messages/Messages.h"
#include "model/Protocol.h"
#include "server/GameServer.h"
#include "transport/CMessageResolver.h"
#include "transport/CPacket.h"

namespace {

using Clock = std::chrono::steady_clock;
using Kestrel::CPacket;

constexpr int kChannelSize = 100;            // the lobby's default
// The same line rate at every size, so the copies to deliver per second are
// the same too and what grows is only the number of players on the server.
constexpr double kLinesPerSecond = 100;
constexpr double kChatSeconds = 3;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

long ResidentBytes() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

std::vector<uint8_t> Frame(CPacket p) {
  p.record_size();
  return {p.buffer().begin(), p.buffer().begin() + p.position};
}

// ---- the anchor: a minimal asio fan-out server --------------------------------

// Accepts, cuts frames, answers a login with the channel (players in login
// order, kChannelSize a channel) and sends every chat line to the members of
// the sender's channel. One thread, one read buffer and one write queue per
// connection: what a plain asio server needs and nothing more.
class MinimalServer {
 public:
  MinimalServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    acceptor_.listen(asio::socket_base::max_listen_connections);
    Accept();
  }
  uint16_t Port() const { return acceptor_.local_endpoint().port(); }
  std::size_t Count() const { return open_.load(); }
  void Run() { io_.run(); }
  void Stop() { io_.stop(); }

 private:
  struct Conn : std::enable_shared_from_this<Conn> {
    explicit Conn(asio::ip::tcp::socket s, MinimalServer& srv) : socket(std::move(s)), server(srv) {}
    asio::ip::tcp::socket socket;
    MinimalServer& server;
    std::array<uint8_t, 4096> buf;
    std::vector<uint8_t> in;
    std::deque<std::shared_ptr<const std::vector<uint8_t>>> out;
    int channel = 0;

    void Read() {
      socket.async_read_some(asio::buffer(buf), [self = shared_from_this()](std::error_code ec, std::size_t n) {
        if (ec) {
          --self->server.open_;
          if (self->channel) std::erase(self->server.channels_[self->channel], self);
          return;
        }
        self->in.insert(self->in.end(), self->buf.begin(), self->buf.begin() + static_cast<std::ptrdiff_t>(n));
        std::size_t at = 0;
        while (self->in.size() - at >= 6) {
          int32_t len;
          std::memcpy(&len, self->in.data() + at, 4);
          if (len < 6 || self->in.size() - at < static_cast<std::size_t>(len)) break;
          self->server.OnFrame(*self, CPacket(std::span(self->in.data() + at, static_cast<std::size_t>(len)), nullptr));
          at += static_cast<std::size_t>(len);
        }
        self->in.erase(self->in.begin(), self->in.begin() + static_cast<std::ptrdiff_t>(at));
        self->Read();
      });
    }
    void Send(std::shared_ptr<const std::vector<uint8_t>> bytes) {
      out.push_back(std::move(bytes));
      if (out.size() == 1) Write();
    }
    void Write() {
      asio::async_write(socket, asio::buffer(*out.front()), [self = shared_from_this()](std::error_code ec, std::size_t) {
        if (ec) return;
        self->out.pop_front();
        if (!self->out.empty()) self->Write();
      });
    }
  };

  void Accept() {
    acceptor_.async_accept([this](std::error_code ec, asio::ip::tcp::socket s) {
      if (!ec) {
        s.set_option(asio::ip::tcp::no_delay(true));
        ++open_;
        std::make_shared<Conn>(std::move(s), *this)->Read();
      }
      Accept();
    });
  }

  void OnFrame(Conn& c, CPacket p) {
    if (p.protocol_id == static_cast<int16_t>(PROTOCOL::CONNECT_REQ)) {
      Messages::ConnectReq login;
      if (!login.Read(p)) return;
      const int32_t id = ++logins_;
      c.channel = (id - 1) / kChannelSize + 1;
      channels_[c.channel].push_back(c.shared_from_this());
      const Messages::ConnectRes answer{
          .name = std::move(login.name), .id = id, .version = "0.81", .chatChannel = c.channel};
      c.Send(std::make_shared<const std::vector<uint8_t>>(Frame(answer.Build())));
    } else if (p.protocol_id == static_cast<int16_t>(PROTOCOL::LOBBY_CHAT_REQ) && c.channel) {
      Messages::LobbyChatReq chat;
      if (!chat.Read(p) || chat.form != 0) return;
      const Messages::LobbyChatRes line{
          .entries = {{.kind = 0, .senderGuid = "#1", .message = std::move(chat.message), .senderName = "name"}}};
      const auto bytes = std::make_shared<const std::vector<uint8_t>>(Frame(line.Build()));
      for (auto& member : channels_[c.channel]) member->Send(bytes);
    }
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::atomic<std::size_t> open_{0};
  int32_t logins_ = 0;
  std::map<int, std::vector<std::shared_ptr<Conn>>> channels_;
};

// ---- the server process --------------------------------------------------------

enum class Kind { Ours, OursBacklog128, Minimal };

struct Reply {
  uint16_t port = 0;
  uint64_t sessions = 0;
  int64_t resident = 0;
};

// A server in a child process. It answers each command byte on the pipe with
// its session count and resident memory; end of the pipe stops it.
class ServerProcess {
 public:
  explicit ServerProcess(Kind kind) {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      Serve(kind, down[0], up[1]);
      ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    to_ = down[1];
    from_ = up[0];
    port_ = Ask().port;
  }
  ~ServerProcess() {
    ::close(to_);
    ::close(from_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  uint16_t Port() const { return port_; }
  Reply Ask() {
    const char c = 'q';
    Reply r;
    if (::write(to_, &c, 1) != 1 || ::read(from_, &r, sizeof r) != static_cast<ssize_t>(sizeof r))
      throw std::runtime_error("the server process is gone");
    return r;
  }
  // Waits until the server holds `n` sessions (or 30 s pass), then lets it settle.
  Reply WaitForSessions(std::size_t n) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Ask().sessions < n && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return Ask();
  }

 private:
  static void Serve(Kind kind, int in, int out) {
    spdlog::set_level(spdlog::level::warn);
    std::function<std::size_t()> count;
    std::function<void()> stop;
    std::unique_ptr<RedzoneServer::GameServer> ours;
    std::unique_ptr<MinimalServer> minimal;
    std::thread minimalThread;
    const auto dir = std::filesystem::temp_directory_path() / ("redzone-load-" + std::to_string(::getpid()));
    uint16_t port = 0;
    if (kind == Kind::Minimal) {
      minimal = std::make_unique<MinimalServer>();
      port = minimal->Port();
      minimalThread = std::thread([&] { minimal->Run(); });
      count = [&] { return minimal->Count(); };
    } else {
      std::filesystem::remove_all(dir);
      RedzoneServer::ServerSettings settings;
      settings.port = 0;
      settings.lookupPort = 0;
      settings.db = dir / "redzone.db";
      settings.heartbeatSeconds = 60;
      settings.loginDeadlineSeconds = 3600;
      // Every client comes from loopback: the per-address limits are off.
      settings.connectionsPerAddress = 0;
      settings.lobby.accountsPerAddressPerMinute = 0;
      settings.lobby.chatChannelSize = kChannelSize;
      if (kind == Kind::OursBacklog128) settings.listenBacklog = 128;
      ours = std::make_unique<RedzoneServer::GameServer>(settings, RedzoneServer::LobbyTables{});
      ours->Start();
      port = ours->GamePort();
      count = [&] { return ours->SessionCount(); };
    }
    char c;
    while (::read(in, &c, 1) == 1) {
      const Reply r{port, count(), ResidentBytes()};
      if (::write(out, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) break;
    }
    if (minimal) {
      minimal->Stop();
      minimalThread.join();
    }
    ours.reset();
    std::filesystem::remove_all(dir);
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  uint16_t port_ = 0;
};

// ---- the clients -----------------------------------------------------------------

struct Client {
  int fd = -1;
  Kestrel::CMessageResolver resolver;
  int32_t channel = 0;
  bool loggedIn = false;
};

void SendAll(int fd, const std::vector<uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    } else {
      return;
    }
  }
}

class Clients {
 public:
  explicit Clients(std::size_t n) : clients_(n), epoll_(::epoll_create1(0)) {}
  ~Clients() {
    for (auto& c : clients_)
      if (c.fd >= 0) ::close(c.fd);
    ::close(epoll_);
  }
  std::size_t size() const { return clients_.size(); }
  Client& operator[](std::size_t i) { return clients_[i]; }

  // One blocking connect after the other; false if one fails.
  bool ConnectAll(uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) ::close(fd);
        return false;
      }
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u64 = i;
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
      clients_[i].fd = fd;
    }
    return true;
  }

  // Reads what is ready within timeout_ms and hands every frame to on_frame.
  template <class F>
  void Pump(int timeout_ms, F&& on_frame) {
    epoll_event events[256];
    const int n = ::epoll_wait(epoll_, events, 256, timeout_ms);
    for (int e = 0; e < n; ++e) {
      const std::size_t i = events[e].data.u64;
      Client& c = clients_[i];
      for (;;) {
        const ssize_t got = ::recv(c.fd, buf_.data(), std::min(buf_.size(), c.resolver.free_space()), 0);
        if (got <= 0) {
          if (got == 0 || errno != EAGAIN) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
          break;
        }
        c.resolver.on_receive(buf_.data(), 0, static_cast<std::size_t>(got), [&](Kestrel::FrameView frame) {
          CPacket p(frame, nullptr);
          on_frame(i, p);
        });
        if (static_cast<std::size_t>(got) < buf_.size()) break;
      }
    }
  }

 private:
  std::vector<Client> clients_;
  int epoll_;
  std::array<uint8_t, 65536> buf_{};
};

double Percentile(std::vector<double>& v, double q) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

bool EnoughDescriptors(std::size_t clients, benchmark::State& state) {
  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  const rlim_t need = clients + 256;
  if (lim.rlim_cur < need) {
    lim.rlim_cur = std::min(need, lim.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
  if (lim.rlim_cur < need) {
    state.SkipWithError(("RLIMIT_NOFILE hard limit " + std::to_string(lim.rlim_max) + " cannot hold " +
                         std::to_string(clients) + " clients")
                            .c_str());
    return false;
  }
  return true;
}

void BM_Load(benchmark::State& state, Kind kind) {
  const auto n = static_cast<std::size_t>(state.range(0));
  if (!EnoughDescriptors(n, state)) return;
  for (auto _ : state) {
    ServerProcess server(kind);
    const Reply empty = server.Ask();
    Clients clients(n);

    const auto connectStart = Clock::now();
    if (!clients.ConnectAll(server.Port())) {
      state.SkipWithError("a connect failed");
      return;
    }
    const double connectSeconds = std::chrono::duration<double>(Clock::now() - connectStart).count();
    const Reply connected = server.WaitForSessions(n);
    state.counters["connect_s"] = connectSeconds;
    state.counters["rss_conn_kb"] =
        static_cast<double>(connected.resident - empty.resident) / 1024.0 / static_cast<double>(n);
    if (kind == Kind::OursBacklog128) continue;  // only the connects are of interest

    // Logins, all at once.
    const auto loginStart = Clock::now();
    for (std::size_t i = 0; i < n; ++i) {
      Messages::ConnectReq login{.name = "p", .language = GameStruct::Language::ENGLISH};
      login.name += std::to_string(i);
      SendAll(clients[i].fd, Frame(login.Build()));
    }
    std::size_t logged = 0;
    while (logged < n && Clock::now() - loginStart < std::chrono::seconds(60)) {
      clients.Pump(100, [&](std::size_t i, CPacket& p) {
        Messages::ConnectRes answer;
        if (p.protocol_id != static_cast<int16_t>(answer.Id) || !answer.Read(p) || answer.id <= 0) return;
        clients[i].channel = answer.chatChannel;
        clients[i].loggedIn = true;
        ++logged;
      });
    }
    const double loginSeconds = std::chrono::duration<double>(Clock::now() - loginStart).count();
    // Drain whatever else the logins brought, then measure the quiet server.
    for (auto quiet = Clock::now() + std::chrono::milliseconds(300); Clock::now() < quiet;)
      clients.Pump(20, [](std::size_t, CPacket&) {});
    const Reply idle = server.Ask();

    std::map<int32_t, std::vector<std::size_t>> channels;
    for (std::size_t i = 0; i < n; ++i)
      if (clients[i].loggedIn) channels[clients[i].channel].push_back(i);

    // Chat: lines spread evenly over the period, each channel in turn, from
    // a random member; each line carries its send time.
    std::vector<int32_t> order;
    for (auto& [ch, members] : channels) order.push_back(ch);
    const auto lines = static_cast<std::size_t>(kLinesPerSecond * kChatSeconds);
    const double gapNs = kChatSeconds * 1e9 / static_cast<double>(std::max<std::size_t>(lines, 1));
    std::vector<double> latenciesUs;
    latenciesUs.reserve(lines * kChannelSize);
    std::mt19937 rng(7);
    std::size_t expected = 0, sent = 0;
    const int64_t chatStart = NowNs();
    const auto onChat = [&](std::size_t, CPacket& p) {
      if (p.protocol_id != static_cast<int16_t>(PROTOCOL::LOBBY_CHAT_RES)) return;
      const int64_t arrived = NowNs();
      Messages::LobbyChatRes line;
      if (!line.Read(p) || line.entries.size() != 1) return;
      latenciesUs.push_back(static_cast<double>(arrived - std::stoll(line.entries[0].message)) / 1000.0);
    };
    while (sent < lines) {
      const int64_t now = NowNs();
      while (sent < lines && chatStart + static_cast<int64_t>(static_cast<double>(sent) * gapNs) <= now) {
        const auto& members = channels[order[sent % order.size()]];
        const auto sender = members[rng() % members.size()];
        const Messages::LobbyChatReq line{.form = 0, .message = std::to_string(NowNs())};
        SendAll(clients[sender].fd, Frame(line.Build()));
        expected += members.size();
        ++sent;
      }
      clients.Pump(1, onChat);
    }
    for (auto end = Clock::now() + std::chrono::seconds(5); latenciesUs.size() < expected && Clock::now() < end;)
      clients.Pump(20, onChat);

    state.counters["clients"] = static_cast<double>(logged);
    state.counters["logins_per_s"] = loginSeconds > 0 ? static_cast<double>(logged) / loginSeconds : 0;
    state.counters["rss_idle_kb"] =
        static_cast<double>(idle.resident - empty.resident) / 1024.0 / static_cast<double>(std::max<std::size_t>(logged, 1));
    state.counters["chat_lost"] = static_cast<double>(expected - std::min(expected, latenciesUs.size()));
    state.counters["chat_p50_us"] = Percentile(latenciesUs, 0.50);
    state.counters["chat_p99_us"] = Percentile(latenciesUs, 0.99);
  }
}

// Keeps every run's counters for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      auto& row = rows_[r.benchmark_name()];
      for (const auto& [k, v] : r.counters) row[k] = v.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Summary() const {
    static const char* keys[] = {"connect_s", "logins_per_s", "chat_p50_us", "chat_p99_us", "rss_conn_kb",
                                 "rss_idle_kb"};
    for (const int n : {1000, 5000, 10000}) {
      const auto ours = Find("load/ours/" + std::to_string(n));
      const auto anchor = Find("load/minimal/" + std::to_string(n));
      if (!ours || !anchor) continue;
      std::printf("\n%d clients %20s %12s %12s\n", n, "ours", "minimal", "ratio");
      for (const char* k : keys) {
        const double a = Get(*anchor, k), o = Get(*ours, k);
        std::printf("  %-20s %12.2f %12.2f %11.2fx\n", k, o, a, a != 0 ? o / a : 0.0);
      }
    }
    if (const auto old = Find("connect/ours_backlog128/5000"))
      std::printf("\n5000 clients, listen backlog 128: connect_s %.2f\n", Get(*old, "connect_s"));
  }

 private:
  std::optional<std::map<std::string, double>> Find(const std::string& prefix) const {
    for (const auto& [name, counters] : rows_)
      if (name.rfind(prefix, 0) == 0) return counters;
    return std::nullopt;
  }
  static double Get(const std::map<std::string, double>& m, const char* k) {
    auto it = m.find(k);
    return it == m.end() ? 0.0 : it->second;
  }
  std::map<std::string, std::map<std::string, double>> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  spdlog::set_level(spdlog::level::warn);
  for (const int n : {1000, 5000, 10000}) {
    benchmark::RegisterBenchmark(("load/ours/" + std::to_string(n)).c_str(), BM_Load, Kind::Ours)
        ->Arg(n)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("load/minimal/" + std::to_string(n)).c_str(), BM_Load, Kind::Minimal)
        ->Arg(n)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("connect/ours_backlog128/5000", BM_Load, Kind::OursBacklog128)
      ->Arg(5000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
