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

constexpr int32_t kMe = 7;       // GameWorld's player
constexpr int32_t kHome = 1010;  // and its Seoul zone
// Every zone and map lookup in these tests goes through this group, so kHome has to be one of its
// zones.
constexpr int32_t kGroup = 1000;

// Gives std::to_string a plain number for an enum; used for the label of a traced case.
int32_t I32(auto e) { return static_cast<int32_t>(e); }

// index identifies this one item in a zone or inventory, while id picks its row in the game data,
// so the two must not be swapped. MakeItem(ItemType::BULLET, 31, 1, 12, 0.02f) is item 31,
// ammunition of kind 1, twelve rounds at 0.02 each.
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

// Items as they lie in a zone.
std::vector<Messages::ZoneItem> Lying(const std::vector<Item>& items) {
  std::vector<Messages::ZoneItem> out;
  // The order of the input is kept, because the tests compare zone lists and log entries by
  // position.
  for (const auto& it : items) out.push_back(Messages::ZoneItem::From(it));
  return out;
}

// Wraps the neighbour map the way the arrival reply carries it. Near({}) describes a zone with no
// neighbours at all.
Messages::Object<GameStruct::NearZone> Near(const std::map<Direction, int32_t>& near) {
  return {.value = {.Near = near}};
}

// GoogleTest builds a new fixture for every test, so client, log and player start afresh each
// time. A test delivers server messages through c, then reads back the texts, notices and requests
// that c recorded.
struct ZoneTest : ::testing::Test {
  // Both members are already built when this body runs. The tests that press pad buttons or list
  // entries depend on this link between the UI and the request sender.
  ZoneTest() { UI::AttachRequests(c.world.canvas(), c.world.log(), requests); }

  const Data::DataGame& game() { return GameWorld::Game(); }
  UI::CanvasGame& canvas() { return c.world.canvas(); }
  UI::ScrollCtrl& log() { return c.world.log(); }
  // Looked up again at each call, so no reference is kept across NewPlayer in the travel time
  // test. The player must have an inventory, as the pointer is not checked.
  GameStruct::Inventory& inv() { return *c.player().Inventory; }

  // Read from the game data for kHome, not from the player's present zone. Offsets given to ZoneAt
  // therefore keep counting from kHome even after a test has moved the player.
  Point Home() { return game().GetZone(kGroup, kHome).Coordinate; }
  // The zone at an offset from the player's; the test fails when there is none.
  int32_t ZoneAt(Point offset) {
    // The map goes from coordinate to zone id. X grows to the east and Y to the south, so {1, 0}
    // is the eastern neighbour and {0, -1} the northern one.
    const auto& map = game().GetMap(kGroup);
    auto it = map.find(Home() + offset);
    // An EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns int32_t. The next line then gives 0 instead of reading past the end of
    // the map.
    EXPECT_NE(it, map.end()) << "no zone at offset " << offset.X << "," << offset.Y;
    return it == map.end() ? 0 : it->second;
  }

  // Works out the canvas mode from the buttons that can be pressed, so the tests check what the
  // player could really do. The first check that holds decides, so their order is part of the
  // result. The names are labels for comparison within these tests.
  std::string Mode() {
    // A button that does not exist counts as switched off, so a missing one cannot crash the
    // helper.
    auto on = [](const UI::CanvasGame::ButtonRef& b) { return b && b->interactable; };
    auto& s = canvas();
    const bool pad = s.rightColumn().buttonCtrl && s.rightColumn().buttonCtrl->leftButton &&
                     s.rightColumn().buttonCtrl->leftButton->interactable;
    if (on(s.actions().btnSniper)) return "ZONE";
    if (on(s.actions().btnInvenWeapon)) return "BATTLE";
    if (!on(s.actions().btnMap)) return "LOBBY";
    return pad ? "SMOKE" : "PROGRESS";
  }
  // Collects the progress bars under the log, inactive ones included, since the log may not have
  // been switched on. Bars already marked for destruction are left out because they stay in the
  // tree until they are really removed.
  std::vector<UI::UIProgress*> Bars() {
    std::vector<UI::UIProgress*> out;
    for (auto* bar : log().node().GetComponentsInChildren<UI::UIProgress>(true))
      if (!bar->pendingDestroy()) out.push_back(bar);
    return out;
  }
  // No request reached the server.
  void NothingSent() {
    // Waits up to 100 ms for a request, so each passing call costs that long. It takes whatever is
    // next in the queue, so a test must first read the requests it expects or they are reported
    // here as unwanted.
    auto r = c.NextRequest(std::chrono::milliseconds(100));
    EXPECT_FALSE(r) << "sent " << static_cast<int>(r->id);
  }

  // The typed log: the log runs and everything queued is shown.
  void ShowLog() {
    log().node().SetActive(true);
    log().FastWrite();
    c.world.DrainLog();
  }
  // Finds the item list by a name containing "Item" and returns the first such row not marked for
  // destruction, or null when no list is shown. ItemListParts handles the null; tests that call
  // Find on the result need a list on screen.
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
    // Entries are named after the item's Index, which is why the tests expect parts such as "31"
    // or "33".
    for (engine::Node* part : row->children()) {
      if (part->pendingDestroy()) continue;
      if (part->name == "Title")
        out.push_back("Title:" + part->GetComponent<UI::TypingText>()->resultText);
      else
        out.push_back(part->name);
    }
    return out;
  }

  // Members are built in the order they are declared, and requests takes its session from c, so c
  // has to stay first.
  MatchClient c;
  Protocol::GameRequests requests{c.world.session()};
};

// --- awareness ---

