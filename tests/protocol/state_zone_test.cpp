// The zone handler against a scripted server: moving and its refusals, the
// awareness sentences, zone contents, pickups, equipment, the battle start
// and sniping.
#include <gtest/gtest.h>

#include "MatchSupport.h"
#include "protocol/GameRequests.h"
#include "protocol/StateZone.h"
#include "session/Session.h"
#include "ui/log/LogLists.h"

namespace {

using namespace protocol_test;
using GameStruct::ConsumableType;
using GameStruct::Direction;
using GameStruct::GameMode;
using GameStruct::Item;
using GameStruct::ItemType;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
using GameStruct::Point;
using Protocol::StateZone;

constexpr int32_t kMe = 7;       // GameWorld's player
constexpr int32_t kHome = 1010;  // and its Seoul zone
constexpr int32_t kGroup = 1000;

int32_t I32(auto e) { return static_cast<int32_t>(e); }

int32_t ReadInt(const transport_test::Bytes& b, std::size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
                              static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

Item MakeItem(ItemType type, int32_t index, int32_t id, int32_t count = 1, float weight = 0, float durability = 0) {
  Item it;
  it.Type = type;
  it.Index = index;
  it.ID = id;
  it.Count = count;
  it.Weight = weight;
  it.Durability = durability;
  return it;
}

// The nine-field record of an item lying in a zone.
Msg& ZoneItem(Msg& m, const Item& it) {
  return m.i32(it.ID).i32(it.Index).i32(I32(it.Type)).i32(I32(it.ConsumType)).i32(it.Count).f32(it.Durability)
      .f32(it.Weight).i32(it.BulletID).i32(it.IsSupply ? 1 : 0);
}

struct Fight {
  std::string first;
  bool firstPlayer;
  std::string second;
  bool secondPlayer;
};

struct ZoneTest : ::testing::Test {
  ZoneTest() { UI::AttachRequests(c.world.canvas(), c.world.log(), requests); }

  const Data::DataGame& game() { return GameWorld::Game(); }
  UI::CanvasGame& canvas() { return c.world.canvas(); }
  UI::ScrollCtrl& log() { return c.world.log(); }
  GameStruct::Inventory& inv() { return *c.player().Inventory; }

  Point Home() { return game().GetZone(kGroup, kHome).Coordinate; }
  // The zone at an offset from the player's; the test fails when there is none.
  int32_t ZoneAt(Point offset) {
    const auto& map = game().GetMap(kGroup);
    auto it = map.find(Home() + offset);
    EXPECT_NE(it, map.end()) << "no zone at offset " << offset.X << "," << offset.Y;
    return it == map.end() ? 0 : it->second;
  }

  std::string Mode() {
    auto on = [](const UI::CanvasGame::ButtonRef& b) { return b && b->interactable; };
    auto& s = canvas();
    const bool pad = s.rightColumn().buttonCtrl && s.rightColumn().buttonCtrl->leftButton &&
                     s.rightColumn().buttonCtrl->leftButton->interactable;
    if (on(s.actions().btnSniper)) return "ZONE";
    if (on(s.actions().btnInvenWeapon)) return "BATTLE";
    if (!on(s.actions().btnMap)) return "LOBBY";
    return pad ? "SMOKE" : "PROGRESS";
  }
  std::vector<UI::UIProgress*> Bars() {
    std::vector<UI::UIProgress*> out;
    for (auto* bar : log().node().GetComponentsInChildren<UI::UIProgress>(true))
      if (!bar->pendingDestroy()) out.push_back(bar);
    return out;
  }
  // No request reached the server.
  void NothingSent() {
    auto r = c.NextRequest(std::chrono::milliseconds(100));
    EXPECT_FALSE(r) << "sent " << static_cast<int>(r->id);
  }

  Msg Enter(int32_t from, int32_t to, const std::string& name, int32_t id, std::optional<int16_t> team = {}) {
    Msg m(PROTOCOL::ZONE_PLAYER_ENTER);
    m.i32(from).i32(to).str(name).i32(id);
    if (team) m.i16(*team);
    return m;
  }
  Msg Exist(const std::vector<int32_t>& zones) {
    Msg m(PROTOCOL::ZONE_PLAYER_EXIST_NOTIFY);
    m.i32(static_cast<int32_t>(zones.size()));
    for (int32_t z : zones) m.i32(z);
    return m;
  }
  Msg MoveSuccess(int32_t zone, const std::map<Direction, int32_t>& near, bool clear, bool red) {
    Msg m(PROTOCOL::ZONE_PLAYER_MOVE_SUCCESS_RES);
    m.i32(zone);
    GameStruct::NearZone n;
    n.Near = near;
    m.p.push_object(n);
    m.i32(clear ? 1 : 0).i32(red ? 1 : 0);
    return m;
  }
  Msg ZoneData(int32_t zone, bool red, const std::vector<Item>& items, const std::vector<int32_t>& npcs = {},
               const std::vector<Fight>& fights = {}) {
    Msg m(PROTOCOL::ZONE_DATA_RES);
    m.i32(zone).i32(red ? 1 : 0).i32(static_cast<int32_t>(items.size()));
    for (const auto& it : items) ZoneItem(m, it);
    m.i32(static_cast<int32_t>(npcs.size()));
    for (int32_t n : npcs) m.i32(n);
    m.i32(static_cast<int32_t>(fights.size()));
    for (const auto& f : fights) m.str(f.first).i32(f.firstPlayer ? 1 : 0).str(f.second).i32(f.secondPlayer ? 1 : 0);
    return m;
  }
  Msg ItemUpdate(const std::vector<Item>& items) {
    Msg m(PROTOCOL::ZONE_ITEM_UPDATE_NOTIFY);
    m.i32(static_cast<int32_t>(items.size()));
    for (const auto& it : items) ZoneItem(m, it);
    return m;
  }
  Msg Picked(const Item& it) {
    Msg m(PROTOCOL::ZONE_PICKUP_ITEM_RES);
    m.i32(1).item(it);
    return m;
  }
  Msg Equip(int32_t idx, int32_t slot, bool on) {
    Msg m(PROTOCOL::ZONE_PLAYER_EQUIP_RES);
    m.i32(1).i32(idx).i32(slot).i32(on ? 1 : 0);
    return m;
  }

  // The typed log: the log runs and everything queued is shown.
  void ShowLog() {
    log().node().SetActive(true);
    log().FastWrite();
    c.world.DrainLog();
  }
  engine::Node* ItemListRow() {
    for (engine::Node* row : log().node().children())
      if (!row->pendingDestroy() && row->name.find("Item") != std::string::npos) return row;
    return nullptr;
  }
  // The list's children in order: "Title:<text>", then the entries' names.
  std::vector<std::string> ItemListParts() {
    std::vector<std::string> out;
    engine::Node* row = ItemListRow();
    if (!row) return out;
    for (engine::Node* part : row->children()) {
      if (part->pendingDestroy()) continue;
      if (part->name == "Title")
        out.push_back("Title:" + part->GetComponent<UI::TypingText>()->resultText);
      else
        out.push_back(part->name);
    }
    return out;
  }

  MatchClient c;
  Protocol::GameRequests requests;
};

// --- awareness ---

TEST_F(ZoneTest, DirectionSentencesForPlayersEnteringLeavingAndSeenAround) {
  const std::string east = c.Text("CODE_DIRECTION_EAST");
  c.Deliver(Enter(ZoneAt({1, 0}), kHome, "Bravo", 12));
  c.Deliver(Enter(kHome, ZoneAt({0, -1}), "Bravo", 12));
  ASSERT_EQ(c.Texts().size(), 2u);
  EXPECT_EQ(c.Texts()[0], c.TextValue("CODE_FROM_ENTER", {"Bravo", east}));
  EXPECT_EQ(c.Texts()[1], c.TextValue("CODE_FROM_LEAVE", {"Bravo", c.Text("CODE_DIRECTION_NORTH")}));
  EXPECT_EQ(c.Entries()[0].space, 1);

  struct Case {
    Point at;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{2, 0}, c.TextValue("CODE_FROM_FAR", {east})},
      {{1, 0}, c.TextValue("CODE_FROM_NEAR", {east})},
      {{1, 1}, c.TextValue("CODE_FROM_FAR", {c.Text("CODE_DIRECTION_SE")})},
      {{2, 1}, ""},
      {{0, 0}, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.at.X) + "," + std::to_string(k.at.Y));
    c.Forget();
    c.Deliver(Exist({ZoneAt(k.at)}));
    if (k.want.empty())
      EXPECT_TRUE(c.Texts().empty());
    else
      EXPECT_EQ(c.Texts(), std::vector<std::string>{k.want});
  }

