#include "server/ServerMatchEngine.h"

#include <random>

#include "server/Metrics.h"

#include "server/match/WorldFromData.h"

namespace RedzoneMatch {

using RedzoneServer::IMatchHost;
using RedzoneServer::MatchPlan;
using RedzoneServer::MatchSetup;

class ServerMatchEngine::Output final : public IMatchOutput {
 public:
  Output(IMatchHost& host, GameStruct::GameMode mode, bool practice, bool tutorial, int32_t bots)
      : bots(bots), host_(host), mode_(mode), practice_(practice), tutorial_(tutorial) {}
  GameStruct::GameMode Mode() const { return mode_; }
  void Send(int32_t playerId, Kestrel::CPacket packet) override { host_.SendToPlayer(playerId, std::move(packet)); }
  void PlayerFinished(int64_t, const PlayerResult& r) override {
    // The tutorial leaves no trace in the rankings or the experience.
    if (tutorial_) return host_.ReturnToLobby(r.id);
    // Practice against bots earns experience, not ranking wins or kills.
    RedzoneServer::MatchRecord record;
    record.accountId = r.id;
    record.mode = mode_;
    record.win = r.win && !practice_;
    record.kills = practice_ ? 0 : r.kills;
    record.exp = r.exp;
    host_.RecordResults({record});
    host_.ReturnToLobby(r.id);
  }
  void MatchEnded(const MatchSummary& summary) override {
    ended = true;
    if (summary.hasWinner && !tutorial_) host_.AnnounceWinner(summary.winKind, summary.winnerName);
  }
  bool ended = false;
  int32_t bots = 0;

 private:
  IMatchHost& host_;
  GameStruct::GameMode mode_;
  bool practice_;
  bool tutorial_;
};

ServerMatchEngine::ServerMatchEngine(WorldPtr world, MatchSettings settings, uint64_t seed, bool runThread)
    : shard_(std::move(world), settings), seed_(seed) {
  if (runThread) shard_.Run();
}

ServerMatchEngine::~ServerMatchEngine() { shard_.Stop(); }

std::optional<MatchSetup> ServerMatchEngine::Prepare(const MatchPlan& plan) {
  const int32_t size = std::max<int32_t>(shard_.Settings().matchSize, static_cast<int32_t>(plan.players.size()));
  if (plan.tutorial && plan.players.size() != 1) return std::nullopt;
  const MatchLayout layout =
      plan.tutorial ? PlanTutorialLayout(*shard_.World()) : PlanLayout(*shard_.World(), plan.mode, size);
  const auto group = shard_.World()->groups.find(layout.mapGroup);
  if (group == shard_.World()->groups.end() || group->second.zones.empty()) return std::nullopt;
  MatchSetup setup;
  setup.startUsers = layout.startUsers + (plan.mode == GameStruct::GameMode::TEAM && layout.startUsers % 2 ? 1 : 0);
  setup.roomOffset = layout.roomOffset;
  setup.mapGroup = layout.mapGroup;
  setup.closedZones = layout.closedZones;
  return setup;
}

void ServerMatchEngine::Start(const MatchPlan& plan, const MatchSetup& setup, IMatchHost& host) {
  MatchDescription d;
  d.matchId = plan.matchId;
  d.mode = plan.mode;
  d.practice = plan.practice;
  d.tutorial = plan.tutorial;
  d.teamsChosen = plan.fromRoom;
  d.layout.mapGroup = setup.mapGroup;
  d.layout.startUsers = setup.startUsers;
  d.layout.roomOffset = setup.roomOffset;
  d.layout.closedZones = setup.closedZones;
  d.seed = seed_ ^ (static_cast<uint64_t>(plan.matchId) * 0x9E3779B97F4A7C15ull);
  std::vector<std::pair<int32_t, int64_t>> previous;
  {
    std::lock_guard lock(mutex_);
    for (const auto& p : plan.players) {
      d.players.push_back({p.accountId, p.name, p.playerClass, p.team, p.reward});
      const auto it = matchOf_.find(p.accountId);
      if (it != matchOf_.end()) previous.emplace_back(p.accountId, it->second);
      matchOf_[p.accountId] = plan.matchId;
    }
  }
  const int32_t bots = std::max<int32_t>(0, setup.startUsers - static_cast<int32_t>(plan.players.size()));
  if (metrics_) metrics_->MatchStarted(plan.mode, bots);
  shard_.Post([this, d = std::move(d), previous, &host, bots](MatchShard& shard) mutable {
    // A player starting again stops hearing about its last match.
    for (const auto& [account, match] : previous)
      if (Match* old = shard.Find(match)) old->Detach(account);
    for (auto it = outputs_.begin(); it != outputs_.end();)
      it = it->second->ended && !shard.Find(it->first) ? outputs_.erase(it) : std::next(it);
    auto& out = outputs_[d.matchId];
    out = std::make_unique<Output>(host, d.mode, d.practice, d.tutorial, bots);
    shard.Create(std::move(d), *out);
  });
}

void ServerMatchEngine::OnRequest(int32_t accountId, Kestrel::CPacket& packet, IMatchHost& host) {
  int64_t match = 0;
  {
    std::lock_guard lock(mutex_);
    const auto it = matchOf_.find(accountId);
    if (it != matchOf_.end()) match = it->second;
  }
  const auto id = static_cast<PROTOCOL>(packet.protocol_id);
  shard_.Post([match, accountId, id, &host, copy = Kestrel::CPacket(packet)](MatchShard& shard) mutable {
    Match* m = shard.Find(match);
    if (m && m->MemberIndex(accountId) >= 0) return m->OnRequest(accountId, copy);
    // No match (over, or never joined): the request still gets its answer.
    if (auto answer = FailureAnswer(id)) host.SendToPlayer(accountId, std::move(*answer));
  });
}

void ServerMatchEngine::OnDisconnected(int32_t accountId) {
  int64_t match = 0;
  {
    std::lock_guard lock(mutex_);
    const auto it = matchOf_.find(accountId);
    if (it == matchOf_.end()) return;
    match = it->second;
    matchOf_.erase(it);
  }
  shard_.Post([match, accountId](MatchShard& shard) {
    if (Match* m = shard.Find(match)) m->Leave(accountId);
  });
}

void ServerMatchEngine::SetMetrics(RedzoneServer::Metrics* metrics) {
  metrics_ = metrics;
  if (!metrics) return shard_.SetObserver({});
  shard_.SetObserver({[metrics](std::chrono::steady_clock::duration d) { metrics->MatchTick(d); },
                      [this, metrics](int64_t matchId) {
                        const auto it = outputs_.find(matchId);
                        if (it != outputs_.end()) metrics->MatchFinished(it->second->Mode(), it->second->bots);
                      }});
}

MatchSettings MatchSettingsOf(const RedzoneServer::MatchOptions& options) {
  MatchSettings settings = options.fast ? MatchSettings::Fast() : MatchSettings::Normal();
  if (options.matchSize) settings.matchSize = *options.matchSize;
  if (options.botWait) settings.botWaitSeconds = *options.botWait;
  return settings;
}

std::unique_ptr<RedzoneServer::IMatchEngine> MakeMatchEngine(const RedzoneServer::MatchOptions& options,
                                                             const Data::DataGame& data) {
  const uint64_t seed = options.seed ? *options.seed : std::random_device{}();
  return std::make_unique<ServerMatchEngine>(WorldFromData(data), MatchSettingsOf(options), seed);
}

}  // namespace RedzoneMatch
