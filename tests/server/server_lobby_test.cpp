// Chat, reports, rankings, matchmaking and rooms, over real sockets.

#include "ServerFixture.h"
#include "server/SqliteStorage.h"
#include "server/Text.h"

#include <thread>

using namespace std::chrono_literals;
using GameStruct::GameMode;
using Kestrel::CPacket;

namespace {

struct ChatEntry {
  int16_t kind;
  std::string guid, message, name;
};

std::vector<ChatEntry> ReadChat(CPacket p) {
  Messages::LobbyChatRes m;
  const auto read = m.Read(p);
  EXPECT_TRUE(read.ok) << read.description;
  std::vector<ChatEntry> out;
  for (const auto& e : m.entries) out.push_back({e.kind, e.senderGuid, e.message, e.senderName});
  return out;
}

void AddChat(ScriptedClient& c, const std::string& text) { c.Send(Messages::LobbyChatReq{.form = 0, .message = text}); }

std::vector<ChatEntry> FetchChat(ScriptedClient& c) {
  c.Send(Messages::LobbyChatReq{.form = 1});
  return ReadChat(c.Expect(PROTOCOL::LOBBY_CHAT_RES));
}

int32_t Answer(ScriptedClient& c, PROTOCOL id) { return c.Expect(id).pop_int32(); }

void MatchStart(ScriptedClient& c, GameMode mode, int32_t team = 0, int32_t practice = 0,
                int16_t cls = 0) {
  c.Send(Messages::LobbyMatchStartReq{.reward = 1,
                                      .playerClass = static_cast<GameStruct::PlayerClassType>(cls),
                                      .mode = mode,
                                      .team = team,
                                      .teamType = GameStruct::TeamType::RED,
                                      .practice = practice});
}

struct Success {
  int32_t startUsers, x, y, group, closed;
};
Success ReadSuccess(ScriptedClient& c) {
  const auto m = c.Expect<Messages::LobbyMatchSuccessNotify>();
  return {m.startUsers, m.offsetX, m.offsetY, m.mapGroup, static_cast<int32_t>(m.deactiveZones.size())};
}

void CreateRoom(ScriptedClient& c, GameMode mode, const std::string& pwd, int32_t max) {
  c.Send(Messages::LobbyRoomCreateReq{.mode = mode, .password = pwd, .max = max});
}

void JoinRoom(ScriptedClient& c, int32_t room, const std::string& pwd) {
  c.Send(Messages::LobbyRoomJoinReq{.roomId = room, .password = pwd});
}

struct Member {
  int32_t id;
  std::string name;
  int16_t cls, team;
};
struct RoomUpdate {
  int32_t room, owner;
  int16_t mode;
  int32_t max;
  std::vector<Member> members;
};
RoomUpdate ReadUpdate(ScriptedClient& c) {
  const auto m = c.Expect<Messages::LobbyRoomUpdateNotify>();
  RoomUpdate u{m.roomId, m.ownerId, static_cast<int16_t>(m.mode), m.max, {}};
  for (const auto& p : m.members)
    u.members.push_back({p.ID, p.Name, static_cast<int16_t>(p.Class), static_cast<int16_t>(p.Team)});
  return u;
}

class ServerLobbyTest : public ServerFixture {};

}  // namespace

TEST_F(ServerLobbyTest, ChatGoesToTheChannelFilteredAndBounded) {
  Login kim, lee;
  auto a = Player("Kim", &kim);
  auto b = Player("Lee", &lee);
  ASSERT_EQ(kim.channel, lee.channel);

  AddChat(*a, "  hello badword\n");
  for (auto* c : {a.get(), b.get()}) {
    const auto lines = ReadChat(c->Expect(PROTOCOL::LOBBY_CHAT_RES));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, 0);
    EXPECT_EQ(lines[0].message, "hello");
    EXPECT_EQ(lines[0].name, "Kim");
    // The sender sees its own identifier; nobody else ever does.
    if (c == a.get()) EXPECT_EQ(lines[0].guid, kim.guid);
    else EXPECT_NE(lines[0].guid, kim.guid);
  }

  AddChat(*b, std::string(30, 'x'));
  EXPECT_EQ(ReadChat(a->Expect(PROTOCOL::LOBBY_CHAT_RES))[0].message, std::string(20, 'x'));
  b->Expect(PROTOCOL::LOBBY_CHAT_RES);
  AddChat(*b, "badword");  // nothing left after the filter: only the sender hears, with n = 0
  EXPECT_TRUE(ReadChat(b->Expect(PROTOCOL::LOBBY_CHAT_RES)).empty());
  EXPECT_TRUE(a->Quiet());

  AddChat(*a, "three");
  AddChat(*a, "four");
  for (int i = 0; i < 2; ++i) a->Expect(PROTOCOL::LOBBY_CHAT_RES), b->Expect(PROTOCOL::LOBBY_CHAT_RES);
  const auto recent = FetchChat(*b);
  ASSERT_EQ(recent.size(), 3u) << "the ring keeps the last three";
  EXPECT_EQ(recent[0].message, std::string(20, 'x'));
  EXPECT_EQ(recent[2].message, "four");
  EXPECT_EQ(recent[2].guid, FetchChat(*b)[2].guid);
  EXPECT_EQ(FetchChat(*a)[2].guid, kim.guid);

  auto stranger = Connect();  // not logged in
  EXPECT_TRUE(FetchChat(*stranger).empty());
  AddChat(*stranger, "hi");
  EXPECT_TRUE(ReadChat(stranger->Expect(PROTOCOL::LOBBY_CHAT_RES)).empty());
}

