#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "transport/CPacket.h"
#include "transport/IPeer.h"

namespace Kestrel {

class ILogicQueue {
 public:
  virtual ~ILogicQueue() = default;
  virtual void enqueue(CPacket msg) = 0;
};

// Two queues: the I/O threads append to the input queue under cs_write; the
// logic thread swaps the two and reads the output queue without the lock.
class CDoubleBufferingQueue : public ILogicQueue {
 public:
  void enqueue(CPacket msg) override;

  // Swaps the queues and returns the messages gathered since the last call,
  // oldest first. Only the one logic thread calls it.
  std::deque<CPacket>& get_packets();
  // Waits until a message is queued or the timeout passes; true if one is.
  bool wait_for_messages(std::chrono::milliseconds timeout);
  // Wakes a waiting logic thread (for shutdown).
  void notify();

 private:
  std::mutex cs_write;
  std::condition_variable cv;
  std::deque<CPacket> input;
  std::deque<CPacket> output;
};

// A session's dispatcher in logic-queue mode: every game frame (and the local
// SYS_CLOSE_ACK of a closed session) becomes a packet on the queue, with the
// session as its owner.
class CLogicMessageEntry : public IMessageDispatcher {
 public:
  explicit CLogicMessageEntry(std::shared_ptr<ILogicQueue> queue) : logic_queue(std::move(queue)) {}
  void on_message(const std::shared_ptr<CUserToken>& user, std::span<const std::uint8_t> frame) override;
  const std::shared_ptr<ILogicQueue>& queue() const { return logic_queue; }

 private:
  std::shared_ptr<ILogicQueue> logic_queue;
};

}  // namespace Kestrel
