// The lobby's view of the engine: a formed match runs to its end and reports
// back through the host; requests outside a match still get their answer.

#include <gtest/gtest.h>

#include <algorithm>

#include "ClientMirror.h"
#include "server/ServerMatchEngine.h"
#include "server/match/Tutorial.h"
#include "server/match/WorldFromData.h"

namespace RedzoneTest {
namespace {

using namespace RedzoneMatch;

// Every callback is appended in call order and nothing is dropped or merged, so a result or return
// reported twice shows up as an extra entry. Packets for all players share one list, which is why
// tests clear it, remember its size or filter it by id before checking an answer.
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
  // Prepare can come back empty, and the setup is dereferenced for Start below, so the test has to
  // stop here if there is none.
  const auto setup = engine.Prepare(plan);
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->mapGroup, 2000);
  EXPECT_EQ(setup->startUsers, 20);
  engine.Start(plan, *setup, host);
  engine.Step();
  ASSERT_FALSE(host.sent.empty());
  EXPECT_EQ(host.sent.front().second.protocol_id, static_cast<int16_t>(PROTOCOL::GAME_TEAM_SELECT_NOTIFY));

  // A move request goes through the shard and is answered.
  const auto move = Messages::ZonePlayerMoveReq{.zoneId = -5}.Build();
  // A built packet has its cursor at the end of what was written, so it is reframed to be read
  // from the payload. The built move stays untouched and is framed again after the match is over.
  auto request = AsReceived(move);
  const size_t before = host.sent.size();
  engine.OnRequest(11, request, host);
  engine.Step();
  ASSERT_GT(host.sent.size(), before);
  bool cancelled = false;
  // The same step may also send ordinary match traffic, so the cancel is searched for among all
  // packets added since the request instead of being expected at a fixed place.
  for (size_t i = before; i < host.sent.size(); ++i)
    cancelled = cancelled || host.sent[i].second.protocol_id == static_cast<int16_t>(PROTOCOL::ZONE_PLAYER_MOVE_CANCEL_RES);
  EXPECT_TRUE(cancelled);

  // The bound turns a match that never ends into a failure of the size check below instead of a
  // hang.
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

TEST(ServerMatchEngine, ATutorialIsPlayedOnTheTrainingMapAndLeavesNoRecord) {
  Data::DataGame data(REDZONE_SOURCE_DIR "/assets/Data");
  ServerMatchEngine engine(WorldFromData(data), MatchSettings::Fast(), 5, false);
  FakeHost host;
  // Clearing just before the request leaves only what the request and its single step sent, so the
  // checks can count packets exactly.
  auto request = [&](const auto& message) {
    auto received = AsReceived(message.Build());
    host.sent.clear();
    engine.OnRequest(21, received, host);
    engine.Step();
  };
  // A wrong count is recorded as a failure but does not stop the test; the result depends only on
  // the last packet. With nothing sent it is false, so an ASSERT on it also protects the later use
  // of back().
  auto only = [&](PROTOCOL id) {
    EXPECT_EQ(host.sent.size(), 1u);
    return !host.sent.empty() && host.sent.back().second.protocol_id == static_cast<int16_t>(id);
  };

  // Outside a match the reports still get their answer: no step.
  request(Messages::TutorialProgressReq{.progress = 1000});
  ASSERT_TRUE(only(PROTOCOL::TUTORIAL_PROGRESS_RES));
  const WorldPtr world = WorldFromData(data);  // the mirror reads it as long as it lives
  ClientMirror mirror(*world, GameStruct::GameMode::SURVIVAL, "Rookie", 21, GameStruct::PlayerClassType::SNIPER);
  mirror.Receive(host.sent.back().second);
  EXPECT_EQ(mirror.tutorialSteps, std::vector<int32_t>{kNoTutorialStep});

  RedzoneServer::MatchPlan plan;
  plan.matchId = 4;
  plan.tutorial = true;
  plan.practice = true;
  plan.players.push_back({21, "Rookie", GameStruct::PlayerClassType::SNIPER, GameStruct::TeamType::RED, false, 0});
  const auto setup = engine.Prepare(plan);
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->mapGroup, kTutorialGroup);
  EXPECT_EQ(setup->startUsers, 2);
  // 15 x 15 is 225 cells, and taking away the 9 open ones leaves 216 closed.
  EXPECT_EQ(setup->closedZones.size(), 15u * 15u - 9u) << "every minimap cell but the 3 x 3 training map";
  engine.Start(plan, *setup, host);
  host.sent.clear();
  engine.Step();
  for (const auto& [id, packet] : host.sent) mirror.Receive(packet);
  // The mirror already holds the answer from before the match, so the newest entry is compared and
  // not the whole list.
  EXPECT_EQ(mirror.tutorialSteps.back(), 1000) << "the first step comes with the drop";
  EXPECT_EQ(mirror.player.ZoneID, kTutorialStartZone);

  // Asking again from inside it: the bare answer, no second match.
  request(Messages::TutorialStartReq{});
  EXPECT_TRUE(only(PROTOCOL::TUTORIAL_START_RES));

