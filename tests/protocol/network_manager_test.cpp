// The network manager against a scripted lookup service and a scripted game
// server, both on real loopback sockets.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <set>
#include <sstream>

#include "ProtocolSupport.h"
#include "RecordingScreens.h"
#include "protocol/NetworkManager.h"
#include "session/Session.h"

namespace {

using namespace protocol_test;
using namespace transport_test;
using GameStruct::PlayerState;
using Kestrel::CPacket;
using Protocol::LoadingChange;
using Protocol::NetworkManager;

// The message id sits in bytes 4 and 5 of a frame, low byte first: 61 arrives as 3D 00. The frame
// must hold at least those six bytes.
int16_t IdOf(const Bytes& frame) { return static_cast<int16_t>(frame[4] | (frame[5] << 8)); }

Messages::LobbyChatReq Chat(const std::string& text) { return {.form = 0, .message = text}; }

// Records the packets a handler saw, with the read position it found.
struct Recorder : Protocol::IMessageReceiver {
  // The log is held by reference and shared by the recorders of a test, so one vector shows the
  // order in which they ran. It has to outlive them.
  Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void on_recv(CPacket& msg) override {
    // An entry reads like "INTRO:8@6": receiver, message id, then read position. Position 6 is the
    // first payload byte, just past the id. Nothing is read from the packet here, so the position
    // is left as it was found.
    log_.push_back(name_ + ":" + std::to_string(msg.protocol_id) + "@" + std::to_string(msg.position));
  }
  std::string name_;
  std::vector<std::string>& log_;
};

struct NetworkFixture : ::testing::Test {
  NetworkFixture()
      : lookup({{"server ip", "127.0.0.1"}, {"server port", std::to_string(game.port())}}) {}

  // Steps no frames itself, so a caller can still queue packets before the stage first runs. The
  // overlay starts hidden, which lets a test take an active overlay as the result of a request.
  NetworkManager* AddManager(uint16_t lookupPort) {
    Protocol::NetworkSettings settings;
    settings.NODEJS_PORT = lookupPort;
    settings.lookupTimeout = 2000ms;
    auto* node = client.stage.stage().CreateNode("Network");
    auto* manager = node->AddComponent<NetworkManager>(settings);
    client.session->network = manager;
    manager->screens = &screens;
    loading = client.stage.stage().CreateNode("Loading");
    loading->SetActive(false);
    manager->loadingScreen = loading;
    return manager;
  }

  // The manager connected through the lookup, with the scripted server's end.
  RawSocket Connected(NetworkManager*& manager) {
    // The steps follow the connection's own order: the lookup has to finish before there is an
    // address to connect to, then the server accepts, then further frames let the manager notice
    // and set its connect flag.
    manager = AddManager(lookup.port());
    EXPECT_TRUE(client.StepUntil([&] { return !manager->LookupRunning(); }));
    auto peer = game.accept();
    EXPECT_TRUE(peer);
    EXPECT_TRUE(client.StepUntil([&] { return manager->connect; }));
    return std::move(*peer);
  }

