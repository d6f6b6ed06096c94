// The lobby's view of the engine: a formed match runs to its end and reports
// back through the host; requests outside a match still get their answer.

#include <gtest/gtest.h>

#include "ClientMirror.h"
#include "server/ServerMatchEngine.h"
#include "server/match/WorldFromData.h"

namespace RedzoneTest {
namespace {

using namespace RedzoneMatch;

struct FakeHost : RedzoneServer::IMatchHost {
  std::vector<std::pair<int32_t, Kestrel::CPacket>> sent;
  std::vector<int32_t> returned;
  std::vector<RedzoneServer::MatchRecord> records;
  std::vector<std::pair<int16_t, std::string>> winners;
  void SendToPlayer(int32_t id, Kestrel::CPacket packet) override { sent.emplace_back(id, std::move(packet)); }
  void ReturnToLobby(int32_t id) override { returned.push_back(id); }
  void RecordResults(std::vector<RedzoneServer::MatchRecord> r) override { records.insert(records.end(), r.begin(), r.end()); }
  void AnnounceWinner(int16_t kind, std::string name) override { winners.emplace_back(kind, std::move(name)); }
};

TEST(ServerMatchEngine, RunsAFormedMatchAndReportsBack) {
  Data::DataGame data(REDZONE_SOURCE_DIR "/assets/Data");
  ServerMatchEngine engine(WorldFromData(data), MatchSettings::Fast(), 5, false);
  FakeHost host;
  RedzoneServer::MatchPlan plan;
  plan.matchId = 3;
  plan.mode = GameStruct::GameMode::TEAM;
  plan.players.push_back({11, "Alpha", GameStruct::PlayerClassType::SNIPER, GameStruct::TeamType::BLUE, false, 0});
  const auto setup = engine.Prepare(plan);
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->mapGroup, 2000);
  EXPECT_EQ(setup->startUsers, 20);
  engine.Start(plan, *setup, host);
  engine.Step();
  ASSERT_FALSE(host.sent.empty());
  EXPECT_EQ(host.sent.front().second.protocol_id, static_cast<int16_t>(PROTOCOL::GAME_TEAM_SELECT_NOTIFY));

  // A move request goes through the shard and is answered.
  auto move = Kestrel::CPacket::create(static_cast<int16_t>(PROTOCOL::ZONE_PLAYER_MOVE_REQ));
  move.push(int32_t{-5});
  auto request = AsReceived(move);
  const size_t before = host.sent.size();
  engine.OnRequest(11, request, host);
  engine.Step();
  ASSERT_GT(host.sent.size(), before);
  bool cancelled = false;
  for (size_t i = before; i < host.sent.size(); ++i)
    cancelled = cancelled || host.sent[i].second.protocol_id == static_cast<int16_t>(PROTOCOL::ZONE_PLAYER_MOVE_CANCEL_RES);
  EXPECT_TRUE(cancelled);

  for (int i = 0; i < 3000 && host.winners.empty(); ++i) engine.Step();
  ASSERT_EQ(host.winners.size(), 1u);
  EXPECT_EQ(host.winners[0].first, 1);
  ASSERT_EQ(host.records.size(), 1u);
  EXPECT_EQ(host.records[0].accountId, 11);
  EXPECT_EQ(host.records[0].mode, GameStruct::GameMode::TEAM);
  EXPECT_EQ(host.returned, std::vector<int32_t>{11});

  // After the end the same request gets the failure answer.
  host.sent.clear();
  auto again = AsReceived(move);
  engine.OnRequest(11, again, host);
  engine.Step();
  ASSERT_EQ(host.sent.size(), 1u);
  EXPECT_EQ(host.sent[0].second.protocol_id, static_cast<int16_t>(PROTOCOL::ZONE_PLAYER_MOVE_CANCEL_RES));
}

}  // namespace
}  // namespace RedzoneTest
