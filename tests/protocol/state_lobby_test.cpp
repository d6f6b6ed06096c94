// The lobby handler against a scripted server: the requests' payloads, and
// what each answer does to the profile, the logs and the lobby screen.
#include <gtest/gtest.h>

#include "MatchSupport.h"
#include "protocol/StateLobby.h"
#include "session/Session.h"
#include "ui/scene/Templates.h"

namespace {

using namespace protocol_test;
using GameStruct::GameMode;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
using GameStruct::TeamType;
using Protocol::StateLobby;
using transport_test::Bytes;

// What the handler asked of the lobby screen.
struct LobbyScreens : RecordingScreens {
  void ShowWaitPopup() override { calls.push_back("wait"); }
  void ShowWaitPopupCount(int32_t count) override { calls.push_back("count " + std::to_string(count)); }
  void ToGame() override {
    calls.push_back("game");
    Redzone::Session::Current().Match().player->State = PlayerState::ZONE;
  }
  void ShowRankingList(const std::vector<GameStruct::GameRanking>& list, GameMode mode) override {
    ranking = list;
    calls.push_back("ranking " + std::to_string(static_cast<int>(mode)));
  }
  void ShowTotalRankingList(const std::vector<GameStruct::TotalRanking>& list) override {
    total = list;
    calls.push_back("total");
  }
  void ShowWinNotify(const std::string& content) override { calls.push_back("win " + content); }
  void ShowRoomLobby() override { calls.push_back("room"); }
  void UpdateRoomLobby(int32_t roomId, int32_t ownerId, GameMode mode, int32_t maxUser,
                       const std::vector<Protocol::LobbyPlayer>& list) override {
    members = list;
    calls.push_back("update " + std::to_string(roomId) + " " + std::to_string(ownerId) + " " +
                    std::to_string(static_cast<int>(mode)) + " " + std::to_string(maxUser));
  }
  std::vector<std::string> Lobby() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c != "ui") out.push_back(c);
    return out;
  }
  std::vector<GameStruct::GameRanking> ranking;
  std::vector<GameStruct::TotalRanking> total;
  std::vector<Protocol::LobbyPlayer> members;
};

struct LobbyTest : ::testing::Test {
  LobbyTest() {
    // The lobby's log next to the game log, as the scene has them.
    lobbyLog = UI::CreateLogView(client.world.h().root().AddChild("LobbyArea"), "Log");
    lobbyLog->node().SetActive(false);
    client.world.Register();
    client.world.session().lobbyLog = lobbyLog;
    client.world.Show();
    client.world.log().node().SetActive(false);
    client.manager->screens = &screens_;
    client.player().State = PlayerState::LOBBY;
    client.player().Guid = "me-guid";
  }

  // Sends the messages and steps until each was handled.
  void Deliver(std::initializer_list<Bytes> msgs) {
    auto handled = [&] { return std::count(screens_.calls.begin(), screens_.calls.end(), "ui"); };
    const auto before = handled();
    for (const auto& m : msgs) client.peer.send_all(m);
    ASSERT_TRUE(client.StepUntil([&] { return handled() >= before + static_cast<long>(msgs.size()); }));
  }
  void Deliver(Msg m) { Deliver({m.bytes()}); }
  std::vector<std::string> LobbyTexts() const {
    std::vector<std::string> out;
    for (const auto& e : lobbyLog->remainList) out.push_back((e.type == UI::ScrollType::TEXT_RIGHT_CHAT ? "R " : "L ") + e.text);
    return out;
  }
  std::vector<std::string> Popups() const {
    std::vector<std::string> out;
    for (const auto& p : screens_.popups) out.push_back(p.text);
    return out;
  }

  MatchClient client;
  UI::ScrollCtrl* lobbyLog = nullptr;
  LobbyScreens screens_;
};

