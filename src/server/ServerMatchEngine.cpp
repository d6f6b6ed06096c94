/*
 * Runs formed matches on a set of shards and translates between the lobby's calls and the matches.
 * Prepare only checks a plan and works out its layout; Start then picks a shard and books the
 * match there under mutex_, and posts a job that creates it. Requests and disconnects look up the
 * account's match and shard under the same mutex, release it, and post a job that finds the match
 * again, because it may have ended in the meantime. What a match reports comes back through its
 * Output, which forwards to the host and finally has the engine release the shard's load.
 */
#include "server/ServerMatchEngine.h"

#include <algorithm>
#include <random>
#include <thread>

#include "server/Metrics.h"
#include "server/match/WorldFromData.h"

namespace RedzoneMatch {

using RedzoneServer::IMatchHost;
using RedzoneServer::MatchPlan;
using RedzoneServer::MatchSetup;

// One match's way back to the lobby. It keeps references to the engine and the host, so both must
// outlive it, and the match is created with a reference to it, so it must outlive the match.
class ServerMatchEngine::Output final : public IMatchOutput {
 public:
  Output(ServerMatchEngine& engine, int64_t matchId, IMatchHost& host, GameStruct::GameMode mode, bool practice,
         bool tutorial, int32_t bots)
      : bots(bots), engine_(engine), matchId_(matchId), host_(host), mode_(mode), practice_(practice),
        tutorial_(tutorial) {}
  GameStruct::GameMode Mode() const { return mode_; }
  void Send(int32_t playerId, Kestrel::CPacket packet) override { host_.SendToPlayer(playerId, std::move(packet)); }
  void PlayerFinished(int64_t, const PlayerResult& r) override {
    // The tutorial leaves no trace in the rankings or the experience.
    if (tutorial_) return host_.ReturnToLobby(r.id);
    // Practice against bots earns experience, not ranking wins or kills.
    RedzoneServer::MatchRecord record;
    record.accountId = r.id;
    record.mode = mode_;
    // A practice win with 5 kills is recorded as no win and 0 kills, with its experience intact.
    record.win = r.win && !practice_;
    record.kills = practice_ ? 0 : r.kills;
    record.exp = r.exp;
    host_.RecordResults({record});
    host_.ReturnToLobby(r.id);
  }
  void MatchEnded(const MatchSummary& summary) override {
    // Only marks the object. It cannot be deleted here, inside its own call, and the metrics
    // observer still looks it up; a later Start on this shard removes it.
    ended = true;
    if (summary.hasWinner && !tutorial_) host_.AnnounceWinner(summary.winKind, summary.winnerName);
    engine_.Ended(matchId_);
  }
  bool ended = false;
  int32_t bots = 0;

