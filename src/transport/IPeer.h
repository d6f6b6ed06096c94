#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "transport/CPacket.h"

namespace Kestrel {

class CUserToken;

// The consumer of one session's messages. on_message and on_removed run on an
// I/O thread; send and disconnect may be called from any thread.
class IPeer {
 public:
  virtual ~IPeer() = default;
  virtual void on_message(CPacket msg) = 0;
  // The session has closed (or the remote sent SYS_CLOSE_ACK); called once.
  virtual void on_removed() = 0;
  virtual void send(CPacket msg) = 0;
  virtual void disconnect() = 0;
};

// Receives raw frames (header included) instead of packets; used by the
// server's logic-queue mode. The frame is a view valid during the call: a
// dispatcher that keeps it copies it.
class IMessageDispatcher {
 public:
  virtual ~IMessageDispatcher() = default;
  virtual void on_message(const std::shared_ptr<CUserToken>& user, std::span<const std::uint8_t> frame) = 0;
};

}  // namespace Kestrel
