#pragma once
// The lookup service's client: one TCP connection, the address query and the
// port query, each a bare ASCII text answered in one read. Blocking, for the
// network manager's worker thread; every step is bounded by the time-out and
// gives up early when `cancel` becomes true.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Protocol {

class LookupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LookupAnswer {
  std::string ip;
  uint16_t port = 0;
};

struct LookupQuery {
  std::string host;  // an IPv4 address, or a name resolved to one
  uint16_t port = 16000;
  bool testMode = false;  // asks "serverT ip" / "serverT port"
  std::chrono::milliseconds timeout{3000};  // for the whole lookup
};

// Throws LookupError when the service cannot be reached, does not answer in
// time, or answers something that is no address or port.
LookupAnswer LookupServer(const LookupQuery& query, const std::atomic<bool>* cancel = nullptr);

// The answer text as the client reads it: ASCII with NULs trimmed from both ends.
std::string TrimNul(std::string_view text);
// A decimal port; surrounding white space is allowed. Throws LookupError.
uint16_t ParsePort(std::string_view text);

}  // namespace Protocol
