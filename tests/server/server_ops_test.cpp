// The node's HTTP port against a running server: answers by path and method,
// health that follows the database, metrics a strict parser accepts, and the
// rankings as JSON and HTML.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <thread>

#include "OpsFixture.h"
#include "server/http/HttpServer.h"
#include "server/http/OperatorSite.h"

using namespace std::chrono_literals;
using GameStruct::Language;

namespace {

// One raw request and the answer it must get. what only labels a failure; bodyHas is text to be
// found somewhere in the body.
struct Case {
  const char* what;
  std::string request;
  int status;
  const char* bodyHas;
};

TEST_F(OpsFixture, AnswersByPathAndMethod) {
  // Ends its own line only, so each request still has to add the blank line that closes the head.
  const std::string host = "Host: localhost\r\n";
  const Case cases[] = {
      {"health", "GET /healthz HTTP/1.1\r\n" + host + "\r\n", 200, "ok"},
      {"HTTP/1.0 needs no host", "GET /healthz HTTP/1.0\r\n\r\n", 200, "ok"},
      {"unknown path", "GET /nowhere HTTP/1.1\r\n" + host + "\r\n", 404, "not found"},
      {"unknown mode", "GET /rankings/mars HTTP/1.1\r\n" + host + "\r\n", 404, "not found"},
      {"unknown api mode", "GET /api/rankings/mars HTTP/1.1\r\n" + host + "\r\n", 404, "not found"},
      {"post", "POST /healthz HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 405, "GET"},
      {"garbage", "garbage\r\n\r\n", 400, "bad request"},
      {"no host", "GET /healthz HTTP/1.1\r\n\r\n", 400, "bad request"},
      {"target without slash", "GET healthz HTTP/1.1\r\n" + host + "\r\n", 400, "bad request"},
      {"broken escape", "GET /%zz HTTP/1.1\r\n" + host + "\r\n", 400, "bad request"},
      {"a body", "GET /healthz HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello", 400, "bad request"},
      {"chunked", "GET /healthz HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, ""},
      {"other version", "GET /healthz HTTP/2.0\r\n" + host + "\r\n", 400, "bad request"},
      {"header without colon", "GET /healthz HTTP/1.1\r\n" + host + "Broken\r\n\r\n", 400, ""},
      {"space before colon", "GET /healthz HTTP/1.1\r\n" + host + "X-A : b\r\n\r\n", 400, ""},
      {"head too large", "GET /healthz HTTP/1.1\r\n" + host + "X-Pad: " + std::string(20000, 'a') + "\r\n\r\n", 431,
       "too large"},
  };
  const uint16_t port = Http();
  for (const auto& c : cases) {
    const auto a = HttpExchange(port, c.request);
    EXPECT_EQ(a.status, c.status) << c.what;
    // An empty bodyHas is found at position 0 of whatever body comes, so those rows check the
    // status but not the text.
    EXPECT_NE(a.body.find(c.bodyHas), std::string::npos) << c.what << ": " << a.body;
    EXPECT_EQ(a.Header("Connection"), "close") << c.what;
    // Compares the announced length with the bytes that really arrived.
    EXPECT_EQ(a.Header("Content-Length"), std::to_string(a.body.size())) << c.what;
  }
  EXPECT_EQ(HttpExchange(port, "POST / HTTP/1.1\r\n" + host + "\r\n").Header("Allow"), "GET, HEAD");
  // The redirect has to carry the query along, or the chosen language would be lost on the way to
  // the rankings.
  const auto root = HttpGet(port, "/?lang=ja");
  EXPECT_EQ(root.status, 302);
  EXPECT_EQ(root.Header("Location"), "/rankings?lang=ja");

  // HEAD: the headers of the GET, no body.
  const auto head = HttpExchange(port, "HEAD /healthz HTTP/1.1\r\n" + host + "\r\n");
  EXPECT_EQ(head.status, 200);
  // HEAD announces the three bytes a GET would bring, though none of them follow.
  EXPECT_EQ(head.Header("Content-Length"), "3");
  EXPECT_EQ(head.body, "");

  // Only the row with 20000 bytes of padding exceeds the head limit, so the count is exactly one.
  EXPECT_EQ(Value(Metrics(), "redzone_limit_hits_total{limit=\"http_head_size\"}"), 1);
  // The game port goes on serving players meanwhile.
  Player("Still");
}

TEST_F(OpsFixture, HealthFollowsTheDatabase) {
  ASSERT_EQ(HttpGet(Http(), "/healthz").status, 200);
  // The moderation table the node reads every second goes missing.
  Sql("ALTER TABLE moderation_log RENAME TO moderation_log_away");
  // The status turns only after the node's next read of the table has failed, so the test waits
  // for it instead of asking once.
  EXPECT_EQ(AwaitStatus("/healthz", 503), 503);
  const auto m = Metrics();
  EXPECT_EQ(Value(m, "redzone_database_up"), 0);
  // More than one read may fail before the test looks, hence a lower bound.
  EXPECT_GE(Value(m, "redzone_database_errors_total"), 1);
  // Putting the table back has to be enough: health recovers without a restart.
  Sql("ALTER TABLE moderation_log_away RENAME TO moderation_log");
  EXPECT_EQ(AwaitStatus("/healthz", 200), 200);
  EXPECT_EQ(Value(Metrics(), "redzone_database_up"), 1);
}

// promtool's verdict on the text, or a skip reason.
std::string Promtool(const std::filesystem::path& dir, const std::string& text, int* rc) {
  const auto in = dir / "metrics.txt";
  const auto out = dir / "promtool.txt";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the shell command reads it.
  std::ofstream(in) << text;
  *rc = std::system(("promtool check metrics < '" + in.string() + "' > '" + out.string() + "' 2>&1").c_str());
  std::ifstream f(out);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST_F(OpsFixture, MetricsPassPromtoolAndCountWhatHappens) {
  // The shell's exit status is nonzero when the tool is not found. The check comes first, so a
  // skipped run does no other work.
  if (std::system("command -v promtool > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus; scripts/setup.sh installs it)";
  // The counters are read once before anything happens, so the values after it come from the steps
  // below.
  const auto before = Metrics();
  EXPECT_EQ(Value(before, "redzone_logins_total"), 0);
  EXPECT_EQ(Value(before, "redzone_match_tick_duration_seconds_count"), 0);

  auto alice = Player("Alice");
  auto twin = Connect();
  EXPECT_EQ(SendLogin(*twin, "ALICE").id, 0);  // taken
  alice->Send(Messages::LobbyChatReportReq{.name = "Mallory"});
  // Waiting for each answer makes sure the server has handled the request before the metrics are
  // read.
  alice->Expect<Messages::LobbyChatReportRes>();
  alice->Send(Messages::LobbyChatReq{.form = 0, .message = "hello"});
  alice->Expect<Messages::LobbyChatRes>();
  // Counted directly on the metrics object, which spares the test from opening enough connections
  // to reach the real limit.
  server->metrics().LimitHit("connections_per_address");

  const auto after = Metrics();
  int rc = 0;
  const auto verdict = Promtool(dir.path(), after, &rc);
  EXPECT_EQ(rc, 0) << verdict << "\n" << after;
  EXPECT_EQ(Value(after, "redzone_logins_total"), 1);
  EXPECT_EQ(Value(after, "redzone_players_online"), 1);
  // Two sessions but one player online: the refused twin keeps its connection without being logged
  // in.
  EXPECT_EQ(Value(after, "redzone_sessions"), 2);
  EXPECT_EQ(Value(after, "redzone_login_refusals_total{reason=\"name_taken\"}"), 1);
  EXPECT_EQ(Value(after, "redzone_login_refusals_total{reason=\"banned\"}"), 0);
  EXPECT_EQ(Value(after, "redzone_chat_lines_total"), 1);
  // A report against a name that never logged in here counts as well.
  EXPECT_EQ(Value(after, "redzone_reports_total"), 1);
  EXPECT_EQ(Value(after, "redzone_limit_hits_total{limit=\"connections_per_address\"}"), 1);
  EXPECT_EQ(Value(after, "redzone_matches_running{mode=\"zombie\"}"), 0);
  EXPECT_EQ(HttpGet(Http(), "/metrics").Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");

  alice->Close();
  // The server learns of the closed connection some time later, so this polls for up to 50 rounds
  // of 50 ms, about 2.5 seconds.
  for (int i = 0; i < 50 && Value(Metrics(), "redzone_players_online") != 0; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Value(Metrics(), "redzone_players_online"), 0);
}

TEST_F(OpsFixture, RankingsAsJsonInTheClientsOrder) {
  Seed();
  const auto all = HttpGet(Http(), "/api/rankings");
  ASSERT_EQ(all.status, 200);
  EXPECT_EQ(all.Header("Content-Type"), "application/json; charset=utf-8");
  // parse throws on text that is not JSON, so the status is asserted first. The result is const,
  // and operator[] on a const object requires the key to exist.
  const auto json = nlohmann::json::parse(all.body);
  const auto& survival = json["modes"]["survival"];
  // ASSERT, because the lines below index rows 0 to 3.
  ASSERT_EQ(survival.size(), 4u);
  EXPECT_EQ(survival[0]["name"], "Alice");
  EXPECT_EQ(survival[0]["wins"], 3);
  EXPECT_EQ(survival[1]["name"], "Bob");  // two wins, more kills
  EXPECT_EQ(survival[1]["kills"], 8);
  // JSON carries the name with its markup unchanged; only the HTML page escapes it.
  EXPECT_EQ(survival[2]["name"], kHostile);
  // Ranks count from 1, so the row at index 3 has rank 4.
  EXPECT_EQ(survival[3]["rank"], 4);
  EXPECT_EQ(json["modes"]["team"].size(), 1u);
  // A mode without results is still listed, with an empty array.
  EXPECT_TRUE(json["modes"]["zombie"].empty());
  // The total has an order of its own: Dee with level 10 stands before Bob with level 5, while
  // Alice leads survival.
  EXPECT_EQ(json["total"][0]["name"], "Dee");
  EXPECT_EQ(json["total"][0]["level"], 10);
  EXPECT_EQ(json["total"][1]["name"], "Bob");
  EXPECT_EQ(json["total"][1]["level"], 5);

  // A single list has another shape than the full answer: an object with its rows under "rows",
  // not an array under the mode's name.
  const auto team = nlohmann::json::parse(HttpGet(Http(), "/api/rankings/team").body);
  EXPECT_EQ(team["mode"], "team");
  EXPECT_EQ(team["rows"][0]["name"], "Bob");
  const auto total = nlohmann::json::parse(HttpGet(Http(), "/api/rankings/total").body);
  EXPECT_EQ(total["rows"].size(), 4u);
}

TEST_F(OpsFixture, RankingPageEscapesNamesAndSpeaksTheReadersLanguage) {
  Seed();
  const auto page = HttpGet(Http(), "/rankings/survival?lang=en");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
  // The escaped name must be present and the raw one absent. The second check alone would also
  // pass if the page left the name out.
  EXPECT_NE(page.body.find("&lt;i&gt;&quot;Bo&quot;&amp;&lt;/i&gt;"), std::string::npos);
  EXPECT_EQ(page.body.find(kHostile), std::string::npos);
  EXPECT_EQ(page.body.find("<script"), std::string::npos);

  // Japanese readers land on Tokyo, as in the client; the switch wins over the header.
  const auto ja = HttpGet(Http(), "/rankings", "Accept-Language: fr;q=1, ja;q=0.8, en;q=0.5\r\n");
  // French has the highest weight but is not offered, so Japanese at 0.8 wins over English at 0.5.
  EXPECT_NE(ja.body.find("<html lang=\"ja\">"), std::string::npos);
  EXPECT_NE(ja.body.find("aria-current=\"page\">東京</a>"), std::string::npos);
  const auto ko = HttpGet(Http(), "/rankings/total?lang=ko", "Accept-Language: ja\r\n");
  EXPECT_NE(ko.body.find("<html lang=\"ko\">"), std::string::npos);
  EXPECT_NE(ko.body.find("aria-current=\"page\">종합</a>"), std::string::npos);
  // Links to the other lists keep the lang parameter, so the choice lasts while the reader moves
  // between pages.
  EXPECT_NE(ko.body.find("href=\"/rankings/survival?lang=ko\""), std::string::npos);

  const auto empty = HttpGet(Http(), "/rankings/zombie?lang=zh-Hans");
  EXPECT_NE(empty.body.find("尚无记录"), std::string::npos);
}

TEST(PageLanguage, ChosenFromAcceptLanguageAndTheSwitch) {
  using RedzoneServer::Http::ChooseLanguage;
  // The highest weight among the offered languages wins, whatever the order: "en;q=0.3, ja;q=0.7"
  // gives Japanese. A weight of 0 rules a language out, so "ja;q=0, ko;q=0.1" gives Korean.
  // Chinese is traditional for TW or Hant and simplified otherwise in these rows. The switch
  // ignores case, and an unknown value such as "xx" falls back to the header.
  const struct {
    const char* header;
    const char* param;
    Language want;
  } cases[] = {
      {"", "", Language::ENGLISH},
      {"ko-KR,ko;q=0.9,en;q=0.8", "", Language::KOREAN},
      {"fr, de;q=0.9", "", Language::ENGLISH},
      {"en;q=0.3, ja;q=0.7", "", Language::JAPANESE},
      {"zh-TW", "", Language::CHINESE_TRADITIONAL},
      {"zh-Hant-HK", "", Language::CHINESE_TRADITIONAL},
      {"zh-CN", "", Language::CHINESE_SIMPLIFIED},
      {"zh", "", Language::CHINESE_SIMPLIFIED},
      {"ja;q=0, ko;q=0.1", "", Language::KOREAN},
      {"kok, jav", "", Language::ENGLISH},  // other languages that share a first letter pair
      {"ko", "zh-Hant", Language::CHINESE_TRADITIONAL},
      {"ko", "ZH-HANS", Language::CHINESE_SIMPLIFIED},
      {"ko", "xx", Language::KOREAN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseLanguage(c.header, c.param), c.want) << c.header << " / " << c.param;
}

// The server alone, with limits small enough to watch.
TEST(HttpServerLimits, SilentAndSurplusConnectionsAreClosed) {
  asio::io_context io;
  RedzoneServer::Http::Limits limits;
  limits.deadline = 300ms;
  limits.maxConnections = 1;
  // Port 0 lets the system pick a free port, which Port() then reports. The handler answers at
  // once with a default reply.
  RedzoneServer::Http::Server http(io, "127.0.0.1", 0, [](const auto&, auto reply) { reply({}); }, limits);
  http.Start();
  // The server needs a thread of its own, because the client calls below block.
  std::thread runner([&] { io.run(); });

  // This context is never run; its sockets are used only for blocking calls.
  asio::io_context client;
  asio::ip::tcp::socket silent(client), surplus(client);
  silent.connect({asio::ip::make_address("127.0.0.1"), http.Port()});
  // Gives the server time to accept the silent connection, so that it holds the only slot when the
  // second one arrives.
  std::this_thread::sleep_for(50ms);
  surplus.connect({asio::ip::make_address("127.0.0.1"), http.Port()});
  char c;
  asio::error_code ec;
  // The surplus one is closed at once, the silent one at its deadline.
  surplus.read_some(asio::buffer(&c, 1), ec);
  EXPECT_EQ(ec, asio::error::eof);
  silent.read_some(asio::buffer(&c, 1), ec);
  // Any error will do: what matters is that the blocking read ends because the server gave up the
  // connection.
  EXPECT_TRUE(ec);
  // With the slot free again (once the closed one is let go), a request is answered.
  int status = 0;
  for (int i = 0; i < 50 && status != 200; ++i) {
    status = HttpGet(http.Port(), "/").status;
    if (status != 200) std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(status, 200);

  // Stop is posted so that it runs on the thread that runs the server's handlers, not beside them.
  // The join has to come before the server and its context go out of scope.
  asio::post(io, [&] { http.Stop(); });
  runner.join();
}

}  // namespace
