/*
 * Tests the lookup service over real loopback connections and its query parsing without a network.
 * The fixture runs the service on one background thread, while the test thread talks to it with
 * blocking sockets on a separate context. The LookupQueries tests call the parser directly and pin
 * down what it answers, waits for or rejects, and which bytes it leaves pending.
 */
#include "server/LookupService.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace RedzoneServer;
using asio::ip::tcp;

namespace {

// Each test gets its own service with a 300 ms idle limit, short enough for the tests that wait
// for a drop.
class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service = std::make_unique<LookupService>(io, "127.0.0.1", 0,
                                              LookupAnswers{"", 16001, "", 16002},
                                              std::chrono::milliseconds(300));
    service->Start();
    thread = std::thread([this] { io.run(); });
  }
  void TearDown() override {
    asio::post(io, [this] { service->Stop(); });
    work.reset();
    io.stop();
    // The thread is joined before the service is destroyed, since handlers running on it use the
    // service.
    thread.join();
    service.reset();
  }

  tcp::socket Connect() {
    tcp::socket s(client);
    s.connect({asio::ip::make_address("127.0.0.1"), service->Port()});
    return s;
  }

  // Writes the query as the client does (no terminator) and reads once.
  static std::string Ask(tcp::socket& s, std::string_view query) {
    // Asking again before the answer is read could let two answers arrive in one read, so callers
    // alternate query and answer.
    asio::write(s, asio::buffer(query));
    char buf[256];
    asio::error_code ec;
    const auto n = s.read_some(asio::buffer(buf), ec);
    if (ec) return "<closed>";
    return std::string(buf, n);
  }

  // Blocks until the peer sends or closes. A reset counts as a close too, since a socket closed
  // with unread input can reset the connection; received data gives false.
  static bool ClosedByPeer(tcp::socket& s) {
    char buf[16];
    asio::error_code ec;
    s.read_some(asio::buffer(buf), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }

  asio::io_context io;
  // Keeps io.run() from returning while the service has nothing pending.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
  // Only blocking calls use this context, so nothing ever runs it.
  asio::io_context client;
  std::unique_ptr<LookupService> service;
  std::thread thread;
};

}  // namespace

TEST_F(LookupTest, AnswersTheFourQueriesOnOneConnection) {
  auto s = Connect();
  EXPECT_EQ(Ask(s, "server ip"), "127.0.0.1");
  EXPECT_EQ(Ask(s, "server port"), "16001");
  EXPECT_EQ(Ask(s, "serverT ip"), "127.0.0.1");
  EXPECT_EQ(Ask(s, "serverT port"), "16002");
  EXPECT_EQ(Ask(s, "server ip\r\n"), "127.0.0.1") << "a line end after a query is tolerated";
}

TEST_F(LookupTest, QuerySplitAcrossWritesIsAnswered) {
  auto s = Connect();
  asio::write(s, asio::buffer(std::string_view("serv")));
  // The pause lets the first half arrive alone; "serv" can still grow into a query, so the service
  // must wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Ask(s, "er port"), "16001");
}

TEST_F(LookupTest, AnythingElseClosesTheConnection) {
  // Matching is case-sensitive, and "serverX" fails at the X, where only a space or T can follow.
  for (std::string_view bad : {"server name", "SERVER IP", "hello", "serverX"}) {
    auto s = Connect();
    asio::write(s, asio::buffer(bad));
    EXPECT_TRUE(ClosedByPeer(s)) << bad;
  }
}

TEST_F(LookupTest, SilentAndSlowClientsAreDropped) {
  auto silent = Connect();
  auto slow = Connect();
  // A valid start must not keep the connection open for good.
  asio::write(slow, asio::buffer(std::string_view("serv")));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ClosedByPeer(silent));
  EXPECT_TRUE(ClosedByPeer(slow));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The service still answers others.
  auto s = Connect();
  EXPECT_EQ(Ask(s, "server port"), "16001");
}

TEST(LookupQueries, SplitsQueriesOffThePendingBytes) {
  // The result is the length of the first query, 0 while the bytes may still become one, and -1
  // once they cannot. Two queries run together give 9, the length of the first alone.
  EXPECT_EQ(LookupService::NextQuery("server ip"), 9);
  EXPECT_EQ(LookupService::NextQuery("server ipserver port"), 9);
  EXPECT_EQ(LookupService::NextQuery("server"), 0);
  EXPECT_EQ(LookupService::NextQuery("serverT"), 0);
  EXPECT_EQ(LookupService::NextQuery("serverT port"), 12);
  EXPECT_EQ(LookupService::NextQuery("x"), -1);
  const auto any = asio::ip::make_address("10.1.2.3");
  LookupAnswers fixed{"203.0.113.5", 1, "198.51.100.7", 2};
  EXPECT_EQ(LookupService::Answer(fixed, "server ip", any), "203.0.113.5");
  EXPECT_EQ(LookupService::Answer(fixed, "serverT ip", any), "198.51.100.7");
  // Without a fixed host the address passed in is the answer; an IPv4 address mapped into IPv6 is
  // given in its plain IPv4 form.
  EXPECT_EQ(LookupService::Answer({}, "server ip", any), "10.1.2.3");
  EXPECT_EQ(LookupService::Answer({}, "server ip", asio::ip::make_address("::ffff:10.1.2.3")),
            "10.1.2.3");
}

TEST(LookupQueries, TheReaderAnswersOneQueryAtATimeAndKeepsOnlyAQueryStart) {
  using Kind = LookupService::ReadStep::Kind;
  const auto local = asio::ip::make_address("10.1.2.3");
  const LookupAnswers answers{"", 16001, "", 16002};
  struct Case {
    std::string pending;
    Kind kind;
    std::string answer;
    std::string left;
  };
  // Leading blanks, line ends and NUL bytes are skipped. In the second case four such bytes go,
  // then the 12 of "serverT port", which leaves "server". After "server ipx" the x stays, and as
  // the "x" case shows, it closes the connection on the next read. The NUL case gives its length,
  // 12, as a plain literal would end at the first byte.
  const std::vector<Case> cases = {
      {"server ip", Kind::Answer, "10.1.2.3", ""},
      {"\r\n \tserverT portserver", Kind::Answer, "16002", "server"},
      {"\n\n", Kind::Wait, "", ""},
      {" serv", Kind::Wait, "", "serv"},
      {"server ipx", Kind::Answer, "10.1.2.3", "x"},
      {"x", Kind::Close, "", "x"},
      {std::string("\0server port", 12), Kind::Answer, "16001", ""},
  };
  // Taken by copy because ReadQuery removes what it consumed from pending.
  for (auto c : cases) {
    SCOPED_TRACE(c.pending);
    const auto step = LookupService::ReadQuery(c.pending, answers, local);
    EXPECT_EQ(step.kind, c.kind);
    EXPECT_EQ(step.answer, c.answer);
    EXPECT_EQ(c.pending, c.left);
  }
}
