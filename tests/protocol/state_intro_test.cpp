// The login handshake against a scripted game server on loopback.
#include <gtest/gtest.h>

#include "ProtocolSupport.h"
#include "RecordingScreens.h"
#include "protocol/NetworkManager.h"
#include "protocol/StateIntro.h"

namespace {

using namespace protocol_test;
using namespace transport_test;
using GameStruct::PlayerState;
using Kestrel::CPacket;
using Protocol::NetworkManager;
using Protocol::StateIntro;

struct Answer {
  std::string name;
  int32_t id = 0;
  std::string version = "0.81";
  int32_t channel = 3;
  std::string guid = "guid-1";
  int32_t exp = 250;
};

Bytes ConnectRes(const Answer& a) {
  auto p = CPacket::create(static_cast<int16_t>(PROTOCOL::CONNECT_RES));
  p.push(a.name);
  p.push(a.id);
  p.push(a.version);
  p.push(a.channel);
  p.push(a.guid);
  p.push(a.exp);
  p.record_size();
  return Bytes(p.buffer().begin(), p.buffer().begin() + p.position);
}

struct IntroFixture : ::testing::Test {
  IntroFixture() : lookup({{"server ip", "127.0.0.1"}, {"server port", std::to_string(game.port())}}) {
    Protocol::NetworkSettings settings;
    settings.NODEJS_PORT = lookup.port();
    manager = client.stage.stage().CreateNode("Network")->AddComponent<NetworkManager>(settings);
    client.session->network = manager;
    manager->screens = &screens;
    EXPECT_TRUE(client.StepUntil([&] { return !manager->LookupRunning(); }));
    auto accepted = game.accept();
    EXPECT_TRUE(accepted);
    peer = std::move(*accepted);
    EXPECT_TRUE(client.StepUntil([&] { return manager->connect; }));
  }

  // The scripted server's answer, handled by the next frames.
  void Reply(const Answer& a) {
    const auto before = screens.menus + screens.renames + screens.popups.size();
    peer.send_all(ConnectRes(a));
    client.StepUntil([&] { return screens.menus + screens.renames + screens.popups.size() != before; }, 2000ms);
  }

  ClientHolders client;
  RecordingScreens screens;
  RawServer game;
  ScriptedLookup lookup;
  NetworkManager* manager = nullptr;
  RawSocket peer;
};

TEST_F(IntroFixture, FirstLoginCarriesAnEmptyGuidAndSavesTheNameAtOnce) {
  StateIntro::SendConnect("Alice");
  EXPECT_EQ(client.store.GetString("name"), "Alice") << "saved before any answer";
  client.stage.Step();
  const auto sent = peer.read_frame();
  ASSERT_TRUE(sent);
  const Bytes payload(sent->begin() + 6, sent->end());
  EXPECT_EQ(payload, (Bytes{5, 0, 'A', 'l', 'i', 'c', 'e', 0, 0, 1, 0})) << "name, empty guid, ENGLISH";

  client.store.SetString("guid", "g-7");
  StateIntro::SendConnect("Bob");
  // The first batch may still be in flight: the next frame's send takes it.
  ASSERT_TRUE(client.StepUntil([&] { return peer.readable(std::chrono::milliseconds(0)); }));
  const auto again = peer.read_frame();
  ASSERT_TRUE(again);
  EXPECT_EQ(Bytes(again->begin() + 11, again->begin() + 16), (Bytes{3, 0, 'g', '-', '7'}));
}

TEST_F(IntroFixture, AcceptedNameOpensTheMenuAndLaterAnswersAreIgnored) {
  Reply({"Alice", 12});
  EXPECT_EQ(screens.menus, 1);
  EXPECT_TRUE(screens.popups.empty());
  const auto& player = *client.match->player;
  EXPECT_EQ(player.Name, "Alice");
  EXPECT_EQ(player.ID, 12);
  EXPECT_EQ(player.Guid, "guid-1");
  EXPECT_EQ(client.match->chatChannel, 3);
  EXPECT_EQ(client.profile->record.Exp, 250);
  EXPECT_EQ(client.store.GetString("guid"), "guid-1");
  EXPECT_EQ(player.State, PlayerState::LOBBY);

  peer.send_all(ConnectRes({"Mallory", 99}));
  client.StepFor(60ms);
  EXPECT_EQ(client.match->player->Name, "Alice") << "CONNECT_RES is read only in INTRO";
  EXPECT_EQ(screens.menus, 1);
}

TEST_F(IntroFixture, RefusedNameShowsTheNewGamePageButKeepsGuidAndExp) {
  Reply({"Alice", 0, "0.81", 4, "guid-2", 40});
  EXPECT_EQ(screens.renames, 1);
  EXPECT_EQ(screens.menus, 0);
  ASSERT_EQ(screens.popups.size(), 1u);
  EXPECT_EQ(screens.popups[0].text, client.text.GetText("CODE_NAME_REWRITE"));
  EXPECT_FALSE(screens.popups[0].ok);
  EXPECT_EQ(client.store.GetString("guid"), "guid-2");
  EXPECT_EQ(client.profile->record.Exp, 40);
  EXPECT_EQ(client.match->player->State, PlayerState::INTRO);

  // Still in INTRO: the next answer is read.
  Reply({"Alicia", 3});
  EXPECT_EQ(screens.menus, 1);
}

TEST_F(IntroFixture, VersionMismatchBlocksWithTheUpdatePopup) {
  for (const char* version : {"0.81 ", "0.80", ""}) {
    screens.popups.clear();
    Reply({"Alice", 12, version});
    ASSERT_EQ(screens.popups.size(), 1u) << "'" << version << "'";
    EXPECT_EQ(screens.popups[0].text, client.text.GetText("CODE_POPUP_UPDATE"));
    EXPECT_FALSE(screens.popups[0].cancel);
    EXPECT_EQ(screens.menus, 0);
    EXPECT_EQ(client.match->player->State, PlayerState::INTRO);
  }
  screens.popups[0].ok();
  EXPECT_EQ(screens.calls, (std::vector<std::string>{"ui", "ui", "ui", "store", "quit"}));
}

TEST_F(IntroFixture, TruncatedAnswerEndsItsHandlingOnly) {
  auto bytes = ConnectRes({"Alice", 12});
  bytes.resize(bytes.size() - 2);
  bytes[0] = static_cast<uint8_t>(bytes.size());
  peer.send_all(bytes);
  client.StepFor(60ms);
  EXPECT_EQ(screens.menus, 0);
  EXPECT_TRUE(manager->IsConnected());
  Reply({"Alice", 12});
  EXPECT_EQ(screens.menus, 1);
}

}  // namespace
