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
using Protocol::NetworkManager;

// The server's answer, by default for the client's own version.
Messages::ConnectRes Answer(const std::string& name, int32_t id, const std::string& version = "0.81") {
  // The channel, guid and exp given here are the values the accepted-name test expects to find in
  // the match, the store and the profile, so change both together.
  return {.name = name, .id = id, .version = version, .chatChannel = 3, .guid = "guid-1", .exp = 250};
}

// The id sits in bytes 4 and 5, low byte first, and is read as signed: 0x2C, 0x01 gives 300, and
// 0xFF, 0xFF gives -1. The frame must hold at least 6 bytes.
PROTOCOL IdOf(const Bytes& frame) {
  return static_cast<PROTOCOL>(static_cast<int16_t>(frame[4] | (frame[5] << 8)));
}
Bytes PayloadOf(const Bytes& frame) {
  return {frame.begin() + 6, frame.end()};
}

struct IntroFixture : ::testing::Test {
  IntroFixture() : lookup({{"server ip", "127.0.0.1"}, {"server port", std::to_string(game.port())}}) {
    Protocol::NetworkSettings settings;
    settings.NODEJS_PORT = lookup.port();
    manager = client.stage.stage().CreateNode("Network")->AddComponent<NetworkManager>(settings);
    client.session->network = manager;
    manager->screens = &screens;
    // The address lookup has to finish before the client can dial the port that accept() takes the
    // connection from. Only after that does the fixture step on until the manager reports connect,
    // so each test starts with a live link.
    EXPECT_TRUE(client.StepUntil([&] { return !manager->LookupRunning(); }));
    auto accepted = game.accept();
    EXPECT_TRUE(accepted);
    peer = std::move(*accepted);
    EXPECT_TRUE(client.StepUntil([&] { return manager->connect; }));
  }

  // The scripted server's answer, handled by the next frames.
  void Reply(const Messages::ConnectRes& a) {
    // The sum is taken before sending, so a new menu, rename or popup ends the wait. An answer
    // that changes none of them runs the full 2000 ms without failing here.
    const auto before = screens.menus + screens.renames + screens.popups.size();
    peer.send_all(Frame(a));
    client.StepUntil([&] { return screens.menus + screens.renames + screens.popups.size() != before; }, 2000ms);
  }

  ClientHolders client;
  RecordingScreens screens;
  // Must stay declared before lookup, whose initializer reads game.port(); members are built in
  // declaration order.
  RawServer game;
  ScriptedLookup lookup;
  NetworkManager* manager = nullptr;
  RawSocket peer;
};

TEST_F(IntroFixture, FirstLoginCarriesAnEmptyGuidAndSavesTheNameAtOnce) {
  manager->Intro().SendConnect("Alice");
  // No frame has been stepped since SendConnect, so the save can't depend on the network.
  EXPECT_EQ(client.store.GetString("name"), "Alice") << "saved before any answer";
  client.stage.Step();
  const auto sent = peer.read_frame();
  ASSERT_TRUE(sent);
  EXPECT_EQ(IdOf(*sent), PROTOCOL::CONNECT_REQ);
  EXPECT_EQ(ReadWhole<Messages::ConnectReq>(PayloadOf(*sent)),
            (Messages::ConnectReq{.name = "Alice", .guid = "", .language = GameStruct::Language::ENGLISH}))
      << "name, empty guid, ENGLISH";

  // The guid is stored after the first request, so the second one shows that it is read again for
  // each send.
  client.store.SetString("guid", "g-7");
  manager->Intro().SendConnect("Bob");
  // The first batch may still be in flight: the next frame's send takes it.
  ASSERT_TRUE(client.StepUntil([&] { return peer.readable(std::chrono::milliseconds(0)); }));
  const auto again = peer.read_frame();
  ASSERT_TRUE(again);
  EXPECT_EQ(ReadWhole<Messages::ConnectReq>(PayloadOf(*again)).guid, "g-7");
}

TEST_F(IntroFixture, AcceptedNameOpensTheMenuAndLaterAnswersAreIgnored) {
  Reply(Answer("Alice", 12));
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

  peer.send_all(Frame(Answer("Mallory", 99)));
  // An ignored answer changes no screen for Reply to wait on, so a fixed time is stepped instead.
  client.StepFor(60ms);
  EXPECT_EQ(client.match->player->Name, "Alice") << "CONNECT_RES is read only in INTRO";
  EXPECT_EQ(screens.menus, 1);
}

TEST_F(IntroFixture, RefusedNameShowsTheNewGamePageButKeepsGuidAndExp) {
  // The version matches, so id 0 alone leads to the refusal.
  Reply(
      Messages::ConnectRes{.name = "Alice", .id = 0, .version = "0.81", .chatChannel = 4, .guid = "guid-2", .exp = 40});
  EXPECT_EQ(screens.renames, 1);
  EXPECT_EQ(screens.menus, 0);
  ASSERT_EQ(screens.popups.size(), 1u);
  EXPECT_EQ(screens.popups[0].text, client.text.GetText("CODE_NAME_REWRITE"));
  // An empty ok means the popup carries no action to run.
  EXPECT_FALSE(screens.popups[0].ok);
  EXPECT_EQ(client.store.GetString("guid"), "guid-2");
  EXPECT_EQ(client.profile->record.Exp, 40);
  EXPECT_EQ(client.match->player->State, PlayerState::INTRO);

  // Still in INTRO: the next answer is read.
  Reply(Answer("Alicia", 3));
  EXPECT_EQ(screens.menus, 1);
}

TEST_F(IntroFixture, VersionMismatchBlocksWithTheUpdatePopup) {
  // The match is exact: a trailing space, an older number and an empty string all count as
  // different.
  for (const char* version : {"0.81 ", "0.80", ""}) {
    // Clearing keeps the size check at one per round and leaves the last round's popup for the
    // ok() call below.
    screens.popups.clear();
    Reply(Answer("Alice", 12, version));
    ASSERT_EQ(screens.popups.size(), 1u) << "'" << version << "'";
    EXPECT_EQ(screens.popups[0].text, client.text.GetText("CODE_POPUP_UPDATE"));
    EXPECT_FALSE(screens.popups[0].cancel);
    EXPECT_EQ(screens.menus, 0);
    EXPECT_EQ(client.match->player->State, PlayerState::INTRO);
  }
  screens.popups[0].ok();
  // The call log isn't cleared between rounds, hence three "ui" entries before ok() adds "store"
  // and then "quit".
  EXPECT_EQ(screens.calls, (std::vector<std::string>{"ui", "ui", "ui", "store", "quit"}));
}

TEST_F(IntroFixture, TruncatedAnswerEndsItsHandlingOnly) {
  auto bytes = Frame(Answer("Alice", 12));
  bytes.resize(bytes.size() - 2);
  // Byte 0 holds the frame length, so a 50-byte frame cut to 48 must say 48. With the old length
  // the receiver would wait for two more bytes and take them from the next answer.
  bytes[0] = static_cast<uint8_t>(bytes.size());
  peer.send_all(bytes);
  client.StepFor(60ms);
  EXPECT_EQ(screens.menus, 0);
  EXPECT_TRUE(manager->IsConnected());
  Reply(Answer("Alice", 12));
  EXPECT_EQ(screens.menus, 1);
}

}  // namespace
