// The lookup service on a pool of I/O threads under many slow clients: idle
// timers fire while reads of the same connections complete elsewhere.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "server/LookupService.h"

using namespace RedzoneServer;

namespace {

int ConnectTo(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Raises the soft descriptor limit for the test and puts it back after.
class MoreDescriptors {
 public:
  explicit MoreDescriptors(rlim_t want) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit raised = saved_;
    raised.rlim_cur = std::min<rlim_t>(std::max<rlim_t>(saved_.rlim_cur, want), saved_.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &raised);
    available_ = raised.rlim_cur;
  }
  ~MoreDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  rlim_t available() const { return available_; }

 private:
  rlimit saved_{};
  rlim_t available_ = 0;
};

}  // namespace

TEST(LookupStorm, SlowClientsOnManyThreadsAreDroppedWithoutHarm) {
  MoreDescriptors fds(4096);
  // Each client costs two descriptors in this process (both ends).
  const std::size_t clients = std::min<std::size_t>(400, (fds.available() - 100) / 2);

  asio::io_context io;
  auto work = asio::make_work_guard(io);
  LookupService service(io, "127.0.0.1", 0, LookupAnswers{"", 16001, "", 16002},
                        std::chrono::milliseconds(150));
  service.SetConnectionsPerAddress(0);
  service.Start();
  std::vector<std::thread> pool;
  for (int i = 0; i < 4; ++i) pool.emplace_back([&] { io.run(); });

  // Filler bytes keep every read busy and never re-arm the idle timer, so
  // each connection is closed by its timer in the middle of its reads; a
  // dropped client comes back at once, for a steady stream of such closes.
  std::vector<int> sockets(clients, -1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  std::size_t reconnects = 0;
  while (std::chrono::steady_clock::now() < end) {
    for (auto& fd : sockets) {
      if (fd < 0) {
        fd = ConnectTo(service.Port());
        ++reconnects;
        continue;
      }
      const char space = ' ';
      if (::send(fd, &space, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) {
        ::close(fd);
        fd = -1;
      }
    }
  }
  for (int fd : sockets)
    if (fd >= 0) ::close(fd);
  EXPECT_GT(reconnects, clients) << "the idle timers closed connections during the storm";

  // Still serving.
  const int fd = ConnectTo(service.Port());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::send(fd, "server port", 11, MSG_NOSIGNAL), 11);
  char answer[16] = {};
  EXPECT_EQ(::recv(fd, answer, sizeof answer, 0), 5);
  EXPECT_STREQ(answer, "16001");
  ::close(fd);

  asio::post(io, [&] { service.Stop(); });
  work.reset();
  for (auto& t : pool) t.join();
}
