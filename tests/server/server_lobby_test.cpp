// Chat, reports, rankings, matchmaking and rooms, over real sockets.

#include "ServerFixture.h"
#include "server/SqliteStorage.h"
#include "server/Text.h"

#include <thread>

using namespace std::chrono_literals;
using GameStruct::GameMode;

namespace {

struct ChatEntry {
  int16_t kind;
  std::string guid, message, name;
};

// An empty list is a valid answer: it is what a sender gets when its line was not accepted.
std::vector<ChatEntry> ReadChat(ScriptedClient& c) {
  const auto m = c.Expect<Messages::LobbyChatRes>();
  std::vector<ChatEntry> out;
  for (const auto& e : m.entries) out.push_back({e.kind, e.senderGuid, e.message, e.senderName});
  return out;
}

// Form 0 says a line and form 1 asks for the recent ones; both are answered with the same message
// type, so tests must read replies in order.
void AddChat(ScriptedClient& c, const std::string& text) { c.Send(Messages::LobbyChatReq{.form = 0, .message = text}); }

std::vector<ChatEntry> FetchChat(ScriptedClient& c) {
  c.Send(Messages::LobbyChatReq{.form = 1});
  return ReadChat(c);
}

// The result of the next message, which must be an M.
template <class M> int32_t Result(ScriptedClient& c) { return c.Expect<M>().result; }

// Takes exactly one notice off the connection. A test has to read each one it causes, or the next
// Expect meets a count instead of the message it wants.
int32_t Waiting(ScriptedClient& c) { return c.Expect<Messages::LobbyMatchWaitNotify>().count; }

// team = 1 answers a room's start notice instead of joining the open queue, and practice = 1 asks
// for a match alone. The class is a plain number so that a test can send one that does not exist.
void MatchStart(ScriptedClient& c, GameMode mode, int32_t team = 0, int32_t practice = 0,
                int16_t cls = 0) {
  c.Send(Messages::LobbyMatchStartReq{.reward = 1,
                                      .playerClass = static_cast<GameStruct::PlayerClassType>(cls),
                                      .mode = mode,
                                      .team = team,
                                      .teamType = GameStruct::TeamType::RED,
                                      .practice = practice});
}

// closed is the number of zones shut from the start, not their ids.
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
// Members keep the order of the message, and the tests rely on it: index 0 is the creator and
// index 1 the first to join.
RoomUpdate ReadUpdate(ScriptedClient& c) {
  const auto m = c.Expect<Messages::LobbyRoomUpdateNotify>();
  RoomUpdate u{m.roomId, m.ownerId, static_cast<int16_t>(m.mode), m.max, {}};
  for (const auto& p : m.members)
    u.members.push_back({p.ID, p.Name, static_cast<int16_t>(p.Class), static_cast<int16_t>(p.Team)});
  return u;
}

class ServerLobbyTest : public ServerFixture {
 protected:
  // The lobby's client count once it has come down to `want` (or after 5 s).
  std::size_t ClientsAfterClose(std::size_t want) {
    // Starting one off the wanted value makes the loop ask the server at least once.
    std::size_t clients = want + 1;
    for (int i = 0; i < 500 && clients != want; ++i) {
      // The count is read through Call, which runs on the lobby's own thread, so it does not race
      // with logins and disconnects.
      server->Call([&](RedzoneServer::Lobby& l) { clients = l.ClientCount(); });
      if (clients != want) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On a timeout this is the last count seen, so the caller's assertion fails and prints it.
    return clients;
  }
};

}  // namespace

TEST_F(ServerLobbyTest, ChatGoesToTheChannelFilteredAndBounded) {
  Login kim, lee;
  auto a = Player("Kim", &kim);
  auto b = Player("Lee", &lee);
  ASSERT_EQ(kim.channel, lee.channel);

  // Covers two things at once: the spaces and line break around the text go, and so does the
  // filtered word, leaving "hello".
  AddChat(*a, "  hello badword\n");
  for (auto* c : {a.get(), b.get()}) {
    const auto lines = ReadChat(*c);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, 0);
    EXPECT_EQ(lines[0].message, "hello");
    EXPECT_EQ(lines[0].name, "Kim");
    // The sender sees its own identifier; nobody else ever does.
    if (c == a.get()) EXPECT_EQ(lines[0].guid, kim.guid);
    else EXPECT_NE(lines[0].guid, kim.guid);
  }

