// The zone handler against the real server in this process: a practice match
// of one player, who drops into Seoul, walks from zone to zone with the
// direction pad, reads where it is, picks up what lies around through the
// log's item list and takes a weapon off and on again.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "../ui/game/GameWorld.h"
#include "ProtocolSupport.h"
#include "RecordingScreens.h"
#include "model/Protocol.h"
#include "platform/Notification.h"
#include "protocol/GameRequests.h"
#include "protocol/NetworkManager.h"
#include "protocol/StateIntro.h"
#include "server/GameServer.h"
#include "server/ServerMatchEngine.h"
#include "server/ServerTables.h"
#include "server/match/WorldFromData.h"
#include "session/Session.h"
#include "ui/log/LogLists.h"
#include "ui/toolkit/ButtonCtrl.h"

namespace {

using namespace std::chrono_literals;
using GameStruct::GameMode;
using GameStruct::PlayerState;
using Kestrel::CPacket;

// Takes the match up as the lobby does once it is found: the match's figures,
// the player fresh in state ZONE, the game screen shown.
class MatchEntry : public Protocol::IMessageReceiver {
 public:
  explicit MatchEntry(GameWorld& world) : world_(world) {}
  void on_recv(CPacket& msg) override {
    if (msg.protocol_id != static_cast<int16_t>(PROTOCOL::LOBBY_MATCH_SUCCESS_NOTIFY)) return;
    Messages::LobbyMatchSuccessNotify found;
    const auto read = found.Read(msg);
    ASSERT_TRUE(read.ok) << read.description;
    auto& match = world_.match();
    match.tempStartUser = found.startUsers;
    match.roomOffset.X = found.offsetX;
    match.roomOffset.Y = found.offsetY;
    match.currentZone.Group = found.mapGroup;
    match.zoneData = std::make_shared<GameStruct::ZoneData>();
    auto& p = *match.player;
    p.DisposeInit();
    p.MaxHealth = p.Health = 100;
    p.State = PlayerState::ZONE;
    world_.Show();
    ++entered;
  }
  int entered = 0;

 private:
  GameWorld& world_;
};

class RealServerZone : public ::testing::Test {
 protected:
  RealServerZone() {
    RedzoneServer::ServerSettings settings;
    settings.bind = "127.0.0.1";
    settings.port = 0;
    settings.lookupPort = 0;
    settings.db = dir.path() / "server.db";
    settings.match.fast = true;
    settings.match.matchSize = 1;
    settings.match.botWait = 1;
    settings.match.seed = 5;
    // The match runs on the server's clock, which a loaded machine does not
    // slow down: with bots, creatures, the red zone or bombs it could end
    // before the walk has made its checks. Alone, with nothing that hurts,
    // the walk always runs to its end.
    RedzoneMatch::MatchSettings match = RedzoneMatch::MatchSettingsOf(settings.match);
    match.creatureChance = 0;
    match.redZoneStart = match.redZoneAllRed = match.aerialStart = 1e6;
    std::shared_ptr<const Data::DataGame> tables(&GameWorld::Game(), [](const Data::DataGame*) {});
    auto engine = std::make_unique<RedzoneMatch::ServerMatchEngine>(
        RedzoneMatch::WorldFromData(GameWorld::Game()), match, *settings.match.seed);
    server = std::make_unique<RedzoneServer::GameServer>(settings, RedzoneServer::MakeLobbyTables(tables),
                                                         std::move(engine));
    server->Start();

    world.Register();
    UI::AttachRequests(world.canvas(), world.log(), requests);
    world.session().notices = world.h().root().AddChild("Notice")->AddComponent<Platform::Notification>();

    Protocol::NetworkSettings network;
    network.NODEJS_PORT = server->LookupPort();
    manager = world.h().root().AddChild("Network")->AddComponent<Protocol::NetworkManager>(network);
    world.session().network = manager;
    manager->screens = &screens_;
    entry = std::make_unique<MatchEntry>(world);
    manager->message_receiver[PlayerState::LOBBY] = entry.get();
  }
  bool StepUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      world.h().Step();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // The log typed out quickly, as a player who presses the fast key sees it.
  void Read() {
    world.log().FastWrite();
    StepUntil([&] { return world.log().Remaining() == 0; }, 10s);
    world.h().Step();
  }
  // Ready in a zone: not fighting, not walking.
  bool InZone() { return world.player().State == PlayerState::ZONE && !world.canvas().isProgress; }
  bool Over() { return world.match().isDeath || world.match().isEnd; }
  // Units carried, stacks counted by their size.
  int32_t Carried() {
    int32_t n = 0;
    for (const auto& it : world.player().Inventory->ItemList) n += std::max(it->Count, 1);
    return n;
  }
  engine::Node* ItemList() {
    for (engine::Node* row : world.log().node().children())
      if (!row->pendingDestroy() && row->name == "Item") return row;
    return nullptr;
  }

