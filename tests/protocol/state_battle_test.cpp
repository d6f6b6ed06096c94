// A fight narrated from a scripted server: the exchange lines, the battle
// end by result and the escapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "MatchSupport.h"
#include "protocol/StateBattle.h"

namespace {

using namespace protocol_test;
using GameStruct::ItemType;
using GameStruct::PlayerState;

constexpr int32_t kMe = 7;  // GameWorld's player
// Weapon id 0, which the game tables name with UI_WEAPON_HANDS.
constexpr int32_t kHands = 0;

// Takes the effect as a plain number so that a test can also send one outside the enum. An id of 0
// marks a creature, whose name is a text key; players carry their own id and a literal name.
Messages::BattleInfoNotify Info(int16_t effect, float damage, const std::string& attacker, int32_t attackerId,
                                const std::string& defender, float health, int32_t defenderId, int32_t weapon = kHands,
                                int32_t bullet = 0) {
  return {.effect = static_cast<GameStruct::BattleEffect>(effect),
          .weaponId = weapon,
          .damage = damage,
          .attackerName = attacker,
          .attackerId = attackerId,
          .bulletId = bullet,
          .defenderName = defender,
          .defenderHealth = health,
          .defenderId = defenderId};
}

// Channels made from bytes are rarely exact as floats, hence the tolerance. It is far below one
// byte step (about 0.0039), so neighbouring colours still differ. Alpha is compared exactly.
bool Same(const engine::Color& a, const engine::Color& b) {
  return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f && std::abs(a.b - b.b) < 1e-4f && a.a == b.a;
}

struct BattleTest : ::testing::Test {
  // Puts the player in battle first, since messages are handed to the handler of the player's
  // current state.
  BattleTest() { c.player().State = PlayerState::BATTLE; }
  const Data::DataGame& game() { return GameWorld::Game(); }
  MatchClient c;
};

TEST_F(BattleTest, ACriticalOnTheLocalPlayerIsTruncatedColouredAndApplied) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    c.Forget();
    c.profile().optBlack = dark;
    // Put back on each pass, because the first one leaves the player at 70.
    c.player().Health = 82;
    // The figures are chosen to tell the roundings apart: damage 12.7 is cut to 12, so 82 becomes
    // 70, where the uncut value would give 69.3. The health line rounds the sent 69.6 up to 70.
    c.Deliver(Info(1, 12.7f, "UI_NPC_STRAY_DOG_NAME", 0, "Alpha", 69.6f, kMe));

    const auto& e = c.Entries();
    ASSERT_EQ(e.size(), 3u);
    const std::string dog = c.Text("UI_NPC_STRAY_DOG_NAME");
    const std::string hands = c.Text("UI_WEAPON_HANDS");
    EXPECT_EQ(e[0].text, c.TextValue("CODE_WPN_FIST_ATTACK", {dog, hands})) << "the creature's key is localized";
    EXPECT_EQ(e[0].space, 1);
    EXPECT_FALSE(e[0].color) << "the attack line has the default colour";

    EXPECT_NE(e[1].text.find("12"), std::string::npos) << e[1].text;
    EXPECT_EQ(e[1].text.find("12.7"), std::string::npos) << e[1].text;
    EXPECT_EQ(e[1].space, 0);
    ASSERT_TRUE(e[1].color);
    EXPECT_TRUE(Same(*e[1].color, engine::Color::RGB(245, 105, 66))) << "orange-red in both themes";

    EXPECT_EQ(e[2].text, c.TextValue("CODE_BATTLE_HEALTH", {"Alpha", "70"})) << "health rounded";
    ASSERT_TRUE(e[2].color);
    EXPECT_TRUE(Same(*e[2].color, engine::Color::RGB(78, 145, 252))) << "blue: the local player defends";
    EXPECT_FLOAT_EQ(c.player().Health, 70) << "12 applied, not 12.7";
  }
}

