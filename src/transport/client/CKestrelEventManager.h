#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "transport/CPacket.h"

namespace KestrelClient {

enum class NETWORK_EVENT : std::uint8_t { connected = 0, disconnected = 1, end = 2 };

// Connection events and received packets waiting for the game's main thread,
// both under the one lock cs_event.
class CKestrelEventManager {
 public:
  void enqueue_network_event(NETWORK_EVENT event_type);
  bool has_event();
  NETWORK_EVENT dequeue_network_event();

  void enqueue_network_message(Kestrel::CPacket buffer);
  bool has_message();
  Kestrel::CPacket dequeue_network_message();

  // Dequeue-if-any under one lock acquisition, for the frame pump.
  std::optional<NETWORK_EVENT> try_dequeue_network_event();
  std::optional<Kestrel::CPacket> try_dequeue_network_message();

 private:
  std::mutex cs_event;
  std::deque<NETWORK_EVENT> network_events;
  std::deque<Kestrel::CPacket> network_message_events;
};

}  // namespace KestrelClient
