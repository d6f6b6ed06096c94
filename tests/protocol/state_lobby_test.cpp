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
using transport_test::Bytes;

// What the handler asked of the lobby screen.
struct LobbyScreens : RecordingScreens {
  // The calls list belongs to RecordingScreens. Each override here appends one short string, so a
  // test can compare the calls and their order in one go.
  void ShowWaitPopup() override { calls.push_back("wait"); }
  void ShowWaitPopupCount(int32_t count) override { calls.push_back("count " + std::to_string(count)); }
  // Setting the state here stands in for the real screen change. The State checks after a match
  // success therefore prove that the handler called ToGame, since this override is what writes
  // ZONE.
  void ToGame() override {
    calls.push_back("game");
    Redzone::Session::Current().Match().player->State = PlayerState::ZONE;
  }
  // The list is kept whole for field checks, while calls gets just the mode's number. For ZOMBIE
  // the entry reads "ranking 2".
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
  // The four scalars go into one string and the player list into members, where each new update
  // replaces the one before. Room 4 with owner 11 and room for 6 gives "update 4 11 ", the mode's
  // number, then " 6".
  void UpdateRoomLobby(int32_t roomId, int32_t ownerId, GameMode mode, int32_t maxUser,
                       const std::vector<Protocol::LobbyPlayer>& list) override {
    members = list;
    calls.push_back("update " + std::to_string(roomId) + " " + std::to_string(ownerId) + " " +
                    std::to_string(static_cast<int>(mode)) + " " + std::to_string(maxUser));
  }
  // Drops the "ui" entries, which mark handled messages and are what Deliver counts. What remains
  // is the lobby calls in the order they came.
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

// Each test gets a new client, scripted server and recorder, so calls, popups and profile changes
// do not carry over from one test to the next.
struct LobbyTest : ::testing::Test {
  LobbyTest() {
    // The lobby's log next to the game log, as the scene has them.
    lobbyLog = UI::CreateLogView(client.world.h().root().AddChild("LobbyArea"), "Log");
    // Both logs are kept inactive, and the tests read the handler's lines from the waiting list
    // instead of from typed-out text.
    lobbyLog->node().SetActive(false);
    client.world.Register();
    // The handler reaches the lobby's log through the session, so this pointer has to be set
    // before any chat answer is delivered.
    client.world.session().lobbyLog = lobbyLog;
    client.world.Show();
    client.world.log().node().SetActive(false);
    // From here on the handler's screen calls land in screens_. Members are built before the
    // constructor body runs, so the address is already good.
    client.manager->screens = &screens_;
    client.player().State = PlayerState::LOBBY;
    // Chat entries carry their sender's Guid. The chat test sends one with this value to get a
    // line of the player's own.
    client.player().Guid = "me-guid";
  }

