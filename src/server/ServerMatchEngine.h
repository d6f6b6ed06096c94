#pragma once

// The match engine as the lobby sees it: formed matches run on a shard's
// logic thread; requests and disconnects are posted there; answers, results
// and the winner go back through the lobby's host, which is thread-safe.
// The engine library itself knows nothing of the lobby.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "data/DataGame.h"
#include "server/MatchEngine.h"
#include "server/ServerSettings.h"
#include "server/match/MatchShard.h"

namespace RedzoneMatch {

class ServerMatchEngine final : public RedzoneServer::IMatchEngine {
 public:
  // runThread false: nothing runs until Step (tests).
  ServerMatchEngine(WorldPtr world, MatchSettings settings, uint64_t seed, bool runThread = true);
  ~ServerMatchEngine() override;

  // Bots fill every match, so one person is enough.
  int MinimumPlayers(GameStruct::GameMode) const override { return 1; }
  std::optional<RedzoneServer::MatchSetup> Prepare(const RedzoneServer::MatchPlan& plan) override;
  void Start(const RedzoneServer::MatchPlan& plan, const RedzoneServer::MatchSetup& setup,
             RedzoneServer::IMatchHost& host) override;
  void OnRequest(int32_t accountId, Kestrel::CPacket& packet, RedzoneServer::IMatchHost& host) override;
  void OnDisconnected(int32_t accountId) override;
  void SetMetrics(RedzoneServer::Metrics* metrics) override;

  // One shard tick on the calling thread (only without the logic thread).
  void Step() { shard_.Step(); }
  const MatchSettings& Settings() const { return shard_.Settings(); }

 private:
  class Output;

  MatchShard shard_;
  uint64_t seed_;
  std::mutex mutex_;
  std::map<int32_t, int64_t> matchOf_;  // account -> its latest match
  std::map<int64_t, std::unique_ptr<Output>> outputs_;  // logic thread only
  RedzoneServer::Metrics* metrics_ = nullptr;
};

// The match figures the server's settings ask for: the normal or fast
// profile, with the match size and bot wait overridden where given.
MatchSettings MatchSettingsOf(const RedzoneServer::MatchOptions& options);

// The engine the server runs, over the shipped tables.
std::unique_ptr<RedzoneServer::IMatchEngine> MakeMatchEngine(const RedzoneServer::MatchOptions& options,
                                                             const Data::DataGame& data);

}  // namespace RedzoneMatch