  AddChat(*b, std::string(30, 'x'));
  // 30 characters are cut to 20 rather than refused.
  EXPECT_EQ(ReadChat(*a)[0].message, std::string(20, 'x'));
  // Lee's own copy has to be read here, or the next read would find it instead of the empty
  // answer.
  b->Expect<Messages::LobbyChatRes>();
  AddChat(*b, "badword");  // nothing left after the filter: only the sender hears, with n = 0
  EXPECT_TRUE(ReadChat(*b).empty());
  EXPECT_TRUE(a->Quiet());

  AddChat(*a, "three");
  AddChat(*a, "four");
  // Both lines reach both players. They are read off now so that the next message is the answer to
  // the fetch.
  for (int i = 0; i < 2; ++i) a->Expect<Messages::LobbyChatRes>(), b->Expect<Messages::LobbyChatRes>();
  const auto recent = FetchChat(*b);
  // Four lines were accepted in all: "hello", the x's, "three" and "four". The first has dropped
  // out, and the filtered one never took a place.
  ASSERT_EQ(recent.size(), 3u) << "the ring keeps the last three";
  EXPECT_EQ(recent[0].message, std::string(20, 'x'));
  EXPECT_EQ(recent[2].message, "four");
  // What Lee sees in place of Kim's identifier stays the same from one fetch to the next, so a
  // client can tell that two lines have one sender.
  EXPECT_EQ(recent[2].guid, FetchChat(*b)[2].guid);
  EXPECT_EQ(FetchChat(*a)[2].guid, kim.guid);

  auto stranger = Connect();  // not logged in
  EXPECT_TRUE(FetchChat(*stranger).empty());
  AddChat(*stranger, "hi");
  EXPECT_TRUE(ReadChat(*stranger).empty());
}

TEST_F(ServerLobbyTest, FullChannelOpensTheNext) {
  // With room for one player, Kim fills the first channel and Lee has to open another.
  settings.lobby.chatChannelSize = 1;
  Login kim, lee;
  auto a = Player("Kim", &kim);
  auto b = Player("Lee", &lee);
  EXPECT_NE(kim.channel, lee.channel);
  AddChat(*a, "alone");
  a->Expect<Messages::LobbyChatRes>();
  EXPECT_TRUE(b->Quiet());
  // The lowest channel with room again takes the next player.
  a.reset();
  // The server learns of the disconnect a little later. Logging Park in before that could find
  // both channels still full.
  ASSERT_EQ(ClientsAfterClose(1), 1u);
  Login park;
  auto c = Player("Park", &park);
  EXPECT_EQ(park.channel, kim.channel);
}

TEST_F(ServerLobbyTest, ChannelsFollowLoginsAndDisconnects) {
  // Kim and Lee fill the channel, so a place that is not given back shows up as a different
  // channel for the next player.
  settings.lobby.chatChannelSize = 2;
  Login kim, lee;
  auto a = Player("Kim", &kim);
  auto b = Player("Lee", &lee);
  ASSERT_EQ(kim.channel, lee.channel);
  // Another account on the same connection: out of the channel, then back in once.
  const Login choi = SendLogin(*b, "Choi");
  ASSERT_GT(choi.id, 0);
  // The channel was full with Lee in it. Choi can only get the same one if Lee's place was
  // released before the new one was taken.
  EXPECT_EQ(choi.channel, kim.channel);
  AddChat(*a, "one");
  a->Expect<Messages::LobbyChatRes>();
  EXPECT_EQ(ReadChat(*b).size(), 1u);
  // Had the connection been entered twice, it would receive the line a second time.
  EXPECT_TRUE(b->Quiet()) << "one copy of the line";

  b.reset();
  // Wait for the server to drop the connection before testing that its place is free.
  ASSERT_EQ(ClientsAfterClose(1), 1u);
  Login park;
  auto c = Player("Park", &park);
  EXPECT_EQ(park.channel, kim.channel) << "the place left is free again";
  AddChat(*a, "two");
  EXPECT_EQ(ReadChat(*c)[0].message, "two");
  EXPECT_EQ(ReadChat(*a)[0].message, "two");
}