TEST_F(LobbyTest, RequestsCarryTheirFieldsAsSent) {
  auto& player = client.player();
  player.Class = PlayerClassType::SNIPER;
  player.Mode = GameMode::ZOMBIE;
  player.TeamType = TeamType::BLUE;
  client.match().isPractice = true;
  struct Case {
    std::function<void()> send;
    PROTOCOL id;
    Bytes payload;
  };
  const std::vector<Case> cases = {
      {[] { StateLobby::SendMatchStart(true, false); }, PROTOCOL::LOBBY_MATCH_START_REQ,
       {1, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0}},
      {[] { StateLobby::SendMatchStart(false, true); }, PROTOCOL::LOBBY_MATCH_START_REQ,
       {0, 0, 0, 0, 2, 0, 2, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0}},
      {[] { StateLobby::SendMatchCancel(); }, PROTOCOL::LOBBY_MATCH_CANCEL_REQ, {}},
      {[] { StateLobby::SendRanking(GameMode::TEAM, true); }, PROTOCOL::LOBBY_RANKING_REQ, {1, 0, 1, 0, 0, 0}},
      {[] { StateLobby::SendCreateRoom(GameMode::ZOMBIE, "ab", 12); }, PROTOCOL::LOBBY_ROOM_CREATE_REQ,
       {2, 0, 2, 0, 'a', 'b', 12, 0, 0, 0}},
      {[] { StateLobby::SendJoinRoom(5, "x"); }, PROTOCOL::LOBBY_ROOM_JOIN_REQ, {5, 0, 0, 0, 1, 0, 'x'}},
      {[] { StateLobby::SendLeaveRoom(); }, PROTOCOL::LOBBY_ROOM_LEAVE_REQ, {}},
      {[] { StateLobby::SendStartRoom(); }, PROTOCOL::LOBBY_ROOM_START_REQ, {}},
      {[] { StateLobby::SendChangeClassRoom(); }, PROTOCOL::LOBBY_ROOM_CLASS_REQ, {2, 0}},
      {[] { StateLobby::SendChangeTeamRoom(TeamType::RED); }, PROTOCOL::LOBBY_ROOM_TEAM_REQ, {0, 0}},
      {[] { StateLobby::SendAddChat("hi"); }, PROTOCOL::LOBBY_CHAT_REQ, {0, 0, 0, 0, 2, 0, 'h', 'i'}},
      {[] { StateLobby::SendGetChat(); }, PROTOCOL::LOBBY_CHAT_REQ, {1, 0, 0, 0}},
      {[] { StateLobby::SendChatReport("Eve"); }, PROTOCOL::LOBBY_CHAT_REPORT_REQ, {3, 0, 'E', 'v', 'e'}},
  };
  for (const auto& k : cases) {
    k.send();
    auto sent = client.NextRequest();
    ASSERT_TRUE(sent) << GameStruct::EnumName(k.id);
    EXPECT_EQ(sent->id, k.id);
    EXPECT_EQ(sent->payload, k.payload) << GameStruct::EnumName(k.id);
  }
}

TEST_F(LobbyTest, RankingAnswers) {
  Deliver(Msg(PROTOCOL::LOBBY_RANKING_RES).i32(0).i16(0).i32(0).i32(0));
  EXPECT_TRUE(screens_.Lobby().empty()) << "a failed ranking shows nothing";
  Deliver(Msg(PROTOCOL::LOBBY_RANKING_RES).i32(1).i16(2).i32(0).i32(2).str("A").i32(5).i32(9).str("B").i32(1).i32(0));
  Deliver(Msg(PROTOCOL::LOBBY_RANKING_RES).i32(1).i16(0).i32(1).i32(1).str("C").i32(7));
  EXPECT_EQ(screens_.Lobby(), (std::vector<std::string>{"ranking 2", "total"}));
  ASSERT_EQ(screens_.ranking.size(), 2u);
  EXPECT_EQ(screens_.ranking[1].Name, "B");
  EXPECT_EQ(screens_.ranking[0].KillCount, 9);
  ASSERT_EQ(screens_.total.size(), 1u);
  EXPECT_EQ(screens_.total[0].Level, 7);
}