TEST_F(ServerLobbyTest, FullChannelOpensTheNext) {
  settings.lobby.chatChannelSize = 1;
  Login kim, lee;
  auto a = Player("Kim", &kim);
  auto b = Player("Lee", &lee);
  EXPECT_NE(kim.channel, lee.channel);
  AddChat(*a, "alone");
  a->Expect(PROTOCOL::LOBBY_CHAT_RES);
  EXPECT_TRUE(b->Quiet());
  // The lowest channel with room again takes the next player.
  a.reset();
  std::size_t clients = 2;
  for (int i = 0; i < 500 && clients != 1; ++i) {
    server->Call([&](RedzoneServer::Lobby& l) { clients = l.ClientCount(); });
    if (clients != 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(clients, 1u);
  Login park;
  auto c = Player("Park", &park);
  EXPECT_EQ(park.channel, kim.channel);
}

TEST_F(ServerLobbyTest, ChannelsFollowLoginsAndDisconnects) {
  settings.lobby.chatChannelSize = 2;
  Login kim, lee;
  auto a = Player("Kim", &kim);
  auto b = Player("Lee", &lee);
  ASSERT_EQ(kim.channel, lee.channel);
  // Another account on the same connection: out of the channel, then back in once.
  const Login choi = SendLogin(*b, "Choi");
  ASSERT_GT(choi.id, 0);
  EXPECT_EQ(choi.channel, kim.channel);
  AddChat(*a, "one");
  a->Expect(PROTOCOL::LOBBY_CHAT_RES);
  EXPECT_EQ(ReadChat(b->Expect(PROTOCOL::LOBBY_CHAT_RES)).size(), 1u);
  EXPECT_TRUE(b->Quiet()) << "one copy of the line";

  b.reset();
  std::size_t clients = 2;
  for (int i = 0; i < 500 && clients != 1; ++i) {
    server->Call([&](RedzoneServer::Lobby& l) { clients = l.ClientCount(); });
    if (clients != 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(clients, 1u);
  Login park;
  auto c = Player("Park", &park);
  EXPECT_EQ(park.channel, kim.channel) << "the place left is free again";
  AddChat(*a, "two");
  EXPECT_EQ(ReadChat(c->Expect(PROTOCOL::LOBBY_CHAT_RES))[0].message, "two");
  EXPECT_EQ(ReadChat(a->Expect(PROTOCOL::LOBBY_CHAT_RES))[0].message, "two");
}

TEST_F(ServerLobbyTest, ReportsAreStoredAndAnswered) {
  auto a = Player("Kim");
  auto report = [&](ScriptedClient& c, const std::string& name) {
    c.Send(Messages::LobbyChatReportReq{.name = name});
    return c.Expect<Messages::LobbyChatReportRes>().result;
  };
  EXPECT_EQ(report(*a, "Troll"), 1);
  EXPECT_EQ(report(*a, "TROLL"), 1) << "a repeated report is answered, stored once";
  EXPECT_EQ(report(*a, "x"), 0);
  auto stranger = Connect();
  EXPECT_EQ(report(*stranger, "Troll"), 0);
  RedzoneServer::SqliteStorage db(settings.db);
  EXPECT_EQ(db.CountReports(RedzoneServer::NameKey("troll")), 1);
}

TEST_F(ServerLobbyTest, RankingsByModeAndByLevel) {
  Login kim, lee;
  auto a = Player("Kim", &kim);
  auto b = Player("Lee", &lee);
  // Recorded on the lobby's thread before the rankings are asked for.
  server->Call([&](RedzoneServer::Lobby& lobby) {
    lobby.RecordResults({{kim.id, GameMode::SURVIVAL, true, 2, 350},
                         {lee.id, GameMode::SURVIVAL, true, 9, 20}});
  });
  auto ask = [&](ScriptedClient& c, int16_t mode, int32_t total) {
    c.Send(Messages::LobbyRankingReq{.mode = static_cast<GameMode>(mode), .total = total});
    return c.Expect<Messages::LobbyRankingRes>();
  };
  const auto byMode = ask(*a, 0, 0);
  EXPECT_EQ(byMode.result, 1);
  EXPECT_EQ(byMode.mode, GameMode::SURVIVAL);
  EXPECT_EQ(byMode.total, 0);
  ASSERT_EQ(byMode.modes.size(), 2u);
  EXPECT_EQ(byMode.modes[0].name, "Lee");  // same wins, more kills
  EXPECT_EQ(byMode.modes[0].wins, 1);
  EXPECT_EQ(byMode.modes[0].kills, 9);

  const auto total = ask(*a, 0, 1);
  EXPECT_EQ(total.result, 1);
  EXPECT_EQ(total.total, 1);
  ASSERT_EQ(total.levels.size(), 2u);
  EXPECT_EQ(total.levels[0].name, "Kim");
  EXPECT_EQ(total.levels[0].level, 4) << "level from 350 experience";

  EXPECT_EQ(ask(*a, 7, 0).result, 0) << "no such mode";
  auto stranger = Connect();
  EXPECT_EQ(ask(*stranger, 0, 0).result, 0);
}

TEST_F(ServerLobbyTest, FullQueueFormsAMatch) {
  auto a = Player("Kim");
  auto b = Player("Lee");
  MatchStart(*a, GameMode::SURVIVAL);
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_MATCH_START_RES), 1);
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY), 1);
  MatchStart(*a, GameMode::SURVIVAL);
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_MATCH_START_RES), 2) << "already waiting";

  MatchStart(*b, GameMode::SURVIVAL);
  EXPECT_EQ(Answer(*b, PROTOCOL::LOBBY_MATCH_START_RES), 1);
  for (auto* c : {a.get(), b.get()}) {
    EXPECT_EQ(Answer(*c, PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY), 2);
    const auto s = ReadSuccess(*c);
    EXPECT_EQ(s.startUsers, 2);
    EXPECT_EQ(s.group, 1000);
    EXPECT_EQ(s.closed, 0);
  }
  MatchStart(*a, GameMode::SURVIVAL);
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_MATCH_START_RES), 3) << "in a match";

  // Players in a match hear no winner notices; those in the lobby do.
  auto idle = Player("Park");
  server->Host().AnnounceWinner(1, "Kim");
  auto win = idle->Expect(PROTOCOL::LOBBY_WIN_NOTIFY);
  EXPECT_EQ(win.pop_int16(), 1);
  EXPECT_EQ(win.pop_string(), "Kim");
  EXPECT_TRUE(a->Quiet(100ms));
}