TEST_F(ServerLobbyTest, ReportsAreStoredAndAnswered) {
  auto a = Player("Kim");
  // Sends a report and returns the result: 1 when it is taken, 0 when it is refused.
  auto report = [&](ScriptedClient& c, const std::string& name) {
    c.Send(Messages::LobbyChatReportReq{.name = name});
    return c.Expect<Messages::LobbyChatReportRes>().result;
  };
  EXPECT_EQ(report(*a, "Troll"), 1);
  EXPECT_EQ(report(*a, "TROLL"), 1) << "a repeated report is answered, stored once";
  // The name is refused here just as it is at login.
  EXPECT_EQ(report(*a, "x"), 0);
  auto stranger = Connect();
  EXPECT_EQ(report(*stranger, "Troll"), 0);
  // Opens the running server's own database to see what was stored, since the answers alone cannot
  // tell one row from two.
  RedzoneServer::SqliteStorage db(settings.db);
  // The key ignores case, so "Troll", "TROLL" and this lookup all meet in one entry.
  EXPECT_EQ(db.CountReports(RedzoneServer::NameKey("troll")), 1);
}

TEST_F(ServerLobbyTest, RankingsByModeAndByLevel) {
  Login kim, lee;
  auto a = Player("Kim", &kim);
  auto b = Player("Lee", &lee);
  // Recorded on the lobby's thread before the rankings are asked for.
  server->Call([&](RedzoneServer::Lobby& lobby) {
    // The figures are chosen to make the two rankings disagree: Lee has more kills (9 against 2),
    // Kim more experience (350 against 20).
    lobby.RecordResults({{kim.id, GameMode::SURVIVAL, true, 2, 350},
                         {lee.id, GameMode::SURVIVAL, true, 9, 20}});
  });
  // The mode is a plain number so that one that does not exist can be sent. total = 1 asks for the
  // ranking by level instead of by mode.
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
  // Kim leads here although Lee led above, so this list is ordered by experience and not by kills.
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
  EXPECT_EQ(Result<Messages::LobbyMatchStartRes>(*a), 1);
  EXPECT_EQ(Waiting(*a), 1);
  MatchStart(*a, GameMode::SURVIVAL);
  // The repeated request is answered but adds no second place: the count is 2, not 3, once Lee
  // joins.
  EXPECT_EQ(Result<Messages::LobbyMatchStartRes>(*a), 2) << "already waiting";

  MatchStart(*b, GameMode::SURVIVAL);
  EXPECT_EQ(Result<Messages::LobbyMatchStartRes>(*b), 1);
  for (auto* c : {a.get(), b.get()}) {
    // The new count goes to the players waiting, the one just added included, and comes before the
    // match notice.
    EXPECT_EQ(Waiting(*c), 2);
    const auto s = ReadSuccess(*c);
    EXPECT_EQ(s.startUsers, 2);
    EXPECT_EQ(s.group, 1000);
    EXPECT_EQ(s.closed, 0);
  }
  MatchStart(*a, GameMode::SURVIVAL);
  EXPECT_EQ(Result<Messages::LobbyMatchStartRes>(*a), 3) << "in a match";

  // Players in a match hear no winner notices; those in the lobby do.
  auto idle = Player("Park");
  // Park logged in before the announcement and is in no match, while Kim is, so only Park may hear
  // it.
  server->Host().AnnounceWinner(1, "Kim");
  const auto win = idle->Expect<Messages::LobbyWinNotify>();
  EXPECT_EQ(win.kind, 1);
  EXPECT_EQ(win.name, "Kim");
  EXPECT_TRUE(a->Quiet(100ms));
}