  c.Forget();
  c.Deliver(Enter(ZoneAt({1, 0}), kHome, "Alpha", kMe));
  EXPECT_TRUE(c.Texts().empty()) << "the player's own move is silent";
  c.Deliver(Enter(ZoneAt({1, 0}), kHome, "<b>x", 12));
  EXPECT_EQ(engine::StripRichText(c.Texts().at(0)), c.TextValue("CODE_FROM_ENTER", {"<b>x", east}))
      << "a name's '<' stays a character";
}

TEST_F(ZoneTest, TeamMatesMoveSilentlyAndTheTeamIsReadOnlyInTeamMode) {
  const int32_t east = ZoneAt({1, 0});
  c.Deliver(Enter(east, kHome, "Bravo", 12));
  EXPECT_EQ(c.Texts().size(), 1u) << "no team field outside TEAM mode";

  c.player().Mode = GameMode::TEAM;
  c.player().TeamType = GameStruct::TeamType::BLUE;
  c.Forget();
  c.Deliver(Enter(east, kHome, "Mate", 12, I32(GameStruct::TeamType::BLUE)));
  EXPECT_TRUE(c.Texts().empty()) << "a team mate";
  c.Deliver(Enter(east, kHome, "Foe", 13, I32(GameStruct::TeamType::RED)));
  ASSERT_EQ(c.Texts().size(), 1u);
  EXPECT_EQ(c.Texts()[0], c.TextValue("CODE_FROM_ENTER", {"Foe", c.Text("CODE_DIRECTION_EAST")}));
  EXPECT_TRUE(c.Entries()[0].awareness);
}