TEST_F(ServerLobbyTest, WaitThenStartWithWhoeverWaits) {
  auto a = Player("Kim");
  auto b = Player("Lee");
  MatchStart(*a, GameMode::ZOMBIE);  // a zombie match holds 12
  Answer(*a, PROTOCOL::LOBBY_MATCH_START_RES);
  Answer(*a, PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY);
  EXPECT_TRUE(a->Quiet(1300ms)) << "one player is not enough without bots";
  MatchStart(*b, GameMode::ZOMBIE);
  Answer(*b, PROTOCOL::LOBBY_MATCH_START_RES);
  Answer(*a, PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY);
  Answer(*b, PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY);
  EXPECT_EQ(ReadSuccess(*a).group, 3000);
  EXPECT_EQ(ReadSuccess(*b).startUsers, 2);
}

TEST_F(ServerLobbyTest, CancelAndBadRequests) {
  auto a = Player("Kim");
  auto b = Player("Lee");
  a->Send(ScriptedClient::Make(PROTOCOL::LOBBY_MATCH_CANCEL_REQ));
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_MATCH_CANCEL_RES), 0) << "not waiting";
  MatchStart(*a, GameMode::TEAM);
  Answer(*a, PROTOCOL::LOBBY_MATCH_START_RES);
  Answer(*a, PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY);
  MatchStart(*b, GameMode::TEAM);
  Answer(*b, PROTOCOL::LOBBY_MATCH_START_RES);
  Answer(*a, PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY);
  Answer(*b, PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY);
  a->Send(ScriptedClient::Make(PROTOCOL::LOBBY_MATCH_CANCEL_REQ));
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_MATCH_CANCEL_RES), 1);
  EXPECT_EQ(Answer(*b, PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY), 1) << "the others hear the new count";

  MatchStart(*a, static_cast<GameMode>(9));
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_MATCH_START_RES), 0);
  MatchStart(*a, GameMode::TEAM, 0, 0, /*cls=*/42);
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_MATCH_START_RES), 0);
  MatchStart(*a, GameMode::TEAM, /*team=*/1);
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_MATCH_START_RES), 4) << "no started room";
  auto stranger = Connect();
  MatchStart(*stranger, GameMode::SURVIVAL);
  EXPECT_EQ(Answer(*stranger, PROTOCOL::LOBBY_MATCH_START_RES), 0);

  // A waiting player who disconnects leaves the queue.
  b->Close();
  auto c = Player("Park");
  MatchStart(*c, GameMode::TEAM);
  Answer(*c, PROTOCOL::LOBBY_MATCH_START_RES);
  EXPECT_EQ(Answer(*c, PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY), 1);
}