TEST_F(ZoneTest, DirectionSentencesForPlayersEnteringLeavingAndSeenAround) {
  const std::string east = c.Text("CODE_DIRECTION_EAST");
  // For an arrival the direction is that of the zone the other player came from, here {1, 0}, the
  // east. For the departure on the next line it is that of the zone they go to, {0, -1}, the
  // north.
  c.Deliver(Messages::ZonePlayerEnter{.fromZone = ZoneAt({1, 0}), .toZone = kHome, .name = "Bravo", .playerId = 12});
  c.Deliver(Messages::ZonePlayerEnter{.fromZone = kHome, .toZone = ZoneAt({0, -1}), .name = "Bravo", .playerId = 12});
  ASSERT_EQ(c.Texts().size(), 2u);
  EXPECT_EQ(c.Texts()[0], c.TextValue("CODE_FROM_ENTER", {"Bravo", east}));
  EXPECT_EQ(c.Texts()[1], c.TextValue("CODE_FROM_LEAVE", {"Bravo", c.Text("CODE_DIRECTION_NORTH")}));
  EXPECT_EQ(c.Entries()[0].space, 1);

  struct Case {
    Point at;
    std::string want;
  };
  // Counted in steps along both axes, 1 step is near, and 2 steps are far whether straight as {2,
  // 0} or diagonal as {1, 1}. The 3 steps of {2, 1} and the player's own zone give no sentence,
  // which the empty text stands for.
  const std::vector<Case> cases = {
      {{2, 0}, c.TextValue("CODE_FROM_FAR", {east})},
      {{1, 0}, c.TextValue("CODE_FROM_NEAR", {east})},
      {{1, 1}, c.TextValue("CODE_FROM_FAR", {c.Text("CODE_DIRECTION_SE")})},
      {{2, 1}, ""},
      {{0, 0}, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.at.X) + "," + std::to_string(k.at.Y));
    // Drops what was recorded so far, so each case sees the sentence of its own message and
    // nothing from the case before.
    c.Forget();
    c.Deliver(Messages::ZonePlayerExistNotify{.zoneIds = {ZoneAt(k.at)}});
    if (k.want.empty())
      EXPECT_TRUE(c.Texts().empty());
    else
      EXPECT_EQ(c.Texts(), std::vector<std::string>{k.want});
  }

  c.Forget();
  c.Deliver(Messages::ZonePlayerEnter{.fromZone = ZoneAt({1, 0}), .toZone = kHome, .name = "Alpha", .playerId = kMe});
  EXPECT_TRUE(c.Texts().empty()) << "the player's own move is silent";
  // The comparison is made after StripRichText. If the name went into the log as live markup, its
  // <b> would be stripped too and the texts would differ.
  c.Deliver(Messages::ZonePlayerEnter{.fromZone = ZoneAt({1, 0}), .toZone = kHome, .name = "<b>x", .playerId = 12});
  EXPECT_EQ(engine::StripRichText(c.Texts().at(0)), c.TextValue("CODE_FROM_ENTER", {"<b>x", east}))
      << "a name's '<' stays a character";
}

TEST_F(ZoneTest, TeamMatesMoveSilentlyAndTheTeamIsReadOnlyInTeamMode) {
  const int32_t east = ZoneAt({1, 0});
  c.Deliver(Messages::ZonePlayerEnter{.fromZone = east, .toZone = kHome, .name = "Bravo", .playerId = 12});
  EXPECT_EQ(c.Texts().size(), 1u) << "no team field outside TEAM mode";

  // The player's Mode and the message's mode are set alike from here on, so that sender and reader
  // agree on whether a team field is present.
  c.player().Mode = GameMode::TEAM;
  c.player().TeamType = GameStruct::TeamType::BLUE;
  c.Forget();
  c.Deliver(Messages::ZonePlayerEnter{.mode = GameMode::TEAM,
                                      .fromZone = east,
                                      .toZone = kHome,
                                      .name = "Mate",
                                      .playerId = 12,
                                      .team = GameStruct::TeamType::BLUE});
  EXPECT_TRUE(c.Texts().empty()) << "a team mate";
  // Same move and same mode as the mate's; the other team is what makes this one worth a sentence.
  c.Deliver(Messages::ZonePlayerEnter{.mode = GameMode::TEAM,
                                      .fromZone = east,
                                      .toZone = kHome,
                                      .name = "Foe",
                                      .playerId = 13,
                                      .team = GameStruct::TeamType::RED});
  ASSERT_EQ(c.Texts().size(), 1u);
  EXPECT_EQ(c.Texts()[0], c.TextValue("CODE_FROM_ENTER", {"Foe", c.Text("CODE_DIRECTION_EAST")}));
  EXPECT_TRUE(c.Entries()[0].awareness);
}

// Three notices go in and one sentence comes out. {0, 1} is named as south, while a fight in the
// player's own zone and one at {2, 1}, three steps away, stay silent.
TEST_F(ZoneTest, FightsNearbyAreNamedByDirectionWithinTwoZones) {
  c.Deliver(Messages::ZoneNearBattleNotify{.zoneId = ZoneAt({0, 1})});
  c.Deliver(Messages::ZoneNearBattleNotify{.zoneId = kHome});
  c.Deliver(Messages::ZoneNearBattleNotify{.zoneId = ZoneAt({2, 1})});
  EXPECT_EQ(c.Texts(), std::vector<std::string>{c.TextValue("CODE_BATTLE_NOTIFY", {c.Text("CODE_DIRECTION_SOUTH")})});
  EXPECT_TRUE(c.Entries().back().awareness) << "what the player hears of others";
}

// --- moving ---