  // Sends the messages and steps until each was handled.
  void Deliver(std::initializer_list<Bytes> msgs) {
    // One "ui" entry stands for one handled message, so the count tells how far the client has got
    // even when a message shows nothing on the lobby screen.
    auto handled = [&] { return std::count(screens_.calls.begin(), screens_.calls.end(), "ui"); };
    // The count is taken before sending, so entries from earlier deliveries are not mistaken for
    // the new ones. With 3 entries before and 2 messages sent, the wait ends at 5.
    const auto before = handled();
    for (const auto& m : msgs) client.peer.send_all(m);
    // A failed assertion leaves Deliver but not the calling test, which goes on to its own checks.
    ASSERT_TRUE(client.StepUntil([&] { return handled() >= before + static_cast<long>(msgs.size()); }));
  }
  // Takes message structs and frames them in argument order. The constraint asks for at least one
  // argument and an Id on each, which leaves braced lists of ready-made bytes to the overload
  // above.
  template <class... M>
    requires(sizeof...(M) > 0 && (requires { M::Id; } && ...))
  void Deliver(const M&... messages) {
    Deliver({Frame(messages)...});
  }
  // Reads the lines still waiting in the lobby's log. The prefix shows the side: "R " for
  // TEXT_RIGHT_CHAT, "L " for any other type.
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

// Class, mode, team type and the practice flag are not passed to the Send calls, so they are set
// on the player and the match first. The values differ from case to case where an argument is what
// fills the field.
TEST_F(LobbyTest, RequestsCarryTheirFieldsAsSent) {
  auto& player = client.player();
  player.Class = PlayerClassType::SNIPER;
  player.Mode = GameMode::ZOMBIE;
  player.TeamType = TeamType::BLUE;
  client.match().isPractice = true;
  // The call is stored as a function and run later in the loop, so each case's request leaves just
  // before it is read.
  struct Case {
    std::function<void()> send;
    PROTOCOL id;
    Bytes payload;
  };
  using namespace Messages;
  // The first two cases swap SendMatchStart's arguments: (true, false) must give reward 1 and team
  // 0, and (false, true) the reverse. Mixed-up arguments would fail both. SendAddChat and
  // SendGetChat share one id and differ in form, 0 to post and 1 to fetch.
  const std::vector<Case> cases = {
      {[&] { client.manager->Lobby().SendMatchStart(true, false); }, PROTOCOL::LOBBY_MATCH_START_REQ,
       Payload(LobbyMatchStartReq{.reward = 1,
                                  .playerClass = PlayerClassType::SNIPER,
                                  .mode = GameMode::ZOMBIE,
                                  .team = 0,
                                  .teamType = TeamType::BLUE,
                                  .practice = 1})},
      {[&] { client.manager->Lobby().SendMatchStart(false, true); }, PROTOCOL::LOBBY_MATCH_START_REQ,
       Payload(LobbyMatchStartReq{.reward = 0,
                                  .playerClass = PlayerClassType::SNIPER,
                                  .mode = GameMode::ZOMBIE,
                                  .team = 1,
                                  .teamType = TeamType::BLUE,
                                  .practice = 1})},
      {[&] { client.manager->Lobby().SendMatchCancel(); }, PROTOCOL::LOBBY_MATCH_CANCEL_REQ,
       Payload(LobbyMatchCancelReq{})},
      {[&] { client.manager->Lobby().SendRanking(GameMode::TEAM, true); }, PROTOCOL::LOBBY_RANKING_REQ,
       Payload(LobbyRankingReq{.mode = GameMode::TEAM, .total = 1})},
      {[&] { client.manager->Lobby().SendCreateRoom(GameMode::ZOMBIE, "ab", 12); }, PROTOCOL::LOBBY_ROOM_CREATE_REQ,
       Payload(LobbyRoomCreateReq{.mode = GameMode::ZOMBIE, .password = "ab", .max = 12})},
      {[&] { client.manager->Lobby().SendJoinRoom(5, "x"); }, PROTOCOL::LOBBY_ROOM_JOIN_REQ,
       Payload(LobbyRoomJoinReq{.roomId = 5, .password = "x"})},
      {[&] { client.manager->Lobby().SendLeaveRoom(); }, PROTOCOL::LOBBY_ROOM_LEAVE_REQ, Payload(LobbyRoomLeaveReq{})},
      {[&] { client.manager->Lobby().SendStartRoom(); }, PROTOCOL::LOBBY_ROOM_START_REQ, Payload(LobbyRoomStartReq{})},
      {[&] { client.manager->Lobby().SendChangeClassRoom(); }, PROTOCOL::LOBBY_ROOM_CLASS_REQ,
       Payload(LobbyRoomClassReq{.playerClass = PlayerClassType::SNIPER})},
      {[&] { client.manager->Lobby().SendChangeTeamRoom(TeamType::RED); }, PROTOCOL::LOBBY_ROOM_TEAM_REQ,
       Payload(LobbyRoomTeamReq{.team = TeamType::RED})},
      {[&] { client.manager->Lobby().SendAddChat("hi"); }, PROTOCOL::LOBBY_CHAT_REQ,
       Payload(LobbyChatReq{.form = 0, .message = "hi"})},
      {[&] { client.manager->Lobby().SendGetChat(); }, PROTOCOL::LOBBY_CHAT_REQ, Payload(LobbyChatReq{.form = 1})},
      {[&] { client.manager->Lobby().SendChatReport("Eve"); }, PROTOCOL::LOBBY_CHAT_REPORT_REQ,
       Payload(LobbyChatReportReq{.name = "Eve"})},
  };
  for (const auto& k : cases) {
    k.send();
    // One request is read for each call. A missing one stops the test, because the following cases
    // would otherwise be compared with the wrong request.
    auto sent = client.NextRequest();
    ASSERT_TRUE(sent) << GameStruct::EnumName(k.id);
    EXPECT_EQ(sent->id, k.id);
    // The whole payload is compared as bytes, so field order and width count as well as the
    // values. Fields a case does not name are expected at the struct's defaults.
    EXPECT_EQ(sent->payload, k.payload) << GameStruct::EnumName(k.id);
  }
}

// The total flag picks the screen: 0 shows the list for one mode from modes, 1 shows the overall
// list from levels.
TEST_F(LobbyTest, RankingAnswers) {
  Deliver(Messages::LobbyRankingRes{.result = 0});
  EXPECT_TRUE(screens_.Lobby().empty()) << "a failed ranking shows nothing";
  Deliver(Messages::LobbyRankingRes{
      .result = 1, .mode = GameMode::ZOMBIE, .total = 0, .modes = {{"A", 5, 9}, {"B", 1, 0}}});
  Deliver(Messages::LobbyRankingRes{.result = 1, .mode = GameMode::SURVIVAL, .total = 1, .levels = {{"C", 7}}});
  // Exactly two calls after three answers: the refused one left no trace, and the overall ranking
  // is recorded without its mode.
  EXPECT_EQ(screens_.Lobby(), (std::vector<std::string>{"ranking 2", "total"}));
  ASSERT_EQ(screens_.ranking.size(), 2u);
  EXPECT_EQ(screens_.ranking[1].Name, "B");
  // The entries were sent as {"A", 5, 9} and {"B", 1, 0}. Reading the 9 back as KillCount shows
  // that the two numbers of an entry were not swapped.
  EXPECT_EQ(screens_.ranking[0].KillCount, 9);
  ASSERT_EQ(screens_.total.size(), 1u);
  EXPECT_EQ(screens_.total[0].Level, 7);
}

// One long walk through a room's life. Later steps build on state left by earlier ones: the mode
// from the update and the team from the team answer both return in the match start request further
// down, so the order matters.
TEST_F(LobbyTest, RoomAnswers) {
  auto& match = client.match();
  // Result 0 means success for the room answers. The value 2 is neither RED nor BLUE by name,
  // which shows how the join answer maps it.
  Deliver(Messages::LobbyRoomJoinRes{.result = 0, .team = static_cast<TeamType>(2)});
  EXPECT_EQ(client.player().TeamType, TeamType::BLUE) << "any team but 0 is BLUE";
  EXPECT_TRUE(match.inRoom);
  // The same 2 is kept unmapped this time, unlike in the join answer. It has to survive until the
  // start notice, whose request sends it back.
  Deliver(Messages::LobbyRoomTeamRes{.result = 0, .team = static_cast<TeamType>(2)});
  EXPECT_EQ(static_cast<int>(client.player().TeamType), 2) << "stored as sent";
  // A result other than 0 must leave the team alone, although the message still carries a team
  // field with its default.
  Deliver(Messages::LobbyRoomTeamRes{.result = 3});
  EXPECT_EQ(static_cast<int>(client.player().TeamType), 2);

  Deliver(Messages::LobbyRoomUpdateNotify{.roomId = 4,
                                          .ownerId = 11,
                                          .mode = GameMode::TEAM,
                                          .max = 6,
                                          .members = {{11, "Own", PlayerClassType::MECHANIC, TeamType::RED},
                                                      {12, "Two", PlayerClassType::SPECIAL_FORCES, TeamType::BLUE}}});
  // The room's mode is copied to the player as well as shown, and the match start request takes
  // its mode from there.
  EXPECT_EQ(client.player().Mode, GameMode::TEAM);
  ASSERT_EQ(screens_.members.size(), 2u);
  EXPECT_EQ(screens_.members[0].Class, PlayerClassType::MECHANIC);
  EXPECT_EQ(screens_.members[1].Name, "Two");
  EXPECT_EQ(screens_.members[1].Team, TeamType::BLUE);

  // Refusals as popups; unknown results do nothing.
  Deliver(Messages::LobbyRoomJoinRes{.result = 1}, Messages::LobbyRoomJoinRes{.result = 2},
          Messages::LobbyRoomJoinRes{.result = 3}, Messages::LobbyRoomJoinRes{.result = 4},
          Messages::LobbyRoomStartRes{.result = 1}, Messages::LobbyRoomStartRes{.result = 2},
          Messages::LobbyRoomStartRes{.result = 3});
  // Seven answers give five popups in order of arrival: join results 1, 2 and 3, then start
  // results 1 and 2. Join result 4 and start result 3 add nothing.
  EXPECT_EQ(Popups(), (std::vector<std::string>{client.Text("CODE_POPUP_ROOM_FAIL_FIND"),
                                                client.Text("CODE_POPUP_ROOM_FAIL_PASSWORD"),
                                                client.Text("CODE_POPUP_ROOM_FAIL_COUNT"),
                                                client.Text("CODE_POPUP_ROOM_START_SINGLE"),
                                                client.Text("CODE_POPUP_ROOM_OWNER")}));
  // The flag was set by the successful join above, and none of the refusals may clear it.
  EXPECT_TRUE(match.inRoom);

  // The start notice answers at once with the room's match start.
  client.player().Class = PlayerClassType::CAR_RACER;
  // Cleared so that the request below must carry practice 0, read from the match when the notice
  // arrives.
  match.isPractice = false;
  Deliver(Messages::LobbyRoomStartNotify{});
  EXPECT_FALSE(match.inRoom);
  // No Send method was called here, so the request can come just from the handler's answer to the
  // notice.
  auto sent = client.NextRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->id, PROTOCOL::LOBBY_MATCH_START_REQ);
  const auto start = ReadWhole<Messages::LobbyMatchStartReq>(sent->payload);
  // Each value has its source: CAR_RACER set just above, TEAM from the room update, team type 2
  // from the team answer. Reward and team are both 1, as SendMatchStart(true, true) would fill
  // them.
  EXPECT_EQ(start, (Messages::LobbyMatchStartReq{.reward = 1,
                                                 .playerClass = PlayerClassType::CAR_RACER,
                                                 .mode = GameMode::TEAM,
                                                 .team = 1,
                                                 .teamType = static_cast<TeamType>(2),
                                                 .practice = 0}));

