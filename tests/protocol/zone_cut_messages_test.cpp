// Zone and battle messages that do not read whole: cut short, or with a
// negative count. Each changes nothing, sends nothing and logs one line that
// names the message and the field.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../server/LogCapture.h"
#include "MatchSupport.h"
#include "protocol/StateZone.h"

namespace {

using namespace protocol_test;
using GameStruct::GameMode;
using GameStruct::ItemType;
using GameStruct::PlayerState;

constexpr int32_t kHome = 1010;  // GameWorld's zone
constexpr int32_t kGroup = 1000;
constexpr int32_t kWeapon = 50;  // inventory indices set up by the fixture
constexpr int32_t kAmmo = 51;
constexpr int32_t kArmor = 52;

// Everything a zone or battle message could have changed.
struct Seen {
  std::vector<std::string> log;
  std::vector<std::string> notices;
  std::vector<int32_t> zoneItems;
  bool redZone = false;
  int32_t zoneId = 0;
  PlayerState state = PlayerState::ZONE;
  bool hidden = false, stopped = false;
  int32_t escapes = 0;
  float health = 0;
  std::vector<std::pair<int32_t, int32_t>> inventory;  // index, count
  int32_t armorIdx = 0, weaponIdx = 0;
  int32_t kills = 0;
  int vibrations = 0;
  bool sniperOpen = false;
  bool operator==(const Seen&) const = default;
};

Seen Look(MatchClient& c) {
  Seen s;
  s.log = c.Texts();
  s.notices.assign(c.Notices().begin(), c.Notices().end());
  if (const auto& zone = c.match().zoneData) {
    s.redZone = zone->RedZone;
    if (zone->ItemList)
      for (const auto& item : *zone->ItemList) s.zoneItems.push_back(item->Index);
  }
  const auto& me = c.player();
  s.zoneId = me.ZoneID;
  s.state = me.State;
  s.hidden = me.IsHide;
  s.stopped = me.IsStop;
  s.escapes = me.EscapeCount;
  s.health = me.Health;
  for (const auto& item : me.Inventory->ItemList) s.inventory.emplace_back(item->Index, item->Count);
  s.armorIdx = me.Inventory->ArmorIdx;
  s.weaponIdx = me.Inventory->WeaponIdx;
  s.kills = c.match().tempMaxKill;
  s.vibrations = c.vibrations;
  s.sniperOpen = c.world.canvas().sniper().sniperPanel->activeSelf();
  return s;
}

using transport_test::Bytes;

// A weapon lying in the zone.
Messages::ZoneItem Lying(int32_t index) {
  return {.ID = 1, .Index = index, .Type = ItemType::WEAPON, .Count = 1, .Durability = 10, .Weight = 1};
}

// The message's frame with only its first `keep` payload bytes, the length
// written again.
template <class M> Bytes Cut(const M& message, std::size_t keep) {
  Bytes bytes = Frame(message);
  bytes.resize(6 + keep);
  const auto len = static_cast<uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(len >> (8 * i));
  return bytes;
}

// The same without its last `drop` payload bytes.
template <class M> Bytes WithoutLast(const M& message, std::size_t drop) {
  return Cut(message, Frame(message).size() - 6 - drop);
}

// A frame of int32 fields written out by hand, for what no message holds: a
// negative count.
Bytes Int32s(PROTOCOL id, std::initializer_list<int32_t> fields) {
  Bytes payload;
  for (const int32_t v : fields)
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  return transport_test::frame(static_cast<int16_t>(id), payload);
}

// A weapon that fires bullets.
int32_t Gun() {
  for (const auto& [id, w] : GameWorld::Game().weaponData)
    if (w.BulletID > 0) return id;
  return 0;
}

int32_t OtherZone() {
  for (const auto& [point, id] : GameWorld::Game().GetMap(kGroup))
    if (id != kHome) return id;
  return 0;
}

struct Case {
  const char* name;
  std::function<void(MatchClient&)> setup;  // beyond the fixture's
  std::function<Bytes()> message;
  const char* field;  // "MESSAGE: field" in the log line
};

TEST(ZoneCutMessages, ChangeNothingSendNothingAndNameTheMessageAndField) {
  const std::vector<Case> cases = {
      // The second item's weight, bullet and supply flag and the two counts after it are cut.
      {"zone contents cut in the second item", nullptr,
       [] {
         return WithoutLast(
             Messages::ZoneDataRes{.zoneId = OtherZone(), .redZone = 1, .items = {Lying(11), Lying(12)}}, 20);
       },
       "ZONE_DATA_RES: items[1].Weight"},
      {"an item update with a negative count used to empty the zone", nullptr,
       [] { return Int32s(PROTOCOL::ZONE_ITEM_UPDATE_NOTIFY, {-1}); },
       "ZONE_ITEM_UPDATE_NOTIFY: items: negative count"},
      {"zone contents with a negative fight count", nullptr,
       [] { return Int32s(PROTOCOL::ZONE_DATA_RES, {OtherZone(), 1, 0, 0, -2}); },
       "ZONE_DATA_RES: battles: negative count"},
      {"an arrival without the red zone flag", nullptr,
       [] { return WithoutLast(Messages::ZonePlayerMoveSuccessRes{.zoneId = OtherZone(), .clearLog = 1}, 4); },
       "ZONE_PLAYER_MOVE_SUCCESS_RES: redZone"},
      // Written as outside TEAM, without the team.
      {"a player entering without the team a TEAM match carries",
       [](MatchClient& c) { c.player().Mode = GameMode::TEAM; },
       [] {
         return Frame(
             Messages::ZonePlayerEnter{.fromZone = OtherZone(), .toZone = kHome, .name = "Bravo", .playerId = 12});
       },
       "ZONE_PLAYER_ENTER: team"},
      {"an equip reply cut before its flag", nullptr,
       [] { return WithoutLast(Messages::ZonePlayerEquipRes{.result = 1, .idx = kArmor, .slot = 0, .equip = 1}, 4); },
       "ZONE_PLAYER_EQUIP_RES: equip"},
      {"a zombie's battle card cut before its dodge",
       [](MatchClient& c) { c.player().Mode = GameMode::ZOMBIE; },
       [] {
         return WithoutLast(
             Messages::BattleStartNotify{.mode = GameMode::ZOMBIE, .name = "UI_NPC_ZOMBIE_NAME", .health = 50}, 4);
       },
       "BATTLE_START_NOTIFY: dodge"},
      {"a sniper hit cut before the kill flag", nullptr,
       [] {
         return WithoutLast(
             Messages::ZoneSniperAttackRes{.outcome = 1, .damage = 12.5f, .name = "Bravo", .isCreature = 0}, 4);
       },
       "ZONE_SNIPER_ATTACK_RES: killed"},
      {"a blow cut before the defender",
       [](MatchClient& c) { c.player().State = PlayerState::BATTLE; },
       [] {
         return WithoutLast(Messages::BattleInfoNotify{.damage = 30,
                                                       .attackerName = "Bravo",
                                                       .attackerId = 12,
                                                       .defenderName = "Me",
                                                       .defenderHealth = 52},
                            4);
       },
       "BATTLE_INFO_NOTIFY: defenderId"},
      {"an escape result without the zone escaped to",
       [](MatchClient& c) { c.player().State = PlayerState::BATTLE; },
       [] {
         return WithoutLast(
             Messages::BattleResultNotify{.result = GameStruct::BattleResult::ESCAPE, .name = "Bravo", .id = 12}, 4);
       },
       "BATTLE_RESULT_NOTIFY: zoneId"},
      {"an escape that drops everything, cut before the escapes left",
       [](MatchClient& c) { c.player().State = PlayerState::BATTLE; },
       [] { return WithoutLast(Messages::BattleEscapeRes{.result = 1, .dropAll = 1}, 4); },
       "BATTLE_ESCAPE_RES: escapeCount"},
  };

  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LogCapture lines(LogCapture::Sinks::Beside);
    MatchClient c;
    ASSERT_GT(Gun(), 0);
    c.world.Add(ItemType::WEAPON, kWeapon, Gun());
    c.player().Inventory->WeaponIdx = kWeapon;
    c.world.Add(ItemType::BULLET, kAmmo, GameWorld::Game().GetWeapon(Gun()).BulletID, 5);
    c.world.Add(ItemType::ARMOR, kArmor, GameWorld::Game().armorData.begin()->first);
    c.Deliver(Messages::ZoneItemUpdateNotify{.items = {Lying(21)}});
    ASSERT_EQ(Look(c).zoneItems, std::vector<int32_t>{21});
    if (k.setup) k.setup(c);
    c.Forget();
    const Seen before = Look(c);

    c.Deliver({k.message()});
    EXPECT_EQ(Look(c), before);
    EXPECT_FALSE(c.NextRequest(std::chrono::milliseconds(50)));
    const auto logged = lines.Containing("message not read: ");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(k.field), std::string::npos) << logged[0];
  }
}

// The search is over whatever came back: a reply that does not read still
// ends the wait, and shows no list.
TEST(ZoneCutMessages, ASniperSearchReplyThatDoesNotReadEndsTheSearch) {
  MatchClient c;
  auto zoneMode = [&] { return c.world.canvas().actions().btnSniper->interactable; };
  c.world.Add(ItemType::WEAPON, kWeapon, 1);
  c.player().Inventory->WeaponIdx = kWeapon;
  const Messages::ZoneSniperSearchRes two{.result = 1, .targets = {{"Bravo", 12, 0, 0}, {"Bravo", 12, 0, 0}}};
  // A negative count, then two targets cut after the first's name and id.
  for (const Bytes& reply : {Int32s(PROTOCOL::ZONE_SNIPER_SEARCH_RES, {1, -1}), Cut(two, 4 + 4 + 7 + 4)}) {
    c.manager->Zone().SendSniperSearch();
    ASSERT_TRUE(c.NextRequest());
    ASSERT_FALSE(zoneMode());
    c.Deliver({reply});
    EXPECT_TRUE(zoneMode());
    EXPECT_FALSE(c.world.canvas().sniper().sniperPanel->activeSelf());
  }
}

}  // namespace
