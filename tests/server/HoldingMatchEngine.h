#pragma once

// A lobby-only engine for the lobby tests: it
// lets the lobby form and announce matches (one map group per city), keeps
// the players as in a match, and answers no match requests.

#include <map>
#include <set>

#include "server/MatchEngine.h"

namespace RedzoneServer {

class HoldingMatchEngine final : public IMatchEngine {
 public:
  explicit HoldingMatchEngine(int minimumPlayers) : minimumPlayers_(minimumPlayers) {}

  int MinimumPlayers(GameStruct::GameMode) const override { return minimumPlayers_; }
  std::optional<MatchSetup> Prepare(const MatchPlan& plan) override;
  void Start(const MatchPlan& plan, const MatchSetup& setup, IMatchHost& host) override;
  void OnRequest(int32_t accountId, Kestrel::CPacket& packet, IMatchHost& host) override;
  void OnDisconnected(int32_t accountId) override;

  // Map group of a mode's city: SURVIVAL Seoul, TEAM Tokyo, ZOMBIE New York.
  static int32_t MapGroupOf(GameStruct::GameMode mode);

  const std::map<int64_t, MatchPlan>& Matches() const { return matches_; }

 private:
  int minimumPlayers_;
  std::map<int64_t, MatchPlan> matches_;
};

}  // namespace RedzoneServer