TEST_F(ServerLobbyTest, WaitThenStartWithWhoeverWaits) {
  auto a = Player("Kim");
  auto b = Player("Lee");
  MatchStart(*a, GameMode::ZOMBIE);  // a zombie match holds 12
  Result<Messages::LobbyMatchStartRes>(*a);
  Waiting(*a);
  EXPECT_TRUE(a->Quiet(1300ms)) << "one player is not enough without bots";
  MatchStart(*b, GameMode::ZOMBIE);
  Result<Messages::LobbyMatchStartRes>(*b);
  // Kim hears the count again because Lee's arrival changed it. Two of twelve do not fill the
  // match, so it is the waiting time that starts it.
  Waiting(*a);
  Waiting(*b);
  EXPECT_EQ(ReadSuccess(*a).group, 3000);
  EXPECT_EQ(ReadSuccess(*b).startUsers, 2);
}

TEST_F(ServerLobbyTest, CancelAndBadRequests) {
  auto a = Player("Kim");
  auto b = Player("Lee");
  a->Send(Messages::LobbyMatchCancelReq{});
  EXPECT_EQ(Result<Messages::LobbyMatchCancelRes>(*a), 0) << "not waiting";
  MatchStart(*a, GameMode::TEAM);
  Result<Messages::LobbyMatchStartRes>(*a);
  Waiting(*a);
  MatchStart(*b, GameMode::TEAM);
  Result<Messages::LobbyMatchStartRes>(*b);
  // This second count came from Lee joining. Left unread, it would be taken for the answer to the
  // cancel request.
  Waiting(*a);
  Waiting(*b);
  a->Send(Messages::LobbyMatchCancelReq{});
  EXPECT_EQ(Result<Messages::LobbyMatchCancelRes>(*a), 1);
  // Lee is told at once that one player is left; Kim, no longer waiting, gets only the result.
  EXPECT_EQ(Waiting(*b), 1) << "the others hear the new count";

  // An unknown mode and, below, an unknown class are both refused with 0, and no count follows as
  // it would for a player who was queued.
  MatchStart(*a, static_cast<GameMode>(9));
  EXPECT_EQ(Result<Messages::LobbyMatchStartRes>(*a), 0);
  MatchStart(*a, GameMode::TEAM, 0, 0, /*cls=*/42);
  EXPECT_EQ(Result<Messages::LobbyMatchStartRes>(*a), 0);
  MatchStart(*a, GameMode::TEAM, /*team=*/1);
  // 4 is kept for a player who claims to come from a room but belongs to none that has started.
  EXPECT_EQ(Result<Messages::LobbyMatchStartRes>(*a), 4) << "no started room";
  auto stranger = Connect();
  MatchStart(*stranger, GameMode::SURVIVAL);
  EXPECT_EQ(Result<Messages::LobbyMatchStartRes>(*stranger), 0);

  // A waiting player who disconnects leaves the queue.
  b->Close();
  auto c = Player("Park");
  MatchStart(*c, GameMode::TEAM);
  Result<Messages::LobbyMatchStartRes>(*c);
  // Kim cancelled and Lee disconnected, so Park waits alone. A count of 2 or more would mean one
  // of them, or a refused request, was still in the queue.
  EXPECT_EQ(Waiting(*c), 1);
}

TEST_F(ServerLobbyTest, PracticeStartsAtOnce) {
  auto a = Player("Kim");
  MatchStart(*a, GameMode::SURVIVAL, 0, /*practice=*/1);
  EXPECT_EQ(Result<Messages::LobbyMatchStartRes>(*a), 1);
  // The match notice must be the very next message: a practice match sends no waiting count.
  EXPECT_EQ(ReadSuccess(*a).startUsers, 1);
}

