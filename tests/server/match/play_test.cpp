// Whole matches in the fast profile: a scripted player that knows only what
// its messages tell it plays against bots; every message is read as the
// client reads it, and the player it keeps must match the server's.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ClientMirror.h"
#include "server/match/Match.h"
#include "server/match/WorldFromData.h"

namespace RedzoneTest {
namespace {

using namespace RedzoneMatch;
using GameStruct::ConsumableType;
using GameStruct::GameMode;
using GameStruct::ItemType;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
using Kestrel::CPacket;

// The world is built from the data files on the first call and then kept for the rest of the run,
// so matches and mirrors share one copy. A match must leave it unchanged, or a replay of the same
// seed would start from something else.
const WorldPtr& SharedWorld() {
  static const WorldPtr world = [] {
    Data::DataGame data(REDZONE_SOURCE_DIR "/assets/Data");
    // The data object dies when this lambda returns, so the world must not refer back to it.
    return WorldFromData(data);
  }();
  return world;
}

constexpr int32_t kMe = 4242;

// Takes what a match puts out: packets to all players go into one hash, but only those for kMe
// reach the mirror. It lives outside the match, so the results can still be read once the match is
// gone.
struct Recorder : IMatchOutput {
  std::unique_ptr<ClientMirror> mirror;
  uint64_t transcript = 1469598103934665603ull;  // FNV-1a over every byte sent
  std::vector<PlayerResult> finished;
  bool ended = false;
  MatchSummary summary;
  void Send(int32_t playerId, CPacket packet) override {
    CPacket frame = AsReceived(packet);
    // The player id goes in before the bytes, so the same packet sent to another player, or two
    // packets in swapped order, changes the transcript.
    transcript = (transcript ^ static_cast<uint64_t>(playerId)) * 1099511628211ull;
    for (const auto byte : frame.buffer()) transcript = (transcript ^ byte) * 1099511628211ull;
    if (playerId == kMe && mirror) mirror->Receive(packet);
  }
  void PlayerFinished(int64_t, const PlayerResult& r) override { finished.push_back(r); }
  void MatchEnded(const MatchSummary& s) override {
    ended = true;
    summary = s;
  }
};

// The scripted player: acts only on what its mirror knows, as a careful
// client would (the client's own checks before each request).
class Script {
 public:
  explicit Script(uint64_t seed) : rng_(seed) {}