TEST_F(ZoneTest, FightsNearbyAreNamedByDirectionWithinTwoZones) {
  Msg near(PROTOCOL::ZONE_NEAR_BATTLE_NOTIFY);
  c.Deliver(near.i32(ZoneAt({0, 1})));
  Msg own(PROTOCOL::ZONE_NEAR_BATTLE_NOTIFY);
  c.Deliver(own.i32(kHome));
  Msg far(PROTOCOL::ZONE_NEAR_BATTLE_NOTIFY);
  c.Deliver(far.i32(ZoneAt({2, 1})));
  EXPECT_EQ(c.Texts(), std::vector<std::string>{c.TextValue("CODE_BATTLE_NOTIFY", {c.Text("CODE_DIRECTION_SOUTH")})});
  EXPECT_TRUE(c.Entries().back().awareness) << "what the player hears of others";
}

// --- moving ---

TEST_F(ZoneTest, RefusedMovesSayWhyInOrderAndSendNothing) {
  c.world.Add(ItemType::VEHICLE, 60, 4, 1, 20);
  auto setup = [&](bool wrecked, bool stop, bool hide, bool box) {
    inv().VehicleIdx = 60;
    inv().VehicleItem()->Durability = wrecked ? 0 : 20;
    c.player().IsStop = stop;
    c.player().IsHide = hide;
    (*c.player().ActiveItem)[ConsumableType::LARGE_BOX] = box ? 1 : 0;
  };
  struct Case {
    bool wrecked, stop, hide, box;
    const char* want;
  };
  for (const Case k : {Case{false, false, true, false, "CODE_HIDE_CANT"}, Case{false, true, true, false, "CODE_ENGINE_CANT"},
                       Case{true, true, true, true, "CODE_VEHICLE_CANT"}, Case{false, false, false, true, "CODE_BOX_CANT"}}) {
    SCOPED_TRACE(k.want);
    c.Forget();
    setup(k.wrecked, k.stop, k.hide, k.box);
    StateZone::TryMove(ZoneAt({1, 0}));
    EXPECT_EQ(c.Notices(), std::deque<std::string>{c.Text(k.want)});
    EXPECT_TRUE(Bars().empty());
    NothingSent();
  }
}

TEST_F(ZoneTest, TravelTimeIsTheVehiclesMobilityAndTheCarRacerIsFaster) {
  const float walking = game().GetVehicle(0).Mobility;
  const float motorcycle = game().GetVehicle(4).Mobility;
  ASSERT_FLOAT_EQ(game().GetClass(PlayerClassType::CAR_RACER).Value3, 20);
  struct Case {
    PlayerClassType cls;
    bool vehicle;
    float want;
  };
  for (const Case k : {Case{PlayerClassType::SNIPER, false, walking}, Case{PlayerClassType::CAR_RACER, false, walking},
                       Case{PlayerClassType::SNIPER, true, motorcycle},
                       Case{PlayerClassType::CAR_RACER, true, motorcycle * 0.8f}}) {
    SCOPED_TRACE(std::to_string(I32(k.cls)) + (k.vehicle ? " riding" : " walking"));
    c.world.NewPlayer(k.cls);
    if (k.vehicle) {
      c.world.Add(ItemType::VEHICLE, 60, 4, 1, 20);
      inv().VehicleIdx = 60;
    }
    log().Clear();
    c.world.h().Step();
    log().ShowItemList(true);
    log().ShowNPCList();
    canvas().ChangeMode(UI::UIMode::ZONE);

    const int32_t target = ZoneAt({1, 0});
    StateZone::TryMove(target);
    auto bars = Bars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_FLOAT_EQ(bars[0]->duration, k.want);
    EXPECT_EQ(Mode(), "PROGRESS");
    EXPECT_TRUE(log().remainList.empty()) << "queued lists are dropped";
    auto sent = c.NextRequest();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->id, PROTOCOL::ZONE_PLAYER_MOVE_REQ);
    EXPECT_EQ(sent->payload.size(), 4u);
    EXPECT_EQ(ReadInt(sent->payload, 0), target);
  }
}

// A move that lands after the player left the match is the match's news,
// not the lobby's: it neither pulls the player back nor shows anything.
TEST_F(ZoneTest, AMoveLandingAfterLeavingTheMatchChangesNothing) {
  const int32_t east = ZoneAt({1, 0});
  c.match().zoneData = std::make_shared<GameStruct::ZoneData>();
  StateZone::TryMove(east);
  ASSERT_TRUE(c.NextRequest());
  canvas().LeaveMatch();
  auto sent = c.NextRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->id, PROTOCOL::LOBBY_MATCH_CANCEL_REQ) << "leaving is the match request's cancel";
  c.world.h().Step(2);
  ASSERT_EQ(c.player().State, PlayerState::LOBBY);
  log().Clear();
  c.Deliver(MoveSuccess(east, {{Direction::LEFT, kHome}}, true, false));
  c.Deliver(Exist({east}));
  EXPECT_EQ(c.player().State, PlayerState::LOBBY);
  EXPECT_NE(c.player().ZoneID, east);
  EXPECT_TRUE(c.Texts().empty());
  EXPECT_FALSE(c.NextRequest(std::chrono::milliseconds(100))) << "no zone data asked for";
}

