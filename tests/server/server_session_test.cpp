// Sessions, logins, the lookup service and restarts, over real sockets.

#include <thread>

#include "LogCapture.h"
#include "ServerFixture.h"
#include "server/Secrets.h"
#include "server/SqliteStorage.h"

using namespace std::chrono_literals;

namespace {

class ServerSessionTest : public ServerFixture {};

// Builds a raw frame, so that tests can send what the message classes would not write: a four-byte
// length, a two-byte id, both low byte first, then the payload. The length counts the six header
// bytes too: Frame(11, {0x00}) has length 7 and becomes 07 00 00 00 0b 00 00.
std::vector<uint8_t> Frame(int16_t id, std::vector<uint8_t> payload) {
  const auto len = static_cast<uint32_t>(6 + payload.size());
  std::vector<uint8_t> f = {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8),
                            static_cast<uint8_t>(len >> 16), static_cast<uint8_t>(len >> 24),
                            static_cast<uint8_t>(id), static_cast<uint8_t>(static_cast<uint16_t>(id) >> 8)};
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

}  // namespace

TEST_F(ServerSessionTest, NewPlayerGetsAnAccount) {
  auto c = Connect();
  const auto l = SendLogin(*c, "  Kim  ");
  EXPECT_EQ(c->heartbeatInterval, 5) << "SYS_START_HEARTBEAT comes first";
  EXPECT_EQ(l.name, "Kim");
  EXPECT_GT(l.id, 0);
  EXPECT_EQ(l.version, "0.81");
  EXPECT_GE(l.channel, 1);
  EXPECT_EQ(l.guid.size(), 32u);
  EXPECT_EQ(l.exp, 0);

  // Only a digest of the identifier is stored.
  RedzoneServer::SqliteStorage db(settings.db);
  EXPECT_TRUE(db.FindAccountByGuidHash(RedzoneServer::Sha256Hex(l.guid)));
  EXPECT_FALSE(db.FindAccountByGuidHash(l.guid));
}

TEST_F(ServerSessionTest, NamesAreCheckedAndUnique) {
  Login kim;
  auto a = Player("Kim", &kim);
  auto b = Connect();
  // Too short, too long, a control, blank, case, fullwidth and invisible twins.
  for (std::string bad : {"K", "abcdefghijklm", "Ki\x01m", "  ", "KIM", "kim ", "Ｋｉｍ", "Ki\u200Bm",
                          "\u202Emik"}) {
    // Names are compared after folding, so "KIM" and the fullwidth form collide with the existing
    // "Kim". The 13 letters show that the longest allowed name is shorter than that.
    const auto l = SendLogin(*b, bad);
    EXPECT_EQ(l.id, 0) << bad;
    // A refusal is a complete answer and still carries the version.
    EXPECT_EQ(l.version, "0.81");
  }
  // A refused attempt leaves the connection usable for the next one.
  const auto lee = SendLogin(*b, "Lee");
  EXPECT_GT(lee.id, 0);
  EXPECT_NE(lee.id, kim.id);
}

TEST_F(ServerSessionTest, ReturningGuidKeepsItsAccountAndMayRename) {
  Login first;
  {
    // Both sessions end with this block, but their accounts stay: Kim's is resumed below, and
    // Lee's still holds its name.
    auto a = Player("Kim", &first);
    auto other = Player("Lee");
  }
  auto a = Connect();
  const auto again = SendLogin(*a, "Kim", first.guid);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(again.guid, first.guid);

  // The connection is already logged in; a further login with the same identifier and a new name
  // renames the account.
  const auto renamed = SendLogin(*a, "Park", first.guid);
  EXPECT_EQ(renamed.id, first.id);
  EXPECT_EQ(renamed.name, "Park");

  // Lee is offline by now, yet the name stays taken in any case variant, because it belongs to the
  // account and not to the session.
  const auto taken = SendLogin(*a, "lee", first.guid);
  EXPECT_EQ(taken.id, 0);
  EXPECT_EQ(taken.guid, first.guid) << "a refused rename keeps the identifier";

  // An unknown identifier is not adopted: a new account with a fresh one.
  auto b = Connect();
  const auto stranger = SendLogin(*b, "Choi", std::string(32, 'a'));
  EXPECT_GT(stranger.id, 0);
  EXPECT_NE(stranger.guid, std::string(32, 'a'));
}

TEST_F(ServerSessionTest, SecondLoginOfAnAccountEndsTheFirst) {
  Login kim;
  auto a = Player("Kim", &kim);
  auto b = Connect();
  EXPECT_EQ(SendLogin(*b, "Kim", kim.guid).id, kim.id);
  // The newer login wins, and the older connection is closed by the server.
  EXPECT_TRUE(a->ClosedWithin(2s));
}