  // Reporting a step is what brings the next one: 1000 goes in and 1001 comes back.
  request(Messages::TutorialProgressReq{.progress = 1000});
  ASSERT_TRUE(only(PROTOCOL::TUTORIAL_PROGRESS_RES));
  mirror.Receive(host.sent.back().second);
  EXPECT_EQ(mirror.tutorialSteps.back(), 1001);
  for (const auto& e : mirror.errors) ADD_FAILURE() << e;

  engine.OnDisconnected(21);
  for (int i = 0; i < 5; ++i) engine.Step();
  EXPECT_EQ(host.returned, std::vector<int32_t>{21});
  EXPECT_TRUE(host.records.empty()) << "nothing reaches the rankings";
  EXPECT_TRUE(host.winners.empty()) << "the opponent's win is not announced";
}

// What one player was sent, as bytes, in order.
std::vector<std::vector<uint8_t>> SentTo(const FakeHost& host, int32_t id) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& [to, packet] : host.sent) {
    // Filtering by receiver keeps one player's order while ignoring how matches on different
    // shards interleave.
    if (to != id) continue;
    const auto& bytes = packet.buffer();
    // The buffer may extend past the message; only the bytes up to the write cursor were sent.
    out.emplace_back(bytes.begin(), bytes.begin() + packet.position);
  }
  return out;
}

// The plan depends on nothing but its arguments, so calling this again with the same pair gives an
// identical match to replay. Account 102, for example, is always named P102.
RedzoneServer::MatchPlan SoloPractice(int64_t matchId, int32_t accountId) {
  RedzoneServer::MatchPlan plan;
  plan.matchId = matchId;
  plan.practice = true;
  plan.players.push_back({accountId, "P" + std::to_string(accountId), GameStruct::PlayerClassType::SNIPER,
                          GameStruct::TeamType::RED, false, 0});
  return plan;
}

TEST(ServerMatchEngine, MatchesSpreadOverShardsEachFinishOnceAndReplayAsOnOneShard) {
  Data::DataGame data(REDZONE_SOURCE_DIR "/assets/Data");
  MatchSettings settings = MatchSettings::Fast();
  settings.matchSize = 4;
  ServerMatchEngine engine(WorldFromData(data), settings, 9, false, 3);
  ASSERT_EQ(engine.ShardCount(), 3u);
  FakeHost host;
  const std::vector<int32_t> accounts{101, 102, 103, 104};
  std::vector<std::size_t> shards;
  for (int32_t i = 0; i < 4; ++i) {
    const auto plan = SoloPractice(i + 1, accounts[static_cast<size_t>(i)]);
    const auto setup = engine.Prepare(plan);
    ASSERT_TRUE(setup);
    engine.Start(plan, *setup, host);
    // 99 is no valid shard here, so a match without a shard fails the comparison below instead of
    // passing as shard 0.
    shards.push_back(engine.ShardOf(plan.matchId).value_or(99));
  }
  // The first three matches fill shards 0, 1 and 2 with one each; the fourth meets a tie, which
  // goes to the lowest shard.
  EXPECT_EQ(shards, (std::vector<std::size_t>{0, 1, 2, 0})) << "each new match goes to the least loaded shard";

  for (int i = 0; i < 5000 && host.returned.size() < accounts.size(); ++i) engine.Step();
  // The extra steps give a second result or return time to appear before the lists are compared.
  for (int i = 0; i < 5; ++i) engine.Step();
  std::vector<int32_t> recorded;
  for (const auto& r : host.records) recorded.push_back(r.accountId);
  // Matches may finish in any order, so the accounts are sorted before comparing.
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(recorded, accounts) << "one result per player, none twice";
  std::vector<int32_t> returned = host.returned;
  std::sort(returned.begin(), returned.end());
  EXPECT_EQ(returned, accounts);
  for (int64_t id = 1; id <= 4; ++id) EXPECT_FALSE(engine.ShardOf(id)) << "match " << id << " is over";

  // Over, its shard is free again: the next match goes to the first shard.
  const auto next = SoloPractice(5, 105);
  engine.Start(next, *engine.Prepare(next), host);
  EXPECT_EQ(engine.ShardOf(5), 0u);
  // Starting again while that match runs: beside it, so it is detached first.
  const auto again = SoloPractice(6, 105);
  engine.Start(again, *engine.Prepare(again), host);
  // Match 5 must no longer count as load: if it did, shard 0 would hold one match and this one
  // would go to shard 1.
  EXPECT_EQ(engine.ShardOf(6), 0u);

  // The match that ran on the second shard plays out the same, byte for
  // byte, when it runs alone on a single shard.
  ServerMatchEngine alone(WorldFromData(data), settings, 9, false, 1);
  FakeHost single;
  const auto plan = SoloPractice(2, 102);
  alone.Start(plan, *alone.Prepare(plan), single);
  for (int i = 0; i < 5000 && single.returned.empty(); ++i) alone.Step();
  const auto expected = SentTo(single, 102);
  // Two empty streams would compare equal and prove nothing.
  ASSERT_FALSE(expected.empty());
  // The shared host kept stepping after match 2 ended, so equality also requires that player 102
  // was sent nothing more afterwards.
  EXPECT_TRUE(SentTo(host, 102) == expected);
}

}  // namespace
}  // namespace RedzoneTest