// A hit on the local player that its health did not fully feel says the
// gear took the rest; a hit felt in full says nothing more.
TEST_F(BattleTest, AHitTheGearAbsorbedSaysSo) {
  // The absorbed part is the damage less the health actually lost. 100 hit by 3 and still at 100
  // gives 3; 100 hit by 10 and left at 96 gives 10 - 4 = 6. From 5 to 0 just 5 of the 10 is felt,
  // but the health ran out, so no gear is credited.
  const struct {
    float before, damage, after;
    const char* absorbed;  // nullptr: no such line
  } cases[] = {{100, 3, 100, "3"}, {100, 10, 96, "6"}, {80, 10, 70, nullptr}, {100, 0, 100, nullptr}, {5, 10, 0, nullptr}};
  for (const auto& k : cases) {
    c.Forget();
    c.player().Health = k.before;
    c.Deliver(Info(0, k.damage, "Bob", 9, "Alpha", k.after, kMe));
    const auto texts = c.Texts();
    const std::string line = k.absorbed ? c.TextValue("CODE_BATTLE_ARMOR_ABSORB", {"Alpha", k.absorbed}) : "";
    const bool found = std::find(texts.begin(), texts.end(), line) != texts.end();
    EXPECT_EQ(found, k.absorbed != nullptr) << k.before << " hit by " << k.damage;
    if (k.absorbed) {
      EXPECT_EQ(texts.back(), c.TextValue("CODE_BATTLE_HEALTH", {"Alpha", std::to_string(static_cast<int>(k.after))}))
          << "the health line closes the exchange";
    }
  }
}

TEST_F(BattleTest, FiguresOutOfRangeAreShownWithinItAndAppliedAsSent) {
  struct Case {
    float damage, health;
    int32_t defender;
    const char* damageShown;
    const char* healthShown;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Shown damage stops at 0 from below. Shown health runs from 0 to 100 for the local player, and
  // up to 1000000000 for anybody else. NaN and 3e38 have no int value, so they have to be brought
  // into range before any conversion.
  const Case cases[] = {
      {-12, 228796, kMe, "0", "100"},
      {5, -40, kMe, "5", "0"},
      {5, nan, 99, "5", "0"},
      {5, 3e38f, 99, "5", "1000000000"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.damage) + " " + std::to_string(k.health));
    c.Forget();
    c.player().Health = 50;
    c.Deliver(Info(1, k.damage, "UI_NPC_STRAY_DOG_NAME", 0, k.defender == kMe ? "Alpha" : "Bravo", k.health, k.defender));
    const auto& e = c.Entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_NE(e[1].text.find(k.damageShown), std::string::npos) << e[1].text;
    EXPECT_EQ(e[1].text.find('-'), std::string::npos) << e[1].text;
    EXPECT_EQ(e[2].text, c.TextValue("CODE_BATTLE_HEALTH", {k.defender == kMe ? "Alpha" : "Bravo", k.healthShown}));
    // The message claims a health of -40, yet the player ends at 50 - 5 = 45: the local health
    // follows the damage, and the health figure serves the text.
    if (k.defender == kMe && k.damage > 0) {
      EXPECT_FLOAT_EQ(c.player().Health, 50 - k.damage) << "applied as sent";
    }
  }
}