TEST_F(ServerSessionTest, MalformedRequestsEndOnlyTheirSession) {
  LogCapture log;
  auto bystander = Player("Bystander");
  struct Case {
    const char* what;
    std::vector<uint8_t> frame;
    const char* named;  // the message and field the log names, when a field failed
  };
  // The first row announces a count of 16 with two bytes following, and 0xff 0xff is -1 as a
  // signed 16-bit count. The ranking request ends inside its first field. The last row is written
  // by hand, since Frame cannot give a length below the six header bytes.
  const Case cases[] = {
      {"string count past the end", Frame(1, {0x10, 0x00, 'a', 'b'}), "CONNECT_REQ: name: "},
      {"negative string count", Frame(1, {0xff, 0xff}), "CONNECT_REQ: name: "},
      {"read past the end", Frame(11, {0x00}), "LOBBY_RANKING_REQ: mode: "},
      {"unknown id", Frame(200, {}), nullptr},
      {"a server message id", Frame(2, {}), nullptr},
      {"unknown chat form", Frame(7, {7, 0, 0, 0}), nullptr},
      {"frame shorter than its header", {5, 0, 0, 0, 1}, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each victim needs a new name, because the account of the one before keeps its own.
    auto victim = Player("Victim" + std::to_string(n++));
    // The first two rows log the same message and field, so the count before sending is what tells
    // this row's line from an earlier one.
    const std::size_t before = c.named ? log.Count(c.named) : 0;
    victim->SendRaw(c.frame);
    // The log is looked at only after the connection has closed, when the server has dealt with
    // the frame.
    EXPECT_TRUE(victim->ClosedWithin(2s)) << c.what;
    if (c.named) {
      EXPECT_EQ(log.Count(c.named), before + 1) << c.what;
    }
  }
  // An answer here shows that the server goes on serving a player who was connected through all
  // the failures.
  bystander->Send(Messages::LobbyChatReq{.form = 1});
  bystander->Expect<Messages::LobbyChatRes>();
}

TEST_F(ServerSessionTest, RateLimitEndsAFloodingSession) {
  auto flood = Player("Flood");
  auto calm = Player("Calm");
  // Sixty requests go out in one burst, without waiting for an answer in between.
  for (int i = 0; i < 60; ++i) {
    flood->Send(Messages::LobbyChatReq{.form = 1});
  }
  EXPECT_TRUE(flood->ClosedWithin(3s));
  // The limit applies to the flooding session alone; the other player is still answered.
  calm->Send(Messages::LobbyChatReq{.form = 1});
  calm->Expect<Messages::LobbyChatRes>();
}

TEST_F(ServerSessionTest, CloseRequestShutsTheServersSide) {
  auto c = Player("Leaving");
  // Make takes a PROTOCOL, so the transport's own message id has to be cast.
  c->Send(ScriptedClient::Make(static_cast<PROTOCOL>(Kestrel::SYS_CLOSE_REQ)));
  EXPECT_TRUE(c->ClosedWithin(2s)) << "the server shut its sending direction";
  c->Close();
  // The server forgets the session once the client has closed its side too.
  for (int i = 0; i < 100 && server->SessionCount() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server->SessionCount(), 0u);
}

TEST_F(ServerSessionTest, SilentClientsAreDropped) {
  // Has to be set before the first Player call, while the server can still be started with it.
  settings.heartbeatSeconds = 1;
  auto silent = Player("Silent");
  auto alive = Player("Alive");
  const auto start = std::chrono::steady_clock::now();
  // 4.5 seconds cover more than three intervals of one second. The live client sends a heartbeat
  // every 250 ms, about four in each interval.
  while (std::chrono::steady_clock::now() - start < 4500ms) {
    alive->Send(ScriptedClient::Make(static_cast<PROTOCOL>(Kestrel::SYS_UPDATE_HEARTBEAT)));
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_TRUE(silent->ClosedWithin(100ms)) << "three silent intervals";
  EXPECT_FALSE(alive->ClosedWithin(10ms));
}

TEST_F(ServerSessionTest, LookupAnswersTheBoundPorts) {
  settings.testPort = 4242;
  // Started explicitly, because the test needs the bound lookup port before it connects and logs
  // no player in.
  StartServer();
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  s.connect({asio::ip::make_address("127.0.0.1"), server->LookupPort()});
  auto ask = [&](std::string_view q) {
    asio::write(s, asio::buffer(q));
    char buf[64];
    // Both arguments are evaluated before the string is built, so buf is already filled when it is
    // copied. A single read is enough for these short answers, and the same connection serves all
    // three questions.
    return std::string(buf, s.read_some(asio::buffer(buf)));
  };
  EXPECT_EQ(ask("server ip"), "127.0.0.1");
  EXPECT_EQ(ask("server port"), std::to_string(server->GamePort()));
  EXPECT_EQ(ask("serverT port"), "4242");
}

TEST_F(ServerSessionTest, AccountsAndRankingsSurviveARestart) {
  Login kim, lee;
  {
    auto a = Player("Kim", &kim);
    auto b = Player("Lee", &lee);
    // Results are handed straight to the lobby, which spares the test from playing a match. Kim's
    // win, 4 kills and 250 experience are what the checks after the restart look for.
    server->Call([&](RedzoneServer::Lobby& lobby) {
      lobby.RecordResults({{kim.id, GameStruct::GameMode::TEAM, true, 4, 250},
                           {lee.id, GameStruct::GameMode::TEAM, false, 7, 90}});
    });
  }
  // The old server is destroyed before the new one starts on the same database, so what is read
  // below can only come from the file.
  server.reset();
  StartServer();
  auto a = Connect();
  const auto back = SendLogin(*a, "Kim", kim.guid);
  EXPECT_EQ(back.id, kim.id);
  EXPECT_EQ(back.exp, 250);
  auto b = Connect();
  EXPECT_EQ(SendLogin(*b, "LEE").id, 0) << "the name is still taken";

  a->Send(Messages::LobbyRankingReq{.mode = GameStruct::GameMode::TEAM, .total = 0});
  const auto res = a->Expect<Messages::LobbyRankingRes>();
  EXPECT_EQ(res.result, 1);
  EXPECT_EQ(res.mode, GameStruct::GameMode::TEAM);
  EXPECT_EQ(res.total, 0);
  ASSERT_EQ(res.modes.size(), 2u);
  // Kim stands first with one win and 4 kills, ahead of Lee's 7 kills without a win: wins count
  // before kills.
  EXPECT_EQ(res.modes[0].name, "Kim");
  EXPECT_EQ(res.modes[0].wins, 1);
  EXPECT_EQ(res.modes[0].kills, 4);
  EXPECT_EQ(res.modes[1].name, "Lee");
}
