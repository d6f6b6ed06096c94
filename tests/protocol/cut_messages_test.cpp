// A message cut short changes nothing on the client: it is read whole or not
// at all, the warning names the message and the field where it ends, and the
// same message whole is then applied.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../server/LogCapture.h"
#include "MatchSupport.h"
#include "messages/Messages.h"

namespace {

using namespace protocol_test;
using GameStruct::GameMode;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
using GameStruct::TeamType;
using transport_test::Bytes;

// The frame of `packet` with only the first `keep` payload bytes, its length
// written again.
Bytes Cut(Kestrel::CPacket packet, std::size_t keep) {
  packet.record_size();
  Bytes bytes(packet.buffer().begin(), packet.buffer().begin() + 6 + static_cast<std::ptrdiff_t>(keep));
  const auto len = static_cast<uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(len >> (8 * i));
  return bytes;
}

Bytes Whole(Kestrel::CPacket packet) {
  packet.record_size();
  return {packet.buffer().begin(), packet.buffer().begin() + packet.position};
}

struct Case {
  const char* what;
  PlayerState state;
  Kestrel::CPacket message;
  std::size_t keep;   // payload bytes left
  const char* field;  // as the warning names it
  std::function<bool(MatchClient&)> applied;
};

TEST(CutMessages, ChangeNothingAndNameTheFieldThenTheWholeMessageApplies) {
  const Case cases[] = {
      // Name (2+7), id (4), then three of the version's six bytes.
      {"login answer", PlayerState::INTRO,
       Messages::ConnectRes{.name = "Mallory", .id = 12, .version = "0.81", .chatChannel = 4, .guid = "g-12", .exp = 40}
           .Build(),
       16, "CONNECT_RES: version",
       [](MatchClient& c) { return c.player().Name == "Mallory" && c.player().ID == 12; }},
      // Four int32, the count, one zone, then the second's x and half its y.
      {"match start", PlayerState::LOBBY,
       Messages::LobbyMatchSuccessNotify{
           .startUsers = 20, .offsetX = 3, .offsetY = 4, .mapGroup = 1000, .deactiveZones = {{1, 2}, {5, 6}}}
           .Build(),
       34, "LOBBY_MATCH_SUCCESS_NOTIFY: deactiveZones[1].y",
       [](MatchClient& c) { return c.match().tempStartUser == 20 && c.player().Health == 100; }},
      // Everything but the last member's team.
      {"room update", PlayerState::LOBBY,
       Messages::LobbyRoomUpdateNotify{.roomId = 5,
                                       .ownerId = 7,
                                       .mode = GameMode::TEAM,
                                       .max = 8,
                                       .members = {{7, "Alpha", PlayerClassType::SNIPER, TeamType::RED},
                                                   {9, "Bo", PlayerClassType::MECHANIC, TeamType::BLUE}}}
           .Build(),
       43, "LOBBY_ROOM_UPDATE_NOTIFY: members[1].Team",
       [](MatchClient& c) { return c.player().Mode == GameMode::TEAM; }},
      // The local player's death by a player, cut in the killer's name.
      {"death", PlayerState::ZONE,
       Messages::GameDeathNotify{.victimId = 7,
                                 .victimName = "Alpha",
                                 .deathType = GameStruct::DeathType::USER,
                                 .killerIsPlayer = 1,
                                 .killerName = "Bravo"}
           .Build(),
       21, "GAME_DEATH_NOTIFY: killerName",
       [](MatchClient& c) { return c.match().isDeath && c.match().isEnd; }},
      // A class skill's cooldown state without the state.
      {"cooldown", PlayerState::ZONE,
       Messages::SkillEffectNotify{.kind = 0, .type = static_cast<int32_t>(PlayerClassType::SNIPER), .cooling = 1}
           .Build(),
       12, "SKILL_EFFECT_NOTIFY: cooling", [](MatchClient& c) { return c.player().IsCoolTime; }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    LogCapture log;
    MatchClient c;
    c.player().State = row.state;

    c.Deliver({Cut(row.message, row.keep)});
    EXPECT_FALSE(row.applied(c));
    EXPECT_EQ(c.player().Name, "Alpha");
    EXPECT_EQ(c.player().Health, 82);
    EXPECT_EQ(log.Count(std::string("message not read: ") + row.field + ": "), 1u);

    c.Deliver({Whole(row.message)});
    EXPECT_TRUE(row.applied(c));
  }
}

}  // namespace
