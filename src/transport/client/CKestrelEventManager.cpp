/*
 * Two first-in, first-out queues, one for connection events and one for packets, let one thread
 * add while another removes. Order holds within a queue but not between them: with three packets
 * and then a disconnect queued, a consumer taking one of each per frame sees the disconnect while
 * two packets still wait.
 */
#include "transport/client/CKestrelEventManager.h"

#include <stdexcept>

namespace KestrelClient {

void CKestrelEventManager::enqueue_network_event(NETWORK_EVENT event_type) {
  std::lock_guard lock(cs_event);
  network_events.push_back(event_type);
}

// Only a snapshot: another consumer may empty the queue before a following dequeue, which then
// throws.
bool CKestrelEventManager::has_event() {
  std::lock_guard lock(cs_event);
  return !network_events.empty();
}

NETWORK_EVENT CKestrelEventManager::dequeue_network_event() {
  std::lock_guard lock(cs_event);
  if (network_events.empty()) throw std::logic_error("no network event queued");
  const NETWORK_EVENT e = network_events.front();
  network_events.pop_front();
  return e;
}

void CKestrelEventManager::enqueue_network_message(Kestrel::CPacket buffer) {
  std::lock_guard lock(cs_event);
  network_message_events.push_back(std::move(buffer));
}

bool CKestrelEventManager::has_message() {
  std::lock_guard lock(cs_event);
  return !network_message_events.empty();
}

Kestrel::CPacket CKestrelEventManager::dequeue_network_message() {
  std::lock_guard lock(cs_event);
  if (network_message_events.empty()) throw std::logic_error("no network message queued");
  // Moved out first, because pop_front() destroys the element that front() refers to.
  Kestrel::CPacket p = std::move(network_message_events.front());
  network_message_events.pop_front();
  return p;
}

std::optional<NETWORK_EVENT> CKestrelEventManager::try_dequeue_network_event() {
  std::lock_guard lock(cs_event);
  if (network_events.empty()) return std::nullopt;
  const NETWORK_EVENT e = network_events.front();
  network_events.pop_front();
  return e;
}

std::optional<Kestrel::CPacket> CKestrelEventManager::try_dequeue_network_message() {
  // Test and removal share one lock, so an empty queue is an ordinary result here, not an
  // exception.
  std::lock_guard lock(cs_event);
  if (network_message_events.empty()) return std::nullopt;
  std::optional<Kestrel::CPacket> p(std::move(network_message_events.front()));
  network_message_events.pop_front();
  return p;
}

}  // namespace KestrelClient