  protocol_test::TempDir dir;
  // Outlives the world: the manager routes the lobby's messages to it.
  std::unique_ptr<MatchEntry> entry;
  GameWorld world;
  std::unique_ptr<RedzoneServer::GameServer> server;
  Protocol::GameRequests requests{world.session()};
  Protocol::NetworkManager* manager = nullptr;
  protocol_test::RecordingScreens screens_;
};

TEST_F(RealServerZone, APlayerWalksTheCityReadsWhereItIsAndLootsAndEquips) {
  ASSERT_TRUE(StepUntil([&] { return manager->connect; }));
  world.player().State = PlayerState::INTRO;
  manager->Intro().SendConnect("Walker");
  ASSERT_TRUE(StepUntil([&] { return screens_.menus == 1; })) << "logged in";

  const Messages::LobbyMatchStartReq start{.reward = 1,
                                           .playerClass = GameStruct::PlayerClassType::SPECIAL_FORCES,
                                           .mode = GameMode::SURVIVAL,
                                           .team = 0,
                                           .teamType = GameStruct::TeamType::RED,
                                           .practice = 1};
  manager->Send(start.Build());
  ASSERT_TRUE(StepUntil([&] { return entry->entered == 1; })) << "matched";
  ASSERT_TRUE(StepUntil([&] { return world.player().ZoneID > 1000; })) << "dropped into the city";

  auto& pad = Redzone::Session::Current().Pad();
  auto& inv = *world.player().Inventory;
  std::vector<int32_t> visited{world.player().ZoneID};
  std::size_t picked = 0;
  for (int step = 0; step < 12 && (visited.size() < 4 || picked < 1); ++step) {
    ASSERT_TRUE(StepUntil([&] { return InZone(); }, 30s)) << "stuck after step " << step;
    Read();
    const auto& zone = world.match().currentZone;
    EXPECT_EQ(zone.ID, world.player().ZoneID);
    EXPECT_TRUE(world.Logged(zone.NameAlias.c_str())) << "the zone's name is in the log";
    EXPECT_NE(world.TextAt("Top/Zone").find(world.Text(zone.NameAlias.c_str())), std::string::npos);

    // Pick up the first thing lying here; a pickup adds to what is carried.
    // Every zone holds something: its list comes with the zone's contents,
    // which the server answers on its next tick, and its entries follow the
    // list's title as the log types it out.
    auto firstOffer = [&]() -> engine::Button* {
      if (engine::Node* list = ItemList(); list && InZone())
        for (engine::Node* e : list->children())
          if (!e->pendingDestroy() && e->GetComponent<UI::LogItemEntry>()) return e->GetComponent<engine::Button>();
      return nullptr;
    };
    StepUntil([&] {
      const auto& data = world.match().zoneData;
      const bool nothingHere = ItemList() && data && data->ItemList && data->ItemList->empty();
      return firstOffer() != nullptr || nothingHere;
    }, 10s);
    engine::Button* offer = firstOffer();
    if (offer) {
      const int32_t before = Carried();
      offer->Press();
      if (StepUntil([&] { return Carried() > before; }, 10s)) ++picked;
    }
    if (!InZone()) continue;

    // Walk on through a neighbour the pad offers, preferring an unseen zone.
    const int32_t here = world.player().ZoneID;
    engine::Button* go = nullptr;
    const std::pair<engine::Button*, const UI::ButtonCtrl::SpritePair*> ways[] = {
        {pad.rightButton.get(), &pad.sprRight}, {pad.downButton.get(), &pad.sprDown},
        {pad.leftButton.get(), &pad.sprLeft}, {pad.topButton.get(), &pad.sprUp}};
    for (const auto& [button, looks] : ways)
      if (auto* img = button->GetComponent<engine::Image>(); img && img->sprite == (*looks)[1]) {
        go = button;
        break;
      }
    ASSERT_TRUE(go) << "the pad offers no way on from " << here;
    go->Press();
    if (StepUntil([&] { return world.player().ZoneID != here; }, 30s)) {
      if (std::find(visited.begin(), visited.end(), world.player().ZoneID) == visited.end())
        visited.push_back(world.player().ZoneID);
    }
  }
  ASSERT_FALSE(Over()) << "nothing in this match can end it";
  EXPECT_GE(visited.size(), 3u) << "walked several zones";
  EXPECT_GE(picked, 1u) << "picked something up";

  // Everything picked up is equipped where a slot was free; take the weapon
  // off and put it on again through the screen's requests.
  ASSERT_TRUE(StepUntil([&] { return InZone(); }, 30s));
  std::shared_ptr<GameStruct::Item> weapon;
  for (const auto& it : inv.ItemList)
    if (it->Type == GameStruct::ItemType::WEAPON || it->Type == GameStruct::ItemType::ARMOR) weapon = it;
  ASSERT_TRUE(weapon) << "this seed's walk picks up a weapon or armour";
  const bool isWeapon = weapon->Type == GameStruct::ItemType::WEAPON;
  auto slot = [&] { return isWeapon ? inv.WeaponIdx : inv.ArmorIdx; };
  requests.SendPlayerEquip(weapon->Index, 0, false);
  ASSERT_TRUE(StepUntil([&] { return slot() == 0; }, 5s)) << "taken off";
  requests.SendPlayerEquip(weapon->Index, 0, true);
  ASSERT_TRUE(StepUntil([&] { return slot() == weapon->Index; }, 5s)) << "put on";
}

}  // namespace
