#pragma once

// A shard: a set of matches that share one logic thread and one fixed tick.
// Other threads hand it work through Post (a double-buffered queue); the
// logic thread runs the posted work, then ticks every match. A shard with no
// match sleeps until work is posted; Stop wakes it at once. Tests drive it
// without a thread through Step.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/match/Match.h"

namespace RedzoneMatch {

class MatchShard {
 public:
  MatchShard(WorldPtr world, MatchSettings settings);
  ~MatchShard();
  MatchShard(const MatchShard&) = delete;
  MatchShard& operator=(const MatchShard&) = delete;

  // Thread-safe: runs on the logic thread before the next tick.
  void Post(std::function<void(MatchShard&)> work);

  // Logic thread only (inside posted work, or the test thread with Step).
  Match& Create(MatchDescription description, IMatchOutput& output);
  Match* Find(int64_t matchId);
  void Request(int64_t matchId, int32_t playerId, Kestrel::CPacket& packet);
  size_t Count() const { return matches_.size(); }

  // One tick: posted work, then every match advances by the tick; finished
  // matches are let go.
  void Step();

  // A logic thread stepping at the settings' tick in real time.
  void Run();
  void Stop();

  const MatchSettings& Settings() const { return settings_; }

  // Told on the logic thread how long each Step took and which matches it
  // let go. Thread-safe to set.
  struct Observer {
    std::function<void(std::chrono::steady_clock::duration)> stepped;
    std::function<void(int64_t matchId)> over;
  };
  void SetObserver(Observer observer);
  const WorldPtr& World() const { return world_; }

 private:
  WorldPtr world_;
  MatchSettings settings_;
  std::map<int64_t, std::unique_ptr<Match>> matches_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::function<void(MatchShard&)>> incoming_;
  std::vector<std::function<void(MatchShard&)>> running_;
  std::shared_ptr<const Observer> observer_;  // under mutex_
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace RedzoneMatch
