#pragma once
// What a listener needs to stay calm under pressure: a back-off for accept
// failures that come from running out of descriptors or buffers, and a count
// of open connections per remote address. Each condition is logged once when
// it starts and once when it ends, never per attempt.
#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace Kestrel {

class AcceptBackoff {
 public:
  static constexpr std::chrono::milliseconds FIRST_DELAY{50};
  static constexpr std::chrono::milliseconds MAX_DELAY{1000};

  explicit AcceptBackoff(std::string what) : label(std::move(what)) {}

  // Out of descriptors (process or system) or kernel buffers: waiting helps,
  // retrying at once does not.
  static bool is_exhaustion(const std::error_code& ec);
  // The wait before the next accept after this failure; doubles up to MAX_DELAY.
  std::chrono::milliseconds on_failure(const std::error_code& ec);
  // An accept went through; ends an episode.
  void on_success();
  bool in_episode() const { return failures > 0; }

 private:
  std::string label;
  std::chrono::milliseconds delay{0};
  std::size_t failures = 0;
};

// Open connections by remote address. Thread-safe.
class AddressLimit {
 public:
  explicit AddressLimit(std::string what) : label(std::move(what)) {}
  // 0: no limit.
  void set_limit(std::size_t per_address);
  std::size_t limit() const;
  // Counts a new connection from address; false (and nothing counted) when
  // the address already holds the limit.
  bool try_add(const std::string& address);
  void remove(const std::string& address);
  std::size_t count(const std::string& address) const;

 private:
  struct Entry {
    std::size_t open = 0;
    std::size_t refused = 0;  // in the current episode
  };
  std::string label;
  mutable std::mutex m;
  std::size_t per_address = 0;
  std::map<std::string, Entry> entries;
};

}  // namespace Kestrel
