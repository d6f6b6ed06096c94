/*
 * Asks a lookup service over TCP for a game server's IPv4 address and port. LookupServer fixes one
 * deadline, resolves the host, connects a non-blocking socket and calls Ask twice on that
 * connection, first for the address and then for the port. Ask and the connect step sleep in
 * WaitFor, which turns a cancel or a passed deadline into a LookupError. Failures travel as that
 * exception, so a returned LookupAnswer has passed both the address check and ParsePort.
 */
#include "protocol/ServerLookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace Protocol {

namespace {

using Clock = std::chrono::steady_clock;

// Waits in short slices so a cancel is seen quickly.
void WaitFor(int fd, short events, Clock::time_point deadline, const std::atomic<bool>* cancel,
             const char* what) {
  for (;;) {
    if (cancel && cancel->load()) throw LookupError("lookup cancelled");
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast drops fractions, so less than one millisecond left already counts as timed out.
    if (left.count() <= 0) throw LookupError(std::string("lookup timed out while ") + what);
    pollfd p{fd, events, 0};
    // With 3000 ms left the poll still sleeps 50 ms at most, then the loop reads the flag and the
    // clock again; with 20 ms left it sleeps only those 20.
    const int slice = static_cast<int>(std::min<long long>(left.count(), 50));
    const int r = ::poll(&p, 1, slice);
    // A positive result also covers an error or hang-up on the socket; the caller's next send,
    // recv or SO_ERROR query brings that to light.
    if (r > 0) return;
    if (r < 0 && errno != EINTR) throw LookupError(std::string("poll failed: ") + std::strerror(errno));
  }
}

// Owns the descriptor, so each throw after its creation in LookupServer still closes the
// connection.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

sockaddr_in Resolve(const std::string& host, uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // A dotted address is taken as it is; only other text goes to the name resolver.
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) == 1) return addr;
  addrinfo hints{};
  // Restricting the answer to IPv4 is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
    throw LookupError("cannot resolve the lookup host " + host);
  // The address is copied out before the list that holds it is freed.
  addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return addr;
}

// Sends one query and returns the answer without its outer NULs. The socket must be non-blocking,
// or send and recv could sleep past the deadline.
std::string Ask(int fd, std::string_view text, Clock::time_point deadline, const std::atomic<bool>* cancel) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    WaitFor(fd, POLLOUT, deadline, cancel, "sending a query");
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // could end the process. A short send moves `sent` on and the loop sends the rest.
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) throw LookupError(std::string("query failed: ") + std::strerror(errno));
    sent += static_cast<std::size_t>(n);
  }
  int bufferSize = 0;
  socklen_t len = sizeof bufferSize;
  // The read buffer is as large as the socket's own receive buffer, or 8192 bytes when that size
  // cannot be read.
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, &len) != 0 || bufferSize <= 0) bufferSize = 8192;
  std::vector<char> buffer(static_cast<std::size_t>(bufferSize));
  for (;;) {
    WaitFor(fd, POLLIN, deadline, cancel, "waiting for an answer");
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n == 0) throw LookupError("the lookup service closed the connection");
    if (n < 0) throw LookupError(std::string("answer failed: ") + std::strerror(errno));
    return TrimNul(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

}  // namespace

std::string TrimNul(std::string_view text) {
  const auto first = text.find_first_not_of('\0');
  // Empty or all-NUL text gives an empty string, which both the address check and ParsePort
  // refuse.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of('\0');
  return std::string(text.substr(first, last - first + 1));
}

uint16_t ParsePort(std::string_view text) {
  constexpr std::string_view space = " \t\r\n";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) throw LookupError("empty port answer");
  // For " 7000\r\n" `first` is 1 and the last kept index is 4, so four characters remain.
  text = text.substr(first, text.find_last_not_of(space) - first + 1);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "70x", and the range check refuses 0 and 70000.
  if (ec != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535)
    throw LookupError("the port answer is no port: '" + std::string(text) + "'");
  return static_cast<uint16_t>(value);
}

LookupAnswer LookupServer(const LookupQuery& query, const std::atomic<bool>* cancel) {
  // Taken once, so both queries and the connect share the same time budget instead of each getting
  // a new one.
  const auto deadline = Clock::now() + query.timeout;
  const sockaddr_in addr = Resolve(query.host, query.port);
  Socket sock(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (sock.fd() < 0) throw LookupError(std::string("socket failed: ") + std::strerror(errno));
  if (::connect(sock.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // A non-blocking connect normally reports EINPROGRESS and goes on in the background. The
    // socket turns writable on success and on failure alike, so SO_ERROR has to tell which it was.
    if (errno != EINPROGRESS) throw LookupError(std::string("connect failed: ") + std::strerror(errno));
    WaitFor(sock.fd(), POLLOUT, deadline, cancel, "connecting");
    int error = 0;
    socklen_t len = sizeof error;
    ::getsockopt(sock.fd(), SOL_SOCKET, SO_ERROR, &error, &len);
    if (error != 0) throw LookupError(std::string("connect failed: ") + std::strerror(error));
  }
  LookupAnswer answer;
  // The address is checked before the port query goes out, so a bad first answer ends the lookup
  // at once.
  answer.ip = Ask(sock.fd(), query.testMode ? "serverT ip" : "server ip", deadline, cancel);
  in_addr check{};
  if (::inet_pton(AF_INET, answer.ip.c_str(), &check) != 1)
    throw LookupError("the address answer is no IPv4 address: '" + answer.ip + "'");
  answer.port = ParsePort(Ask(sock.fd(), query.testMode ? "serverT port" : "server port", deadline, cancel));
  return answer;
}

}  // namespace Protocol
