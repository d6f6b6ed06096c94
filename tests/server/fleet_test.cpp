// Three nodes on loopback sharing one PostgreSQL database and one Redis bus.

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "HoldingMatchEngine.h"
#include "ScriptedClient.h"
#include "server/GameServer.h"
#include "server/bus/RedisBus.h"
#include "support/ServiceProcess.h"

using namespace std::chrono_literals;
using namespace RedzoneServer;
using GameStruct::GameMode;
using Kestrel::CPacket;

namespace {

struct Login {
  int32_t id = 0;
  std::string guid;
  int32_t exp = 0;
};

// One chat line as a client receives it; ReadChat fills tag from the sender's guid.
struct ChatEntry {
  std::string tag, message, name;
};

// Polls done every 20 ms until it holds or the limit passes. The condition is tested before the
// clock, so one that already holds succeeds at once. The limit is only looked at between polls: a
// done that blocks, such as a login waiting for its answer, can overrun it.
template <class F>
bool WaitFor(F&& done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class FleetTest : public ::testing::Test {
 protected:
  // Skipping or failing here keeps the test body from running, but TearDown still runs, possibly
  // with some nodes never created.
  void SetUp() override {
    for (const auto& why : {TestServices::PostgresMissing(), TestServices::RedisMissing()})
      if (!why.empty()) GTEST_SKIP() << why;
    pg = std::make_unique<TestServices::PostgresServer>();
    redis = std::make_unique<TestServices::RedisServer>();
    for (int i = 0; i < 3; ++i) StartNode(i);
    // The tests rely on the nodes knowing each other, so none begins before every registry view is
    // complete.
    ASSERT_TRUE(FleetJoined());
  }
  void TearDown() override {
    // The nodes stop while Redis and PostgreSQL are still up, since both services are members that
    // outlive TearDown. Resetting a node that never started does nothing.
    for (auto& n : nodes) n.reset();
  }

  // The nodes share the database and the bus and differ only in nodeId. Port 0 lets the system
  // pick free ports, so three nodes fit on one address; tests ask a node for its real port.
  ServerSettings Settings(int i) const {
    ServerSettings s;
    s.bind = "127.0.0.1";
    s.port = 0;
    s.lookupPort = 0;
    s.db = pg->Url();
    s.dbPool = 2;
    // Rankings must show a result recorded through another node without waiting for a cached
    // answer to age.
    s.rankingCacheMs = 0;
    s.bus = redis->Url();
    s.nodeId = "n" + std::to_string(i);
    s.lobby.chatMaxLength = 40;
    return s;
  }
  void StartNode(int i) {
    auto s = Settings(i);
    nodes[i] =
        std::make_unique<GameServer>(s, LobbyTables{}, std::make_unique<HoldingMatchEngine>(2));
    nodes[i]->Start();
  }
  // Every running node is on the bus and sees the others in the registry.
  bool FleetJoined() {
    // Each node must see exactly this many entries, its own included: with three nodes up, three.
    // Empty places in the array are not counted.
    std::size_t running = 0;
    for (auto& n : nodes) running += n != nullptr;
    return WaitFor([&] {
      for (auto& n : nodes)
        if (n && (!n->Bus()->Connected() || n->Bus()->Nodes().size() != running)) return false;
      return true;
    });
  }

  static Login SendLogin(ScriptedClient& c, const std::string& name, const std::string& guid = "") {
    c.Send(Messages::ConnectReq{.name = name, .guid = guid, .language = GameStruct::Language::ENGLISH});
    const auto r = c.Expect<Messages::ConnectRes>(10s);
    Login l;
    l.id = r.id;
    l.guid = r.guid;
    l.exp = r.exp;
    return l;
  }
  // An empty guid asks for a login by name alone; the guid of an earlier login brings the same
  // account back, on whichever node.
  std::unique_ptr<ScriptedClient> Player(int node, const std::string& name, Login* out = nullptr,
                                         const std::string& guid = "") {
    auto c = std::make_unique<ScriptedClient>(nodes[node]->GamePort());
    const auto l = SendLogin(*c, name, guid);
    EXPECT_GT(l.id, 0) << name << " on node " << node;
    if (out) *out = l;
    return c;
  }

  static void Chat(ScriptedClient& c, const std::string& text) {
    c.Send(Messages::LobbyChatReq{.form = 0, .message = text});
  }
  static std::vector<ChatEntry> ReadChat(CPacket p) {
    Messages::LobbyChatRes answer;
    const auto read = answer.Read(p);
    EXPECT_TRUE(read.ok) << read.description;
    std::vector<ChatEntry> out;
    for (const auto& e : answer.entries) {
      ChatEntry entry;
      entry.tag = e.senderGuid;
      entry.message = e.message;
      entry.name = e.senderName;
      out.push_back(entry);
    }
    return out;
  }
  // The next chat lines a client is sent, one message each.
  static std::vector<std::string> Lines(ScriptedClient& c, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
      auto p = c.Next(10s);
      // A silent client ends the loop early, so the result can be shorter than count; callers
      // compare the whole vector or its size.
      if (!p) break;
      if (p->protocol_id != static_cast<int16_t>(PROTOCOL::LOBBY_CHAT_RES)) continue;
      for (auto& e : ReadChat(std::move(*p))) out.push_back(e.name + ": " + e.message);
    }
    return out;
  }
  static Messages::LobbyRankingRes Ranking(ScriptedClient& c, int16_t mode, int32_t total) {
    c.Send(Messages::LobbyRankingReq{.mode = static_cast<GameMode>(mode), .total = total});
    return c.Expect<Messages::LobbyRankingRes>(10s);
  }
  // The game port the lookup of a node hands out.
  static uint16_t LookupPort(GameServer& node) {
    // A blocking exchange on a private io_context that is never run, so it needs no thread of its
    // own.
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), node.LookupPort()});
    asio::write(s, asio::buffer(std::string_view("server port")));
    char buf[16];
    // The answer has no terminator, so the string is cut to the bytes read; a port has at most
    // five digits and fits the buffer.
    return static_cast<uint16_t>(std::stoi(std::string(buf, s.read_some(asio::buffer(buf)))));
  }

  // Members are destroyed in reverse order, so the nodes go before the services they are connected
  // to, even without TearDown.
  std::unique_ptr<TestServices::PostgresServer> pg;
  std::unique_ptr<TestServices::RedisServer> redis;
  std::unique_ptr<GameServer> nodes[3];
};

}  // namespace