TEST_F(ServerLobbyTest, PracticeStartsAtOnce) {
  auto a = Player("Kim");
  MatchStart(*a, GameMode::SURVIVAL, 0, /*practice=*/1);
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_MATCH_START_RES), 1);
  EXPECT_EQ(ReadSuccess(*a).startUsers, 1);
}

TEST_F(ServerLobbyTest, RoomJoinResults) {
  Login kim;
  auto a = Player("Kim", &kim);
  auto b = Player("Lee");
  auto c = Player("Park");
  auto d = Player("Choi");
  CreateRoom(*a, GameMode::SURVIVAL, "secret", 3);
  auto created = a->Expect(PROTOCOL::LOBBY_ROOM_CREATE_RES);
  EXPECT_EQ(created.pop_int32(), 0);
  const int32_t room = created.pop_int32();
  auto u = ReadUpdate(*a);
  EXPECT_EQ(u.room, room);
  EXPECT_EQ(u.owner, kim.id);
  EXPECT_EQ(u.max, 3);
  ASSERT_EQ(u.members.size(), 1u);
  EXPECT_EQ(u.members[0].name, "Kim");

  JoinRoom(*b, room + 100, "secret");
  EXPECT_EQ(Answer(*b, PROTOCOL::LOBBY_ROOM_JOIN_RES), 1);
  JoinRoom(*b, room, "Secret");
  EXPECT_EQ(Answer(*b, PROTOCOL::LOBBY_ROOM_JOIN_RES), 2);
  JoinRoom(*b, room, "secret");
  auto joined = b->Expect(PROTOCOL::LOBBY_ROOM_JOIN_RES);
  EXPECT_EQ(joined.pop_int32(), 0);
  EXPECT_EQ(joined.pop_int16(), 1) << "the smaller team: BLUE";
  EXPECT_EQ(ReadUpdate(*a).members.size(), 2u);
  EXPECT_EQ(ReadUpdate(*b).members[1].team, 1);
  JoinRoom(*c, room, "secret");
  c->Expect(PROTOCOL::LOBBY_ROOM_JOIN_RES);
  for (auto* m : {a.get(), b.get(), c.get()}) EXPECT_EQ(ReadUpdate(*m).members.size(), 3u);
  JoinRoom(*d, room, "secret");
  EXPECT_EQ(Answer(*d, PROTOCOL::LOBBY_ROOM_JOIN_RES), 3) << "full";

  // A non-owner leaves: the rest get an update.
  c->Send(ScriptedClient::Make(PROTOCOL::LOBBY_ROOM_LEAVE_REQ));
  EXPECT_EQ(Answer(*c, PROTOCOL::LOBBY_ROOM_LEAVE_RES), 0);
  EXPECT_EQ(ReadUpdate(*a).members.size(), 2u);
  EXPECT_EQ(ReadUpdate(*b).members.size(), 2u);
  c->Send(ScriptedClient::Make(PROTOCOL::LOBBY_ROOM_LEAVE_REQ));
  EXPECT_EQ(Answer(*c, PROTOCOL::LOBBY_ROOM_LEAVE_RES), 1) << "not in a room";

  // The owner leaves: the room is gone.
  a->Send(ScriptedClient::Make(PROTOCOL::LOBBY_ROOM_LEAVE_REQ));
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_ROOM_LEAVE_RES), 0);
  b->Expect(PROTOCOL::LOBBY_ROOM_DESTROY_NOTIFY);
  JoinRoom(*d, room, "secret");
  EXPECT_EQ(Answer(*d, PROTOCOL::LOBBY_ROOM_JOIN_RES), 1);
}