 private:
  ServerMatchEngine& engine_;
  int64_t matchId_;
  IMatchHost& host_;
  GameStruct::GameMode mode_;
  bool practice_;
  bool tutorial_;
};

// Held by unique_ptr in shards_, so its address stays fixed and posted jobs and observers can keep
// a reference to it.
struct ServerMatchEngine::Shard {
  Shard(WorldPtr world, MatchSettings settings) : shard(std::move(world), settings) {}
  MatchShard shard;
  std::map<int64_t, std::unique_ptr<Output>> outputs;  // its logic thread only
};

ServerMatchEngine::ServerMatchEngine(WorldPtr world, MatchSettings settings, uint64_t seed, bool runThread,
                                     int shards)
    : world_(std::move(world)), settings_(settings), seed_(seed) {
  const auto count = static_cast<std::size_t>(std::max(1, shards));
  for (std::size_t i = 0; i < count; ++i) shards_.push_back(std::make_unique<Shard>(world_, settings_));
  // One load entry per shard, at the same index. The threads start only after every shard and this
  // table exist.
  load_.assign(count, 0);
  if (runThread)
    for (auto& s : shards_) s->shard.Run();
}

ServerMatchEngine::~ServerMatchEngine() {
  // Stops the shards while the engine's members still exist, since a match that ends calls back
  // into mutex_, load_ and shardOf_.
  for (auto& s : shards_) s->shard.Stop();
}

void ServerMatchEngine::Step() {
  for (auto& s : shards_) s->shard.Step();
}

std::optional<std::size_t> ServerMatchEngine::ShardOf(int64_t matchId) const {
  std::lock_guard lock(mutex_);
  const auto it = shardOf_.find(matchId);
  if (it == shardOf_.end()) return std::nullopt;
  return it->second;
}

void ServerMatchEngine::Ended(int64_t matchId) {
  std::lock_guard lock(mutex_);
  const auto it = shardOf_.find(matchId);
  // An unknown match is ignored, so a repeated call cannot lower the load twice. matchOf_ keeps
  // its entries; OnRequest copes with an account whose match is over.
  if (it == shardOf_.end()) return;
  --load_[it->second];
  shardOf_.erase(it);
}

std::optional<MatchSetup> ServerMatchEngine::Prepare(const MatchPlan& plan) {
  // The configured size is a minimum: with 20 configured, 25 players give 25 and 3 players still
  // give 20.
  const int32_t size = std::max<int32_t>(settings_.matchSize, static_cast<int32_t>(plan.players.size()));
  if (plan.tutorial && plan.players.size() != 1) return std::nullopt;
  const MatchLayout layout =
      plan.tutorial ? PlanTutorialLayout(*world_) : PlanLayout(*world_, plan.mode, size);
  const auto group = world_->groups.find(layout.mapGroup);
  // A map group that is absent or has no zones refuses the match before anything is booked.
  if (group == world_->groups.end() || group->second.zones.empty()) return std::nullopt;
  MatchSetup setup;
  // Team mode needs an even number of starters, so 7 becomes 8. Start fills the extra place with a
  // bot.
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
  // The same engine seed and match id give the same match seed. The multiplier is odd, so
  // different ids give different seeds, and the unsigned product may wrap harmlessly.
  d.seed = seed_ ^ (static_cast<uint64_t>(plan.matchId) * 0x9E3779B97F4A7C15ull);
  // A player starting again stops hearing about its last match.
  std::vector<std::pair<std::size_t, std::pair<int32_t, int64_t>>> previous;
  std::size_t target = 0;
  {
    // Lookup, choice and booking share one lock, so no other Start or ending match changes the
    // loads halfway. With loads 2, 1, 1 and no earlier match, the first minimum wins: shard 1.
    std::lock_guard lock(mutex_);
    for (const auto& p : plan.players) {
      d.players.push_back({p.accountId, p.name, p.playerClass, p.team, p.reward});
      const auto it = matchOf_.find(p.accountId);
      if (it != matchOf_.end())
        if (const auto running = shardOf_.find(it->second); running != shardOf_.end())
          previous.push_back({running->second, {p.accountId, it->second}});
      // Replaces the account's last match, so requests from now on go to the new one.
      matchOf_[p.accountId] = plan.matchId;
    }
    // Beside a player's last match if it still runs, so its Detach is done on
    // that thread before the new match says anything; else the least loaded.
    target = !previous.empty()
                 ? previous.front().first
                 : static_cast<std::size_t>(std::min_element(load_.begin(), load_.end()) - load_.begin());
    // Booked before the job runs, so the next Start already sees this match in the load.
    ++load_[target];
    shardOf_[plan.matchId] = target;
  }
  std::vector<std::pair<int32_t, int64_t>> here;
  for (const auto& [shard, old] : previous) {
    // With earlier matches on shards 2, 0 and 2 the target is 2: both entries from shard 2 are
    // kept for the creating job, and shard 0 gets a job of its own.
    if (shard == target) {
      here.push_back(old);
      continue;
    }
    shards_[shard]->shard.Post([old = old](MatchShard& s) {
      if (Match* m = s.Find(old.second)) m->Detach(old.first);
    });
  }
  // Every place not taken by a real player goes to a bot: 20 starters and 3 players give 17.
  const int32_t bots = std::max<int32_t>(0, setup.startUsers - static_cast<int32_t>(plan.players.size()));
  // Counted before the job is posted, so the match cannot be counted as finished before it was
  // started.
  if (metrics_) metrics_->MatchStarted(plan.mode, bots);
  Shard& to = *shards_[target];
  to.shard.Post([this, &to, d = std::move(d), here, &host, bots](MatchShard& shard) mutable {
    for (const auto& [account, match] : here)
      if (Match* old = shard.Find(match)) old->Detach(account);
    // Drops outputs of earlier matches. Ended alone is not enough: while the shard still finds the
    // match, that match may still use its output.
    for (auto it = to.outputs.begin(); it != to.outputs.end();)
      it = it->second->ended && !shard.Find(it->first) ? to.outputs.erase(it) : std::next(it);
    auto& out = to.outputs[d.matchId];
    // Reads d before the next line moves it away.
    out = std::make_unique<Output>(*this, d.matchId, host, d.mode, d.practice, d.tutorial, bots);
    shard.Create(std::move(d), *out);
  });
}

void ServerMatchEngine::OnRequest(int32_t accountId, Kestrel::CPacket& packet, IMatchHost& host) {
  int64_t match = 0;
  std::size_t shard = 0;  // a match that is over: any shard gives the failure answer
  {
    std::lock_guard lock(mutex_);
    const auto it = matchOf_.find(accountId);
    if (it != matchOf_.end()) {
      match = it->second;
      if (const auto running = shardOf_.find(match); running != shardOf_.end()) shard = running->second;
    }
  }
  const auto id = static_cast<PROTOCOL>(packet.protocol_id);
  // The packet is copied because the job may run after the caller's packet is gone. The host is
  // held by reference and must still exist then.
  shards_[shard]->shard.Post([match, accountId, id, &host, copy = Kestrel::CPacket(packet)](MatchShard& shard) mutable {
    Match* m = shard.Find(match);
    // The membership check also covers an account without a match, for which match stayed 0.
    if (m && m->MemberIndex(accountId) >= 0) return m->OnRequest(accountId, copy);
    // No match (over, or never joined): the request still gets its answer.
    if (auto answer = FailureAnswer(id)) host.SendToPlayer(accountId, std::move(*answer));
  });
}

void ServerMatchEngine::OnDisconnected(int32_t accountId) {
  int64_t match = 0;
  std::size_t shard = 0;
  {
    std::lock_guard lock(mutex_);
    const auto it = matchOf_.find(accountId);
    if (it == matchOf_.end()) return;
    match = it->second;
    // Removed even when the match is over, so a second disconnect finds nothing and returns early.
    matchOf_.erase(it);
    const auto running = shardOf_.find(match);
    if (running == shardOf_.end()) return;  // over already
    shard = running->second;
  }
  shards_[shard]->shard.Post([match, accountId](MatchShard& shard) {
    if (Match* m = shard.Find(match)) m->Leave(accountId);
  });
}

void ServerMatchEngine::SetMetrics(RedzoneServer::Metrics* metrics) {
  // Start reads this pointer without a lock, so set it before the first match. The observers keep
  // the pointer too, so the metrics must outlive the running shards.
  metrics_ = metrics;
  for (auto& each : shards_) {
    Shard& sh = *each;
    if (!metrics) {
      sh.shard.SetObserver({});
      continue;
    }
    // Both run on the shard's own logic thread, which owns its outputs.
    sh.shard.SetObserver({[metrics](std::chrono::steady_clock::duration d) { metrics->MatchTick(d); },
                          [&sh, metrics](int64_t matchId) {
                            const auto it = sh.outputs.find(matchId);
                            if (it != sh.outputs.end()) metrics->MatchFinished(it->second->Mode(), it->second->bots);
                          }});
  }
}

MatchSettings MatchSettingsOf(const RedzoneServer::MatchOptions& options) {
  MatchSettings settings = options.fast ? MatchSettings::Fast() : MatchSettings::Normal();
  // Tests whether a value was given, not whether it is nonzero: an explicit 0 still replaces the
  // profile's figure.
  if (options.matchSize) settings.matchSize = *options.matchSize;
  if (options.botWait) settings.botWaitSeconds = *options.botWait;
  return settings;
}

std::unique_ptr<RedzoneServer::IMatchEngine> MakeMatchEngine(const RedzoneServer::MatchOptions& options,
                                                             const Data::DataGame& data) {
  const uint64_t seed = options.seed ? *options.seed : std::random_device{}();
  // hardware_concurrency may return 0 when the number is unknown; the max below turns that into
  // one shard.
  const int shards = options.shards ? *options.shards : static_cast<int>(std::thread::hardware_concurrency());
  return std::make_unique<ServerMatchEngine>(WorldFromData(data), MatchSettingsOf(options), seed, true,
                                             std::max(1, shards));
}

}  // namespace RedzoneMatch