TEST_F(ZoneTest, ArrivalSetsTheZoneWarnsOfTheRedZoneAndRefillsThePad) {
  const int32_t east = ZoneAt({1, 0});
  const int32_t further = ZoneAt({2, 0});
  c.match().zoneData = std::make_shared<GameStruct::ZoneData>();
  c.player().State = PlayerState::BATTLE;
  log().AddText("old line");
  StateZone::TryMove(east);
  ASSERT_TRUE(c.NextRequest());

  c.Deliver(MoveSuccess(east, {{Direction::LEFT, kHome}, {Direction::RIGHT, further}}, true, true));
  const auto zone = game().GetZone(kGroup, east);
  EXPECT_EQ(c.player().ZoneID, east);
  EXPECT_EQ(c.match().currentZone.ID, east);
  EXPECT_EQ(c.player().State, PlayerState::ZONE);
  EXPECT_EQ(Mode(), "ZONE");
  EXPECT_EQ(c.Notices(), std::deque<std::string>{c.Text("CODE_REDZONE_WARNING")});
  EXPECT_EQ(c.vibrations, 1);
  EXPECT_TRUE(c.match().zoneData->RedZone);
  EXPECT_TRUE(canvas().effects().radioEffect->activeSelf());
  EXPECT_EQ(c.Texts(), (std::vector<std::string>{c.Text(zone.NameAlias.c_str()), c.Text(zone.DescAlias.c_str()), " "}))
      << "the log was cleared first";
  EXPECT_EQ(c.world.TextAt("Top/Zone").find(c.Text(zone.NameAlias.c_str())) != std::string::npos, true)
      << c.world.TextAt("Top/Zone");

  auto data = c.NextRequest();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->id, PROTOCOL::ZONE_DATA_REQ);
  EXPECT_EQ(ReadInt(data->payload, 0), east);
  NothingSent();  // the map panel is closed

  auto& pad = Redzone::Session::Current().Pad();
  pad.topButton->Press();
  EXPECT_EQ(c.Notices().back(), c.Text("CODE_ZONE_CANT")) << "no neighbour there";
  NothingSent();
  pad.rightButton->Press();
  auto move = c.NextRequest();
  ASSERT_TRUE(move);
  EXPECT_EQ(move->id, PROTOCOL::ZONE_PLAYER_MOVE_REQ);
  EXPECT_EQ(ReadInt(move->payload, 0), further);

  // Zone data warns only when the red zone is new; a move always warns.
  c.Forget();
  c.Deliver(ZoneData(east, true, {}));
  EXPECT_TRUE(c.Notices().empty());
  c.Deliver(ZoneData(east, false, {}));
  EXPECT_FALSE(
      canvas().effects().radioEffect->GetComponentInChildren<engine::Particles>(true)->isPlaying());
  c.Deliver(ZoneData(east, true, {}));
  EXPECT_EQ(c.Notices().size(), 1u);
  // Without a clear the old lines stay, but what was heard before or on the
  // way is not typed after arrival; once there, it is heard again.
  log().Clear();
  log().AddText("old line");
  auto gunfire = [&] { c.Deliver(Msg(PROTOCOL::ZONE_NEAR_BATTLE_NOTIFY).i32(ZoneAt({1, 1}))); };
  gunfire();
  ASSERT_EQ(c.Texts().size(), 2u);
  StateZone::SendPlayerMove(east);
  gunfire();
  c.Deliver(MoveSuccess(east, {}, false, true));
  EXPECT_EQ(c.Notices().size(), 2u);
  EXPECT_EQ(c.vibrations, 3);
  EXPECT_EQ(c.Texts(), (std::vector<std::string>{"old line", c.Text(zone.NameAlias.c_str()),
                                                  c.Text(zone.DescAlias.c_str()), " "}));
  gunfire();
  EXPECT_EQ(c.Texts().size(), 5u);
}

TEST_F(ZoneTest, ACancelledMoveStopsTheBarAndReturnsToTheStatesMode) {
  for (const PlayerState state : {PlayerState::ZONE, PlayerState::BATTLE}) {
    c.Forget();
    c.player().State = state;
    StateZone::TryMove(ZoneAt({1, 0}));
    ASSERT_TRUE(c.NextRequest());
    c.Deliver(Msg(PROTOCOL::ZONE_PLAYER_MOVE_CANCEL_RES));
    for (auto* bar : Bars()) EXPECT_TRUE(bar->IsDone());
    EXPECT_EQ(c.Texts(), std::vector<std::string>{c.Text("CODE_MOVE_FAIL")});
    EXPECT_EQ(Mode(), state == PlayerState::BATTLE ? "BATTLE" : "ZONE");
  }
}

// --- zone contents ---