TEST_F(BattleTest, OutcomeLinesByEffect) {
  c.player().Health = 90;
  const auto& fist = game();
  const GameStruct::Weapon hands = fist.GetWeapon(kHands);
  struct Case {
    int16_t effect;
    std::size_t lines;  // attack, outcome, health
    engine::Color light;
  };
  // Both misses end after the outcome line, as there is no new health to report. The other two
  // effects write all three lines.
  const Case cases[] = {
      {0, 3, engine::Color{0, 0, 0, 1}},       // normal: black on the light theme
      {2, 2, engine::Color::Grey(0.3f)},       // miss: no health line
      {3, 3, engine::Color::Grey(0.2f)},       // smash
      {4, 2, engine::Color::Grey(0.3f)},       // smash miss
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.effect);
    c.Forget();
    c.Deliver(Info(k.effect, 4.f, "Alpha", kMe, "UI_NPC_STRAY_DOG_NAME", 30.f, 0));
    const auto& e = c.Entries();
    ASSERT_EQ(e.size(), k.lines);
    ASSERT_TRUE(e[1].color);
    EXPECT_TRUE(Same(*e[1].color, k.light));
    if (k.effect == 3) {
      // The defender comes first in this text, then the weapon, then the damage without decimals:
      // 4.f is shown as 4.
      EXPECT_EQ(e[1].text, c.TextValue(hands.SmashAlias.c_str(), {c.Text("UI_NPC_STRAY_DOG_NAME"),
                                                                   c.Text(hands.NameAlias.c_str()), "4"}))
          << "the smash key itself, not a group";
    }
    if (k.lines == 3) {
      ASSERT_TRUE(e[2].color);
      EXPECT_TRUE(Same(*e[2].color, engine::Color::RGB(252, 78, 78))) << "red: someone else defends";
    }
  }
  EXPECT_FLOAT_EQ(c.player().Health, 90) << "the local attacker takes nothing";

  c.Forget();
  c.Deliver(Info(9, 4.f, "Alpha", kMe, "UI_NPC_STRAY_DOG_NAME", 30.f, 0));
  EXPECT_EQ(c.Entries().size(), 2u) << "an unknown effect: attack and health lines only";
}

TEST_F(BattleTest, TheLocalAttackerSpendsOneRoundOfTheBulletUsed) {
  const int32_t bulletId = 1;
  c.world.Add(ItemType::BULLET, 50, bulletId, 5);
  // The round is charged by the bullet id in the message, even though the weapon named is the bare
  // hands. The stock goes from 5 to 4; index 50 plays no part in the lookup by id.
  c.Deliver(Info(0, 10.f, "Alpha", kMe, "Bravo", 50.f, 12, kHands, bulletId));
  EXPECT_EQ(c.player().Inventory->GetBullet(bulletId)->Count, 4);
  c.Deliver(Info(0, 10.f, "Bravo", 12, "Alpha", 50.f, kMe, kHands, bulletId));
  EXPECT_EQ(c.player().Inventory->GetBullet(bulletId)->Count, 4) << "someone else's shot";
}

TEST_F(BattleTest, AWinCountsKillsOnlyForPlayersOutsideTheTutorial) {
  using GameStruct::BattleResult;
  using GameStruct::GameMode;
  struct Case {
    const char* what;
    int32_t id;
    bool tutorial;
    int kills;
  };
  // The first two cases each break one condition: id 0 is no player, and a tutorial win over id 12
  // does not count. The third meets both and adds one kill.
  const Case cases[] = {{"a creature", 0, false, 0}, {"a player in the tutorial", 12, true, 0}, {"a player", 12, false, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c.Forget();
    c.player().State = PlayerState::BATTLE;
    c.player().ZoneID = 1010;
    c.match().isTutorial = k.tutorial;
    // The client is shared by the three cases, so the counters and the log's speed flag are reset
    // on each pass; otherwise an earlier case could satisfy the checks below.
    c.match().tempMaxKill = 0;
    c.profile().record.ModeKill[GameMode::SURVIVAL] = 4;
    c.world.log().fastWrite = false;
    c.Deliver(Messages::BattleResultNotify{
        .result = BattleResult::WIN, .name = k.id ? "Bravo" : "UI_NPC_STRAY_DOG_NAME", .id = k.id});

    EXPECT_EQ(c.player().State, PlayerState::ZONE);
    EXPECT_EQ(c.match().tempMaxKill, k.kills);
    EXPECT_EQ(c.profile().record.ModeKill[GameMode::SURVIVAL], 4 + k.kills);
    // Read back from the store and not from the profile in memory, so a handler that changed the
    // counters without saving them would be caught.
    const auto stored = c.world.profile().Store().GetRecord("record");
    ASSERT_TRUE(stored) << "saved";
    EXPECT_EQ(stored->ModeKill.at(GameMode::SURVIVAL), 4 + k.kills);
    EXPECT_TRUE(c.world.log().fastWrite);
    ASSERT_EQ(c.Notices().size(), 1u);
    EXPECT_EQ(c.Texts().back(), c.Notices().back());
    // The tutorial's text replaces the opponent's name, a creature's key is localized, and a real
    // player's name is used as sent.
    const std::string beaten = k.tutorial ? c.Text("CODE_TUTORIAL_BOT") : k.id ? "Bravo" : c.Text("UI_NPC_STRAY_DOG_NAME");
    EXPECT_EQ(c.Notices().back(), c.TextValue("CODE_BATTLE_WIN", {beaten}));

    const auto req = c.NextRequest();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->id, PROTOCOL::ZONE_DATA_REQ);
    EXPECT_EQ(ReadWhole<Messages::ZoneDataReq>(req->payload).zoneId, 1010) << "the player's zone";
  }
  c.match().isTutorial = false;
}