  Deliver(Messages::LobbyRoomCreateRes{.result = 0, .roomId = 4});
  EXPECT_TRUE(match.inRoom);
  // Start result 0 clears the flag that the create answer set one step earlier.
  Deliver(Messages::LobbyRoomStartRes{.result = 0});
  EXPECT_FALSE(match.inRoom);
  // Set by hand because the step before cleared it. Without this the next check would pass even if
  // the answer did nothing.
  match.inRoom = true;
  Deliver(Messages::LobbyRoomLeaveRes{.result = 0});
  EXPECT_FALSE(match.inRoom);
  match.inRoom = true;
  Deliver(Messages::LobbyRoomDestroyNotify{});
  EXPECT_FALSE(match.inRoom);
  // The counter covers the test from its beginning, so the start and leave answers and the destroy
  // notice together account for a single menu call.
  EXPECT_EQ(screens_.menus, 1);

  // The create and leave answers act on arrival: a bare one still opens and leaves the room.
  auto bare = [](PROTOCOL id) {
    auto p = Kestrel::CPacket::create(static_cast<int16_t>(id));
    // No field is written between the id and the size, so the packet is complete but has an empty
    // body.
    p.record_size();
    // Copies up to the write position, which leaves out any unused rest of the buffer.
    return Bytes(p.buffer().begin(), p.buffer().begin() + p.position);
  };
  // This also drops the "ui" entries. Deliver takes a new starting count on each call, so the next
  // wait is not upset.
  screens_.calls.clear();
  Deliver({bare(PROTOCOL::LOBBY_ROOM_CREATE_RES)});
  EXPECT_TRUE(match.inRoom);
  EXPECT_EQ(screens_.Lobby(), std::vector<std::string>{"room"});
  Deliver({bare(PROTOCOL::LOBBY_ROOM_LEAVE_RES)});
  EXPECT_FALSE(match.inRoom);
}

TEST_F(LobbyTest, ChatLinesSkippedKindsOwnLinesAndReportedNames) {
  // Lines are hidden by the sender's name, so the entry from "Troll" below must be missing from
  // the log.
  client.profile().chatReportList = {"Troll"};
  // A negative count cannot come from a message: it is written as bytes.
  Deliver({Frame(Messages::LobbyChatRes{}),
           transport_test::frame(static_cast<int16_t>(PROTOCOL::LOBBY_CHAT_RES), Bytes{0xFD, 0xFF, 0xFF, 0xFF})});
  // Neither an empty list nor a negative count may add a line, and both messages still count as
  // handled.
  EXPECT_TRUE(LobbyTexts().empty());
  // Four entries, two lines: the first is skipped for its kind 1, the last for its reported name.
  // The entry with the player's own Guid goes to the right side.
  Deliver(Messages::LobbyChatRes{.entries = {{1, "g1", "system", "Sys"},
                                             {0, "g2", "hello", "Eve"},
                                             {0, "me-guid", "mine", "Me"},
                                             {0, "g3", "spam", "Troll"}}});
  EXPECT_EQ(LobbyTexts(), (std::vector<std::string>{"L Eve : hello", "R Me : mine"}));
  // The sender's name is kept beside the finished text, so it can be had without cutting "Eve :
  // hello" apart.
  EXPECT_EQ(lobbyLog->remainList.front().name, "Eve");

  // In a match the lines still go to the lobby's log, not the game's.
  client.player().State = PlayerState::ZONE;
  Deliver(Messages::LobbyChatRes{.entries = {{0, "g2", "again", "Eve"}}});
  EXPECT_EQ(LobbyTexts().back(), "L Eve : again");
  EXPECT_TRUE(client.Texts().empty());
}

TEST_F(LobbyTest, WinNoticeOnlyWithTheOption) {
  // The option is read when a notice arrives, so switching it between deliveries is enough and no
  // reconnect is needed.
  client.profile().optNotify = false;
  // Ignored unread: the next message is still read from its start.
  Deliver(Messages::LobbyWinNotify{.kind = 0, .name = "Bob"}, Messages::LobbyMatchWaitNotify{.count = 0});
  // The wait notice sent right behind the ignored one arrives with its count intact.
  EXPECT_EQ(screens_.Lobby(), std::vector<std::string>{"count 0"});
  client.profile().optNotify = true;
  // Kind 1 gives the team winner text with the name filled in. Kind 7 is unknown and must add
  // nothing even with the option on.
  Deliver(Messages::LobbyWinNotify{.kind = 1, .name = "Red"}, Messages::LobbyWinNotify{.kind = 7, .name = "X"});
  EXPECT_EQ(screens_.Lobby(),
            (std::vector<std::string>{"count 0", "win " + client.TextValue("CODE_LOBBY_TEAM_WINNER", {"Red"})}));
}

TEST_F(LobbyTest, MatchStartAndSuccessWithTheirBookkeeping) {
  auto& profile = client.profile();
  auto& match = client.match();
  // Set beforehand so that the start answer has something to clear. Result 0 has to leave it
  // standing, result 1 has to reset it.
  match.isTutorial = true;
  Deliver(Messages::LobbyMatchStartRes{.result = 0});
  EXPECT_TRUE(screens_.Lobby().empty());
  EXPECT_TRUE(match.isTutorial);
  Deliver(Messages::LobbyMatchStartRes{.result = 1});
  EXPECT_EQ(screens_.Lobby(), std::vector<std::string>{"wait"});
  EXPECT_FALSE(match.isTutorial);

  auto& player = client.player();
  player.Mode = GameMode::ZOMBIE;
  player.Class = PlayerClassType::MECHANIC;
  // The values here and just below are leftovers of an earlier match. Each differs from what the
  // checks expect, so a reset that did not happen would show.
  player.Health = 12;
  player.EscapeCount = 0;
  player.IsHide = true;
  match.isDeath = true;
  match.deactiveZone = {{9, 9}};
  Deliver(Messages::LobbyMatchSuccessNotify{
      .startUsers = 12, .offsetX = 3, .offsetY = -2, .mapGroup = 3000, .deactiveZones = {{1, 0}, {4, 5}}});
  EXPECT_EQ(screens_.Lobby().back(), "game");
  EXPECT_EQ(player.State, PlayerState::ZONE);
  EXPECT_EQ(match.tempStartUser, 12);
  EXPECT_EQ(match.roomOffset.X, 3);
  EXPECT_EQ(match.roomOffset.Y, -2);
  EXPECT_EQ(match.currentZone.Group, 3000);
  // One old entry and two new ones: adding instead of replacing would give 3.
  ASSERT_EQ(match.deactiveZone.size(), 2u) << "replaced, not added to";
  EXPECT_EQ(match.deactiveZone[1].X, 4);
  EXPECT_EQ(match.deactiveZone[1].Y, 5);
  EXPECT_EQ(player.Health, 100);
  EXPECT_EQ(player.MaxHealth, 100);
  EXPECT_EQ(player.EscapeCount, 3);
  EXPECT_FALSE(player.IsHide);
  EXPECT_FALSE(match.isDeath);
  // Counted once under the mode and class the player had when the match began.
  EXPECT_EQ(profile.record.ModeClassCount[GameMode::ZOMBIE][PlayerClassType::MECHANIC], 1);
  // The stored record is read back too, so a count raised in memory but not saved would fail here.
  EXPECT_EQ(client.profile().Store().GetRecord("record")->ModeClassCount[GameMode::ZOMBIE][PlayerClassType::MECHANIC], 1);
  EXPECT_NE(client.Analytics().find("game_start"), std::string::npos);
  EXPECT_NE(client.Analytics().find("ZOMBIE"), std::string::npos);
  // The virus warning in the game log, then a blank line.
  const auto& entries = client.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, client.TextValue("CODE_VIRUS_WARNING", {"60"}));
  // The colour may be absent, so this must stop the test before the lines below look into it.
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
  // A copy of the counts and not a reference; otherwise the comparison below would be between the
  // record and itself.
  const auto before = profile.record.ModeClassCount;
  Deliver(Messages::LobbyMatchSuccessNotify{.startUsers = 2});
  // The match itself still begins as usual. The tutorial flag changes the bookkeeping, not the
  // move to the game.
  EXPECT_EQ(client.player().State, PlayerState::ZONE);
  EXPECT_EQ(profile.record.ModeClassCount, before);
  EXPECT_EQ(client.Analytics().find("game_start"), std::string::npos);
  EXPECT_TRUE(client.Entries().empty()) << "no virus warning outside ZOMBIE";
}

}  // namespace
