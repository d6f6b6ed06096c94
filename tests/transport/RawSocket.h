/*
 * Builds wire frames and plays the remote side of a connection by hand, without using the
 * transport code under test. RawServer listens on a loopback port and hands out each accepted
 * connection as a RawSocket, which owns its descriptor and sends, reads and closes on demand.
 * Reads and accepts give up after a timeout, so a peer that stays silent fails a test instead of
 * hanging it.
 */
#pragma once
// Plain POSIX sockets with timeouts: the scripted far end of a connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace transport_test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The predicate runs before the deadline is looked at, so it is tried at least once even with a
// zero timeout.
inline bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A frame: int32 length, int16 id, payload.
inline Bytes frame(std::int16_t id, const Bytes& payload = {}) {
  // The length counts its own four bytes and the id as well: frame(11) is 06 00 00 00 0B 00.
  const auto len = static_cast<std::uint32_t>(6 + payload.size());
  Bytes b{static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len >> 16),
          static_cast<std::uint8_t>(len >> 24), static_cast<std::uint8_t>(id),
          static_cast<std::uint8_t>(static_cast<std::uint16_t>(id) >> 8)};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class RawSocket {
 public:
  explicit RawSocket(int fd = -1) : fd_(fd) {}
  // The source gives up its descriptor, so only one of the two destructors closes it.
  RawSocket(RawSocket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  RawSocket& operator=(RawSocket&& o) noexcept {
    // The old descriptor moves into the source and is closed when that is destroyed.
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~RawSocket() { close(); }

  static RawSocket connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      throw std::runtime_error("connect failed");
    }
    // Without this, small frames could be held back to be merged, which would upset the short
    // timing checks.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return RawSocket(fd);
  }

  void send_all(const Bytes& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // With MSG_NOSIGNAL a closed peer gives an error here rather than a SIGPIPE that ends the
      // test binary.
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send failed");
      done += static_cast<std::size_t>(n);
    }
  }

  // Exactly n bytes, or nullopt on timeout or end of stream.
  std::optional<Bytes> read_exact(std::size_t n, std::chrono::milliseconds timeout = 5000ms) const {
    Bytes out(n);
    std::size_t done = 0;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (done < n) {
      // One deadline covers all the bytes, so each round waits only for what is left of it.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readable(left)) return std::nullopt;
      const ssize_t got = ::recv(fd_, out.data() + done, n - done, 0);
      if (got <= 0) return std::nullopt;
      done += static_cast<std::size_t>(got);
    }
    return out;
  }

  // One frame (header read first), or nullopt.
  std::optional<Bytes> read_frame(std::chrono::milliseconds timeout = 5000ms) const {
    auto head = read_exact(4, timeout);
    if (!head) return std::nullopt;
    // The top byte is widened first because a byte of 0x80 or more, shifted by 24 as an int, would
    // reach the sign bit.
    const std::uint32_t len = (*head)[0] | ((*head)[1] << 8) | ((*head)[2] << 16) | (static_cast<std::uint32_t>((*head)[3]) << 24);
    if (len < 4) return head;
    // The rest gets a full timeout of its own, so a frame may take up to twice the given time.
    auto rest = read_exact(len - 4, timeout);
    if (!rest) return std::nullopt;
    head->insert(head->end(), rest->begin(), rest->end());
    return head;
  }

  // True when the far end has shut its sending side (after draining nothing else).
  bool eof_within(std::chrono::milliseconds timeout = 5000ms) const {
    if (!readable(timeout)) return false;
    std::uint8_t b;
    // Peeking leaves a waiting byte for the next read; such a byte means the stream has not ended,
    // so the answer is false.
    return ::recv(fd_, &b, 1, MSG_PEEK) == 0;
  }

  bool readable(std::chrono::milliseconds timeout) const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
  }

  // Only the sending direction ends; replies can still be read.
  void shutdown_send() const { ::shutdown(fd_, SHUT_WR); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class RawServer {
 public:
  RawServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one, which getsockname then reads back.
    // Once listening, the system completes connections by itself, so a client may connect before
    // accept is called.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0)
      throw std::runtime_error("listen failed");
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~RawServer() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

  std::optional<RawSocket> accept(std::chrono::milliseconds timeout = 5000ms) const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    const int fd = ::accept(fd_, nullptr, nullptr);
    if (fd < 0) return std::nullopt;
    return RawSocket(fd);
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace transport_test