  // One turn, tried after a tick. The order of the checks is the order of priority, and outside
  // the arrival case a turn sends at most one request, so the next decision is made on what the
  // mirror has learned since.
  void Act(Match& match, ClientMirror& me) {
    if (me.isEnd) return;
    auto& inv = *me.player.Inventory;
    auto send = [&](const auto& request) {
      CPacket packet = AsReceived(request.Build());
      match.OnRequest(kMe, packet);
    };
    // At health 30 with an escape left, 30 turns in 100 try to run and the others fall through to
    // a bandage, if there is one. At health 50 only the bandage is considered. Nothing else is
    // tried during a fight.
    if (me.player.State == PlayerState::BATTLE) {
      if (me.player.Health < 40 && me.player.EscapeCount > 0 && rng_.Percent(30)) send(Messages::BattleEscapeReq{});
      else if (me.player.Health < 60)
        if (const auto aid = inv.GetConsum(ConsumableType::BANDAGE))
          send(Messages::SkillUseReq{.type = 1, .index = aid->Index});
      return;
    }
    // An arrival is handled once: the flag is cleared before the requests go out. It also ends the
    // wait for the move that led here.
    if (me.arrived) {
      me.arrived = false;
      send(Messages::ZoneDataReq{.zoneId = me.player.ZoneID});
      if (rng_.Percent(30)) send(Messages::ZoneMapReq{});
      waiting_ = false;
      return;
    }
    // After a move request the script stays quiet until the mirror has seen an answer. If the move
    // was answered without an arrival, the turn carries on from here.
    if (waiting_) {
      if (!me.moveAnswered) return;
      waiting_ = false;
    }
    // Six turns in ten end here, which spreads the requests over the match instead of sending one
    // on each tick.
    if (!rng_.Percent(40)) return;
    // Pick up what fits, by the client's own weight check.
    for (const auto& item : me.zoneItems) {
      // The load must be strictly below the capacity, the same limit VehicleCarries keeps. A
      // vehicle that is too small is passed over without the weight check below.
      if (item->Type == ItemType::VEHICLE) {
        if (inv.GetWeight() < match.World().Vehicle(item->ID).Capacity)
          return send(Messages::ZonePickupItemReq{.zoneId = me.player.ZoneID, .index = item->Index});
        continue;
      }
      // With 5 free and a weight of 3, 5 / 3 truncates to 1 and the item fits; with 2 free it
      // gives 0. A weightless item is kept out of the division and only needs some room. Returning
      // with the send also means the loop never goes on over a list that the answer may have
      // changed.
      const float free = inv.GetMaxWeight() - inv.GetWeight();
      const bool fits = item->Weight > 0 ? static_cast<int32_t>(free / item->Weight) > 0 : free > 0;
      if (fits) return send(Messages::ZonePickupItemReq{.zoneId = me.player.ZoneID, .index = item->Index});
    }
    // Try the weapons in turn, a consumable slot, and the odd skill.
    for (const auto& item : inv.ItemList)
      if (item->Type == ItemType::WEAPON && item->Index != inv.WeaponIdx && rng_.Percent(20))
        return send(Messages::ZonePlayerEquipReq{.index = item->Index, .slot = 0, .equip = 1});
    // Each consumable gets its own roll, so two of them give a 19 per cent chance (1 - 0.9 x 0.9)
    // that one is asked for in a turn.
    for (const auto& item : inv.ItemList)
      if (item->Type == ItemType::CONSUMABLE && rng_.Percent(10))
        return send(Messages::ZonePlayerEquipReq{.index = item->Index, .slot = 2, .equip = 1});
    if (rng_.Percent(5)) return send(Messages::SkillUseReq{.type = 0, .index = 0});
    // With no weapon in hand the lookup uses id 0, so there is no null item to guard against
    // further down.
    const auto& weapon = match.World().Weapon(inv.WeaponItem() ? inv.WeaponItem()->ID : 0);
    if (weapon.Scope > 0 && rng_.Percent(30)) {
      // Sniping takes two turns: a search fills the targets, and a later turn fires at the first
      // of them. With no targets, or no bullets for this weapon, it searches again.
      if (!me.targets.empty() && inv.GetBullet(weapon.BulletID)) {
        // This has to be a copy, because the list is cleared before the request is built. Clearing
        // it means one shot per search, so no old target is used twice.
        const auto t = me.targets.front();
        me.targets.clear();
        return send(Messages::ZoneSniperAttackReq{.id = t.ID, .subId = t.SubID, .zone = t.Zone});
      }
      return send(Messages::ZoneSniperSearchReq{});
    }
    if (!me.zoneCreatures.empty() && rng_.Percent(20))
      return send(Messages::ZoneNpcBattleReq{.id = me.zoneCreatures.front()});
    // The same request goes out to leave hiding here and to enter it below. Because this returns,
    // a hidden player does not move until it has come out.
    if (me.player.IsHide) return send(Messages::ZonePlayerHideReq{});
    // at() throws when the key is missing, so the mirror's player must hold an entry for the box
    // even when its count is zero.
    const auto box = me.player.ActiveItem->at(ConsumableType::LARGE_BOX);
    if (box > 0) return send(Messages::SkillBoxReq{});
    if (rng_.Percent(5)) return send(Messages::ZonePlayerHideReq{});
    // A vehicle with no durability left is dropped before any move is tried; v is null when there
    // is no vehicle, hence the test in front.
    if (const auto v = inv.VehicleItem(); v && v->Durability <= 0)
      return send(Messages::ZoneDropItemReq{.zoneId = me.player.ZoneID, .index = v->Index});
    if (me.player.IsStop) return send(Messages::ZonePlayerStopReq{.vehicleIdx = inv.VehicleIdx});
    // Move, like a direction button.
    std::vector<int32_t> ways;
    for (const auto& [dir, zone] : me.near.Near) ways.push_back(zone);
    if (!ways.empty()) {
      // Both flags are set before the send, so that an answer arriving during the call is not
      // overwritten.
      me.moveAnswered = false;
      waiting_ = true;
      send(Messages::ZonePlayerMoveReq{.zoneId = rng_.Pick(ways)});
    }
  }