TEST_F(BattleTest, ALossKeepsTheBattleAndOtherEndsLeaveIt) {
  using GameStruct::BattleResult;
  c.Deliver(Messages::BattleResultNotify{.result = BattleResult::LOSE, .name = "Bravo", .id = 12});
  EXPECT_EQ(c.player().State, PlayerState::BATTLE);
  EXPECT_EQ(c.Notices().back(), c.TextValue("CODE_BATTLE_LOSE", {"Bravo"}));
  // An absent request can be shown just by waiting, so the wait is kept short.
  EXPECT_FALSE(c.NextRequest(std::chrono::milliseconds(100))) << "no zone data after a loss";

  for (const auto r : {BattleResult::EXIT, BattleResult::OTHER}) {
    c.player().State = PlayerState::BATTLE;
    c.Deliver(Messages::BattleResultNotify{.result = r, .name = "Bravo", .id = 12});
    EXPECT_EQ(c.player().State, PlayerState::ZONE);
    EXPECT_EQ(c.Notices().back(),
              c.TextValue(r == BattleResult::EXIT ? "CODE_BATTLE_EXIT" : "CODE_BATTLE_OTHER", {"Bravo"}));
    const auto req = c.NextRequest();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->id, PROTOCOL::ZONE_DATA_REQ);
  }
  c.world.log().fastWrite = false;
  c.player().State = PlayerState::BATTLE;
  // 7 stands for a result the handler has no case for. The player must stay in battle, since
  // nothing says how it ended.
  c.Deliver(Messages::BattleResultNotify{.result = static_cast<BattleResult>(7), .name = "Bravo", .id = 12});
  EXPECT_TRUE(c.world.log().fastWrite) << "an unknown result only speeds up the log";
  EXPECT_EQ(c.player().State, PlayerState::BATTLE);
}

TEST_F(BattleTest, TheEscapeDirectionLetsTheVerticalOffsetWin) {
  using GameStruct::BattleResult;
  const auto& grid = game().GetMap(1000);
  const GameStruct::Point from = game().GetZone(1000, 1010).Coordinate;
  // Turns an offset from zone 1010 into the id of the zone there, or 0 when the grid has no such
  // cell.
  auto at = [&](int dx, int dy) -> int32_t {
    auto it = grid.find(GameStruct::Point(from.X + dx, from.Y + dy));
    return it == grid.end() ? 0 : it->second;
  };
  struct Case {
    int dx, dy;
    const char* key;  // null: no direction word
  };
  // Positive dy is south. At (1, 1) both offsets are set and the vertical one decides, giving
  // south and not east. (2, 0) is two cells away, so no direction is named and the text receives
  // an empty word.
  const Case cases[] = {{1, 1, "CODE_DIRECTION_SOUTH"}, {-1, 0, "CODE_DIRECTION_WEST"}, {2, 0, nullptr}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.dx) + "," + std::to_string(k.dy));
    const int32_t target = at(k.dx, k.dy);
    ASSERT_NE(target, 0) << "the Seoul grid has that cell";
    // Each escape ends the battle, so the state is restored, and the zone is the origin the
    // offsets are measured from.
    c.player().State = PlayerState::BATTLE;
    c.player().ZoneID = 1010;
    c.Deliver(
        Messages::BattleResultNotify{.result = BattleResult::ESCAPE, .name = "Bravo", .id = 12, .zoneId = target});
    EXPECT_EQ(c.Notices().back(), c.TextValue("CODE_BATTLE_ESCAPE", {"Bravo", k.key ? c.Text(k.key) : ""}));
    EXPECT_EQ(c.player().State, PlayerState::ZONE);
    const auto req = c.NextRequest();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->id, PROTOCOL::ZONE_DATA_REQ);
  }
}

