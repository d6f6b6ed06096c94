/*
 * Tracks two conditions for a listener: a run of failed accepts and the connections open per
 * address. In both, a nonzero counter marks an episode, so the first failure or refusal warns,
 * later ones only count, and recovery logs the total and clears it. Each successful try_add needs
 * one matching remove.
 */
#include "transport/AcceptGuard.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>

namespace Kestrel {

bool AcceptBackoff::is_exhaustion(const std::error_code& ec) {
  // An error number has meaning only within its category, so other categories are ruled out before
  // comparing with errno values.
  if (ec.category() != asio::error::get_system_category() && ec.category() != std::system_category()) return false;
  const int v = ec.value();
  return v == EMFILE || v == ENFILE || v == ENOBUFS || v == ENOMEM;
}

std::chrono::milliseconds AcceptBackoff::on_failure(const std::error_code& ec) {
  if (failures++ == 0) {
    spdlog::warn("{}: cannot accept ({}); accepting again with a growing pause until it works", label, ec.message());
    delay = FIRST_DELAY;
  } else {
    // Consecutive failures wait 50, 100, 200, 400, 800 and then 1000 ms, as 1600 is capped.
    delay = std::min(delay * 2, MAX_DELAY);
  }
  return delay;
}

void AcceptBackoff::on_success() {
  if (failures == 0) return;
  spdlog::info("{}: accepting again after {} failed attempts", label, failures);
  failures = 0;
  delay = std::chrono::milliseconds(0);
}

void AddressLimit::set_limit(std::size_t n) {
  std::lock_guard lock(m);
  per_address = n;
}

std::size_t AddressLimit::limit() const {
  std::lock_guard lock(m);
  return per_address;
}

bool AddressLimit::try_add(const std::string& address) {
  std::lock_guard lock(m);
  auto& e = entries[address];
  if (per_address == 0 || e.open < per_address) {
    ++e.open;
    return true;
  }
  if (e.refused++ == 0)
    spdlog::warn("{}: {} holds {} connections, the most one address may; refusing more", label, address,
                 per_address);
  return false;
}

void AddressLimit::remove(const std::string& address) {
  std::lock_guard lock(m);
  auto it = entries.find(address);
  if (it == entries.end()) return;
  auto& e = it->second;
  // Refused connections were never counted in open, so calling remove for one would free a slot
  // still in use.
  if (e.open > 0) --e.open;
  if (e.refused > 0 && (per_address == 0 || e.open < per_address)) {
    spdlog::info("{}: {} is below the connection limit again ({} refused)", label, address, e.refused);
    e.refused = 0;
  }
  if (e.open == 0 && e.refused == 0) entries.erase(it);
}

std::size_t AddressLimit::count(const std::string& address) const {
  std::lock_guard lock(m);
  auto it = entries.find(address);
  return it == entries.end() ? 0 : it->second.open;
}

}  // namespace Kestrel