TEST_F(ServerLobbyTest, RoomCreateRefusalsReturnToTheMenu) {
  auto a = Player("Kim");
  for (auto [mode, max] : {std::pair{GameMode::ZOMBIE, 13}, {GameMode::SURVIVAL, 1},
                           {static_cast<GameMode>(5), 4}}) {
    CreateRoom(*a, mode, "", max);
    EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_ROOM_CREATE_RES), 1);
    a->Expect(PROTOCOL::LOBBY_ROOM_DESTROY_NOTIFY);
  }
  auto stranger = Connect();
  CreateRoom(*stranger, GameMode::SURVIVAL, "", 4);
  EXPECT_NE(Answer(*stranger, PROTOCOL::LOBBY_ROOM_CREATE_RES), 0);
  stranger->Expect(PROTOCOL::LOBBY_ROOM_DESTROY_NOTIFY);
}

TEST_F(ServerLobbyTest, RoomClassTeamAndStart) {
  Login kim, lee;
  auto a = Player("Kim", &kim);
  auto b = Player("Lee", &lee);
  auto c = Player("Park");
  CreateRoom(*a, GameMode::TEAM, "", 2);
  auto created = a->Expect(PROTOCOL::LOBBY_ROOM_CREATE_RES);
  created.pop_int32();
  const int32_t room = created.pop_int32();
  ReadUpdate(*a);

  a->Send(ScriptedClient::Make(PROTOCOL::LOBBY_ROOM_START_REQ));
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_ROOM_START_RES), 1) << "alone";

  JoinRoom(*b, room, "");
  b->Expect(PROTOCOL::LOBBY_ROOM_JOIN_RES);
  ReadUpdate(*a), ReadUpdate(*b);

  auto cls = ScriptedClient::Make(PROTOCOL::LOBBY_ROOM_CLASS_REQ);
  cls.push_int16(2);
  b->Send(std::move(cls));
  EXPECT_EQ(Answer(*b, PROTOCOL::LOBBY_ROOM_CLASS_RES), 0);
  EXPECT_EQ(ReadUpdate(*a).members[1].cls, 2);
  ReadUpdate(*b);

  auto team = [](ScriptedClient& who, int16_t t) {
    auto p = ScriptedClient::Make(PROTOCOL::LOBBY_ROOM_TEAM_REQ);
    p.push_int16(t);
    who.Send(std::move(p));
  };
  team(*b, 0);
  EXPECT_EQ(Answer(*b, PROTOCOL::LOBBY_ROOM_TEAM_RES), 3) << "RED holds one of two";
  team(*b, 5);
  EXPECT_EQ(Answer(*b, PROTOCOL::LOBBY_ROOM_TEAM_RES), 1);
  team(*c, 1);
  EXPECT_EQ(Answer(*c, PROTOCOL::LOBBY_ROOM_TEAM_RES), 2) << "not in a room";
  team(*a, 1);
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_ROOM_TEAM_RES), 3);

  b->Send(ScriptedClient::Make(PROTOCOL::LOBBY_ROOM_START_REQ));
  EXPECT_EQ(Answer(*b, PROTOCOL::LOBBY_ROOM_START_RES), 2) << "not the owner";
  c->Send(ScriptedClient::Make(PROTOCOL::LOBBY_ROOM_START_REQ));
  EXPECT_EQ(Answer(*c, PROTOCOL::LOBBY_ROOM_START_RES), 3);

  a->Send(ScriptedClient::Make(PROTOCOL::LOBBY_ROOM_START_REQ));
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_ROOM_START_RES), 0);
  a->Expect(PROTOCOL::LOBBY_ROOM_START_NOTIFY);
  b->Expect(PROTOCOL::LOBBY_ROOM_START_NOTIFY);
  JoinRoom(*c, room, "");
  EXPECT_EQ(Answer(*c, PROTOCOL::LOBBY_ROOM_JOIN_RES), 1) << "a started room takes nobody";

  // Each member answers the notice with a team match start.
  MatchStart(*a, GameMode::TEAM, 1);
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_MATCH_START_RES), 1);
  EXPECT_TRUE(a->Quiet(100ms)) << "waits for the other member";
  MatchStart(*b, GameMode::TEAM, 1);
  EXPECT_EQ(Answer(*b, PROTOCOL::LOBBY_MATCH_START_RES), 1);
  EXPECT_EQ(ReadSuccess(*a).startUsers, 2);
  EXPECT_EQ(ReadSuccess(*b).group, 2000);
}

