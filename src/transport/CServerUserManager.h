#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "transport/CUserToken.h"

namespace Kestrel {

// The open sessions of a connection service, guarded by cs_user.
class CServerUserManager {
 public:
  void add(const std::shared_ptr<CUserToken>& user);
  void remove(const std::shared_ptr<CUserToken>& user);
  std::size_t count() const;
  std::vector<std::shared_ptr<CUserToken>> snapshot() const;

  // Closes every session whose latest heartbeat (or message) is older than
  // `max_silence` ticks by its own clock; returns how many were closed. The
  // server calls this on its own timer, with three heartbeat intervals.
  std::size_t close_silent_sessions(Ticks max_silence);
  void close_all();

 private:
  mutable std::mutex cs_user;
  std::vector<std::shared_ptr<CUserToken>> users;
};

}  // namespace Kestrel
