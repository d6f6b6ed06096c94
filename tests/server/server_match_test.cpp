// The whole server as it ships: lobby, sessions and the real match engine over
// the shipped tables, played by a scripted client on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "ServerFixture.h"
#include "model/Zone.h"
#include "nrbf/Codecs.h"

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
    auto p = ScriptedClient::Make(PROTOCOL::LOBBY_MATCH_START_REQ);
    p.push(int32_t{1});
    p.push_int16(0);
    p.push_int16(static_cast<int16_t>(mode));
    p.push(int32_t{0});
    p.push_int16(0);
    p.push(practice);
    c.Send(std::move(p));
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
  static std::optional<Arrival> AwaitArrival(ScriptedClient& c) {
    auto p = Await(c, PROTOCOL::ZONE_PLAYER_MOVE_SUCCESS_RES);
    if (!p) return std::nullopt;
    Arrival a;
    a.zone = p->pop_int32();
    a.near = p->pop_object<GameStruct::NearZone>();
    p->pop_int32();  // clear log
    p->pop_int32();  // red zone
    return a;
  }
};

TEST_F(ServerMatchTest, PracticeMatchDropsThePlayerWhoCanLookAroundAndWalk) {
  StartRealServer();
  auto c = Player("Walker");
  MatchStart(*c, GameMode::SURVIVAL, /*practice=*/1);
  auto res = Await(*c, PROTOCOL::LOBBY_MATCH_START_RES);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->pop_int32(), 1);
  auto success = Await(*c, PROTOCOL::LOBBY_MATCH_SUCCESS_NOTIFY);
  ASSERT_TRUE(success);
  EXPECT_EQ(success->pop_int32(), 4) << "bots fill the match to its size";

  // The drop: an unsolicited arrival in the start zone, with its neighbours
  // written as the binary record the client reads.
  const auto drop = AwaitArrival(*c);
  ASSERT_TRUE(drop);
  EXPECT_GT(drop->zone, 1000);
  ASSERT_FALSE(drop->near.Near.empty());

  auto data = ScriptedClient::Make(PROTOCOL::ZONE_DATA_REQ);
  data.push(drop->zone);
  c->Send(std::move(data));
  auto contents = Await(*c, PROTOCOL::ZONE_DATA_RES);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->pop_int32(), drop->zone);

  const int32_t target = drop->near.Near.begin()->second;
  auto move = ScriptedClient::Make(PROTOCOL::ZONE_PLAYER_MOVE_REQ);
  move.push(target);
  c->Send(std::move(move));
  // A fight may cancel the walk; otherwise the player arrives next door.
  std::optional<Arrival> next;
  while ((next = AwaitArrival(*c)) && next->zone == drop->zone) {
  }
  ASSERT_TRUE(next) << "no arrival after the move";
  EXPECT_EQ(next->zone, target);
}

TEST_F(ServerMatchTest, ALonePlayerInTheQueueGetsAMatchFilledWithBots) {
  StartRealServer();
  auto c = Player("Loner");
  MatchStart(*c, GameMode::ZOMBIE, /*practice=*/0);
  auto res = Await(*c, PROTOCOL::LOBBY_MATCH_START_RES);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->pop_int32(), 1);
  // The bot wait is one second.
  auto success = Await(*c, PROTOCOL::LOBBY_MATCH_SUCCESS_NOTIFY, 5s);
  ASSERT_TRUE(success);
  EXPECT_EQ(success->pop_int32(), 4);
  EXPECT_TRUE(AwaitArrival(*c));
}

}  // namespace