 private:
  Random rng_;
  bool waiting_ = false;
};

// The player the client keeps must be the player the server keeps.
void ExpectSameAsServer(const ClientMirror& me, const Match& match) {
  // The player must still be in the member list: a negative index would turn into a huge one in
  // the cast.
  const auto& server = *match.Members()[static_cast<size_t>(match.MemberIndex(kMe))].body;
  // Health is compared with no tolerance, so the mirror has to do the same arithmetic as the
  // server. A failed ASSERT only leaves this function, which is why Play looks for a fatal failure
  // afterwards.
  ASSERT_EQ(me.player.Health, server.Health) << "at " << match.Now();
  const auto& a = *me.player.Inventory;
  const auto& b = *server.Inventory;
  ASSERT_EQ(a.WeaponIdx, b.WeaponIdx);
  ASSERT_EQ(a.ArmorIdx, b.ArmorIdx);
  ASSERT_EQ(a.VehicleIdx, b.VehicleIdx);
  ASSERT_EQ(a.VestIdx, b.VestIdx);
  ASSERT_EQ(a.ConsumeIdx, b.ConsumeIdx);
  // The sizes must agree before the loop, which indexes both lists with the same i. The order of
  // the items is compared too, not just their contents.
  ASSERT_EQ(a.ItemList.size(), b.ItemList.size()) << "at " << match.Now();
  for (size_t i = 0; i < a.ItemList.size(); ++i) {
    ASSERT_EQ(a.ItemList[i]->Index, b.ItemList[i]->Index);
    ASSERT_EQ(a.ItemList[i]->Count, b.ItemList[i]->Count);
    ASSERT_EQ(a.ItemList[i]->Durability, b.ItemList[i]->Durability);
  }
  ASSERT_EQ(me.player.State, server.State);
  ASSERT_EQ(me.player.IsStop, server.IsStop);
  ASSERT_EQ(me.player.IsHide, server.IsHide);
  ASSERT_EQ(me.player.EscapeCount, server.EscapeCount);
}

// What one run of Play leaves behind. The transcript and the seconds are filled in only at the
// end, so they stay 0 when Play stops early on a mismatch.
struct Played {
  uint64_t transcript = 0;
  double seconds = 0;
  std::unique_ptr<ClientMirror> mirror;
  Recorder out;
};

// Plays one match: tick, compare the two players, then let the script act. Comparing before acting
// means a mismatch is caught in the tick where it shows. Callers should check for a fatal failure
// before they trust the results.
void Play(GameMode mode, uint64_t seed, PlayerClassType cls, Played& played, int32_t size = 0,
          const MatchSettings& settings = MatchSettings::Fast()) {
  MatchDescription d;
  d.layout.startUsers = size;
  d.matchId = 77;
  d.mode = mode;
  d.practice = true;
  d.seed = seed;
  d.players.push_back({kMe, "Tester", cls, GameStruct::TeamType::RED, true});
  // The mirror is in place before the match exists, so it misses nothing, not even what Start
  // sends.
  played.out.mirror = std::make_unique<ClientMirror>(*SharedWorld(), mode, "Tester", kMe, cls);
  Match match(SharedWorld(), settings, d, played.out);
  // The script draws from a generator of its own, seeded from the match's seed: seed 1 gives 38
  // and seed 2 gives 69. One number therefore fixes both the match and the player's choices.
  Script script(seed * 31 + 7);
  match.Start();
  ClientMirror& me = *played.out.mirror;
  // The cap stops a match that never finishes: with redZoneAllRed at 1020 the loop gives up at
  // 1620 seconds. The ended flag then stays false and the tests report it.
  while (!match.Over() && match.Now() < settings.redZoneAllRed + 600.0) {
    match.Tick(match.Settings().tickSeconds);
    // Once the player is out, the match still runs to its end, but without comparisons or
    // requests.
    if (!me.isEnd) {
      ExpectSameAsServer(me, match);
      if (::testing::Test::HasFatalFailure()) return;
      script.Act(match, me);
    }
  }
  played.transcript = played.out.transcript;
  played.seconds = match.Now();
}

class WholeMatch : public ::testing::TestWithParam<std::tuple<GameMode, PlayerClassType>> {};

TEST_P(WholeMatch, EveryMessageReadsAsTheClientReadsItAndThePlayersAgree) {
  const auto [mode, cls] = GetParam();
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Played played;
    Play(mode, seed, cls, played);
    if (HasFatalFailure()) return;
    const ClientMirror& me = *played.out.mirror;
    if (getenv("MATCH_VERBOSE")) {
      printf("seed %lu: %.1fs won=%d death=%d hp=%.0f items=%zu\n", (unsigned long)seed, played.seconds, me.won,
             me.isDeath, me.player.Health, me.player.Inventory->ItemList.size());
      for (const auto& [id, n] : me.counts) printf("  %s %d\n", std::string(ProtocolName(id)).c_str(), n);
    }
    for (const auto& error : me.errors) ADD_FAILURE() << error;
    EXPECT_TRUE(played.out.ended);
    EXPECT_LT(played.seconds, 120.0);
    EXPECT_TRUE(me.isEnd);
    // Exactly one of the two must hold: a player that neither won nor died fails here, and so does
    // one that did both.
    EXPECT_NE(me.won, me.isDeath);
    ASSERT_EQ(played.out.finished.size(), 1u);
    EXPECT_EQ(played.out.finished[0].win, me.won);
    // at() throws for a message that never came, so a missing kind fails the test even before its
    // count is compared.
    EXPECT_GT(me.counts.at(PROTOCOL::GAME_START_ITEM_NOTIFY), 0);
    // Bare hands and the creatures' own weapons (rank 0) are never handed out.
    for (const auto& item : me.startItems) {
      if (item.Type == GameStruct::ItemType::WEAPON) {
        EXPECT_GT(SharedWorld()->Weapon(item.ID).RankPoint, 0) << item.ID;
      }
    }
    EXPECT_GT(me.counts.at(PROTOCOL::ZONE_PLAYER_MOVE_SUCCESS_RES), 0);
    EXPECT_GT(me.counts.at(PROTOCOL::ZONE_DATA_RES), 0);
    EXPECT_GT(me.counts.at(PROTOCOL::GAME_REMAINING_PLAYER), 0);
    if (mode == GameMode::TEAM) {
      EXPECT_EQ(me.counts.at(PROTOCOL::GAME_TEAM_SELECT_NOTIFY), 1);
    }
  }
}

// Each of the three modes is played, survival twice with different classes; with four seeds apiece
// that makes sixteen matches.
INSTANTIATE_TEST_SUITE_P(Modes, WholeMatch,
                         ::testing::Values(std::tuple{GameMode::SURVIVAL, PlayerClassType::SNIPER},
                                           std::tuple{GameMode::TEAM, PlayerClassType::MECHANIC},
                                           std::tuple{GameMode::ZOMBIE, PlayerClassType::CAR_RACER},
                                           std::tuple{GameMode::SURVIVAL, PlayerClassType::SPECIAL_FORCES}));

// Two starting users make a win likely enough to see the win path. No single seed has to be won,
// only one of the twelve, so a change in the rules may shift which ones are.
TEST(MatchEnd, ADuelIsWonSometimesAndTheWinReadsAsTheClientReadsIt) {
  int wins = 0;
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    Played played;
    Play(GameMode::SURVIVAL, seed, PlayerClassType::SPECIAL_FORCES, played, 2);
    if (HasFatalFailure()) return;
    const ClientMirror& me = *played.out.mirror;
    for (const auto& error : me.errors) ADD_FAILURE() << error;
    EXPECT_TRUE(played.out.ended);
    EXPECT_NE(me.won, me.isDeath);
    if (me.won) {
      ++wins;
      EXPECT_EQ(me.counts.at(PROTOCOL::GAME_WIN_NOTIFY), 1);
      EXPECT_EQ(played.out.summary.winnerName, "Tester");
      ASSERT_EQ(played.out.summary.players.size(), 1u);
      EXPECT_TRUE(played.out.summary.players[0].win);
      EXPECT_GE(played.out.summary.players[0].exp, MatchSettings::Fast().expWin);
    }
  }
  EXPECT_GT(wins, 0);
}

