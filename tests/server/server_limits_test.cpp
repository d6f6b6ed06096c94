// Limits that keep one peer from holding the server: the login deadline,
// connections and account creations per address, and running out of
// descriptors on both ports.
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "LogCapture.h"
#include "ServerFixture.h"

using namespace std::chrono_literals;

namespace {

// Helpers for both ports: scripted clients speak the game protocol, while raw sockets serve the
// lookup port and the test that has to control its descriptors exactly.
class ServerLimits : public ServerFixture {
 protected:
  static Kestrel::CPacket Heartbeat() { return Kestrel::CPacket::create(Kestrel::SYS_UPDATE_HEARTBEAT); }

  // The server's first frame to a new session.
  static bool Greeted(ScriptedClient& c) {
    auto p = c.NextFrame(5000ms);
    return p && p->protocol_id == Kestrel::SYS_START_HEARTBEAT;
  }

  static int Socket() { return ::socket(AF_INET, SOCK_STREAM, 0); }
  // Success means only that the kernel finished the handshake. The server may not have accepted
  // yet, or may close the connection right after, so callers must read something to learn which.
  static bool ConnectTo(int fd, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  // The lookup answer to one query, "" when the connection closed.
  static std::string Ask(int fd, const std::string& query) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test process.
    if (::send(fd, query.data(), query.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(query.size())) return "";
    // A server that stays silent for five seconds also gives "", so a test cannot hang here.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[64];
    const auto n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
  }
};

// The listing includes the descriptor opendir itself uses, which is closed before the return, so
// the result may be a number that is free again. The entries "." and ".." count as 0.
int HighestOpenDescriptor() {
  int highest = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (auto* e = ::readdir(d)) highest = std::max(highest, std::atoi(e->d_name));
    ::closedir(d);
  }
  return highest;
}

}  // namespace

TEST_F(ServerLimits, ConnectionsThatDoNotLogInAreClosedAtTheDeadline) {
  LogCapture log;
  settings.loginDeadlineSeconds = 1;
  auto idle = Connect();
  auto refused = Connect();
  // The connection stays open after the refusal, so it must still fall to the deadline like the
  // one that never tried.
  EXPECT_EQ(SendLogin(*refused, "x").id, 0) << "a refused name is no login";
  auto player = Player("Stayer");

  // Heartbeats alone keep nothing open past the deadline.
  const auto end = std::chrono::steady_clock::now() + 10s;
  bool idleClosed = false, refusedClosed = false;
  // A flag once set stays set, so a connection already seen closed is not waited for again while
  // the other is watched.
  while ((!idleClosed || !refusedClosed) && std::chrono::steady_clock::now() < end) {
    idle->Send(Heartbeat());
    refused->Send(Heartbeat());
    idleClosed = idleClosed || idle->ClosedWithin(100ms);
    refusedClosed = refusedClosed || refused->ClosedWithin(100ms);
  }
  EXPECT_TRUE(idleClosed);
  EXPECT_TRUE(refusedClosed);

  // By now the deadline has passed for this connection too; an answer shows that logging in lifted
  // it.
  player->Send(Messages::LobbyChatReq{.form = 1});
  player->Expect<Messages::LobbyChatRes>();
  // The server is stopped before the log is counted, so no line can still be on its way.
  server.reset();
  EXPECT_EQ(log.Count("do not log in"), 1u) << "one line for the episode";
}

TEST_F(ServerLimits, AccountCreationsPerAddressAreLimitedPerMinute) {
  LogCapture log;
  settings.lobby.accountsPerAddressPerMinute = 3;
  Login first;
  auto a = Player("Maker0", &first);
  std::vector<std::unique_ptr<ScriptedClient>> clients;
  for (int i = 1; i < 5; ++i) {
    clients.push_back(Connect());
    const auto l = SendLogin(*clients.back(), "Maker" + std::to_string(i));
    // Maker0 used the first of the three creations, so Maker1 and Maker2 succeed while Maker3 and
    // Maker4 are refused.
    if (i < 3)
      EXPECT_GT(l.id, 0) << i;
    else
      EXPECT_EQ(l.id, 0) << "creation " << i + 1 << " within the minute";
  }
  // Logging in to an existing account creates nothing.
  a->Close();
  auto again = Connect();
  // The stored identifier goes along with the name, which makes this a login to Maker0 although
  // the limit is already used up.
  EXPECT_EQ(SendLogin(*again, "Maker0", first.guid).id, first.id);
  server.reset();
  EXPECT_EQ(log.Count("account creation from 127.0.0.1: 3 in the last minute"), 1u);
}