TEST_F(ZoneTest, RefusedMovesSayWhyInOrderAndSendNothing) {
  c.world.Add(ItemType::VEHICLE, 60, 4, 1, 20);
  // Sets all four obstacles on every call, so nothing is left over from the case before.
  // VehicleIdx has to name item 60 before VehicleItem() is used to reach its durability.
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
  // The combined cases fix which reason wins. With all four obstacles the wreck is named, and with
  // engine off and hiding together it is the engine. Hiding and the box are each shown alone as
  // well.
  for (const Case k : {Case{false, false, true, false, "CODE_HIDE_CANT"}, Case{false, true, true, false, "CODE_ENGINE_CANT"},
                       Case{true, true, true, true, "CODE_VEHICLE_CANT"}, Case{false, false, false, true, "CODE_BOX_CANT"}}) {
    SCOPED_TRACE(k.want);
    c.Forget();
    setup(k.wrecked, k.stop, k.hide, k.box);
    c.manager->Zone().TryMove(ZoneAt({1, 0}));
    EXPECT_EQ(c.Notices(), std::deque<std::string>{c.Text(k.want)});
    // A refused move must not start a travel bar, as no server reply would ever come to end it.
    EXPECT_TRUE(Bars().empty());
    NothingSent();
  }
}

TEST_F(ZoneTest, TravelTimeIsTheVehiclesMobilityAndTheCarRacerIsFaster) {
  // Vehicle kind 0 stands for going on foot; its Mobility is the walking time.
  const float walking = game().GetVehicle(0).Mobility;
  const float motorcycle = game().GetVehicle(4).Mobility;
  // The expected time below has the factor 0.8 written out, which is 1 - 20 / 100. If the class
  // value in the data changes, the test stops here instead of failing later with a puzzling
  // duration.
  ASSERT_FLOAT_EQ(game().GetClass(PlayerClassType::CAR_RACER).Value3, 20);
  struct Case {
    PlayerClassType cls;
    bool vehicle;
    float want;
  };
  // The second case shows that the class alone does not help: a car racer on foot takes the full
  // walking time, and the 0.8 applies once a vehicle is in use.
  for (const Case k : {Case{PlayerClassType::SNIPER, false, walking}, Case{PlayerClassType::CAR_RACER, false, walking},
                       Case{PlayerClassType::SNIPER, true, motorcycle},
                       Case{PlayerClassType::CAR_RACER, true, motorcycle * 0.8f}}) {
    SCOPED_TRACE(std::to_string(I32(k.cls)) + (k.vehicle ? " riding" : " walking"));
    c.world.NewPlayer(k.cls);
    if (k.vehicle) {
      c.world.Add(ItemType::VEHICLE, 60, 4, 1, 20);
      inv().VehicleIdx = 60;
    }
    // Clears away the bar of the previous case, and the step lets the removal take effect, so that
    // Bars() finds exactly one afterwards.
    log().Clear();
    c.world.h().Step();
    // Two lists are queued on purpose, so that the later check for an empty remainList proves that
    // TryMove dropped them.
    log().ShowItemList(true);
    log().ShowNPCList();
    // The previous case ended in PROGRESS, so the mode is put back before the next move starts.
    canvas().ChangeMode(UI::UIMode::ZONE);

    const int32_t target = ZoneAt({1, 0});
    c.manager->Zone().TryMove(target);
    auto bars = Bars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_FLOAT_EQ(bars[0]->duration, k.want);
    EXPECT_EQ(Mode(), "PROGRESS");
    EXPECT_TRUE(log().remainList.empty()) << "queued lists are dropped";
    auto sent = c.NextRequest();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->id, PROTOCOL::ZONE_PLAYER_MOVE_REQ);
    // Four bytes are exactly one int32_t: the request carries the target zone and nothing else.
    EXPECT_EQ(sent->payload.size(), 4u);
    EXPECT_EQ(ReadWhole<Messages::ZonePlayerMoveReq>(sent->payload).zoneId, target);
  }
}

// A move that lands after the player left the match is the match's news,
// not the lobby's: it neither pulls the player back nor shows anything.
TEST_F(ZoneTest, AMoveLandingAfterLeavingTheMatchChangesNothing) {
  const int32_t east = ZoneAt({1, 0});
  c.match().zoneData = std::make_shared<GameStruct::ZoneData>();
  c.manager->Zone().TryMove(east);
  // Takes the move request off the queue, so the next one read is the one that leaving sends.
  ASSERT_TRUE(c.NextRequest());
  canvas().LeaveMatch();
  auto sent = c.NextRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->id, PROTOCOL::LOBBY_MATCH_CANCEL_REQ) << "leaving is the match request's cancel";
  // The return to the lobby is checked after these steps, before the late reply is delivered.
  c.world.h().Step(2);
  ASSERT_EQ(c.player().State, PlayerState::LOBBY);
  log().Clear();
  // This is a complete and successful arrival, with a neighbour and a log clear. The one reason
  // left for ignoring it is that the player is in the lobby.
  c.Deliver(Messages::ZonePlayerMoveSuccessRes{
      .zoneId = east, .near = Near({{Direction::LEFT, kHome}}), .clearLog = 1, .redZone = 0});
  c.Deliver(Messages::ZonePlayerExistNotify{.zoneIds = {east}});
  EXPECT_EQ(c.player().State, PlayerState::LOBBY);
  EXPECT_NE(c.player().ZoneID, east);
  EXPECT_TRUE(c.Texts().empty());
  EXPECT_FALSE(c.NextRequest(std::chrono::milliseconds(100))) << "no zone data asked for";
}