TEST_F(FleetTest, ChatAndWinNoticesReachEveryNodeOnceInOrder) {
  auto kim = Player(0, "Kim");
  auto lee = Player(1, "Lee");
  auto park = Player(2, "Park");
  for (int i = 0; i < 5; ++i) Chat(*kim, "line " + std::to_string(i));
  Chat(*lee, "hello");
  const std::vector<std::string> fromKim = {"Kim: line 0", "Kim: line 1", "Kim: line 2",
                                            "Kim: line 3", "Kim: line 4"};
  // Each client must get six lines: five from Kim and one from Lee. Lee's may fall anywhere among
  // them, as the two senders are on different nodes and nothing orders one against the other.
  for (auto* c : {kim.get(), lee.get(), park.get()}) {
    auto lines = Lines(*c, 6);
    ASSERT_EQ(lines.size(), 6u);
    // Kim's lines keep their order wherever Lee's line falls between them,
    // on Kim's own node too.
    std::vector<std::string> kims;
    // rfind with position 0 tests for a prefix, so only lines sent by Kim are kept, in the order
    // received.
    for (auto& l : lines)
      if (l.rfind("Kim: ", 0) == 0) kims.push_back(l);
    EXPECT_EQ(kims, fromKim);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Lee: hello"), 1);
  }
  // The silence also matters for the next step: with no chat line pending, the next chat message
  // Park gets is the history answer.
  for (auto* c : {kim.get(), lee.get(), park.get()})
    EXPECT_TRUE(c->Quiet(300ms)) << "no line twice";

  // Another node's lines are also in the channel's history.
  park->Send(Messages::LobbyChatReq{.form = 1});
  EXPECT_EQ(ReadChat(park->Expect(PROTOCOL::LOBBY_CHAT_RES)).size(), 6u);

  // The notice is raised on node 1 only, so the clients on nodes 0 and 2 can get it only through
  // the bus, and node 1's own client must not get it twice.
  nodes[1]->Host().AnnounceWinner(2, "Lee");
  for (auto* c : {kim.get(), lee.get(), park.get()}) {
    const auto win = c->Expect<Messages::LobbyWinNotify>(10s);
    EXPECT_EQ(win.kind, 2);
    EXPECT_EQ(win.name, "Lee");
    EXPECT_TRUE(c->Quiet(200ms));
  }
}

