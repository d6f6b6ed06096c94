// What a player hears of the others: told when it changes, not on a clock.
// Two people and no bots on a quiet map (no red zone, bombing, rain or
// chance fights); the test walks them into place through their requests.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

#include "ClientMirror.h"
#include "server/match/Match.h"
#include "server/match/WorldFromData.h"

namespace RedzoneTest {
namespace {

using namespace RedzoneMatch;
using GameStruct::GameMode;
using GameStruct::ItemType;
using GameStruct::PlayerClassType;
using Kestrel::CPacket;

const WorldPtr& SharedWorld() {
  static const WorldPtr world = [] {
    Data::DataGame data(REDZONE_SOURCE_DIR "/assets/Data");
    return WorldFromData(data);
  }();
  return world;
}

constexpr int32_t kListener = 1;
constexpr int32_t kOther = 2;

struct Outbox : IMatchOutput {
  std::map<int32_t, std::vector<CPacket>> sent;
  void Send(int32_t playerId, CPacket packet) override { sent[playerId].push_back(AsReceived(packet)); }
  void PlayerFinished(int64_t, const PlayerResult&) override {}
  void MatchEnded(const MatchSummary&) override {}
};

bool Awareness(PROTOCOL id) {
  return id == PROTOCOL::ZONE_PLAYER_EXIST_NOTIFY || id == PROTOCOL::ZONE_PLAYER_ENTER ||
         id == PROTOCOL::ZONE_NEAR_BATTLE_NOTIFY;
}

MatchSettings QuietMap() {
  MatchSettings s = MatchSettings::Fast();
  s.presenceRepeat = 60.0;
  s.redZoneStart = s.redZoneAllRed = 1e9;
  s.aerialStart = 1e9;
  s.rainEarliest = s.rainLatest = 1e9;
  s.encounterChance = 0.0;
  s.creatureChance = 100.0;  // a creature to fight anywhere
  s.creatureHealth = 1.0f;   // and the fight ends at the first hit
  s.attackScale = 1.0;       // but lasts more than a tick
  s.itemsPerZoneMin = s.itemsPerZoneMax = 3;
  return s;
}

class Awareness_ : public ::testing::Test {
 protected:
  void SetUp() override {
    MatchDescription d;
    d.matchId = 5;
    d.mode = GameMode::SURVIVAL;
    d.layout.startUsers = 2;
    d.seed = 11;
    d.players.push_back({kListener, "Listener", PlayerClassType::SPECIAL_FORCES, GameStruct::TeamType::RED, false});
    d.players.push_back({kOther, "Other", PlayerClassType::SPECIAL_FORCES, GameStruct::TeamType::BLUE, false});
    match_ = std::make_unique<Match>(SharedWorld(), QuietMap(), d, out_);
    match_->Start();
  }

  const Match::Member& Who(int32_t id) const { return match_->Members()[static_cast<size_t>(match_->MemberIndex(id))]; }
  const MapGroup& Map() const { return match_->Map(); }

  void Request(int32_t id, PROTOCOL request, std::vector<int32_t> fields = {}) {
    CPacket packet = CPacket::create(static_cast<int16_t>(request));
    for (const int32_t f : fields) packet.push(f);
    CPacket in = AsReceived(packet);
    match_->OnRequest(id, in);
  }
  void Run(double seconds) {
    for (double t = 0; t < seconds; t += match_->Settings().tickSeconds) match_->Tick(match_->Settings().tickSeconds);
  }

  // Walks a player to a zone, one neighbour at a time, by the shortest way
  // that avoids `avoid`.
  void WalkTo(int32_t id, int32_t slot, int32_t avoid = -1) {
    for (int guard = 0; Who(id).slot != slot && guard < 100; ++guard) {
      std::map<int32_t, int32_t> cameFrom{{slot, slot}};
      std::deque<int32_t> open{slot};
      while (!open.empty()) {
        const int32_t at = open.front();
        open.pop_front();
        for (const int32_t n : Map().zones[static_cast<size_t>(at)].near)
          if (n >= 0 && (n != avoid || n == Who(id).slot) && !cameFrom.count(n)) cameFrom[n] = at, open.push_back(n);
      }
      ASSERT_TRUE(cameFrom.count(Who(id).slot)) << "no way";
      const int32_t next = cameFrom[Who(id).slot];
      Request(id, PROTOCOL::ZONE_PLAYER_MOVE_REQ, {Map().zones[static_cast<size_t>(next)].id});
      ASSERT_TRUE(Who(id).moving);
      while (Who(id).moving) Run(0.1);
    }
    ASSERT_EQ(Who(id).slot, slot);
  }

