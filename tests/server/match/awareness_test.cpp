// What a player hears of the others: told when it changes, not on a clock.

#include <functional>

#include "QuietMatch.h"

namespace RedzoneTest {
namespace {

using namespace RedzoneMatch;
using GameStruct::ItemType;
using Kestrel::CPacket;

bool Awareness(PROTOCOL id) {
  return id == PROTOCOL::ZONE_PLAYER_EXIST_NOTIFY || id == PROTOCOL::ZONE_PLAYER_ENTER ||
         id == PROTOCOL::ZONE_NEAR_BATTLE_NOTIFY;
}

class Awareness_ : public QuietMatch {
 protected:
  void SetUp() override {
    MatchSettings s = Quiet(MatchSettings::Fast());
    s.presenceRepeat = 60.0;
    s.encounterChance = 0.0;   // nobody comes to blows by chance
    s.creatureChance = 100.0;  // a creature to fight anywhere
    s.creatureHealth = 1.0f;   // and the fight ends at the first hit
    s.attackScale = 1.0;       // but lasts more than a tick
    s.itemsPerZoneMin = s.itemsPerZoneMax = 3;
    Begin(s);
  }

  // Awareness messages the listener got since the last call.
  std::vector<PROTOCOL> Heard() {
    std::vector<PROTOCOL> ids;
    for (const CPacket& p : out_.sent[kListener])
      if (Awareness(static_cast<PROTOCOL>(p.protocol_id))) ids.push_back(static_cast<PROTOCOL>(p.protocol_id));
    out_.sent[kListener].clear();
    out_.sentAt[kListener].clear();
    return ids;
  }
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
  Request(kOther, Messages::ZonePickupItemReq{.zoneId = map.zones[static_cast<size_t>(vehicleSlot)].id,
                                              .index = vehicleIndex});
  ASSERT_GT(Who(kOther).body->Inventory->VehicleIdx, 0);
  WalkTo(kOther, p, c);
  WalkTo(kListener, l, c);
  Run(1.0);
  Heard();

  const auto engine = [&] {
    Request(kOther, Messages::ZonePlayerStopReq{.vehicleIdx = Who(kOther).body->Inventory->VehicleIdx});
  };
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
         Request(kOther, Messages::ZoneNpcBattleReq{.id = creatureKind});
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

  // On foot, a move is heard only as far as footsteps carry: one zone.
  int32_t q = -1;  // a neighbour of P three zones from the listener
  for (const int32_t n : map.zones[static_cast<size_t>(p)].near)
    if (n >= 0 && MapGroup::Distance(map.zones[static_cast<size_t>(n)].at, map.zones[static_cast<size_t>(l)].at) == 3) q = n;
  if (q < 0) GTEST_SKIP() << "no zone three away";
  WalkTo(kOther, p);
  Request(kOther, Messages::ZoneDropItemReq{.zoneId = map.zones[static_cast<size_t>(p)].id,
                                           .index = Who(kOther).body->Inventory->VehicleIdx});
  ASSERT_EQ(Who(kOther).body->Inventory->VehicleIdx, 0);
  Run(5.0);
  Heard();
  const std::vector<Step> onFoot = {
      {"walks out of earshot", [&] { moveTo(q); }, {}},
      {"walks back, two zones away", [&] { moveTo(p); }, {}},
      {"walks next door", [&] { moveTo(c); }, {P::ZONE_PLAYER_ENTER}},
  };
  for (const Step& step : onFoot) {
    SCOPED_TRACE(step.change);
    step.act();
    Run(step.settle);
    EXPECT_EQ(Heard(), step.told);
  }
}

}  // namespace
}  // namespace RedzoneTest