TEST_F(LobbyTest, RoomAnswers) {
  auto& match = client.match();
  Deliver(Msg(PROTOCOL::LOBBY_ROOM_JOIN_RES).i32(0).i16(2));
  EXPECT_EQ(client.player().TeamType, TeamType::BLUE) << "any team but 0 is BLUE";
  EXPECT_TRUE(match.inRoom);
  Deliver(Msg(PROTOCOL::LOBBY_ROOM_TEAM_RES).i32(0).i16(2));
  EXPECT_EQ(static_cast<int>(client.player().TeamType), 2) << "stored as sent";
  Deliver(Msg(PROTOCOL::LOBBY_ROOM_TEAM_RES).i32(3));
  EXPECT_EQ(static_cast<int>(client.player().TeamType), 2);

  Deliver(Msg(PROTOCOL::LOBBY_ROOM_UPDATE_NOTIFY)
              .i32(4).i32(11).i16(1).i32(6).i32(2)
              .i32(11).str("Own").i16(3).i16(0)
              .i32(12).str("Two").i16(0).i16(1));
  EXPECT_EQ(client.player().Mode, GameMode::TEAM);
  ASSERT_EQ(screens_.members.size(), 2u);
  EXPECT_EQ(screens_.members[0].Class, PlayerClassType::MECHANIC);
  EXPECT_EQ(screens_.members[1].Name, "Two");
  EXPECT_EQ(screens_.members[1].Team, TeamType::BLUE);

  // Refusals as popups; unknown results do nothing.
  Deliver({Msg(PROTOCOL::LOBBY_ROOM_JOIN_RES).i32(1).bytes(), Msg(PROTOCOL::LOBBY_ROOM_JOIN_RES).i32(2).bytes(),
           Msg(PROTOCOL::LOBBY_ROOM_JOIN_RES).i32(3).bytes(), Msg(PROTOCOL::LOBBY_ROOM_JOIN_RES).i32(4).bytes(),
           Msg(PROTOCOL::LOBBY_ROOM_START_RES).i32(1).bytes(), Msg(PROTOCOL::LOBBY_ROOM_START_RES).i32(2).bytes(),
           Msg(PROTOCOL::LOBBY_ROOM_START_RES).i32(3).bytes()});
  EXPECT_EQ(Popups(), (std::vector<std::string>{client.Text("CODE_POPUP_ROOM_FAIL_FIND"),
                                                client.Text("CODE_POPUP_ROOM_FAIL_PASSWORD"),
                                                client.Text("CODE_POPUP_ROOM_FAIL_COUNT"),
                                                client.Text("CODE_POPUP_ROOM_START_SINGLE"),
                                                client.Text("CODE_POPUP_ROOM_OWNER")}));
  EXPECT_TRUE(match.inRoom);

  // The start notice answers at once with the room's match start.
  client.player().Class = PlayerClassType::CAR_RACER;
  match.isPractice = false;
  Deliver(Msg(PROTOCOL::LOBBY_ROOM_START_NOTIFY));
  EXPECT_FALSE(match.inRoom);
  auto sent = client.NextRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->id, PROTOCOL::LOBBY_MATCH_START_REQ);
  EXPECT_EQ(sent->payload, (Bytes{1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0}));

  Deliver(Msg(PROTOCOL::LOBBY_ROOM_CREATE_RES).i32(0).i32(4));
  EXPECT_TRUE(match.inRoom);
  Deliver(Msg(PROTOCOL::LOBBY_ROOM_START_RES).i32(0));
  EXPECT_FALSE(match.inRoom);
  match.inRoom = true;
  Deliver(Msg(PROTOCOL::LOBBY_ROOM_LEAVE_RES).i32(0));
  EXPECT_FALSE(match.inRoom);
  match.inRoom = true;
  Deliver(Msg(PROTOCOL::LOBBY_ROOM_DESTROY_NOTIFY));
  EXPECT_FALSE(match.inRoom);
  EXPECT_EQ(screens_.menus, 1);
}

TEST_F(LobbyTest, ChatLinesSkippedKindsOwnLinesAndReportedNames) {
  client.profile().chatReportList = {"Troll"};
  Deliver({Msg(PROTOCOL::LOBBY_CHAT_RES).i32(0).bytes(), Msg(PROTOCOL::LOBBY_CHAT_RES).i32(-3).bytes()});
  EXPECT_TRUE(LobbyTexts().empty());
  Deliver(Msg(PROTOCOL::LOBBY_CHAT_RES)
              .i32(4)
              .i16(1).str("g1").str("system").str("Sys")
              .i16(0).str("g2").str("hello").str("Eve")
              .i16(0).str("me-guid").str("mine").str("Me")
              .i16(0).str("g3").str("spam").str("Troll"));
  EXPECT_EQ(LobbyTexts(), (std::vector<std::string>{"L Eve : hello", "R Me : mine"}));
  EXPECT_EQ(lobbyLog->remainList.front().name, "Eve");

  // In a match the lines still go to the lobby's log, not the game's.
  client.player().State = PlayerState::ZONE;
  Deliver(Msg(PROTOCOL::LOBBY_CHAT_RES).i32(1).i16(0).str("g2").str("again").str("Eve"));
  EXPECT_EQ(LobbyTexts().back(), "L Eve : again");
  EXPECT_TRUE(client.Texts().empty());
}