TEST_F(ZoneTest, ArrivalSetsTheZoneWarnsOfTheRedZoneAndRefillsThePad) {
  const int32_t east = ZoneAt({1, 0});
  const int32_t further = ZoneAt({2, 0});
  c.match().zoneData = std::make_shared<GameStruct::ZoneData>();
  // Starting from BATTLE makes the change to ZONE on arrival visible.
  c.player().State = PlayerState::BATTLE;
  // Must be gone after the arrival below, which asks for a clear with clearLog = 1.
  log().AddText("old line");
  c.manager->Zone().TryMove(east);
  ASSERT_TRUE(c.NextRequest());

  c.Deliver(Messages::ZonePlayerMoveSuccessRes{.zoneId = east,
                                               .near = Near({{Direction::LEFT, kHome}, {Direction::RIGHT, further}}),
                                               .clearLog = 1,
                                               .redZone = 1});
  const auto zone = game().GetZone(kGroup, east);
  EXPECT_EQ(c.player().ZoneID, east);
  EXPECT_EQ(c.match().currentZone.ID, east);
  EXPECT_EQ(c.player().State, PlayerState::ZONE);
  EXPECT_EQ(Mode(), "ZONE");
  EXPECT_EQ(c.Notices(), std::deque<std::string>{c.Text("CODE_REDZONE_WARNING")});
  EXPECT_EQ(c.vibrations, 1);
  EXPECT_TRUE(c.match().zoneData->RedZone);
  EXPECT_TRUE(canvas().effects().radioEffect->activeSelf());
  // An arrival writes three entries: the zone's name, its description and a blank line.
  EXPECT_EQ(c.Texts(), (std::vector<std::string>{c.Text(zone.NameAlias.c_str()), c.Text(zone.DescAlias.c_str()), " "}))
      << "the log was cleared first";
  EXPECT_EQ(c.world.TextAt("Top/Zone").find(c.Text(zone.NameAlias.c_str())) != std::string::npos, true)
      << c.world.TextAt("Top/Zone");

  auto data = c.NextRequest();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->id, PROTOCOL::ZONE_DATA_REQ);
  EXPECT_EQ(ReadWhole<Messages::ZoneDataReq>(data->payload).zoneId, east);
  NothingSent();  // the map panel is closed

  auto& pad = Redzone::Session::Current().Pad();
  // The reply named neighbours to the left and right but none above, so this press is refused with
  // a notice, while the right button below sends a move to the zone two steps east.
  pad.topButton->Press();
  EXPECT_EQ(c.Notices().back(), c.Text("CODE_ZONE_CANT")) << "no neighbour there";
  NothingSent();
  // No reply is delivered for this move, so the player still stands in the eastern zone for
  // everything that follows.
  pad.rightButton->Press();
  auto move = c.NextRequest();
  ASSERT_TRUE(move);
  EXPECT_EQ(move->id, PROTOCOL::ZONE_PLAYER_MOVE_REQ);
  EXPECT_EQ(ReadWhole<Messages::ZonePlayerMoveReq>(move->payload).zoneId, further);

  // Zone data warns only when the red zone is new; a move always warns.
  c.Forget();
  c.Deliver(Messages::ZoneDataRes{.zoneId = east, .redZone = 1});
  EXPECT_TRUE(c.Notices().empty());
  // Counting the arrival, the red zone flag runs 1, 1, 0, 1. Dropping to 0 stops the radio effect,
  // and the rise back to 1 gives the single new notice.
  c.Deliver(Messages::ZoneDataRes{.zoneId = east, .redZone = 0});
  EXPECT_FALSE(
      canvas().effects().radioEffect->GetComponentInChildren<engine::Particles>(true)->isPlaying());
  c.Deliver(Messages::ZoneDataRes{.zoneId = east, .redZone = 1});
  EXPECT_EQ(c.Notices().size(), 1u);
  // Without a clear the old lines stay, but what was heard before or on the
  // way is not typed after arrival; once there, it is heard again.
  log().Clear();
  log().AddText("old line");
  // {1, 1} is counted from kHome, and the player now stands at {1, 0}, so this fight is one step
  // to the south and near enough to be heard.
  auto gunfire = [&] { c.Deliver(Messages::ZoneNearBattleNotify{.zoneId = ZoneAt({1, 1})}); };
  gunfire();
  ASSERT_EQ(c.Texts().size(), 2u);
  // Gunfire is heard once before this move and once during it. After arrival both sentences are
  // gone, while "old line" and the three arrival entries make four texts; the shot fired after
  // arrival is the fifth.
  c.manager->Zone().SendPlayerMove(east);
  gunfire();
  c.Deliver(Messages::ZonePlayerMoveSuccessRes{.zoneId = east, .near = Near({}), .clearLog = 0, .redZone = 1});
  // Two notices since the last Forget: one from the zone data and one from this arrival. The
  // vibrations were not reset, so the first arrival still counts and makes three.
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
    c.manager->Zone().TryMove(ZoneAt({1, 0}));
    ASSERT_TRUE(c.NextRequest());
    // The reply has no fields set, so the mode to go back to has to come from the player's State,
    // which is why both states are tried.
    c.Deliver(Messages::ZonePlayerMoveCancelRes{});
    for (auto* bar : Bars()) EXPECT_TRUE(bar->IsDone());
    EXPECT_EQ(c.Texts(), std::vector<std::string>{c.Text("CODE_MOVE_FAIL")});
    EXPECT_EQ(Mode(), state == PlayerState::BATTLE ? "BATTLE" : "ZONE");
  }
}

// --- zone contents ---

