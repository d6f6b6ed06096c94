// The whole server as it ships: lobby, sessions and the real match engine over
// the shipped tables, played by a scripted client on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "ServerFixture.h"
#include "match/ClientMirror.h"
#include "match/TutorialPlayer.h"
#include "model/Zone.h"
#include "nrbf/Codecs.h"
#include "server/match/Tutorial.h"
#include "server/match/WorldFromData.h"

namespace {

using namespace std::chrono_literals;
using GameStruct::GameMode;

class ServerMatchTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    settings.match.fast = true;
    settings.match.matchSize = 4;
    settings.match.botWait = 1;
    settings.match.seed = 7;
  }
  void StartRealServer() {
    // No engine given: the server builds its match engine from the tables.
    server = std::make_unique<RedzoneServer::GameServer>(settings, Tables());
    server->Start();
  }

  static void MatchStart(ScriptedClient& c, GameMode mode, int32_t practice) {
    c.Send(Messages::LobbyMatchStartReq{.reward = 1, .mode = mode, .practice = practice});
  }

  // Skips other traffic (presence, hazards, chat) until a message with this id.
  static std::optional<Kestrel::CPacket> Await(ScriptedClient& c, PROTOCOL id,
                                               std::chrono::milliseconds within = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      auto p = c.Next(std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()));
      if (!p) return std::nullopt;
      if (p->protocol_id == static_cast<int16_t>(id)) return p;
    }
    return std::nullopt;
  }

  struct Arrival {
    int32_t zone = 0;
    GameStruct::NearZone near;
  };
  // Awaits a message with this id, read whole.
  template <class M>
  static std::optional<M> AwaitMessage(ScriptedClient& c, std::chrono::milliseconds within = 10s) {
    auto p = Await(c, M::Id, within);
    if (!p) return std::nullopt;
    M m;
    const auto read = m.Read(*p);
    EXPECT_TRUE(read.ok) << read.description;
    return m;
  }

  static std::optional<Arrival> AwaitArrival(ScriptedClient& c) {
    const auto m = AwaitMessage<Messages::ZonePlayerMoveSuccessRes>(c);
    if (!m) return std::nullopt;
    return Arrival{m->zoneId, m->near.value};
  }
};

TEST_F(ServerMatchTest, PracticeMatchDropsThePlayerWhoCanLookAroundAndWalk) {
  StartRealServer();
  auto c = Player("Walker");
  MatchStart(*c, GameMode::SURVIVAL, /*practice=*/1);
  const auto res = AwaitMessage<Messages::LobbyMatchStartRes>(*c);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->result, 1);
  const auto success = AwaitMessage<Messages::LobbyMatchSuccessNotify>(*c);
  ASSERT_TRUE(success);
  EXPECT_EQ(success->startUsers, 4) << "bots fill the match to its size";

  // The drop: an unsolicited arrival in the start zone, with its neighbours
  // written as the binary record the client reads.
  const auto drop = AwaitArrival(*c);
  ASSERT_TRUE(drop);
  EXPECT_GT(drop->zone, 1000);
  ASSERT_FALSE(drop->near.Near.empty());

  c->Send(Messages::ZoneDataReq{.zoneId = drop->zone});
  const auto contents = AwaitMessage<Messages::ZoneDataRes>(*c);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->zoneId, drop->zone);

  const int32_t target = drop->near.Near.begin()->second;
  c->Send(Messages::ZonePlayerMoveReq{.zoneId = target});
  // A fight may cancel the walk; otherwise the player arrives next door.
  std::optional<Arrival> next;
  while ((next = AwaitArrival(*c)) && next->zone == drop->zone) {
  }
  ASSERT_TRUE(next) << "no arrival after the move";
  EXPECT_EQ(next->zone, target);
}

TEST_F(ServerMatchTest, CancellingFromARunningMatchLeavesItAndTheLobbyTakesThePlayerBack) {
  StartRealServer();
  auto c = Player("Quitter");
  MatchStart(*c, GameMode::SURVIVAL, /*practice=*/1);
  ASSERT_TRUE(AwaitMessage<Messages::LobbyMatchSuccessNotify>(*c));
  ASSERT_TRUE(AwaitArrival(*c));
  // In a match a second start is refused.
  MatchStart(*c, GameMode::SURVIVAL, 1);
  const auto refused = AwaitMessage<Messages::LobbyMatchStartRes>(*c);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result, 3);

  c->Send(Messages::LobbyMatchCancelReq{});
  const auto left = AwaitMessage<Messages::LobbyMatchCancelRes>(*c);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->result, 1);
  // Back in the lobby on the same connection: a new match can start.
  MatchStart(*c, GameMode::SURVIVAL, 1);
  const auto again = AwaitMessage<Messages::LobbyMatchStartRes>(*c);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->result, 1);
  EXPECT_TRUE(AwaitMessage<Messages::LobbyMatchSuccessNotify>(*c));
  // Outside any match or queue the cancel has nothing to cancel.
  auto idle = Player("Idle");
  idle->Send(Messages::LobbyMatchCancelReq{});
  const auto nothing = AwaitMessage<Messages::LobbyMatchCancelRes>(*idle);
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->result, 0);
}