TEST_F(ServerLobbyTest, RoomJoinResults) {
  Login kim;
  auto a = Player("Kim", &kim);
  auto b = Player("Lee");
  auto c = Player("Park");
  auto d = Player("Choi");
  CreateRoom(*a, GameMode::SURVIVAL, "secret", 3);
  const auto created = a->Expect<Messages::LobbyRoomCreateRes>();
  // Rooms answer 0 for success, unlike the match requests, where 1 means accepted.
  EXPECT_EQ(created.result, 0);
  const int32_t room = created.roomId;
  auto u = ReadUpdate(*a);
  EXPECT_EQ(u.room, room);
  EXPECT_EQ(u.owner, kim.id);
  EXPECT_EQ(u.max, 3);
  ASSERT_EQ(u.members.size(), 1u);
  EXPECT_EQ(u.members[0].name, "Kim");

  // The refusals have their own codes: 1 for a room that does not exist, 2 for a wrong password, 3
  // for a full room.
  JoinRoom(*b, room + 100, "secret");
  EXPECT_EQ(Result<Messages::LobbyRoomJoinRes>(*b), 1);
  // Only the case of one letter differs, so passwords are compared exactly.
  JoinRoom(*b, room, "Secret");
  EXPECT_EQ(Result<Messages::LobbyRoomJoinRes>(*b), 2);
  JoinRoom(*b, room, "secret");
  const auto joined = b->Expect<Messages::LobbyRoomJoinRes>();
  EXPECT_EQ(joined.result, 0);
  // Kim, alone so far, is on RED, which leaves BLUE the smaller with nobody.
  EXPECT_EQ(joined.team, GameStruct::TeamType::BLUE) << "the smaller team";
  EXPECT_EQ(ReadUpdate(*a).members.size(), 2u);
  EXPECT_EQ(ReadUpdate(*b).members[1].team, 1);
  JoinRoom(*c, room, "secret");
  c->Expect<Messages::LobbyRoomJoinRes>();
  // A join sends the update to the whole room, the newcomer included, so three connections each
  // have one to read.
  for (auto* m : {a.get(), b.get(), c.get()}) EXPECT_EQ(ReadUpdate(*m).members.size(), 3u);
  JoinRoom(*d, room, "secret");
  EXPECT_EQ(Result<Messages::LobbyRoomJoinRes>(*d), 3) << "full";

  // A non-owner leaves: the rest get an update.
  c->Send(Messages::LobbyRoomLeaveReq{});
  EXPECT_EQ(Result<Messages::LobbyRoomLeaveRes>(*c), 0);
  // Park gets no update after leaving, and its next message is the answer to the second leave
  // request.
  EXPECT_EQ(ReadUpdate(*a).members.size(), 2u);
  EXPECT_EQ(ReadUpdate(*b).members.size(), 2u);
  c->Send(Messages::LobbyRoomLeaveReq{});
  EXPECT_EQ(Result<Messages::LobbyRoomLeaveRes>(*c), 1) << "not in a room";

  // The owner leaves: the room is gone.
  a->Send(Messages::LobbyRoomLeaveReq{});
  EXPECT_EQ(Result<Messages::LobbyRoomLeaveRes>(*a), 0);
  // Ownership does not pass to Lee; the room is closed instead and Lee is told so.
  b->Expect<Messages::LobbyRoomDestroyNotify>();
  JoinRoom(*d, room, "secret");
  // The right password no longer helps: the code is 1, the same as for a room that never was.
  EXPECT_EQ(Result<Messages::LobbyRoomJoinRes>(*d), 1);
}

TEST_F(ServerLobbyTest, RoomCreateRefusalsReturnToTheMenu) {
  auto a = Player("Kim");
  // One step outside each bound: 13 where a zombie match holds 12, 1 where a room needs at least
  // two, and a mode that does not exist.
  for (auto [mode, max] : {std::pair{GameMode::ZOMBIE, 13}, {GameMode::SURVIVAL, 1},
                           {static_cast<GameMode>(5), 4}}) {
    CreateRoom(*a, mode, "", max);
    EXPECT_EQ(Result<Messages::LobbyRoomCreateRes>(*a), 1);
    // The destroy notice follows the refusal although no room was made; the client is sent back to
    // the menu by it.
    a->Expect<Messages::LobbyRoomDestroyNotify>();
  }
  auto stranger = Connect();
  CreateRoom(*stranger, GameMode::SURVIVAL, "", 4);
  // Any code but 0 will do, since the test only needs the request to fail.
  EXPECT_NE(Result<Messages::LobbyRoomCreateRes>(*stranger), 0);
  stranger->Expect<Messages::LobbyRoomDestroyNotify>();
}