TEST_F(ZoneTest, ZoneDataQueuesTheListsBeforeTheFightsAndNoCreatureListForZombies) {
  Item ammo = MakeItem(ItemType::BULLET, 31, 1, 12, 0.02f);
  ammo.IsSupply = true;
  c.Deliver(Messages::ZoneDataRes{.zoneId = kHome,
                                  .items = Lying({MakeItem(ItemType::WEAPON, 30, 1), ammo}),
                                  .npcKinds = {1, 2},
                                  .battles = {{"UI_NPC_STRAY_DOG_NAME", 0, "Bravo", 1}}});
  // This reference is used again after the second reply, so the test relies on the handler
  // refilling the same ZoneData object and not putting a new one in its place.
  const auto& zone = *c.match().zoneData;
  ASSERT_EQ(zone.ItemList->size(), 2u);
  EXPECT_EQ((*zone.ItemList)[1]->Index, 31);
  EXPECT_EQ((*zone.ItemList)[1]->Count, 12);
  EXPECT_TRUE((*zone.ItemList)[1]->IsSupply);
  ASSERT_EQ(zone.NPCList->size(), 2u);
  // Each number in npcKinds becomes the SubID of one creature, in the order sent.
  EXPECT_EQ((*zone.NPCList)[1]->SubID, 2);
  const auto& e = c.Entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].type, UI::ScrollType::NPC);
  EXPECT_EQ(e[1].type, UI::ScrollType::ITEM);
  EXPECT_TRUE(e[1].force);
  // The creature's name arrives as a text key and is translated; the player's name is shown as
  // sent.
  EXPECT_EQ(e[2].text, c.TextValue("CODE_ZONE_BATTLE", {c.Text("UI_NPC_STRAY_DOG_NAME"), "Bravo"}));

  c.Forget();
  c.player().Mode = GameMode::ZOMBIE;
  // No items are sent here, yet the item list is still queued, so the single entry is of type
  // ITEM.
  c.Deliver(Messages::ZoneDataRes{.zoneId = kHome, .npcKinds = {1}});
  ASSERT_EQ(c.Entries().size(), 1u);
  EXPECT_EQ(c.Entries()[0].type, UI::ScrollType::ITEM);
  EXPECT_EQ(zone.NPCList->size(), 1u) << "the creatures are kept all the same";
}

TEST_F(ZoneTest, ItemUpdatesRedrawOnlyWhatChangedAndAnEmptiedZoneKeepsItsTitle) {
  const Item a = MakeItem(ItemType::BULLET, 31, 1, 12, 0.02f);
  const Item b = MakeItem(ItemType::WEAPON, 32, 1);
  const Item d = MakeItem(ItemType::BULLET, 33, 1, 5, 0.02f);
  c.Deliver(Messages::ZoneDataRes{.zoneId = kHome, .items = Lying({a, b, d})});
  ShowLog();
  const std::string title = "Title:" + c.Text("CODE_ITEM_TITLE");
  EXPECT_EQ(ItemListParts(), (std::vector<std::string>{title, "31", "32", "33"}));
  // The node is kept to compare its address after the update: an equal name would not show whether
  // the entry had been rebuilt.
  engine::Node* weaponEntry = ItemListRow()->Find("32");

  // Going from 12 to 7 rounds makes the stack a changed one. Its old entry is removed and a new
  // one added last, which turns 31, 32, 33 into 32, 33, 31.
  Item fewer = a;
  fewer.Count = 7;
  c.Deliver(Messages::ZoneItemUpdateNotify{.items = Lying({fewer, b, d})});
  ShowLog();
  EXPECT_EQ(ItemListParts(), (std::vector<std::string>{title, "32", "33", "31"})) << "the changed stack moves to the end";
  EXPECT_EQ(ItemListRow()->Find("32"), weaponEntry) << "an unchanged entry stays";
  EXPECT_NE(ItemListRow()->Find("31")->GetComponent<UI::LogItemEntry>()->item->Count, 12);

  c.Deliver(Messages::ZoneItemUpdateNotify{});
  ShowLog();
  EXPECT_EQ(ItemListParts(), std::vector<std::string>{title}) << "emptied by others: the title stays";

  c.Deliver(Messages::ZoneItemUpdateNotify{.items = Lying({b})});
  ShowLog();
  EXPECT_EQ(ItemListParts(), (std::vector<std::string>{title, "32"}));

  // Picks up the last item in the zone. Unlike the empty update above, this replaces the title
  // with the text for an empty zone.
  c.Deliver(Messages::ZonePickupItemRes{.result = 1, .item = {.value = b}});
  ASSERT_EQ(log().pickupIcon.size(), 1u) << "the icon flies to the inventory";
  // The icon hangs outside the log's node, so rebuilding the list does not take it along while it
  // is still flying.
  EXPECT_FALSE(log().pickupIcon[0]->IsChildOf(&log().node()));
  ShowLog();
  EXPECT_EQ(ItemListParts(), std::vector<std::string>{"Title:" + c.Text("CODE_ITEM_EMPTY")})
      << "a pickup that empties the zone rebuilds the list";
  EXPECT_TRUE(c.match().zoneData->ItemList->empty());

  // The list now shows the title of an empty zone, so adding an entry would not be enough; the
  // normal title has to come back as well.
  c.Deliver(Messages::ZoneItemUpdateNotify{.items = Lying({d})});
  ShowLog();
  EXPECT_EQ(ItemListParts(), (std::vector<std::string>{title, "33"})) << "an empty list is rebuilt, not updated";
}

TEST_F(ZoneTest, AnItemEntryTapAsksForThePickupUnlessHidden) {
  c.Deliver(Messages::ZoneDataRes{.zoneId = kHome, .items = Lying({MakeItem(ItemType::BULLET, 31, 1, 12, 0.02f)})});
  ShowLog();
  auto* entry = ItemListRow()->Find("31")->GetComponent<engine::Button>();
  // The entry is already on screen when the player hides, so the check has to happen at the tap.
  // The same button works again below once IsHide is cleared.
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
  const auto pickup = ReadWhole<Messages::ZonePickupItemReq>(sent->payload);
  EXPECT_EQ(pickup.zoneId, kHome);
  EXPECT_EQ(pickup.index, 31);
}

// --- pickup and equipment ---

