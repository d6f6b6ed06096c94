#pragma once

// The lookup service: a plain-text TCP service that tells clients where the
// game server is. Queries carry no terminator; each known query gets one
// answer in one write, anything else ends the connection, and a connection
// that stays idle past the timeout is dropped.

#include <asio.hpp>

#include "transport/AcceptGuard.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace RedzoneServer {

struct LookupAnswers {
  std::string address;  // empty: the local address the client reached
  uint16_t port = 0;
  std::string testAddress;  // empty: as address
  uint16_t testPort = 0;
};

class LookupService {
 public:
  // Binds at once (throws asio::system_error when it cannot).
  LookupService(asio::io_context& io, const std::string& bindAddress, uint16_t port,
                LookupAnswers answers, std::chrono::milliseconds idleTimeout);
  ~LookupService();
  LookupService(const LookupService&) = delete;
  LookupService& operator=(const LookupService&) = delete;

  void Start();
  // Stops accepting; open connections end at their next step or time-out.
  // Safe from any thread.
  void Stop();
  // Connections one remote address may hold open at a time; 0: no limit.
  // Set before Start.
  void SetConnectionsPerAddress(std::size_t limit);
  uint16_t Port() const { return port_; }

  // The answer to one query, or nullopt when text is no query. local is the
  // address the connection arrived on.
  static std::optional<std::string> Answer(const LookupAnswers& answers, std::string_view query,
                                           const asio::ip::address& local);

  // Splits queries off the front of pending. Returns the number of leading
  // bytes that form the next whole query (0: wait for more) or -1 when pending
  // can no longer become one.
  static int NextQuery(std::string_view pending);

  // What the bytes received so far call for: wait for more, write one
  // answer (its query already taken off pending), or close the connection.
  struct ReadStep {
    enum class Kind { Wait, Answer, Close } kind = Kind::Wait;
    std::string answer;
  };
  // The connection's reader without the socket: drops the filler before the
  // next query, then takes off at most one whole query.
  static ReadStep ReadQuery(std::string& pending, const LookupAnswers& answers, const asio::ip::address& local);

 private:
  class Connection;
  class Listener;

  // What connections still need after the service is gone.
  struct Shared {
    LookupAnswers answers;
    std::chrono::milliseconds idleTimeout;
    std::atomic<bool> alive{true};
    Kestrel::AddressLimit perAddress{"lookup port"};
  };

  uint16_t port_ = 0;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Listener> listener_;
};

}  // namespace RedzoneServer
