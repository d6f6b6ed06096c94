#pragma once

// The node's counters for /metrics. Every update is a relaxed atomic, so any
// thread (I/O, lobby, match shard) counts without a lock; only the labels of
// the limit counters, made on first use, take a mutex.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "model/Enums.h"

namespace RedzoneServer {

// Why a login got the refusal answer.
enum class LoginRefusal { InvalidName, NameTaken, Banned, InMatch, Database, Count };

// A histogram with fixed upper bounds in seconds.
class DurationHistogram {
 public:
  static constexpr std::array<double, 12> kBounds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                     0.01,   0.025,   0.05,   0.1,   0.25,   1.0};
  void Observe(double seconds);
  // Prometheus text lines of a histogram called name.
  void Render(std::string& out, std::string_view name) const;

 private:
  std::array<std::atomic<uint64_t>, kBounds.size()> buckets_{};  // not cumulative
  std::atomic<uint64_t> count_{0};
  std::atomic<uint64_t> sumNanos_{0};
};

class Metrics {
 public:
  using Counter = std::atomic<uint64_t>;
  static constexpr std::size_t kModes = 3;  // SURVIVAL, TEAM, ZOMBIE

  static void Add(Counter& c, uint64_t n = 1) { c.fetch_add(n, std::memory_order_relaxed); }

  void SessionOpened() { Add(sessionsOpened); }
  void SessionClosed() { Add(sessionsClosed); }
  // fresh: the session was not logged in before (a repeated login on the
  // same session counts as a login, not as another player online).
  void Login(bool fresh) {
    Add(logins);
    if (fresh) playersOnline.fetch_add(1, std::memory_order_relaxed);
  }
  void Logout() { playersOnline.fetch_sub(1, std::memory_order_relaxed); }
  void Refused(LoginRefusal why) { Add(refusals[static_cast<std::size_t>(why)]); }
  void ChatLine() { Add(chatLines); }
  void ChatMuted() { Add(chatMuted); }
  void Report() { Add(reports); }
  void MatchStarted(GameStruct::GameMode mode, int32_t bots);
  void MatchFinished(GameStruct::GameMode mode, int32_t bots);
  void MatchTick(std::chrono::steady_clock::duration d) {
    tick.Observe(std::chrono::duration<double>(d).count());
  }
  // A failed database operation; the node reads as unhealthy until a later
  // probe succeeds.
  void DatabaseError() {
    Add(databaseErrors);
    databaseUp.store(false, std::memory_order_relaxed);
  }
  void DatabaseOk() { databaseUp.store(true, std::memory_order_relaxed); }
  bool DatabaseUp() const { return databaseUp.load(std::memory_order_relaxed); }
  // A connection or request limit turned something away; limit names the
  // limit ("connections_per_address", "accounts_per_address", ...).
  void LimitHit(std::string_view limit, uint64_t times = 1);
  void ModerationApplied() { Add(moderationChanges); }

  // The whole exposition.
  std::string Render() const;

  Counter sessionsOpened{0};
  Counter sessionsClosed{0};
  Counter logins{0};
  std::atomic<int64_t> playersOnline{0};
  std::array<Counter, static_cast<std::size_t>(LoginRefusal::Count)> refusals{};
  Counter chatLines{0};
  Counter chatMuted{0};
  Counter reports{0};
  std::array<Counter, kModes> matchesStarted{};
  std::array<Counter, kModes> matchesFinished{};
  Counter botsStarted{0};
  std::atomic<int64_t> botsPlaying{0};
  DurationHistogram tick;
  Counter databaseErrors{0};
  std::atomic<bool> databaseUp{true};
  Counter moderationChanges{0};

 private:
  mutable std::mutex limitsMutex_;
  std::map<std::string, std::unique_ptr<Counter>, std::less<>> limits_;
};

}  // namespace RedzoneServer