TEST_F(ZoneTest, ZoneDataQueuesTheListsBeforeTheFightsAndNoCreatureListForZombies) {
  Item ammo = MakeItem(ItemType::BULLET, 31, 1, 12, 0.02f);
  ammo.IsSupply = true;
  const Fight fight{"UI_NPC_STRAY_DOG_NAME", false, "Bravo", true};
  c.Deliver(ZoneData(kHome, false, {MakeItem(ItemType::WEAPON, 30, 1), ammo}, {1, 2}, {fight}));
  const auto& zone = *c.match().zoneData;
  ASSERT_EQ(zone.ItemList->size(), 2u);
  EXPECT_EQ((*zone.ItemList)[1]->Index, 31);
  EXPECT_EQ((*zone.ItemList)[1]->Count, 12);
  EXPECT_TRUE((*zone.ItemList)[1]->IsSupply);
  ASSERT_EQ(zone.NPCList->size(), 2u);
  EXPECT_EQ((*zone.NPCList)[1]->SubID, 2);
  const auto& e = c.Entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].type, UI::ScrollType::NPC);
  EXPECT_EQ(e[1].type, UI::ScrollType::ITEM);
  EXPECT_TRUE(e[1].force);
  EXPECT_EQ(e[2].text, c.TextValue("CODE_ZONE_BATTLE", {c.Text("UI_NPC_STRAY_DOG_NAME"), "Bravo"}));

  c.Forget();
  c.player().Mode = GameMode::ZOMBIE;
  c.Deliver(ZoneData(kHome, false, {}, {1}));
  ASSERT_EQ(c.Entries().size(), 1u);
  EXPECT_EQ(c.Entries()[0].type, UI::ScrollType::ITEM);
  EXPECT_EQ(zone.NPCList->size(), 1u) << "the creatures are kept all the same";
}

TEST_F(ZoneTest, ItemUpdatesRedrawOnlyWhatChangedAndAnEmptiedZoneKeepsItsTitle) {
  const Item a = MakeItem(ItemType::BULLET, 31, 1, 12, 0.02f);
  const Item b = MakeItem(ItemType::WEAPON, 32, 1);
  const Item d = MakeItem(ItemType::BULLET, 33, 1, 5, 0.02f);
  c.Deliver(ZoneData(kHome, false, {a, b, d}));
  ShowLog();
  const std::string title = "Title:" + c.Text("CODE_ITEM_TITLE");
  EXPECT_EQ(ItemListParts(), (std::vector<std::string>{title, "31", "32", "33"}));
  engine::Node* weaponEntry = ItemListRow()->Find("32");

  Item fewer = a;
  fewer.Count = 7;
  c.Deliver(ItemUpdate({fewer, b, d}));
  ShowLog();
  EXPECT_EQ(ItemListParts(), (std::vector<std::string>{title, "32", "33", "31"})) << "the changed stack moves to the end";
  EXPECT_EQ(ItemListRow()->Find("32"), weaponEntry) << "an unchanged entry stays";
  EXPECT_NE(ItemListRow()->Find("31")->GetComponent<UI::LogItemEntry>()->item->Count, 12);

  c.Deliver(ItemUpdate({}));
  ShowLog();
  EXPECT_EQ(ItemListParts(), std::vector<std::string>{title}) << "emptied by others: the title stays";

  c.Deliver(ItemUpdate({b}));
  ShowLog();
  EXPECT_EQ(ItemListParts(), (std::vector<std::string>{title, "32"}));

  c.Deliver(Picked(b));
  ASSERT_EQ(log().pickupIcon.size(), 1u) << "the icon flies to the inventory";
  EXPECT_FALSE(log().pickupIcon[0]->IsChildOf(&log().node()));
  ShowLog();
  EXPECT_EQ(ItemListParts(), std::vector<std::string>{"Title:" + c.Text("CODE_ITEM_EMPTY")})
      << "a pickup that empties the zone rebuilds the list";
  EXPECT_TRUE(c.match().zoneData->ItemList->empty());

  c.Deliver(ItemUpdate({d}));
  ShowLog();
  EXPECT_EQ(ItemListParts(), (std::vector<std::string>{title, "33"})) << "an empty list is rebuilt, not updated";
}

TEST_F(ZoneTest, AnItemEntryTapAsksForThePickupUnlessHidden) {
  c.Deliver(ZoneData(kHome, false, {MakeItem(ItemType::BULLET, 31, 1, 12, 0.02f)}));
  ShowLog();
  auto* entry = ItemListRow()->Find("31")->GetComponent<engine::Button>();
  c.player().IsHide = true;
  entry->Press();
  NothingSent();
  c.world.DrainLog();
  EXPECT_TRUE(c.world.Logged("CODE_BOX_HIDE_PICK"));

  c.player().IsHide = false;
  entry->Press();
  auto sent = c.NextRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->id, PROTOCOL::ZONE_PICKUP_ITEM_REQ);
  EXPECT_EQ(ReadInt(sent->payload, 0), kHome);
  EXPECT_EQ(ReadInt(sent->payload, 4), 31);
}

// --- pickup and equipment ---

