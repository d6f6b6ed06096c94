/*
 * Measures the transport at two levels: cutting a byte stream into frames, and whole round trips
 * over loopback. The framing benchmarks share one generated stream and one chunk size, so their
 * figures can be set against a plain memcpy of the same bytes. The round trips run a server and a
 * client service in this process, where each client's next ping is triggered by the previous
 * answer. The benchmark thread only starts the clients and sleeps until the last one reports that
 * it is done.
 */
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <ctime>

#include "transport/CMessageResolver.h"
#include "transport/CNetworkService.h"

namespace {

using namespace Kestrel;

// About 1 MiB of frames of 30 to 200 bytes, as the game sends them.
const std::vector<std::uint8_t>& stream() {
  // Built on the first call and then shared. The fixed seed gives each framing benchmark the same
  // frame sizes.
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> out;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> size(30, 200);
    // Only whole frames are appended, so the stream ends on a frame boundary. That lets a resolver
    // be reused for pass after pass without a leftover piece running into the next start.
    while (out.size() < (1u << 20)) {
      // The id follows from the bytes written so far and stays within 100 to 189: at 250 bytes,
      // 250 % 90 = 70 gives 170.
      CPacket p = CPacket::create(static_cast<std::int16_t>(100 + out.size() % 90));
      const int n = size(rng);
      while (p.position < n) p.push_byte(static_cast<std::uint8_t>(p.position));
      p.record_size();
      out.insert(out.end(), p.buffer().begin(), p.buffer().begin() + p.position);
    }
    return out;
  }();
  return bytes;
}

// Frame ends do not line up with this size, so many frames are split across two calls and the
// resolver has to join them.
constexpr std::size_t CHUNK = 8192;

