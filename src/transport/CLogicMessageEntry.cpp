/*
 * Carries received frames to the logic thread: on_message wraps each in a packet with its session,
 * and get_packets takes the whole batch.
 */
#include "transport/CLogicMessageEntry.h"

namespace Kestrel {

void CDoubleBufferingQueue::enqueue(CPacket msg) {
  {
    std::lock_guard lock(cs_write);
    input.push_back(std::move(msg));
  }
  cv.notify_one();
}

std::deque<CPacket>& CDoubleBufferingQueue::get_packets() {
  // Clearing first hands the writers an empty queue, and it destroys the previous batch, so
  // references into that end here.
  output.clear();
  std::lock_guard lock(cs_write);
  std::swap(input, output);
  return output;
}

bool CDoubleBufferingQueue::wait_for_messages(std::chrono::milliseconds timeout) {
  std::unique_lock lock(cs_write);
  return cv.wait_for(lock, timeout, [this] { return !input.empty(); });
}

void CDoubleBufferingQueue::notify() { cv.notify_all(); }

void CLogicMessageEntry::on_message(const std::shared_ptr<CUserToken>& user, std::span<const std::uint8_t> frame) {
  logic_queue->enqueue(CPacket(frame, user));
}

}  // namespace Kestrel