TEST_F(ZoneTest, PickupsAreCheckedAgainstTheLoad) {
  const auto cart = game().GetVehicle(1);
  // One piece of armour stands for the whole load; the test sets its Weight directly to reach each
  // limit.
  auto load = c.world.Add(ItemType::ARMOR, 20, 1);
  // Tells whether a pickup request went out within 100 ms. It forgets earlier texts and notices
  // first, so the checks after a refusal see that refusal's message alone.
  auto tryPick = [&](const Item& it) {
    c.Forget();
    c.manager->Zone().SendPickupItem(kHome, std::make_shared<Item>(it));
    return c.NextRequest(std::chrono::milliseconds(100)).has_value();
  };

  // A vehicle must be able to carry what the player already holds. A load equal to its capacity is
  // refused, and one unit less is accepted.
  load->Weight = cart.Capacity;
  EXPECT_FALSE(tryPick(MakeItem(ItemType::VEHICLE, 60, 1, 1, cart.Capacity, 15)));
  EXPECT_EQ(c.Texts(), std::vector<std::string>{c.Text("CODE_ITEM_PICKUP_VEHICLE")});
  load->Weight = cart.Capacity - 1;
  EXPECT_TRUE(tryPick(MakeItem(ItemType::VEHICLE, 60, 1, 1, cart.Capacity, 15)));

  // The limits below are worked out from 35. With 30 carried, 5 are free and a weight of 3 fits;
  // with 33 carried, 2 are free and it does not.
  ASSERT_FLOAT_EQ(inv().GetMaxWeight(), 35);
  load->Weight = 30;
  EXPECT_TRUE(tryPick(MakeItem(ItemType::ARMOR, 61, 1, 1, 3))) << "5 free: one unit of 3 fits";
  load->Weight = 33;
  EXPECT_FALSE(tryPick(MakeItem(ItemType::ARMOR, 61, 1, 1, 3))) << "2 free";
  EXPECT_EQ(c.Notices(), std::deque<std::string>{c.Text("CODE_ITEM_PICKUP_WEIGHT")});
  EXPECT_TRUE(tryPick(MakeItem(ItemType::ARMOR, 62, 1, 1, 0))) << "weightless";
  // With 35 of 35 carried nothing is free, and then even an item of weight 0 is refused, although
  // it was accepted at 33.
  load->Weight = 35;
  EXPECT_FALSE(tryPick(MakeItem(ItemType::ARMOR, 62, 1, 1, 0))) << "nothing fits when full";
}

TEST_F(ZoneTest, PickedUpItemsAreEquippedAndReplaceTheVestButNotTheWeapon) {
  int32_t vestId = 0;
  // Any kind of vest will do, so the loop simply ends with the last one in the data.
  for (const auto& [id, v] : game().vestData) vestId = id;
  // Takes the first weapon with a scope. The value stays -1 when there is none, which the
  // assertion below then reports.
  int32_t scoped = -1;
  for (const auto& [id, w] : game().weaponData)
    if (w.Scope > 0 && scoped < 0) scoped = id;
  ASSERT_GT(scoped, 0);

  c.Deliver(Messages::ZonePickupItemRes{.result = 1, .item = {.value = MakeItem(ItemType::VEST, 40, vestId)}});
  // Same kind but another index: the new vest takes the slot and the old one leaves the inventory.
  c.Deliver(Messages::ZonePickupItemRes{.result = 1, .item = {.value = MakeItem(ItemType::VEST, 41, vestId)}});
  EXPECT_FALSE(inv().GetItem(40));
  EXPECT_EQ(inv().VestIdx, 41);

  // The weapon slot is empty here, so this one is equipped. The scoped weapon picked up next is
  // kept beside it without taking its place.
  c.Deliver(Messages::ZonePickupItemRes{.result = 1, .item = {.value = MakeItem(ItemType::WEAPON, 50, 1)}});
  c.Forget();
  // Put into PROGRESS so that the check for ZONE at the end of this pickup shows that the reply
  // itself restored the mode.
  canvas().ChangeMode(UI::UIMode::PROGRESS);
  c.Deliver(Messages::ZonePickupItemRes{.result = 1, .item = {.value = MakeItem(ItemType::WEAPON, 51, scoped)}});
  EXPECT_TRUE(inv().GetItem(50));
  EXPECT_TRUE(inv().GetItem(51));
  EXPECT_EQ(inv().WeaponIdx, 50);
  EXPECT_EQ(c.Texts(), (std::vector<std::string>{
                           c.TextValue("CODE_ITEM_PICKED", {c.Text(game().GetWeapon(scoped).NameAlias.c_str())}),
                           c.Text("CODE_SNIPER_PICKUP")}));
  EXPECT_EQ(Mode(), "ZONE");

  c.Deliver(Messages::ZonePickupItemRes{.result = 1, .item = {.value = MakeItem(ItemType::VEHICLE, 60, 1, 1, 60, 15)}});
  c.Deliver(Messages::ZonePickupItemRes{.result = 1, .item = {.value = MakeItem(ItemType::VEHICLE, 61, 2, 1, 40, 20)}});
  EXPECT_FALSE(inv().GetItem(60)) << "one vehicle at a time";
  EXPECT_EQ(inv().VehicleIdx, 61);

  // A refused pickup carries no item, and the equipped vehicle has to stay as it was.
  c.Deliver(Messages::ZonePickupItemRes{.result = 0});
  EXPECT_EQ(inv().VehicleIdx, 61);
}

// Every pickup writes its line: ammunition and supplies with their count.
TEST_F(ZoneTest, APickupWritesWhatWasPickedUp) {
  // The id is 0 because supplies are looked up by ConsumType, not by ID; the name expected below
  // comes from consumData under the same key.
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
    c.Deliver(Messages::ZonePickupItemRes{.result = 1, .item = {.value = k.item}});
    EXPECT_EQ(c.Texts(), std::vector<std::string>{c.TextValue("CODE_ITEM_PICKED", {k.name})}) << k.name;
  }
}