void BM_Reassembly(benchmark::State& state) {
  const auto& bytes = stream();
  CMessageResolver resolver;
  std::size_t frames = 0;
  const auto callback = [&](FrameView frame) {
    benchmark::DoNotOptimize(frame.data());
    ++frames;
  };
  for (auto _ : state) {
    for (std::size_t at = 0; at < bytes.size(); at += CHUNK)
      resolver.on_receive(bytes.data(), at, std::min(CHUNK, bytes.size() - at), callback);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Reassembly);

// The same bytes, the same chunks, only copied.
void BM_MemcpyBaseline(benchmark::State& state) {
  const auto& bytes = stream();
  std::vector<std::uint8_t> window(CHUNK);
  for (auto _ : state) {
    for (std::size_t at = 0; at < bytes.size(); at += CHUNK) {
      std::memcpy(window.data(), bytes.data() + at, std::min(CHUNK, bytes.size() - at));
      // Makes the copied bytes count as observed; otherwise the compiler could drop a copy nobody
      // reads.
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MemcpyBaseline);

// CPU time of the calling thread alone, so time spent preempted is not charged to either side.
double ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Both of the above in alternating passes, so a change in the machine's load
// hits them alike: microseconds per MiB pass of each and the median of the
// passes' ratios (reassembly / memcpy).
void BM_ReassemblyVsMemcpy(benchmark::State& state) {
  const auto& bytes = stream();
  CMessageResolver resolver;
  std::size_t frames = 0;
  const auto callback = [&](FrameView frame) {
    benchmark::DoNotOptimize(frame.data());
    ++frames;
  };
  std::vector<std::uint8_t> window(CHUNK);
  std::vector<double> ratios;
  double oursNs = 0, anchorNs = 0;
  for (auto _ : state) {
    const double t0 = ThreadCpuNs();
    for (std::size_t at = 0; at < bytes.size(); at += CHUNK)
      resolver.on_receive(bytes.data(), at, std::min(CHUNK, bytes.size() - at), callback);
    const double t1 = ThreadCpuNs();
    for (std::size_t at = 0; at < bytes.size(); at += CHUNK) {
      std::memcpy(window.data(), bytes.data() + at, std::min(CHUNK, bytes.size() - at));
      benchmark::ClobberMemory();
    }
    const double t2 = ThreadCpuNs();
    oursNs += t1 - t0;
    anchorNs += t2 - t1;
    // A clock too coarse to see the copy would give a zero divisor. Such a pass adds no ratio but
    // still counts in the two sums.
    if (t2 > t1) ratios.push_back((t1 - t0) / (t2 - t1));
  }
  if (ratios.empty()) return;
  // Puts the median in place without a full sort. For an even count it is the upper middle value:
  // of 4 ratios, index 2, the third smallest.
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
  const auto passes = static_cast<double>(state.iterations());
  state.counters["ours_us"] = oursNs / passes / 1000.0;
  state.counters["memcpy_us"] = anchorNs / passes / 1000.0;
  state.counters["ratio"] = ratios[ratios.size() / 2];
  benchmark::DoNotOptimize(frames);
}
BENCHMARK(BM_ReassemblyVsMemcpy);

// ---- round trips ------------------------------------------------------------

constexpr std::int16_t PING = 200;

// Returns the received number in a new packet. The weak pointer keeps the peer from holding alive
// the token it is attached to; if the token is gone, the reply is dropped.
class EchoPeer : public IPeer {
 public:
  explicit EchoPeer(std::weak_ptr<CUserToken> t) : token(std::move(t)) {}
  void on_message(CPacket msg) override {
    CPacket reply = CPacket::create(PING);
    reply.push(msg.pop_int32());
    if (auto t = token.lock()) t->send(std::move(reply));
  }
  void on_removed() override {}
  void send(CPacket msg) override {
    if (auto t = token.lock()) t->send(std::move(msg));
  }
  void disconnect() override {}
  std::weak_ptr<CUserToken> token;
};

// A client that sends the next ping when the answer to the last one arrives.
class PingPeer : public IPeer {
 public:
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::size_t clients_done = 0;
  };
  PingPeer(std::weak_ptr<CUserToken> t, Shared& s) : token(std::move(t)), shared(s) {}
  void start(int round_trips) {
    // Set before the ping goes out, because the answer may be handled on another thread at once.
    remaining = round_trips;
    ping();
  }
  void on_message(CPacket) override {
    // With 3 round trips the pings carry 3, 2 and 1, and the third answer brings the count to 0
    // and reports the client done. The number in the answer is not read.
    if (--remaining > 0) {
      ping();
      return;
    }
    std::lock_guard lock(shared.m);
    ++shared.clients_done;
    shared.cv.notify_all();
  }
  void on_removed() override {}
  void send(CPacket msg) override {
    if (auto t = token.lock()) t->send(std::move(msg));
  }
  void disconnect() override {}

 private:
  void ping() {
    CPacket p = CPacket::create(PING);
    p.push(remaining);
    send(std::move(p));
  }
  std::weak_ptr<CUserToken> token;
  Shared& shared;
  int remaining = 0;
};

void BM_RoundTrips(benchmark::State& state) {
  const auto clients = static_cast<std::size_t>(state.range(0));
  constexpr int ROUND_TRIPS = 200;  // per client and iteration

  CNetworkService server(false, 2);
  // Throughput, not the rate limit, is measured: every message starts a new window.
  auto fake_time = std::make_shared<std::atomic<Ticks>>(0);
  server.session_created_callback = [fake_time](const std::shared_ptr<CUserToken>& s) {
    // Each reading returns the old value and moves the clock on by two seconds: 0, 2 s, 4 s. It is
    // atomic because all sessions share it, and the captured pointer keeps it alive.
    s->set_clock([fake_time] { return fake_time->fetch_add(2 * TICKS_PER_SECOND); });
    s->set_peer(std::make_shared<EchoPeer>(s));
  };
  const std::uint16_t port = server.listen("127.0.0.1", 0);

  CNetworkService client_side(false, 2);
  PingPeer::Shared shared;
  std::mutex m;
  std::vector<std::shared_ptr<PingPeer>> peers;
  for (std::size_t i = 0; i < clients; ++i) {
    auto connector = CConnector::create(client_side);
    connector->connected_callback.push_back([&](const std::shared_ptr<CUserToken>& t) {
      auto peer = std::make_shared<PingPeer>(t, shared);
      t->set_continuous_send(true);  // no frame pump here
      t->set_peer(peer);
      // The peer is attached before it is listed, so a client the main thread can see already has
      // a handler for its answers.
      std::lock_guard lock(m);
      peers.push_back(peer);
    });
    connector->connect(asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
  }
  for (;;) {
    {
      std::lock_guard lock(m);
      // The two sides learn of a connection independently, so both counts must be complete before
      // timing starts.
      if (peers.size() == clients && server.usermanager.count() == clients) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  for (auto _ : state) {
    {
      std::lock_guard lock(shared.m);
      // Reset before any client starts, since a fast one may finish while others are still being
      // started.
      shared.clients_done = 0;
    }
    for (auto& p : peers) p->start(ROUND_TRIPS);
    std::unique_lock lock(shared.m);
    // The predicate is checked before sleeping, so clients that finished earlier are not missed.
    shared.cv.wait(lock, [&] { return shared.clients_done == clients; });
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * clients * ROUND_TRIPS));
  state.counters["round_trips_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * clients * ROUND_TRIPS), benchmark::Counter::kIsRate);
}
// The benchmark thread mostly sleeps while others work, so wall time is what counts. With 64
// clients one iteration is 64 * 200 = 12,800 round trips.
BENCHMARK(BM_RoundTrips)->Arg(1)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