TEST_F(FleetTest, ALoginMovesAnAccountBetweenNodes) {
  Login first;
  auto on0 = Player(0, "Kim", &first);
  Login second;
  // The guid from the first login ties this one to the same account; the node it arrives at must
  // end a session held by another node.
  auto on1 = Player(1, "Kim", &second, first.guid);
  EXPECT_EQ(second.id, first.id) << "the same account on another node";
  EXPECT_TRUE(on0->ClosedWithin(10s)) << "the older session ends";
  Login third;
  auto on2 = Player(2, "Kim", &third, first.guid);
  EXPECT_EQ(third.id, first.id);
  EXPECT_TRUE(on1->ClosedWithin(10s));
  // Both earlier sessions were ended by a later login, so this checks that the takeover does not
  // also end the session that caused it.
  EXPECT_FALSE(on2->ClosedWithin(300ms)) << "the newest login stays";
}

TEST_F(FleetTest, RankingsAreTheSameFromEveryNode) {
  Login kim, lee;
  auto a = Player(0, "Kim", &kim);
  auto b = Player(1, "Lee", &lee);
  auto c = Player(2, "Park");
  // The two results enter through different nodes, and all three are asked for the ranking, node 1
  // having recorded neither.
  nodes[0]->Call([&](Lobby& l) { l.RecordResults({{kim.id, GameMode::SURVIVAL, true, 2, 350}}); });
  nodes[2]->Call([&](Lobby& l) { l.RecordResults({{lee.id, GameMode::SURVIVAL, true, 9, 20}}); });
  for (auto* client : {a.get(), b.get(), c.get()}) {
    const auto r = Ranking(*client, 0, 0);
    EXPECT_EQ(r.result, 1);
    // Park has logged in but has no result, so only two rows are expected. Kim and Lee have one
    // win each, and Lee's 9 kills against 2 put her first although Kim earned 350 exp against 20.
    ASSERT_EQ(r.modes.size(), 2u);
    EXPECT_EQ(r.modes[0].name, "Lee");
    EXPECT_EQ(r.modes[0].wins, 1);
    EXPECT_EQ(r.modes[0].kills, 9);
    EXPECT_EQ(r.modes[1].name, "Kim");
  }
}

TEST_F(FleetTest, LookupHandsOutTheLeastLoadedLiveNode) {
  auto a = Player(0, "Kim");
  auto b = Player(0, "Lee");
  auto c = Player(1, "Park");
  // Loads: two, one, none.
  auto seen = [&](GameServer& from, std::map<uint16_t, int64_t> loads) {
    // Keyed by game port and compared whole, so a missing node, an extra one or a stale session
    // count all fail the match.
    std::map<uint16_t, int64_t> now;
    for (const auto& n : from.Bus()->Nodes()) now[n.port] = n.sessions;
    return now == loads;
  };
  const std::map<uint16_t, int64_t> loads = {
      {nodes[0]->GamePort(), 2}, {nodes[1]->GamePort(), 1}, {nodes[2]->GamePort(), 0}};
  // Session counts reach the registry with some delay, so the lookup is asked only once node 0
  // sees the expected loads.
  ASSERT_TRUE(WaitFor([&] { return seen(*nodes[0], loads); }));
  EXPECT_EQ(LookupPort(*nodes[0]), nodes[2]->GamePort());

  // A node that dies says no goodbye; its entry runs out and it is no longer
  // handed out, and its player's account is intact on a live node.
  Login lost;
  auto d = Player(2, "Choi", &lost);
  // Noted before the stop, to compare with the ports handed out afterwards.
  const uint16_t dead = nodes[2]->GamePort();
  nodes[2]->StopWithoutGoodbye();
  EXPECT_TRUE(d->ClosedWithin(5s));
  // Both surviving nodes must have dropped the entry, as each answers lookups from its own view of
  // the registry.
  ASSERT_TRUE(WaitFor(
      [&] { return nodes[0]->Bus()->Nodes().size() == 2 && nodes[1]->Bus()->Nodes().size() == 2; },
      15s));
  // Choi's session gave the dead node a load of 1, level with node 1, so a single question might
  // not show an entry that is still in use.
  for (int i = 0; i < 5; ++i) {
    EXPECT_NE(LookupPort(*nodes[0]), dead);
    EXPECT_NE(LookupPort(*nodes[1]), dead);
  }
  Login back;
  auto again = Player(1, "Choi", &back, lost.guid);
  EXPECT_EQ(back.id, lost.id);
}