// Two runs with one seed must agree on the bytes, their receivers and their order, and on the
// exact end time. The third run shows that the transcript does depend on the seed.
TEST(MatchReplay, TheSameSeedPlaysTheSameMatch) {
  Played a, b, c;
  Play(GameMode::SURVIVAL, 9, PlayerClassType::SNIPER, a);
  Play(GameMode::SURVIVAL, 9, PlayerClassType::SNIPER, b);
  Play(GameMode::SURVIVAL, 10, PlayerClassType::SNIPER, c);
  EXPECT_EQ(a.transcript, b.transcript);
  EXPECT_EQ(a.seconds, b.seconds);
  EXPECT_NE(a.transcript, c.transcript);
}

// The normal profile too, with its reading pace and its awareness memory.
TEST(MatchReplay, TheSameSeedPlaysTheSameMatchInTheNormalProfile) {
  Played a, b;
  Play(GameMode::TEAM, 3, PlayerClassType::MECHANIC, a, 0, MatchSettings::Normal());
  Play(GameMode::TEAM, 3, PlayerClassType::MECHANIC, b, 0, MatchSettings::Normal());
  for (const auto& error : a.out.mirror->errors) ADD_FAILURE() << error;
  EXPECT_TRUE(a.out.ended);
  if (getenv("MATCH_VERBOSE")) {
    printf("normal match: %.1fs, the player out at %.1fs\n", a.seconds, a.out.finished.empty() ? -1.0 : a.out.finished[0].secondsAlive);
    for (const auto& [id, n] : a.out.mirror->counts) printf("  %s %d\n", std::string(ProtocolName(id)).c_str(), n);
  }
  // These extra matches only print figures and are played only when the variable is set; they
  // touch neither a nor b.
  if (getenv("MATCH_VERBOSE"))
    for (const GameMode mode : {GameMode::SURVIVAL, GameMode::TEAM, GameMode::ZOMBIE})
      for (uint64_t seed = 1; seed <= 3; ++seed) {
        Played p;
        Play(mode, seed, PlayerClassType::SNIPER, p, 0, MatchSettings::Normal());
        const ClientMirror& me = *p.out.mirror;
        // If no finish was reported, the length of the match stands in. The rate is per minute
        // alive: 30 lines in 600 seconds print as 3.0.
        const double alive = p.out.finished.empty() ? p.seconds : p.out.finished[0].secondsAlive;
        printf("%s seed %lu: alive %.0fs, %d awareness lines (%.1f a minute), %d repeat the one before\n",
               std::string(GameStruct::EnumName(mode)).c_str(), (unsigned long)seed, alive, me.awarenessLines,
               me.awarenessLines * 60.0 / alive, me.repeatedLines);
        for (const auto& [kind, n] : me.awarenessByKind) printf("  %s %d\n", kind.c_str(), n);
      }
  EXPECT_EQ(a.transcript, b.transcript);
  EXPECT_EQ(a.seconds, b.seconds);
}

}  // namespace
}  // namespace RedzoneTest
