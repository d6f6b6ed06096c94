// Zone and battle messages that do not read whole: cut short, or with a
// negative count. Each changes nothing, sends nothing and logs one line that
// names the message and the field.
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

// Lines logged while it lives, on top of the logger's own sinks. Made before
// the client's threads start and dropped after they stop.
class LogLines {
 public:
  LogLines() : sink_(std::make_shared<Sink>()), previous_(spdlog::default_logger()) {
    auto sinks = previous_->sinks();
    sinks.push_back(sink_);
    auto logger = std::make_shared<spdlog::logger>("cut", sinks.begin(), sinks.end());
    logger->set_level(spdlog::level::info);
    spdlog::set_default_logger(logger);
  }
  ~LogLines() { spdlog::set_default_logger(previous_); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  std::vector<std::string> Containing(const std::string& text) const { return sink_->Containing(text); }

 private:
  class Sink final : public spdlog::sinks::base_sink<std::mutex> {
   public:
    std::vector<std::string> Containing(const std::string& text) {
      std::lock_guard lock(mutex_);
      std::vector<std::string> out;
      for (const auto& l : lines_)
        if (l.find(text) != std::string::npos) out.push_back(l);
      return out;
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      lines_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

   private:
    std::vector<std::string> lines_;
  };

  std::shared_ptr<Sink> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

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

// A zone item's nine fields; `whole` false stops after the durability.
Msg& ZoneItem(Msg& m, int32_t index, bool whole = true) {
  m.i32(1).i32(index).i32(static_cast<int32_t>(ItemType::WEAPON)).i32(0).i32(1).f32(10);
  if (whole) m.f32(1).i32(0).i32(0);
  return m;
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
  std::function<Msg()> message;
  const char* field;  // "MESSAGE: field" in the log line
};

TEST(ZoneCutMessages, ChangeNothingSendNothingAndNameTheMessageAndField) {
  const std::vector<Case> cases = {
      {"zone contents cut in the second item", nullptr,
       [] {
         Msg m(PROTOCOL::ZONE_DATA_RES);
         m.i32(OtherZone()).i32(1).i32(2);
         ZoneItem(m, 11);
         return std::move(ZoneItem(m, 12, false));
       },
       "ZONE_DATA_RES: items[1].Weight"},
      {"an item update with a negative count used to empty the zone", nullptr,
       [] { return std::move(Msg(PROTOCOL::ZONE_ITEM_UPDATE_NOTIFY).i32(-1)); },
       "ZONE_ITEM_UPDATE_NOTIFY: items: negative count"},
      {"zone contents with a negative fight count", nullptr,
       [] { return std::move(Msg(PROTOCOL::ZONE_DATA_RES).i32(OtherZone()).i32(1).i32(0).i32(0).i32(-2)); },
       "ZONE_DATA_RES: battles: negative count"},
      {"an arrival without the red zone flag", nullptr,
       [] {
         Msg m(PROTOCOL::ZONE_PLAYER_MOVE_SUCCESS_RES);
         m.i32(OtherZone());
         m.p.push_object(GameStruct::NearZone{});
         return std::move(m.i32(1));
       },
       "ZONE_PLAYER_MOVE_SUCCESS_RES: redZone"},
      {"a player entering without the team a TEAM match carries",
       [](MatchClient& c) { c.player().Mode = GameMode::TEAM; },
       [] { return std::move(Msg(PROTOCOL::ZONE_PLAYER_ENTER).i32(OtherZone()).i32(kHome).str("Bravo").i32(12)); },
       "ZONE_PLAYER_ENTER: team"},
      {"an equip reply cut before its flag", nullptr,
       [] { return std::move(Msg(PROTOCOL::ZONE_PLAYER_EQUIP_RES).i32(1).i32(kArmor).i32(0)); },
       "ZONE_PLAYER_EQUIP_RES: equip"},
      {"a zombie's battle card cut before its dodge",
       [](MatchClient& c) { c.player().Mode = GameMode::ZOMBIE; },
       [] {
         return std::move(
             Msg(PROTOCOL::BATTLE_START_NOTIFY).str("UI_NPC_ZOMBIE_NAME").i32(0).i32(0).i32(0).i32(0).f32(50));
       },
       "BATTLE_START_NOTIFY: dodge"},
      {"a sniper hit cut before the kill flag", nullptr,
       [] { return std::move(Msg(PROTOCOL::ZONE_SNIPER_ATTACK_RES).i32(1).f32(12.5f).str("Bravo").i32(0)); },
       "ZONE_SNIPER_ATTACK_RES: killed"},
      {"a blow cut before the defender",
       [](MatchClient& c) { c.player().State = PlayerState::BATTLE; },
       [] {
         return std::move(
             Msg(PROTOCOL::BATTLE_INFO_NOTIFY).i16(0).i32(0).f32(30).str("Bravo").i32(12).i32(0).str("Me").f32(52));
       },
       "BATTLE_INFO_NOTIFY: defenderId"},
      {"an escape result without the zone escaped to",
       [](MatchClient& c) { c.player().State = PlayerState::BATTLE; },
       [] {
         return std::move(Msg(PROTOCOL::BATTLE_RESULT_NOTIFY)
                              .i16(static_cast<int16_t>(GameStruct::BattleResult::ESCAPE))
                              .str("Bravo")
                              .i32(12));
       },
       "BATTLE_RESULT_NOTIFY: zoneId"},
      {"an escape that drops everything, cut before the escapes left",
       [](MatchClient& c) { c.player().State = PlayerState::BATTLE; },
       [] { return std::move(Msg(PROTOCOL::BATTLE_ESCAPE_RES).i32(1).i32(1)); },
       "BATTLE_ESCAPE_RES: escapeCount"},
  };

  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LogLines lines;
    MatchClient c;
    ASSERT_GT(Gun(), 0);
    c.world.Add(ItemType::WEAPON, kWeapon, Gun());
    c.player().Inventory->WeaponIdx = kWeapon;
    c.world.Add(ItemType::BULLET, kAmmo, GameWorld::Game().GetWeapon(Gun()).BulletID, 5);
    c.world.Add(ItemType::ARMOR, kArmor, GameWorld::Game().armorData.begin()->first);
    c.Deliver(ZoneItem(Msg(PROTOCOL::ZONE_ITEM_UPDATE_NOTIFY).i32(1), 21));
    ASSERT_EQ(Look(c).zoneItems, std::vector<int32_t>{21});
    if (k.setup) k.setup(c);
    c.Forget();
    const Seen before = Look(c);

    c.Deliver(k.message());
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
  for (Msg reply : {std::move(Msg(PROTOCOL::ZONE_SNIPER_SEARCH_RES).i32(1).i32(-1)),
                    std::move(Msg(PROTOCOL::ZONE_SNIPER_SEARCH_RES).i32(1).i32(2).str("Bravo").i32(12))}) {
    c.manager->Zone().SendSniperSearch();
    ASSERT_TRUE(c.NextRequest());
    ASSERT_FALSE(zoneMode());
    c.Deliver(reply);
    EXPECT_TRUE(zoneMode());
    EXPECT_FALSE(c.world.canvas().sniper().sniperPanel->activeSelf());
  }
}

}  // namespace