TEST_F(BattleTest, EscapeRequestsNeedEscapesLeftAndABattle) {
  // Each of the first two attempts fails one condition: no escapes left, then the wrong state. The
  // last one has an escape and a battle, and is sent.
  c.player().EscapeCount = 0;
  c.manager->Battle().SendEscape();
  EXPECT_FALSE(c.NextRequest(std::chrono::milliseconds(100))) << "none left";
  c.player().EscapeCount = 1;
  c.player().State = PlayerState::ZONE;
  c.manager->Battle().SendEscape();
  EXPECT_FALSE(c.NextRequest(std::chrono::milliseconds(100))) << "not in battle";
  c.player().State = PlayerState::BATTLE;
  c.manager->Battle().SendEscape();
  const auto req = c.NextRequest();
  ASSERT_TRUE(req);
  EXPECT_EQ(req->id, PROTOCOL::BATTLE_ESCAPE_REQ);
  EXPECT_TRUE(req->payload.empty());
}

TEST_F(BattleTest, AnEscapeThatDropsAllKeepsTheVehicleAndEveryEscapeCostsOne) {
  auto& inv = *c.player().Inventory;
  c.world.Add(ItemType::WEAPON, 31, 1);
  c.world.Add(ItemType::VEHICLE, 32, 2, 1, 20);
  c.world.Add(ItemType::BULLET, 33, 1, 6);
  // Marks index 32 as the vehicle in use, the item that must survive when everything is dropped.
  inv.VehicleIdx = 32;
  c.player().EscapeCount = 3;

  c.Deliver(Messages::BattleEscapeRes{.result = 0});
  EXPECT_EQ(c.Notices().back(), c.Text("CODE_BATTLE_ESCAPE_FAIL"));
  // A failed escape is charged too: 3 becomes 2 here, and the two successes below bring it to 0.
  EXPECT_EQ(c.player().EscapeCount, 2);
  EXPECT_EQ(inv.ItemList.size(), 3u);

  c.Deliver(Messages::BattleEscapeRes{.result = 1, .dropAll = 0, .escapeCount = 0});
  EXPECT_EQ(c.Notices().back(), c.Text("CODE_BATTLE_ESCAPE_SUCCESS"));
  EXPECT_EQ(inv.ItemList.size(), 3u);

  c.Deliver(Messages::BattleEscapeRes{.result = 1, .dropAll = 1, .escapeCount = 0});
  EXPECT_EQ(c.Notices().back(), c.Text("CODE_BATTLE_ESCAPE_DROP"));
  ASSERT_EQ(inv.ItemList.size(), 1u);
  EXPECT_EQ(inv.ItemList[0]->Index, 32);
  EXPECT_EQ(c.player().EscapeCount, 0);
}

// Without the death check the hit would cost 10 health and the win would move the player to ZONE.
// Both messages go out while the state is still BATTLE, so the battle handler itself has to ignore
// them.
TEST_F(BattleTest, NothingOfAFightIsReadOnceThePlayerIsDead) {
  c.match().isDeath = true;
  c.player().Health = 50;
  c.Deliver(Info(0, 10.f, "Bravo", 12, "Alpha", 40.f, kMe));
  c.Deliver(Messages::BattleResultNotify{.result = GameStruct::BattleResult::WIN, .name = "Bravo", .id = 12});
  EXPECT_TRUE(c.Entries().empty());
  EXPECT_FLOAT_EQ(c.player().Health, 50);
  EXPECT_EQ(c.player().State, PlayerState::BATTLE);
}

}  // namespace