TEST_F(ZoneTest, PickupsAreCheckedAgainstTheLoad) {
  const auto cart = game().GetVehicle(1);
  auto load = c.world.Add(ItemType::ARMOR, 20, 1);
  auto tryPick = [&](const Item& it) {
    c.Forget();
    StateZone::SendPickupItem(kHome, std::make_shared<Item>(it));
    return c.NextRequest(std::chrono::milliseconds(100)).has_value();
  };

  load->Weight = cart.Capacity;
  EXPECT_FALSE(tryPick(MakeItem(ItemType::VEHICLE, 60, 1, 1, cart.Capacity, 15)));
  EXPECT_EQ(c.Texts(), std::vector<std::string>{c.Text("CODE_ITEM_PICKUP_VEHICLE")});
  load->Weight = cart.Capacity - 1;
  EXPECT_TRUE(tryPick(MakeItem(ItemType::VEHICLE, 60, 1, 1, cart.Capacity, 15)));

  ASSERT_FLOAT_EQ(inv().GetMaxWeight(), 35);
  load->Weight = 30;
  EXPECT_TRUE(tryPick(MakeItem(ItemType::ARMOR, 61, 1, 1, 3))) << "5 free: one unit of 3 fits";
  load->Weight = 33;
  EXPECT_FALSE(tryPick(MakeItem(ItemType::ARMOR, 61, 1, 1, 3))) << "2 free";
  EXPECT_EQ(c.Notices(), std::deque<std::string>{c.Text("CODE_ITEM_PICKUP_WEIGHT")});
  EXPECT_TRUE(tryPick(MakeItem(ItemType::ARMOR, 62, 1, 1, 0))) << "weightless";
  load->Weight = 35;
  EXPECT_FALSE(tryPick(MakeItem(ItemType::ARMOR, 62, 1, 1, 0))) << "nothing fits when full";
}

TEST_F(ZoneTest, PickedUpItemsAreEquippedAndReplaceTheVestButNotTheWeapon) {
  int32_t vestId = 0;
  for (const auto& [id, v] : game().vestData) vestId = id;
  int32_t scoped = -1;
  for (const auto& [id, w] : game().weaponData)
    if (w.Scope > 0 && scoped < 0) scoped = id;
  ASSERT_GT(scoped, 0);

  c.Deliver(Picked(MakeItem(ItemType::VEST, 40, vestId)));
  c.Deliver(Picked(MakeItem(ItemType::VEST, 41, vestId)));
  EXPECT_FALSE(inv().GetItem(40));
  EXPECT_EQ(inv().VestIdx, 41);

  c.Deliver(Picked(MakeItem(ItemType::WEAPON, 50, 1)));
  c.Forget();
  canvas().ChangeMode(UI::UIMode::PROGRESS);
  c.Deliver(Picked(MakeItem(ItemType::WEAPON, 51, scoped)));
  EXPECT_TRUE(inv().GetItem(50));
  EXPECT_TRUE(inv().GetItem(51));
  EXPECT_EQ(inv().WeaponIdx, 50);
  EXPECT_EQ(c.Texts(), (std::vector<std::string>{
                           c.TextValue("CODE_ITEM_PICKED", {c.Text(game().GetWeapon(scoped).NameAlias.c_str())}),
                           c.Text("CODE_SNIPER_PICKUP")}));
  EXPECT_EQ(Mode(), "ZONE");

  c.Deliver(Picked(MakeItem(ItemType::VEHICLE, 60, 1, 1, 60, 15)));
  c.Deliver(Picked(MakeItem(ItemType::VEHICLE, 61, 2, 1, 40, 20)));
  EXPECT_FALSE(inv().GetItem(60)) << "one vehicle at a time";
  EXPECT_EQ(inv().VehicleIdx, 61);

  Msg refused(PROTOCOL::ZONE_PICKUP_ITEM_RES);
  c.Deliver(refused.i32(0));
  EXPECT_EQ(inv().VehicleIdx, 61);
}

// Every pickup writes its line: ammunition and supplies with their count.
TEST_F(ZoneTest, APickupWritesWhatWasPickedUp) {
  Item kit = MakeItem(ItemType::CONSUMABLE, 71, 0, 2);
  kit.ConsumType = GameStruct::ConsumableType::MEDICAL_KIT;
  const auto& kitKind = game().consumData.at(GameStruct::ConsumableType::MEDICAL_KIT);
  const struct {
    Item item;
    std::string name;
  } cases[] = {
      {MakeItem(ItemType::BULLET, 70, 1, 20), c.Text(game().GetBullet(1).NameAlias.c_str()) + " x20"},
      {kit, c.Text(kitKind.NameAlias.c_str()) + " x2"},
      {MakeItem(ItemType::WEAPON, 72, 1), c.Text(game().GetWeapon(1).NameAlias.c_str())},
  };
  for (const auto& k : cases) {
    c.Forget();
    c.Deliver(Picked(k.item));
    EXPECT_EQ(c.Texts(), std::vector<std::string>{c.TextValue("CODE_ITEM_PICKED", {k.name})}) << k.name;
  }
}