TEST_F(LobbyTest, WinNoticeOnlyWithTheOption) {
  client.profile().optNotify = false;
  // Ignored unread: the next message is still read from its start.
  Deliver({Msg(PROTOCOL::LOBBY_WIN_NOTIFY).i16(0).str("Bob").bytes(),
           Msg(PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY).i32(0).bytes()});
  EXPECT_EQ(screens_.Lobby(), std::vector<std::string>{"count 0"});
  client.profile().optNotify = true;
  Deliver({Msg(PROTOCOL::LOBBY_WIN_NOTIFY).i16(1).str("Red").bytes(), Msg(PROTOCOL::LOBBY_WIN_NOTIFY).i16(7).str("X").bytes()});
  EXPECT_EQ(screens_.Lobby(),
            (std::vector<std::string>{"count 0", "win " + client.TextValue("CODE_LOBBY_TEAM_WINNER", {"Red"})}));
}

TEST_F(LobbyTest, MatchStartAndSuccessWithTheirBookkeeping) {
  auto& profile = client.profile();
  auto& match = client.match();
  match.isTutorial = true;
  Deliver(Msg(PROTOCOL::LOBBY_MATCH_START_RES).i32(0));
  EXPECT_TRUE(screens_.Lobby().empty());
  EXPECT_TRUE(match.isTutorial);
  Deliver(Msg(PROTOCOL::LOBBY_MATCH_START_RES).i32(1));
  EXPECT_EQ(screens_.Lobby(), std::vector<std::string>{"wait"});
  EXPECT_FALSE(match.isTutorial);

  auto& player = client.player();
  player.Mode = GameMode::ZOMBIE;
  player.Class = PlayerClassType::MECHANIC;
  player.Health = 12;
  player.EscapeCount = 0;
  player.IsHide = true;
  match.isDeath = true;
  match.deactiveZone = {{9, 9}};
  Deliver(Msg(PROTOCOL::LOBBY_MATCH_SUCCESS_NOTIFY).i32(12).i32(3).i32(-2).i32(3000).i32(2).i32(1).i32(0).i32(4).i32(5));
  EXPECT_EQ(screens_.Lobby().back(), "game");
  EXPECT_EQ(player.State, PlayerState::ZONE);
  EXPECT_EQ(match.tempStartUser, 12);
  EXPECT_EQ(match.roomOffset.X, 3);
  EXPECT_EQ(match.roomOffset.Y, -2);
  EXPECT_EQ(match.currentZone.Group, 3000);
  ASSERT_EQ(match.deactiveZone.size(), 2u) << "replaced, not added to";
  EXPECT_EQ(match.deactiveZone[1].X, 4);
  EXPECT_EQ(match.deactiveZone[1].Y, 5);
  EXPECT_EQ(player.Health, 100);
  EXPECT_EQ(player.MaxHealth, 100);
  EXPECT_EQ(player.EscapeCount, 3);
  EXPECT_FALSE(player.IsHide);
  EXPECT_FALSE(match.isDeath);
  EXPECT_EQ(profile.record.ModeClassCount[GameMode::ZOMBIE][PlayerClassType::MECHANIC], 1);
  EXPECT_EQ(client.profile().Store().GetRecord("record")->ModeClassCount[GameMode::ZOMBIE][PlayerClassType::MECHANIC], 1);
  EXPECT_NE(client.Analytics().find("game_start"), std::string::npos);
  EXPECT_NE(client.Analytics().find("ZOMBIE"), std::string::npos);
  // The virus warning in the game log, then a blank line.
  const auto& entries = client.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, client.TextValue("CODE_VIRUS_WARNING", {"60"}));
  ASSERT_TRUE(entries[0].color);
  EXPECT_FLOAT_EQ(entries[0].color->r, 1.f);
  EXPECT_FLOAT_EQ(entries[0].color->g, 0.5f);
  EXPECT_FLOAT_EQ(entries[0].color->b, 0.5f);
  EXPECT_EQ(entries[1].text, " ");
  EXPECT_FALSE(entries[1].color);
}

TEST_F(LobbyTest, TutorialMatchIsNeitherCountedNorLogged) {
  auto& profile = client.profile();
  auto& match = client.match();
  match.isTutorial = true;
  client.player().Mode = GameMode::SURVIVAL;
  const auto before = profile.record.ModeClassCount;
  Deliver(Msg(PROTOCOL::LOBBY_MATCH_SUCCESS_NOTIFY).i32(2).i32(0).i32(0).i32(0).i32(0));
  EXPECT_EQ(client.player().State, PlayerState::ZONE);
  EXPECT_EQ(profile.record.ModeClassCount, before);
  EXPECT_EQ(client.Analytics().find("game_start"), std::string::npos);
  EXPECT_TRUE(client.Entries().empty()) << "no virus warning outside ZOMBIE";
}

}  // namespace