TEST_F(ServerLobbyTest, RoomClassTeamAndStart) {
  Login kim, lee;
  auto a = Player("Kim", &kim);
  auto b = Player("Lee", &lee);
  auto c = Player("Park");
  // A team room for two has one place on each side, so any change of team below runs into a full
  // one.
  CreateRoom(*a, GameMode::TEAM, "", 2);
  const int32_t room = a->Expect<Messages::LobbyRoomCreateRes>().roomId;
  ReadUpdate(*a);

  a->Send(Messages::LobbyRoomStartReq{});
  EXPECT_EQ(Result<Messages::LobbyRoomStartRes>(*a), 1) << "alone";

  JoinRoom(*b, room, "");
  b->Expect<Messages::LobbyRoomJoinRes>();
  // Each has one update from Lee's join. Both are read so that the next message is the answer to
  // the class change.
  ReadUpdate(*a), ReadUpdate(*b);

  b->Send(Messages::LobbyRoomClassReq{.playerClass = GameStruct::PlayerClassType::SNIPER});
  EXPECT_EQ(Result<Messages::LobbyRoomClassRes>(*b), 0);
  // SNIPER travels as 2. The owner sees the change in its own update, not only the player who made
  // it.
  EXPECT_EQ(ReadUpdate(*a).members[1].cls, 2);
  ReadUpdate(*b);

  auto team = [](ScriptedClient& who, int16_t t) {
    who.Send(Messages::LobbyRoomTeamReq{.team = static_cast<GameStruct::TeamType>(t)});
  };
  team(*b, 0);
  // A refused change sends no update, or the next result read from Lee would meet one first.
  EXPECT_EQ(Result<Messages::LobbyRoomTeamRes>(*b), 3) << "RED holds one of two";
  team(*b, 5);
  EXPECT_EQ(Result<Messages::LobbyRoomTeamRes>(*b), 1);
  team(*c, 1);
  EXPECT_EQ(Result<Messages::LobbyRoomTeamRes>(*c), 2) << "not in a room";
  // The same the other way round: Lee holds the only BLUE place, and the two cannot swap by asking
  // in turn.
  team(*a, 1);
  EXPECT_EQ(Result<Messages::LobbyRoomTeamRes>(*a), 3);

  b->Send(Messages::LobbyRoomStartReq{});
  // Start has its own codes too: 1 with too few players, 2 for a member who is not the owner, 3
  // for a player in no room.
  EXPECT_EQ(Result<Messages::LobbyRoomStartRes>(*b), 2) << "not the owner";
  c->Send(Messages::LobbyRoomStartReq{});
  EXPECT_EQ(Result<Messages::LobbyRoomStartRes>(*c), 3);

  a->Send(Messages::LobbyRoomStartReq{});
  EXPECT_EQ(Result<Messages::LobbyRoomStartRes>(*a), 0);
  a->Expect<Messages::LobbyRoomStartNotify>();
  b->Expect<Messages::LobbyRoomStartNotify>();
  JoinRoom(*c, room, "");
  EXPECT_EQ(Result<Messages::LobbyRoomJoinRes>(*c), 1) << "a started room takes nobody";

  // Each member answers the notice with a team match start.
  MatchStart(*a, GameMode::TEAM, 1);
  EXPECT_EQ(Result<Messages::LobbyMatchStartRes>(*a), 1);
  // Kim is accepted but gets no waiting count, unlike in the open queue. The match begins only
  // when Lee has answered as well.
  EXPECT_TRUE(a->Quiet(100ms)) << "waits for the other member";
  MatchStart(*b, GameMode::TEAM, 1);
  EXPECT_EQ(Result<Messages::LobbyMatchStartRes>(*b), 1);
  EXPECT_EQ(ReadSuccess(*a).startUsers, 2);
  EXPECT_EQ(ReadSuccess(*b).group, 2000);
}