TEST_F(ZoneTest, EquipRepliesFollowTheSlotRules) {
  c.world.Add(ItemType::CONSUMABLE, 30, 0, 2, 0, ConsumableType::BANDAGE);
  c.world.Add(ItemType::WEAPON, 50, 1);
  c.world.Add(ItemType::ARMOR, 20, 1);
  // 0 marks an empty slot. The replies count slots from 1, so slot 2 is the second element of this
  // array.
  inv().ConsumeIdx = {30, 0};

  c.Deliver(Messages::ZonePlayerEquipRes{.result = 1, .idx = 30, .slot = 2, .equip = 1});
  EXPECT_EQ(inv().ConsumeIdx, (std::array<int32_t, 2>{0, 30})) << "one consumable never sits in both slots";
  c.Deliver(Messages::ZonePlayerEquipRes{.result = 1, .idx = 30, .slot = 1, .equip = 1});
  EXPECT_EQ(inv().ConsumeIdx, (std::array<int32_t, 2>{30, 0}));
  c.Deliver(Messages::ZonePlayerEquipRes{.result = 1, .idx = 30, .slot = 3, .equip = 1});
  EXPECT_EQ(inv().ConsumeIdx, (std::array<int32_t, 2>{30, 0})) << "no such slot";

  // Weapon and armour replies both use slot 0; the type of the held item decides which index is
  // set.
  c.Deliver(Messages::ZonePlayerEquipRes{.result = 1, .idx = 50, .slot = 0, .equip = 1});
  c.Deliver(Messages::ZonePlayerEquipRes{.result = 1, .idx = 20, .slot = 0, .equip = 1});
  EXPECT_EQ(inv().WeaponIdx, 50);
  EXPECT_EQ(inv().ArmorIdx, 20);
  c.Deliver(Messages::ZonePlayerEquipRes{.result = 1, .idx = 50, .slot = 0, .equip = 0});
  EXPECT_EQ(inv().WeaponIdx, 0);
  c.Deliver(Messages::ZonePlayerEquipRes{.result = 1, .idx = 99, .slot = 0, .equip = 1});
  EXPECT_EQ(inv().ArmorIdx, 20) << "an index no longer held only refreshes the panel";

  // Dropping worn armour also clears ArmorIdx, so it does not keep pointing at an item that is
  // gone.
  c.Deliver(Messages::ZoneDropItemRes{.result = 1, .index = 20});
  EXPECT_FALSE(inv().GetItem(20));
  EXPECT_EQ(inv().ArmorIdx, 0);
}

// --- encounters ---

TEST_F(ZoneTest, BattleStartNamesTheOpponentAndQueuesItsCard) {
  const std::string dog = c.Text("UI_NPC_STRAY_DOG_NAME");
  // Both are switched on first, so that the battle start can be seen to clear them.
  c.player().IsHide = true;
  c.player().IsStop = true;
  // A targetId of 0 goes with a creature, whose name is a text key to translate. Players, such as
  // 12 below, are shown by the name sent.
  c.Deliver(Messages::BattleStartNotify{.name = "UI_NPC_STRAY_DOG_NAME", .targetId = 0, .weaponId = 1});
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
  // The previous start left the player in BATTLE, so each new encounter is begun from the zone
  // again.
  c.player().State = PlayerState::ZONE;
  c.Forget();
  c.Deliver(Messages::BattleStartNotify{.mode = GameMode::ZOMBIE,
                                        .name = "UI_NPC_STRAY_DOG_NAME",
                                        .targetId = 0,
                                        .weaponId = 2,
                                        .health = 55.9f,
                                        .dodge = 7.6f});
  ASSERT_EQ(c.Entries().size(), 2u);
  EXPECT_EQ(c.Entries()[1].type, UI::ScrollType::BATTLE_ZOMBIE);
  // The fractions are cut off, not rounded: 55.9 becomes 55 and 7.6 becomes 7.
  EXPECT_EQ(c.Entries()[1].health, 55);
  EXPECT_EQ(c.Entries()[1].dodge, 7);
  EXPECT_EQ(c.Entries()[1].weaponId, 2);

  c.player().State = PlayerState::ZONE;
  c.Forget();
  c.Deliver(Messages::BattleStartNotify{
      .mode = GameMode::ZOMBIE, .name = "Bravo", .targetId = 12, .weaponId = 1, .armorId = 1, .vehicleId = 1});
  ASSERT_EQ(c.Entries().size(), 2u) << "no floats read against a player";
  EXPECT_EQ(c.Entries()[1].type, UI::ScrollType::BATTLE);
  EXPECT_EQ(c.Entries()[1].targetName, "Bravo");

  // In the tutorial the card shows the bot's translated name in place of the name the server sent.
  c.match().isTutorial = true;
  c.player().State = PlayerState::ZONE;
  c.Forget();
  c.Deliver(Messages::BattleStartNotify{.mode = GameMode::ZOMBIE, .name = "Bravo", .targetId = 12});
  ASSERT_FALSE(c.Entries().empty());
  EXPECT_EQ(c.Entries()[1].targetName, c.Text("CODE_TUTORIAL_BOT"));
}

TEST_F(ZoneTest, ACreatureFightRefusalIsLoggedAndNothingIsReadOnceDead) {
  c.Deliver(Messages::ZoneNpcBattleRes{.result = 0});
  EXPECT_EQ(c.Texts(), std::vector<std::string>{c.Text("CODE_NPC_BATTLE_FAIL")});

  c.Forget();
  // The very reply that wrote a line above must now be dropped, and so must an item update.
  c.match().isDeath = true;
  c.Deliver(Messages::ZoneNpcBattleRes{.result = 0});
  c.Deliver(Messages::ZoneItemUpdateNotify{.items = Lying({MakeItem(ItemType::WEAPON, 32, 1)})});
  EXPECT_TRUE(c.Texts().empty());
  EXPECT_TRUE(c.Entries().empty());
}