TEST_F(ServerMatchTest, ALonePlayerInTheQueueGetsAMatchFilledWithBots) {
  StartRealServer();
  auto c = Player("Loner");
  MatchStart(*c, GameMode::ZOMBIE, /*practice=*/0);
  const auto res = AwaitMessage<Messages::LobbyMatchStartRes>(*c);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->result, 1);
  // The bot wait is one second.
  const auto success = AwaitMessage<Messages::LobbyMatchSuccessNotify>(*c, 5s);
  ASSERT_TRUE(success);
  EXPECT_EQ(success->startUsers, 4);
  EXPECT_TRUE(AwaitArrival(*c));
}

TEST_F(ServerMatchTest, MatchCountersFollowTheEngine) {
  StartRealServer();
  auto c = Player("Counted");
  MatchStart(*c, GameMode::ZOMBIE, /*practice=*/1);
  ASSERT_TRUE(AwaitMessage<Messages::LobbyMatchSuccessNotify>(*c, 5s));
  auto& m = server->metrics();
  // The engine hears of the match right after the players do.
  for (int i = 0; i < 100 && m.matchesStarted[static_cast<std::size_t>(GameMode::ZOMBIE)].load() == 0; ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(m.matchesStarted[static_cast<std::size_t>(GameMode::ZOMBIE)].load(), 1u);
  EXPECT_EQ(m.matchesStarted[static_cast<std::size_t>(GameMode::SURVIVAL)].load(), 0u);
  EXPECT_EQ(m.botsStarted.load(), 3u);  // a match of four
  EXPECT_EQ(m.botsPlaying.load(), 3);
  // The shard's thread times every tick it runs.
  const auto rendered = [&] { return m.Render(); };
  for (int i = 0; i < 100 && rendered().find("redzone_match_tick_duration_seconds_count 0\n") != std::string::npos; ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(rendered().find("redzone_match_tick_duration_seconds_count 0\n"), std::string::npos);
}

TEST_F(ServerMatchTest, TheTutorialIsPlayedThroughFromTheLobbyToTheWinAndLeavesNoRecord) {
  StartRealServer();
  Login login;
  auto c = Player("Rookie", &login);
  auto watcher = Player("Watcher");

  c->Send(Messages::TutorialStartReq{});
  // The answer first (it marks the match as the tutorial), then the match.
  auto start = c->Expect(PROTOCOL::TUTORIAL_START_RES);
  EXPECT_EQ(start.position, start.size) << "the answer has no payload";
  const auto success = c->Expect<Messages::LobbyMatchSuccessNotify>();
  EXPECT_EQ(success.startUsers, 2) << "the player and its opponent";
  EXPECT_EQ(success.mapGroup, RedzoneMatch::kTutorialGroup);

  const Data::DataGame data(REDZONE_SOURCE_DIR "/assets/Data");
  const auto world = RedzoneMatch::WorldFromData(data);
  RedzoneTest::ClientMirror me(*world, GameMode::SURVIVAL, login.name, login.id,
                               GameStruct::PlayerClassType::SNIPER);
  me.ReceiveFrame(std::move(start));
  RedzoneTest::TutorialPlayer player(*world, me, [&](Kestrel::CPacket p) { c->Send(std::move(p)); });

  bool askedAgain = false;
  while (!me.isEnd) {
    auto p = c->Next(10s);
    ASSERT_TRUE(p) << "silence after step " << (player.shown.empty() ? 0 : player.shown.back());
    me.ReceiveFrame(std::move(*p));
    player.Act();
    if (!askedAgain && !player.shown.empty()) {
      // A second tutorial from inside this one is refused: the bare answer, no match.
      askedAgain = true;
      c->Send(Messages::TutorialStartReq{});
    }
  }
  // The last step is shown over the result and reported; its answer is no step.
  while (me.tutorialSteps.back() != RedzoneMatch::kNoTutorialStep) {
    auto p = c->Next(5s);
    ASSERT_TRUE(p);
    me.ReceiveFrame(std::move(*p));
    player.Act();
  }
  std::vector<int32_t> script;
  for (const auto& s : RedzoneMatch::TutorialScript()) script.push_back(s.step);
  EXPECT_EQ(player.shown, script);
  EXPECT_TRUE(me.won);
  EXPECT_EQ(me.counts[PROTOCOL::TUTORIAL_START_RES], 2);
  for (const auto& s : player.skipped) ADD_FAILURE() << "step " << s;
  for (const auto& e : me.errors) ADD_FAILURE() << e;

  // Back in the lobby: nobody heard of a winner, and the account earned nothing.
  EXPECT_TRUE(watcher->Quiet(300ms));
  c->Close();
  auto again = Connect();
  EXPECT_EQ(SendLogin(*again, "Rookie", login.guid).exp, 0);

  // The finished match is counted once the shard lets it go, its bot with it.
  auto& m = server->metrics();
  const auto survival = static_cast<std::size_t>(GameMode::SURVIVAL);
  for (int i = 0; i < 250 && m.matchesFinished[survival].load() == 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(m.matchesStarted[survival].load(), 1u);
  EXPECT_EQ(m.matchesFinished[survival].load(), 1u);
  EXPECT_EQ(m.botsPlaying.load(), 0);
  EXPECT_NE(m.Render().find("redzone_matches_running{mode=\"survival\"} 0\n"), std::string::npos);
}

}  // namespace