TEST_F(ServerLobbyTest, StartedRoomGoesOnWithoutSilentMembers) {
  auto a = Player("Kim");
  auto b = Player("Lee");
  auto c = Player("Park");
  CreateRoom(*a, GameMode::SURVIVAL, "", 3);
  const int32_t room = a->Expect<Messages::LobbyRoomCreateRes>().roomId;
  ReadUpdate(*a);
  for (auto* m : {b.get(), c.get()}) {
    JoinRoom(*m, room, "");
    m->Expect<Messages::LobbyRoomJoinRes>();
  }
  // Kim was there for both joins and has two updates to read, Lee has one for each join, Park only
  // its own. Any left over would come before the start notice.
  for (int i = 0; i < 2; ++i) ReadUpdate(*a);
  ReadUpdate(*b), ReadUpdate(*b), ReadUpdate(*c);
  a->Send(Messages::LobbyRoomStartReq{});
  Result<Messages::LobbyRoomStartRes>(*a);
  for (auto* m : {a.get(), b.get(), c.get()}) m->Expect<Messages::LobbyRoomStartNotify>();
  MatchStart(*a, GameMode::SURVIVAL, 1);
  MatchStart(*b, GameMode::SURVIVAL, 1);
  Result<Messages::LobbyMatchStartRes>(*a);
  Result<Messages::LobbyMatchStartRes>(*b);
  // Park never answers; after the start time the two go ahead.
  EXPECT_EQ(ReadSuccess(*a).startUsers, 2);
  EXPECT_EQ(ReadSuccess(*b).startUsers, 2);
  // Park is left out without any message.
  EXPECT_TRUE(c->Quiet(100ms));
}

TEST_F(ServerLobbyTest, TheTutorialStartsOnlyFromTheLobbyAndEveryRequestIsAnswered) {
  auto a = Player("Kim");
  // Waiting for a match, or in a room: the bare answer, no match after it.
  MatchStart(*a, GameMode::ZOMBIE);
  Result<Messages::LobbyMatchStartRes>(*a);
  Waiting(*a);
  a->Send(Messages::TutorialStartReq{});
  a->Expect<Messages::TutorialStartRes>();
  // The answer looks the same whether or not a tutorial follows, so silence after it is the only
  // sign that none was started.
  EXPECT_TRUE(a->Quiet());
  a->Send(Messages::LobbyMatchCancelReq{});
  // Result 1 means Kim was still waiting: asking for the tutorial did not cost the place in the
  // queue.
  EXPECT_EQ(Result<Messages::LobbyMatchCancelRes>(*a), 1);
  CreateRoom(*a, GameMode::SURVIVAL, "", 4);
  a->Expect<Messages::LobbyRoomCreateRes>();
  ReadUpdate(*a);
  a->Send(Messages::TutorialStartReq{});
  a->Expect<Messages::TutorialStartRes>();
  EXPECT_TRUE(a->Quiet());
  // Kim has to be out of the room before the last request, or it would be turned down like the one
  // above.
  a->Send(Messages::LobbyRoomLeaveReq{});
  a->Expect<Messages::LobbyRoomLeaveRes>();
  // Not logged in: answered all the same.
  auto stranger = Connect();
  stranger->Send(Messages::TutorialStartReq{});
  stranger->Expect<Messages::TutorialStartRes>();
  EXPECT_TRUE(stranger->Quiet());

  // From the lobby: the answer, then the match; the player is in it now.
  a->Send(Messages::TutorialStartReq{});
  a->Expect<Messages::TutorialStartRes>();
  // The order matters to the client: the answer tells it that the match announced next is the
  // tutorial.
  ReadSuccess(*a);
  MatchStart(*a, GameMode::SURVIVAL);
  EXPECT_EQ(Result<Messages::LobbyMatchStartRes>(*a), 3) << "in a match";
}