TEST_F(FleetTest, WithoutRedisEachNodeGoesOnAloneAndRejoins) {
  auto kim = Player(0, "Kim");
  auto lee = Player(0, "Lee");
  auto park = Player(1, "Park");
  redis->Stop();
  // The chat below must be sent only after the nodes have noticed the loss. Node 2 takes no part
  // and is not waited for.
  ASSERT_TRUE(
      WaitFor([&] { return !nodes[0]->Bus()->Connected() && !nodes[1]->Bus()->Connected(); }));
  Chat(*kim, "alone");
  // Lee is on Kim's node and gets the line; Park, on node 1, must not.
  EXPECT_EQ(Lines(*lee, 1), std::vector<std::string>{"Kim: alone"}) << "chat stays on the node";
  EXPECT_EQ(Lines(*kim, 1), std::vector<std::string>{"Kim: alone"});
  EXPECT_TRUE(park->Quiet(300ms));
  Login choi;
  auto fresh = Player(1, "Choi", &choi);  // logins go on: the database is not the bus
  EXPECT_EQ(LookupPort(*nodes[1]), nodes[1]->GamePort()) << "alone, a node hands out itself";

  redis->Start();
  ASSERT_TRUE(FleetJoined());
  Chat(*park, "back");
  // The next line Kim reads is Park's, which also shows that "alone" is not sent to her again
  // after the bus returns.
  EXPECT_EQ(Lines(*kim, 1), std::vector<std::string>{"Park: back"});
  EXPECT_EQ(Lines(*lee, 1), std::vector<std::string>{"Park: back"});
}

TEST_F(FleetTest, APostgresRestartFailsLoginsCleanlyAndLosesNothing) {
  Login kim, lee;
  auto a = Player(0, "Kim", &kim);
  auto b = Player(1, "Lee", &lee);
  // Recorded before the outage; Lee's result below is recorded during it, and both must appear in
  // the ranking at the end.
  nodes[0]->Call([&](Lobby& l) { l.RecordResults({{kim.id, GameMode::TEAM, true, 3, 100}}); });

  pg->Stop();
  auto refused = std::make_unique<ScriptedClient>(nodes[2]->GamePort());
  // The lobby answers with id 0 when it cannot log a player in; SendLogin waits up to 10 seconds
  // for that answer.
  EXPECT_EQ(SendLogin(*refused, "Park").id, 0) << "a failure answer, not a stall";
  // A match that ends meanwhile is kept until the database is back.
  nodes[1]->Call([&](Lobby& l) { l.RecordResults({{lee.id, GameMode::TEAM, true, 5, 40}}); });
  // Chat between nodes 0 and 1 must go on while the database is down.
  Chat(*a, "still here");
  EXPECT_EQ(Lines(*b, 1), std::vector<std::string>{"Kim: still here"});
  EXPECT_EQ(Lines(*a, 1), std::vector<std::string>{"Kim: still here"});

  pg->Start();
  Login park;
  // Each try logs in over a new connection, closed when the lambda returns, so a refused attempt
  // leaves nothing behind for the next. park keeps the last answer.
  ASSERT_TRUE(WaitFor(
      [&] {
        auto c = std::make_unique<ScriptedClient>(nodes[2]->GamePort());
        park = SendLogin(*c, "Park");
        return park.id > 0;
      },
      60s));
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto r = Ranking(*a, static_cast<int16_t>(GameMode::TEAM), 0);
        return r.result == 1 && r.modes.size() == 2;
      },
      30s))
      << "both matches' results are stored";
  Login again;
  auto back = Player(2, "Kim", &again, kim.guid);
  EXPECT_EQ(again.id, kim.id);
  // Exactly 100: the one result counted once. Stored twice it would give 200, lost 0.
  EXPECT_EQ(again.exp, 100);
}
