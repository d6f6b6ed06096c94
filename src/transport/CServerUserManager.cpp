/*
 * Keeps the open sessions in a list behind one lock. Bulk closing walks a snapshot, whose shared
 * pointers keep each session alive after the lock is released.
 */
#include "transport/CServerUserManager.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace Kestrel {

void CServerUserManager::add(const std::shared_ptr<CUserToken>& user) {
  std::lock_guard lock(cs_user);
  users.push_back(user);
}

void CServerUserManager::remove(const std::shared_ptr<CUserToken>& user) {
  std::lock_guard lock(cs_user);
  // Removes every entry for this session; an absent one is a no-op.
  users.erase(std::remove(users.begin(), users.end(), user), users.end());
}

std::size_t CServerUserManager::count() const {
  std::lock_guard lock(cs_user);
  return users.size();
}

std::vector<std::shared_ptr<CUserToken>> CServerUserManager::snapshot() const {
  std::lock_guard lock(cs_user);
  return users;
}

std::size_t CServerUserManager::close_silent_sessions(Ticks max_silence) {
  std::size_t closed = 0;
  // Closing calls back into remove(), so work on a copy outside the lock.
  for (const auto& user : snapshot()) {
    // Each session is measured by its own clock. Silence of exactly max_silence ticks is still
    // allowed.
    if (user->now() - user->latest_heartbeat_time() > max_silence) {
      spdlog::info("closing silent session {}", user->endpoint_text());
      user->close();
      ++closed;
    }
  }
  return closed;
}

void CServerUserManager::close_all() {
  for (const auto& user : snapshot()) user->close();
}

}  // namespace Kestrel