TEST_F(ServerLobbyTest, StartedRoomGoesOnWithoutSilentMembers) {
  auto a = Player("Kim");
  auto b = Player("Lee");
  auto c = Player("Park");
  CreateRoom(*a, GameMode::SURVIVAL, "", 3);
  auto created = a->Expect(PROTOCOL::LOBBY_ROOM_CREATE_RES);
  created.pop_int32();
  const int32_t room = created.pop_int32();
  ReadUpdate(*a);
  for (auto* m : {b.get(), c.get()}) {
    JoinRoom(*m, room, "");
    m->Expect(PROTOCOL::LOBBY_ROOM_JOIN_RES);
  }
  for (int i = 0; i < 2; ++i) ReadUpdate(*a);
  ReadUpdate(*b), ReadUpdate(*b), ReadUpdate(*c);
  a->Send(ScriptedClient::Make(PROTOCOL::LOBBY_ROOM_START_REQ));
  Answer(*a, PROTOCOL::LOBBY_ROOM_START_RES);
  for (auto* m : {a.get(), b.get(), c.get()}) m->Expect(PROTOCOL::LOBBY_ROOM_START_NOTIFY);
  MatchStart(*a, GameMode::SURVIVAL, 1);
  MatchStart(*b, GameMode::SURVIVAL, 1);
  Answer(*a, PROTOCOL::LOBBY_MATCH_START_RES);
  Answer(*b, PROTOCOL::LOBBY_MATCH_START_RES);
  // Park never answers; after the start time the two go ahead.
  EXPECT_EQ(ReadSuccess(*a).startUsers, 2);
  EXPECT_EQ(ReadSuccess(*b).startUsers, 2);
  EXPECT_TRUE(c->Quiet(100ms));
}

TEST_F(ServerLobbyTest, TheTutorialStartsOnlyFromTheLobbyAndEveryRequestIsAnswered) {
  auto a = Player("Kim");
  // Waiting for a match, or in a room: the bare answer, no match after it.
  MatchStart(*a, GameMode::ZOMBIE);
  Answer(*a, PROTOCOL::LOBBY_MATCH_START_RES);
  Answer(*a, PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY);
  a->Send(ScriptedClient::Make(PROTOCOL::TUTORIAL_START_REQ));
  a->Expect(PROTOCOL::TUTORIAL_START_RES);
  EXPECT_TRUE(a->Quiet());
  a->Send(ScriptedClient::Make(PROTOCOL::LOBBY_MATCH_CANCEL_REQ));
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_MATCH_CANCEL_RES), 1);
  CreateRoom(*a, GameMode::SURVIVAL, "", 4);
  a->Expect(PROTOCOL::LOBBY_ROOM_CREATE_RES);
  ReadUpdate(*a);
  a->Send(ScriptedClient::Make(PROTOCOL::TUTORIAL_START_REQ));
  a->Expect(PROTOCOL::TUTORIAL_START_RES);
  EXPECT_TRUE(a->Quiet());
  a->Send(ScriptedClient::Make(PROTOCOL::LOBBY_ROOM_LEAVE_REQ));
  a->Expect(PROTOCOL::LOBBY_ROOM_LEAVE_RES);
  // Not logged in: answered all the same.
  auto stranger = Connect();
  stranger->Send(ScriptedClient::Make(PROTOCOL::TUTORIAL_START_REQ));
  stranger->Expect(PROTOCOL::TUTORIAL_START_RES);
  EXPECT_TRUE(stranger->Quiet());

  // From the lobby: the answer, then the match; the player is in it now.
  a->Send(ScriptedClient::Make(PROTOCOL::TUTORIAL_START_REQ));
  a->Expect(PROTOCOL::TUTORIAL_START_RES);
  ReadSuccess(*a);
  MatchStart(*a, GameMode::SURVIVAL);
  EXPECT_EQ(Answer(*a, PROTOCOL::LOBBY_MATCH_START_RES), 3) << "in a match";
}
