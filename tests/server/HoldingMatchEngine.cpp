/*
 * Holds a copy of each started plan under its match id and sends nothing through the host; a match
 * stays in the map until the last of its players has disconnected.
 */
#include "HoldingMatchEngine.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace RedzoneServer {

int32_t HoldingMatchEngine::MapGroupOf(GameStruct::GameMode mode) {
  switch (mode) {
    case GameStruct::GameMode::TEAM: return 2000;
    case GameStruct::GameMode::ZOMBIE: return 3000;
    default: return 1000;
  }
}

std::optional<MatchSetup> HoldingMatchEngine::Prepare(const MatchPlan& plan) {
  MatchSetup setup;
  setup.startUsers = static_cast<int32_t>(plan.players.size());
  setup.mapGroup = MapGroupOf(plan.mode);
  return setup;
}

void HoldingMatchEngine::Start(const MatchPlan& plan, const MatchSetup&, IMatchHost&) {
  // Starting the same match id again replaces the plan held for it.
  matches_[plan.matchId] = plan;
}

void HoldingMatchEngine::OnRequest(int32_t accountId, Kestrel::CPacket& packet, IMatchHost&) {
  spdlog::warn("account {}: match request {} not answered, no match engine attached", accountId,
               packet.protocol_id);
}

void HoldingMatchEngine::OnDisconnected(int32_t accountId) {
  // No increment in the loop header: erasing a match invalidates its iterator, so the step takes
  // the one erase returns, or moves on while players remain.
  for (auto it = matches_.begin(); it != matches_.end();) {
    auto& players = it->second.players;
    players.erase(std::remove_if(players.begin(), players.end(),
                                 [&](const MatchPlayer& p) { return p.accountId == accountId; }),
                  players.end());
    it = players.empty() ? matches_.erase(it) : std::next(it);
  }
}

}  // namespace RedzoneServer
