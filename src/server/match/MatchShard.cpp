/*
 * Runs matches on one logic thread: Step swaps out the posted work, runs it, then ticks each match
 * and drops those that are over. The mutex covers only the incoming queue and the observer
 * pointer; matches_ has no lock, so other threads must reach it through Post.
 */
#include "server/match/MatchShard.h"

#include <chrono>

namespace RedzoneMatch {

MatchShard::MatchShard(WorldPtr world, MatchSettings settings)
    : world_(std::move(world)), settings_(settings) {}

MatchShard::~MatchShard() { Stop(); }

void MatchShard::Post(std::function<void(MatchShard&)> work) {
  {
    std::lock_guard lock(mutex_);
    incoming_.push_back(std::move(work));
  }
  // Only an idle shard waits for work; a ticking one takes it on its tick.
  wake_.notify_one();
}

Match& MatchShard::Create(MatchDescription description, IMatchOutput& output) {
  const int64_t id = description.matchId;
  auto match = std::make_unique<Match>(world_, settings_, std::move(description), output);
  Match& ref = *match;
  // An id already in use destroys the earlier match. The reference stays valid until the match is
  // erased, since the map owns it by pointer.
  matches_[id] = std::move(match);
  ref.Start();
  return ref;
}

Match* MatchShard::Find(int64_t matchId) {
  const auto it = matches_.find(matchId);
  return it == matches_.end() ? nullptr : it->second.get();
}

void MatchShard::Request(int64_t matchId, int32_t playerId, Kestrel::CPacket& packet) {
  if (Match* match = Find(matchId)) match->OnRequest(playerId, packet);
}

void MatchShard::SetObserver(Observer observer) {
  auto shared = std::make_shared<const Observer>(std::move(observer));
  std::lock_guard lock(mutex_);
  observer_ = std::move(shared);
}

void MatchShard::Step() {
  const auto started = std::chrono::steady_clock::now();
  std::shared_ptr<const Observer> observer;
  {
    std::lock_guard lock(mutex_);
    // Swapping lets work run without the lock, so it may call Post itself; what it posts waits for
    // the next Step.
    running_.swap(incoming_);
    observer = observer_;
  }
  for (auto& work : running_) work(*this);
  running_.clear();
  for (auto it = matches_.begin(); it != matches_.end();) {
    it->second->Tick(settings_.tickSeconds);
    if (it->second->Over()) {
      // Copied first, because erase frees the key.
      const int64_t id = it->first;
      it = matches_.erase(it);
      if (observer && observer->over) observer->over(id);
    } else {
      ++it;
    }
  }
  if (observer && observer->stepped) observer->stepped(std::chrono::steady_clock::now() - started);
}

void MatchShard::Run() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] {
    using Clock = std::chrono::steady_clock;
    const auto tick = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings_.tickSeconds));
    auto next = Clock::now();
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (matches_.empty() && incoming_.empty()) {
        // Nothing to tick: sleep until work arrives instead of waking every tick.
        wake_.wait(lock, [this] { return stop_ || !incoming_.empty(); });
        // Restart the schedule, or the time asleep would count as lag.
        next = Clock::now();
        continue;
      }
      // Step locks the same non-recursive mutex.
      lock.unlock();
      Step();
      lock.lock();
      next += tick;
      const auto now = Clock::now();
      // With a 0.1 s tick, a 0.25 s step leads straight to one more step, and the missed ticks are
      // dropped.
      if (next < now) next = now;  // behind: do not try to catch up in a burst
      // Posted work waits for the tick; only Stop cuts the wait short.
      wake_.wait_until(lock, next, [this] { return stop_.load(); });
    }
  });
}

void MatchShard::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so the flag cannot slip in between a waiter's check and its sleep, which
    // would lose the wake-up.
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace RedzoneMatch