TEST_F(ZoneTest, EngineAndHidingFollowTheirReplies) {
  c.Deliver(Messages::ZonePlayerStopRes{.result = 1, .stopped = 1});
  c.Deliver(Messages::ZonePlayerHideRes{.result = 1, .hidden = 1});
  EXPECT_TRUE(c.player().IsStop);
  EXPECT_TRUE(c.player().IsHide);
  // A refusal neither ends the hiding nor writes a line, so the two texts checked below are those
  // of the successful replies.
  c.Deliver(Messages::ZonePlayerHideRes{.result = 0});
  EXPECT_TRUE(c.player().IsHide);
  EXPECT_EQ(c.Texts(), (std::vector<std::string>{c.Text("CODE_ENGINE_STOP"), c.Text("CODE_HIDE_ENABLE")}));
  ASSERT_TRUE(c.Entries()[0].color);
  EXPECT_EQ(c.Entries()[0].color->r, UI::CanvasGame::InfoColor().r);
}

// --- sniping ---

TEST_F(ZoneTest, TheSniperSearchListsTargetsWithTheirDirection) {
  c.world.Add(ItemType::WEAPON, 50, 1);
  inv().WeaponIdx = 50;
  c.manager->Zone().SendSniperSearch();
  auto sent = c.NextRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->id, PROTOCOL::ZONE_SNIPER_SEARCH_REQ);
  const float speed = game().GetWeapon(1).Speed;
  ASSERT_EQ(Bars().size(), 1u);
  // Value2 is a percentage taken off the weapon's Speed: with a Value2 of 10, a speed of 5 would
  // give 5 - 0.5 = 4.5.
  EXPECT_FLOAT_EQ(Bars()[0]->duration, speed + speed * game().GetClass(PlayerClassType::SNIPER).Value2 * -0.01f);
  EXPECT_EQ(Mode(), "PROGRESS");

  // A target in the player's own zone is listed by name alone. {3, -1} is not an exact diagonal
  // and lies beyond the reach of the awareness sentences, yet the search still names it
  // north-east.
  c.Deliver(Messages::ZoneSniperSearchRes{
      .result = 1, .targets = {{"Bravo", 12, 0, kHome}, {"UI_NPC_STRAY_DOG_NAME", 0, 3, ZoneAt({3, -1})}}});
  EXPECT_EQ(Mode(), "ZONE");
  std::vector<std::string> shown;
  for (engine::Node* e : canvas().sniper().sniperList->children())
    if (!e->pendingDestroy()) shown.push_back(e->Find("Text")->GetComponent<engine::Text>()->text());
  EXPECT_EQ(shown, (std::vector<std::string>{"Bravo", c.Text("UI_NPC_STRAY_DOG_NAME") + " (" +
                                                           c.Text("CODE_DIRECTION_NE") + ")"}));
}

TEST_F(ZoneTest, SniperOutcomesCountKillsOutsideTheTutorialAndSpendAmmunition) {
  // The weapon needs a scope and also a kind of ammunition, or the counts below would have nothing
  // to measure.
  int32_t scoped = -1;
  for (const auto& [id, w] : game().weaponData)
    if (w.Scope > 0 && w.BulletID > 0 && scoped < 0) scoped = id;
  ASSERT_GT(scoped, 0);
  const int32_t bullet = game().GetWeapon(scoped).BulletID;
  c.world.Add(ItemType::WEAPON, 50, scoped);
  inv().WeaponIdx = 50;
  // The pointer is kept so that the stack's Count can be followed through all the outcomes,
  // starting from 5.
  auto ammo = c.world.Add(ItemType::BULLET, 51, bullet, 5);
  auto hit = [](bool killed) {
    return Messages::ZoneSniperAttackRes{
        .outcome = 1, .damage = 12.5f, .name = "Bravo", .isCreature = 0, .killed = killed ? 1 : 0};
  };

  // In the tutorial a killing shot still costs a round, 5 to 4, but adds no kill to the match or
  // the record, and the hit is the one line written.
  c.match().isTutorial = true;
  c.Deliver(hit(true));
  EXPECT_EQ(c.Texts(), std::vector<std::string>{c.TextValue("CODE_SNIPER_SUCCESS", {"Bravo", "12.5"})});
  EXPECT_EQ(c.match().tempMaxKill, 0);
  EXPECT_EQ(c.profile().record.ModeKill[GameMode::SURVIVAL], 0);
  EXPECT_EQ(ammo->Count, 4);

  c.match().isTutorial = false;
  c.Forget();
  // The same hit outside the tutorial takes the stack from 4 to 3, counts the kill in both places
  // and ends with the death line.
  c.Deliver(hit(true));
  EXPECT_EQ(c.match().tempMaxKill, 1);
  EXPECT_EQ(c.profile().record.ModeKill[GameMode::SURVIVAL], 1);
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_SNIPER_DEATH", {"Bravo"}));

  c.Deliver(Messages::ZoneSniperAttackRes{.outcome = 2});
  c.Deliver(Messages::ZoneSniperAttackRes{.outcome = 3, .name = "UI_NPC_STRAY_DOG_NAME", .isCreature = 1});
  EXPECT_EQ(ammo->Count, 3) << "a miss out of reach or at a hidden target costs nothing";
  EXPECT_EQ(c.Texts().back(), c.TextValue("CODE_SNIPER_HIDE", {c.Text("UI_NPC_STRAY_DOG_NAME")}));
  // Outcome 4 does use up a round, so the count goes from 3 to 2.
  c.Deliver(Messages::ZoneSniperAttackRes{.outcome = 4});
  EXPECT_EQ(ammo->Count, 2);
}

}  // namespace
