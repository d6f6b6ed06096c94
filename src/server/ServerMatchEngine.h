#pragma once

// The match engine as the lobby sees it: formed matches run on the logic
// threads of a set of shards, each new match on the shard running the fewest;
// requests and disconnects are posted to the match's shard; answers, results
// and the winner go back through the lobby's host, which is thread-safe.
// The engine library itself knows nothing of the lobby.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>
#include <memory>
#include <mutex>

#include "data/DataGame.h"
#include "server/MatchEngine.h"
#include "server/ServerSettings.h"
#include "server/match/MatchShard.h"

namespace RedzoneMatch {

class ServerMatchEngine final : public RedzoneServer::IMatchEngine {
 public:
  // runThread false: nothing runs until Step (tests). shards: logic threads
  // (at least one).
  ServerMatchEngine(WorldPtr world, MatchSettings settings, uint64_t seed, bool runThread = true,
                    int shards = 1);
  ~ServerMatchEngine() override;

  // Bots fill every match, so one person is enough.
  int MinimumPlayers(GameStruct::GameMode) const override { return 1; }
  std::optional<RedzoneServer::MatchSetup> Prepare(const RedzoneServer::MatchPlan& plan) override;
  void Start(const RedzoneServer::MatchPlan& plan, const RedzoneServer::MatchSetup& setup,
             RedzoneServer::IMatchHost& host) override;
  void OnRequest(int32_t accountId, Kestrel::CPacket& packet, RedzoneServer::IMatchHost& host) override;
  void OnDisconnected(int32_t accountId) override;
  void SetMetrics(RedzoneServer::Metrics* metrics) override;

  // One tick of every shard, in order, on the calling thread (only without
  // the logic threads).
  void Step();
  const MatchSettings& Settings() const { return settings_; }
  std::size_t ShardCount() const { return shards_.size(); }
  // The shard a match runs on; nullopt once it is over (or never started).
  std::optional<std::size_t> ShardOf(int64_t matchId) const;

 private:
  class Output;
  struct Shard;

  void Ended(int64_t matchId);

  WorldPtr world_;
  MatchSettings settings_;
  uint64_t seed_;
  std::vector<std::unique_ptr<Shard>> shards_;
  mutable std::mutex mutex_;
  std::map<int32_t, int64_t> matchOf_;  // account -> its latest match
  std::map<int64_t, std::size_t> shardOf_;  // running match -> its shard
  std::vector<std::size_t> load_;  // running matches per shard
  RedzoneServer::Metrics* metrics_ = nullptr;
};

// The match figures the server's settings ask for: the normal or fast
// profile, with the match size and bot wait overridden where given.
MatchSettings MatchSettingsOf(const RedzoneServer::MatchOptions& options);

// The engine the server runs, over the shipped tables.
std::unique_ptr<RedzoneServer::IMatchEngine> MakeMatchEngine(const RedzoneServer::MatchOptions& options,
                                                             const Data::DataGame& data);

}  // namespace RedzoneMatch