TEST_F(ZoneTest, EquipRepliesFollowTheSlotRules) {
  c.world.Add(ItemType::CONSUMABLE, 30, 0, 2, 0, ConsumableType::BANDAGE);
  c.world.Add(ItemType::WEAPON, 50, 1);
  c.world.Add(ItemType::ARMOR, 20, 1);
  inv().ConsumeIdx = {30, 0};

  c.Deliver(Equip(30, 2, true));
  EXPECT_EQ(inv().ConsumeIdx, (std::array<int32_t, 2>{0, 30})) << "one consumable never sits in both slots";
  c.Deliver(Equip(30, 1, true));
  EXPECT_EQ(inv().ConsumeIdx, (std::array<int32_t, 2>{30, 0}));
  c.Deliver(Equip(30, 3, true));
  EXPECT_EQ(inv().ConsumeIdx, (std::array<int32_t, 2>{30, 0})) << "no such slot";

  c.Deliver(Equip(50, 0, true));
  c.Deliver(Equip(20, 0, true));
  EXPECT_EQ(inv().WeaponIdx, 50);
  EXPECT_EQ(inv().ArmorIdx, 20);
  c.Deliver(Equip(50, 0, false));
  EXPECT_EQ(inv().WeaponIdx, 0);
  c.Deliver(Equip(99, 0, true));
  EXPECT_EQ(inv().ArmorIdx, 20) << "an index no longer held only refreshes the panel";

  Msg drop(PROTOCOL::ZONE_DROP_ITEM_RES);
  c.Deliver(drop.i32(1).i32(20));
  EXPECT_FALSE(inv().GetItem(20));
  EXPECT_EQ(inv().ArmorIdx, 0);
}

// --- encounters ---

TEST_F(ZoneTest, BattleStartNamesTheOpponentAndQueuesItsCard) {
  const std::string dog = c.Text("UI_NPC_STRAY_DOG_NAME");
  c.player().IsHide = true;
  c.player().IsStop = true;
  Msg creature(PROTOCOL::BATTLE_START_NOTIFY);
  c.Deliver(creature.str("UI_NPC_STRAY_DOG_NAME").i32(0).i32(1).i32(0).i32(0));
  EXPECT_EQ(c.player().State, PlayerState::BATTLE);
  EXPECT_FALSE(c.player().IsHide);
  EXPECT_FALSE(c.player().IsStop);
  EXPECT_EQ(Mode(), "BATTLE");
  ASSERT_EQ(c.Entries().size(), 2u);
  EXPECT_EQ(c.Entries()[0].text, c.TextValue("CODE_BATTLE_START", {dog}));
  EXPECT_EQ(c.Notices().back(), c.TextValue("CODE_BATTLE_START", {dog}));
  EXPECT_EQ(c.Entries()[1].type, UI::ScrollType::BATTLE);
  EXPECT_EQ(c.Entries()[1].targetName, dog);
  EXPECT_EQ(c.Entries()[1].weaponId, 1);

  // Zombie mode: two floats follow only for a creature.
  c.player().Mode = GameMode::ZOMBIE;
  c.player().State = PlayerState::ZONE;
  c.Forget();
  Msg zombie(PROTOCOL::BATTLE_START_NOTIFY);
  c.Deliver(zombie.str("UI_NPC_STRAY_DOG_NAME").i32(0).i32(2).i32(0).i32(0).f32(55.9f).f32(7.6f));
  ASSERT_EQ(c.Entries().size(), 2u);
  EXPECT_EQ(c.Entries()[1].type, UI::ScrollType::BATTLE_ZOMBIE);
  EXPECT_EQ(c.Entries()[1].health, 55);
  EXPECT_EQ(c.Entries()[1].dodge, 7);
  EXPECT_EQ(c.Entries()[1].weaponId, 2);

  c.player().State = PlayerState::ZONE;
  c.Forget();
  Msg player(PROTOCOL::BATTLE_START_NOTIFY);
  c.Deliver(player.str("Bravo").i32(12).i32(1).i32(1).i32(1));
  ASSERT_EQ(c.Entries().size(), 2u) << "no floats read against a player";
  EXPECT_EQ(c.Entries()[1].type, UI::ScrollType::BATTLE);
  EXPECT_EQ(c.Entries()[1].targetName, "Bravo");

  c.match().isTutorial = true;
  c.player().State = PlayerState::ZONE;
  c.Forget();
  Msg bot(PROTOCOL::BATTLE_START_NOTIFY);
  c.Deliver(bot.str("Bravo").i32(12).i32(0).i32(0).i32(0));
  ASSERT_FALSE(c.Entries().empty());
  EXPECT_EQ(c.Entries()[1].targetName, c.Text("CODE_TUTORIAL_BOT"));
}

TEST_F(ZoneTest, ACreatureFightRefusalIsLoggedAndNothingIsReadOnceDead) {
  Msg failed(PROTOCOL::ZONE_NPC_BATTLE_RES);
  c.Deliver(failed.i32(0));
  EXPECT_EQ(c.Texts(), std::vector<std::string>{c.Text("CODE_NPC_BATTLE_FAIL")});

  c.Forget();
  c.match().isDeath = true;
  Msg again(PROTOCOL::ZONE_NPC_BATTLE_RES);
  c.Deliver(again.i32(0));
  c.Deliver(ItemUpdate({MakeItem(ItemType::WEAPON, 32, 1)}));
  EXPECT_TRUE(c.Texts().empty());
  EXPECT_TRUE(c.Entries().empty());
}