  ClientHolders client;
  RecordingScreens screens;
  // Must stay declared above lookup. Members are initialised in declaration order, and the
  // lookup's script is built from this server's port.
  RawServer game;
  ScriptedLookup lookup;
  // Null until AddManager runs; tests that create their own manager leave it so.
  engine::Node* loading = nullptr;
};

TEST(LoadingTable, TwentyRequestsShowAndEachAnswerHides) {
  std::set<int> shows, hides;
  // Walks the whole id range, END included, rather than a list of known ids, so an entry added
  // anywhere in the table changes the counts below.
  for (int id = 0; id <= static_cast<int>(PROTOCOL::END); ++id) {
    const auto change = Protocol::LoadingEffect(static_cast<PROTOCOL>(id));
    if (change == LoadingChange::Show) shows.insert(id);
    if (change == LoadingChange::Hide) hides.insert(id);
  }
  EXPECT_EQ(shows.size(), 20u);
  // An answer's id is its request's id plus one. Together with the equal counts of 20 this leaves
  // no room for a hide without a matching show.
  for (int id : shows) EXPECT_TRUE(hides.count(id + 1)) << "the answer of " << id;
  EXPECT_EQ(hides.size(), 20u);
  EXPECT_EQ(Protocol::LoadingEffect(PROTOCOL::ZONE_SNIPER_SEARCH_REQ), LoadingChange::None);
  EXPECT_EQ(Protocol::LoadingEffect(PROTOCOL::LOBBY_CHAT_RES), LoadingChange::None);
}

TEST_F(NetworkFixture, QueueBeforeConnectIsDroppedLaterSendsLeaveInOrder) {
  NetworkManager* manager = AddManager(lookup.port());
  // Queued before the first frame, while the lookup is still pending. That this packet is gone is
  // confirmed twice: by the empty queue, and by "one" being the first frame the server reads.
  manager->Send(Chat("before the lookup").Build());
  ASSERT_TRUE(client.StepUntil([&] { return !manager->LookupRunning(); }));
  EXPECT_EQ(manager->IP, "127.0.0.1");
  EXPECT_EQ(manager->PORT, game.port());
  EXPECT_TRUE(manager->sending_queue.empty()) << "Connect() empties the queue";

  // The address is known by now but the connection may not be up, so these two wait in the queue
  // until it is and leave in the order they were sent.
  manager->Send(Chat("one").Build());
  manager->Send(Messages::LobbyRankingReq{}.Build());
  auto peer = game.accept();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(client.StepUntil([&] { return manager->connect; }));
  const auto first = peer->read_frame();
  const auto second = peer->read_frame();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(IdOf(*first), static_cast<int16_t>(PROTOCOL::LOBBY_CHAT_REQ));
  EXPECT_EQ(*first, Frame(Chat("one")));
  EXPECT_EQ(IdOf(*second), static_cast<int16_t>(PROTOCOL::LOBBY_RANKING_REQ));

  // Two sent in one frame go out in that frame, in order.
  manager->Send(Chat("a").Build());
  manager->Send(Chat("b").Build());
  client.stage.Step();
  EXPECT_TRUE(manager->sending_queue.empty());
  // The session's last batch may still be finishing on the I/O thread; the
  // next frame's send then takes both.
  ASSERT_TRUE(client.StepUntil([&] { return peer->readable(std::chrono::milliseconds(0)); }));
  EXPECT_EQ(peer->read_frame(), Frame(Chat("a")));
  EXPECT_EQ(peer->read_frame(), Frame(Chat("b")));
}

TEST_F(NetworkFixture, LoadingOverlayFollowsRequestsAndTheirAnswers) {
  NetworkManager* manager = nullptr;
  RawSocket peer = Connected(manager);
  manager->Send(Messages::LobbyMatchCancelReq{}.Build());
  // No frame is stepped between Send and this check, so the overlay goes up during Send itself and
  // not when the packet leaves.
  EXPECT_TRUE(loading->activeSelf());

  peer.send_all(Frame(Messages::LobbyChatRes{}));
  // There is no event to wait for when nothing should change, so the frames run for a fixed time
  // that lets the reply arrive.
  client.StepFor(50ms);
  EXPECT_TRUE(loading->activeSelf()) << "other ids leave it as it is";

  // No handler reads this answer, yet it hides the overlay.
  peer.send_all(Frame(Messages::LobbyMatchCancelRes{}));
  EXPECT_TRUE(client.StepUntil([&] { return !loading->activeSelf(); }));
}

TEST_F(NetworkFixture, DispatchRunsStateHandlerGameTutorialThenTheGameScreen) {
  NetworkManager* manager = nullptr;
  RawSocket peer = Connected(manager);
  std::vector<std::string> log;
  std::vector<std::unique_ptr<Recorder>> recorders;
  // The vector owns the recorders through unique_ptr, so the raw pointers handed to the manager
  // stay valid when it grows.
  auto record = [&](std::string name) { return recorders.emplace_back(std::make_unique<Recorder>(std::move(name), log)).get(); };
  manager->message_receiver.clear();
  for (auto state : {PlayerState::INTRO, PlayerState::LOBBY, PlayerState::ZONE, PlayerState::BATTLE})
    manager->message_receiver[state] = record(std::string(GameStruct::EnumName(state)));
  manager->game_receiver = record("game");
  manager->tutorial_receiver = record("tutorial");

  peer.send_all(frame(8, {1, 2}));
  ASSERT_TRUE(client.StepUntil([&] { return log.size() >= 3; }));
  EXPECT_EQ(log, (std::vector<std::string>{"INTRO:8@6", "game:8@6", "tutorial:8@6"}));
  EXPECT_EQ(screens.calls, std::vector<std::string>{"ui"});

  log.clear();
  // The state is looked up at dispatch, so changing it is enough to send the next packet to
  // another handler; nothing is registered again.
  client.match->player->State = PlayerState::BATTLE;
  peer.send_all(frame(61));
  ASSERT_TRUE(client.StepUntil([&] { return log.size() >= 3; }));
  EXPECT_EQ(log.front(), "BATTLE:61@6");
}

TEST_F(NetworkFixture, LostConnectionShowsThePopupAndReloadsTheScene) {
  // The fixture's first manager is added by hand and not through the scene, so the first build
  // counted here is already the reload.
  int builds = 0;
  client.stage.stage().RegisterScene("Main", [&](engine::Stage& stage) {
    ++builds;
    auto* holders = stage.CreateNode("Holders");
    auto& session = AttachSession(*holders, &SharedGame(), &client.text, &client.store);
    session.profile = holders->AddComponent<Data::Profile>(client.store);
    session.match = holders->AddComponent<Data::MatchState>(SharedGame());
    auto* manager = stage.CreateNode("Network")->AddComponent<NetworkManager>(Protocol::NetworkSettings{
        "127.0.0.1", lookup.port(), false, 2000ms, "Main"});
    session.network = manager;
    manager->screens = &screens;
  });
  NetworkManager* manager = nullptr;
  RawSocket peer = Connected(manager);
  peer.close();
  ASSERT_TRUE(client.StepUntil([&] { return builds == 1; }));
  ASSERT_GE(screens.popups.size(), 1u);
  EXPECT_EQ(screens.popups[0].text, client.text.GetText("CODE_POPUP_DISCONNECT"));
  EXPECT_TRUE(screens.popups[0].ok) << "OK reloads the scene";

  // The fresh scene starts a fresh lookup and connection.
  ASSERT_TRUE(client.StepUntil([] { return !Redzone::Session::Current().Network().LookupRunning(); }));
  EXPECT_TRUE(game.accept()) << "a new connection after the reload";
  EXPECT_TRUE(client.StepUntil([] { return Redzone::Session::Current().Network().connect; }));
}

TEST_F(NetworkFixture, AFailedLookupLeavesTheManagerUnconnectedAndQuiet) {
  ScriptedLookup silent({});
  Protocol::NetworkSettings settings;
  settings.NODEJS_PORT = silent.port();
  settings.lookupTimeout = 150ms;
  auto* manager = client.stage.stage().CreateNode("Network")->AddComponent<NetworkManager>(settings);
  client.session->network = manager;
  manager->screens = &screens;
  // Here the connection is not attempted, so unlike the packet queued ahead of a successful lookup
  // this one stays in the queue.
  manager->Send(Chat("waits").Build());
  ASSERT_TRUE(client.StepUntil([&] { return !manager->LookupRunning(); }));
  EXPECT_FALSE(manager->IsConnected());
  EXPECT_FALSE(manager->lookupError().empty());
  EXPECT_TRUE(screens.popups.empty());
  EXPECT_EQ(manager->sending_queue.size(), 1u) << "kept, never sent";
}

TEST_F(NetworkFixture, ALookupAnswerReachesTheLogEscaped) {
  std::ostringstream written;
  const auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>(
      "capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(written)));
  ScriptedLookup hostile(std::map<std::string, std::string>{{"server ip", "\xff\xfe\x1b]0;owned\x07\n10.0.0.1"}});
  Protocol::NetworkSettings settings;
  settings.NODEJS_PORT = hostile.port();
  settings.lookupTimeout = 2000ms;
  auto* manager = client.stage.stage().CreateNode("Network")->AddComponent<NetworkManager>(settings);
  client.session->network = manager;
  manager->screens = &screens;
  const bool done = client.StepUntil([&] { return !manager->LookupRunning(); });
  // Restored before the assertion below, which returns from the test when it fails. Otherwise the
  // global logger would keep writing to a stream that dies with this function.
  spdlog::set_default_logger(previous);
  ASSERT_TRUE(done);
  const std::string log = written.str();
  EXPECT_NE(log.find("\\xff\\xfe\\x1b]0;owned\\x07\\n10.0.0.1"), std::string::npos) << log;
  EXPECT_EQ(log.find_first_of("\xff\x1b\x07"), std::string::npos) << "no raw byte of the answer";
  // find gives the first newline, so its being the last character means the newline inside the
  // answer did not split the entry.
  EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line";
}

}  // namespace