TEST_F(ServerLimits, ConnectionsPerAddressAreCappedOnBothPorts) {
  LogCapture log;
  settings.connectionsPerAddress = 2;
  // Long enough that the first two lookup connections still count when the third arrives.
  settings.lookupTimeoutMs = 10000;
  auto first = Connect();
  auto second = Connect();
  ASSERT_TRUE(Greeted(*first));
  ASSERT_TRUE(Greeted(*second));
  auto third = Connect();
  EXPECT_TRUE(third->ClosedWithin(5000ms));
  auto fourth = Connect();
  EXPECT_TRUE(fourth->ClosedWithin(5000ms));
  first->Close();
  // The server notices the close a little later, so wait up to 5 s for the count to fall.
  // Connecting sooner could still meet the cap.
  for (int i = 0; i < 500 && server->SessionCount() > 1; ++i) std::this_thread::sleep_for(10ms);
  auto later = Connect();
  EXPECT_TRUE(Greeted(*later)) << "room again once one has gone";

  // Two game connections are open at this point, yet two lookups are answered: the ports are
  // counted separately.
  int lookups[3] = {Socket(), Socket(), Socket()};
  for (int fd : lookups) ASSERT_TRUE(ConnectTo(fd, server->LookupPort()));
  EXPECT_EQ(Ask(lookups[0], "server ip"), "127.0.0.1");
  EXPECT_EQ(Ask(lookups[1], "server ip"), "127.0.0.1");
  EXPECT_EQ(Ask(lookups[2], "server ip"), "") << "the third lookup connection is closed";
  for (int fd : lookups) ::close(fd);

  server.reset();
  // Two connections were refused on this port, the third and the fourth, but they share one line.
  EXPECT_EQ(log.Count("game port: 127.0.0.1 holds 2 connections"), 1u);
  EXPECT_EQ(log.Count("lookup port: 127.0.0.1 holds 2 connections"), 1u);
}

TEST_F(ServerLimits, OutOfDescriptorsBothPortsWaitAndRecover) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers test memory through a pipe; with every descriptor taken
  // they report good memory as bad. The plain build runs this test.
  GTEST_SKIP() << "needs free descriptors for the sanitizers' own checks";
#endif
  LogCapture log;
  StartServer();
  constexpr int kClients = 4;
  std::vector<int> game, lookup;
  // The sockets are made before the descriptors run out. Server and test share one process and so
  // one limit, and connecting later needs no new descriptor on this side.
  for (int i = 0; i < kClients; ++i) game.push_back(Socket()), lookup.push_back(Socket());

  // Fill every free number below the highest open descriptor, then allow no
  // more: every accept fails with EMFILE until the limit is put back.
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  const int highest = HighestOpenDescriptor();
  std::vector<int> fillers;
  // open returns the lowest free number, so the gaps fill in order. With 20 the highest and 7 and
  // 12 free, it yields 7, 12 and then 21, where the loop stops. A gap left below the limit would
  // let an accept succeed.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) {
    fillers.push_back(fd);
    if (fd >= highest) break;
  }
  rlimit low = saved;
  ASSERT_FALSE(fillers.empty());
  // The limit is one more than the highest number allowed: 22 after a last filler of 21. Only the
  // soft limit changes, so it can be raised again.
  low.rlim_cur = static_cast<rlim_t>(fillers.back() + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

  for (int i = 0; i < kClients; ++i) {
    // These succeed although the server cannot accept, because the connections wait in the listen
    // queue.
    EXPECT_TRUE(ConnectTo(game[i], server->GamePort()));
    EXPECT_TRUE(ConnectTo(lookup[i], server->LookupPort()));
  }
  std::this_thread::sleep_for(800ms);  // several retries
  // Taken while descriptors are still short, since the waiting clients are accepted soon after the
  // limit is restored.
  const auto sessionsWhileOut = server->SessionCount();
  ::setrlimit(RLIMIT_NOFILE, &saved);
  for (int fd : fillers) ::close(fd);
  EXPECT_EQ(sessionsWhileOut, 0u);

  for (int i = 0; i < kClients; ++i) {
    timeval tv{5, 0};
    ::setsockopt(game[i], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    unsigned char frame[7] = {};
    // MSG_WAITALL gathers the 7 bytes even if they come in pieces. The client sent nothing, so the
    // greeting proves that its waiting connection was accepted in the end.
    EXPECT_EQ(::recv(game[i], frame, sizeof frame, MSG_WAITALL), 7) << "game client " << i << " greeted";
    EXPECT_EQ(frame[4], 0xfe) << "SYS_START_HEARTBEAT";
    EXPECT_EQ(Ask(lookup[i], "server port"), std::to_string(server->GamePort())) << "lookup client " << i;
  }
  for (int fd : game) ::close(fd);
  for (int fd : lookup) ::close(fd);
  server.reset();
  EXPECT_EQ(log.Count("game port: cannot accept"), 1u) << "one line per episode, not per attempt";
  EXPECT_EQ(log.Count("lookup port: cannot accept"), 1u);
  // One line from each port.
  EXPECT_EQ(log.Count("accepting again after"), 2u);
}