TEST_F(ZoneTest, EngineAndHidingFollowTheirReplies) {
  Msg stop(PROTOCOL::ZONE_PLAYER_STOP_RES);
  c.Deliver(stop.i32(1).i32(1));
  Msg hide(PROTOCOL::ZONE_PLAYER_HIDE_RES);
  c.Deliver(hide.i32(1).i32(1));
  EXPECT_TRUE(c.player().IsStop);
  EXPECT_TRUE(c.player().IsHide);
  Msg failed(PROTOCOL::ZONE_PLAYER_HIDE_RES);
  c.Deliver(failed.i32(0));
  EXPECT_TRUE(c.player().IsHide);
  EXPECT_EQ(c.Texts(), (std::vector<std::string>{c.Text("CODE_ENGINE_STOP"), c.Text("CODE_HIDE_ENABLE")}));
  ASSERT_TRUE(c.Entries()[0].color);
  EXPECT_EQ(c.Entries()[0].color->r, UI::CanvasGame::InfoColor().r);
}

// --- sniping ---

TEST_F(ZoneTest, TheSniperSearchListsTargetsWithTheirDirection) {
  c.world.Add(ItemType::WEAPON, 50, 1);
  inv().WeaponIdx = 50;
  StateZone::SendSniperSearch();
  auto sent = c.NextRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->id, PROTOCOL::ZONE_SNIPER_SEARCH_REQ);
  const float speed = game().GetWeapon(1).Speed;
  ASSERT_EQ(Bars().size(), 1u);
  EXPECT_FLOAT_EQ(Bars()[0]->duration, speed + speed * game().GetClass(PlayerClassType::SNIPER).Value2 * -0.01f);
  EXPECT_EQ(Mode(), "PROGRESS");

  Msg list(PROTOCOL::ZONE_SNIPER_SEARCH_RES);
  list.i32(1).i32(2).str("Bravo").i32(12).i32(0).i32(kHome).str("UI_NPC_STRAY_DOG_NAME").i32(0).i32(3).i32(
      ZoneAt({3, -1}));
  c.Deliver(list);
  EXPECT_EQ(Mode(), "ZONE");
  std::vector<std::string> shown;
  for (engine::Node* e : canvas().sniper().sniperList->children())
    if (!e->pendingDestroy()) shown.push_back(e->Find("Text")->GetComponent<engine::Text>()->text());
  EXPECT_EQ(shown, (std::vector<std::string>{"Bravo", c.Text("UI_NPC_STRAY_DOG_NAME") + " (" +
                                                           c.Text("CODE_DIRECTION_NE") + ")"}));
}

TEST_F(ZoneTest, SniperOutcomesCountKillsOutsideTheTutorialAndSpendAmmunition) {
  int32_t scoped = -1;
  for (const auto& [id, w] : game().weaponData)
    if (w.Scope > 0 && w.BulletID > 0 && scoped < 0) scoped = id;
  ASSERT_GT(scoped, 0);
  const int32_t bullet = game().GetWeapon(scoped).BulletID;
  c.world.Add(ItemType::WEAPON, 50, scoped);
  inv().WeaponIdx = 50;
  auto ammo = c.world.Add(ItemType::BULLET, 51, bullet, 5);
  auto hit = [](bool killed) {
    Msg m(PROTOCOL::ZONE_SNIPER_ATTACK_RES);
    m.i32(1).f32(12.5f).str("Bravo").i32(0).i32(killed ? 1 : 0);
    return m;
  };

  c.match().isTutorial = true;
  c.Deliver(hit(true));
  EXPECT_EQ(c.Texts(), std::vector<std::string>{c.TextValue("CODE_SNIPER_SUCCESS", {"Bravo", "12.5"})});
  EXPECT_EQ(c.match().tempMaxKill, 0);
  EXPECT_EQ(c.profile().record.ModeKill[GameMode::SURVIVAL], 0);
  EXPECT_EQ(ammo->Count, 4);

  c.match().isTutorial = false;
  c.Forget();
  c.Deliver(hit(true));
  EXPECT_EQ(c.match().tempMaxKill, 1);
  EXPECT_EQ(c.profile().record.ModeKill[GameMode::SURVIVAL], 1);
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_SNIPER_DEATH", {"Bravo"}));

  Msg out(PROTOCOL::ZONE_SNIPER_ATTACK_RES);
  c.Deliver(out.i32(2));
  Msg hidden(PROTOCOL::ZONE_SNIPER_ATTACK_RES);
  c.Deliver(hidden.i32(3).str("UI_NPC_STRAY_DOG_NAME").i32(1));
  EXPECT_EQ(ammo->Count, 3) << "a miss out of reach or at a hidden target costs nothing";
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_SNIPER_HIDE", {c.Text("UI_NPC_STRAY_DOG_NAME")}));
  Msg dodged(PROTOCOL::ZONE_SNIPER_ATTACK_RES);
  c.Deliver(dodged.i32(4));
  EXPECT_EQ(ammo->Count, 2);
}

}  // namespace