  // Awareness messages the listener got since the last call.
  std::vector<PROTOCOL> Heard() {
    std::vector<PROTOCOL> ids;
    for (const CPacket& p : out_.sent[kListener])
      if (Awareness(static_cast<PROTOCOL>(p.protocol_id))) ids.push_back(static_cast<PROTOCOL>(p.protocol_id));
    out_.sent[kListener].clear();
    return ids;
  }

  Outbox out_;
  std::unique_ptr<Match> match_;
};

TEST_F(Awareness_, EachChangeIsToldOnceAndAnUnchangedSoundOnlyAfterTheQuietSpell) {
  using P = PROTOCOL;
  const MapGroup& map = Map();
  // A zone with a vehicle on the floor, a creature's zone C next to the
  // listener's zone L, and P, another neighbour of C (two zones from L).
  int32_t vehicleSlot = -1, vehicleIndex = 0;
  for (size_t s = 0; s < map.zones.size() && vehicleSlot < 0; ++s)
    for (const auto& item : match_->ZoneItems(static_cast<int32_t>(s)))
      if (item->Type == ItemType::VEHICLE && item->Durability > 0 && match_->World().Vehicle(item->ID).Engine) {
        vehicleSlot = static_cast<int32_t>(s);
        vehicleIndex = item->Index;
        break;
      }
  ASSERT_GE(vehicleSlot, 0);
  int32_t c = -1, l = -1, p = -1;
  for (size_t s = 0; s < map.zones.size() && c < 0; ++s) {
    if (static_cast<int32_t>(s) == vehicleSlot) continue;
    std::vector<int32_t> near;
    for (const int32_t n : map.zones[s].near)
      if (n >= 0) near.push_back(n);
    if (near.size() >= 2) c = static_cast<int32_t>(s), l = near[0], p = near[1];
  }
  ASSERT_GE(c, 0);
  int32_t creatureKind = 0;
  for (const auto& creature : match_->Creatures())
    if (creature.alive && creature.slot == c) creatureKind = creature.npcId;
  ASSERT_NE(creatureKind, 0);

  WalkTo(kOther, vehicleSlot);
  Request(kOther, P::ZONE_PICKUP_ITEM_REQ, {map.zones[static_cast<size_t>(vehicleSlot)].id, vehicleIndex});
  ASSERT_GT(Who(kOther).body->Inventory->VehicleIdx, 0);
  WalkTo(kOther, p, c);
  WalkTo(kListener, l, c);
  Run(1.0);
  Heard();

  const auto engine = [&] { Request(kOther, P::ZONE_PLAYER_STOP_REQ, {Who(kOther).body->Inventory->VehicleIdx}); };
  const auto moveTo = [&](int32_t slot) { WalkTo(kOther, slot); };

  // Nothing changes: nothing is said, over many of the old five-second rounds.
  Run(40.0);
  EXPECT_TRUE(Heard().empty());

  struct Step {
    const char* change;
    std::function<void()> act;
    std::vector<P> told;
    double settle = 5.0;
  };
  const std::vector<Step> steps = {
      {"engine off two zones away: out of earshot", engine, {}},
      {"engine on two zones away", engine, {P::ZONE_PLAYER_EXIST_NOTIFY}},
      {"arrives next door (the move's own sentence)", [&] { moveTo(c); }, {P::ZONE_PLAYER_ENTER}},
      {"engine off next door", engine, {P::ZONE_PLAYER_EXIST_NOTIFY}},
      {"engine on next door", engine, {P::ZONE_PLAYER_EXIST_NOTIFY}},
      {"stays next door through the quiet spell", [&] { Run(55.0); }, {P::ZONE_PLAYER_EXIST_NOTIFY}},
      {"leaves (the move's own sentence)", [&] { moveTo(p); }, {P::ZONE_PLAYER_ENTER}},
      {"comes back", [&] { moveTo(c); }, {P::ZONE_PLAYER_ENTER}},
      {"fight starts next door",
       [&] {
         Request(kOther, P::ZONE_NPC_BATTLE_REQ, {creatureKind});
         Run(0.1);
         ASSERT_GE(Who(kOther).battle, 0);
       },
       {P::ZONE_NEAR_BATTLE_NOTIFY},
       0.0},
      {"fight ends, the winner is still there",
       [&] {
         while (Who(kOther).battle >= 0) Run(0.1);
       },
       {P::ZONE_PLAYER_EXIST_NOTIFY}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.act();
    Run(step.settle);
    EXPECT_EQ(Heard(), step.told);
    ASSERT_TRUE(Who(kOther).alive);
  }
  // And once more: a long unchanged stretch says nothing.
  Run(40.0);
  EXPECT_TRUE(Heard().empty());
}

}  // namespace
}  // namespace RedzoneTest
