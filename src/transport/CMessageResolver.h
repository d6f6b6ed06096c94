#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "transport/Defines.h"

namespace Kestrel {

// Receives one whole frame, header included, in an array of its own length.
using CompletedMessageCallback = std::function<void(std::vector<std::uint8_t> frame)>;

// Cuts whole frames out of a received byte stream. One per session; entered
// only from that session's receive loop, so it takes no lock.
class CMessageResolver {
 public:
  static constexpr std::int32_t BUFFER_SIZE = 2 * PACKET_BUFFER_SIZE;

  CMessageResolver();

  // Appends the chunk and delivers every completed frame, synchronously and in
  // order. False when the chunk was refused (it would fill the window) or the
  // stream holds a bad length: below 6, or too long to ever fit (61440 or
  // more). A bad length stays at the front, so later calls keep failing.
  bool on_receive(const std::uint8_t* buffer, std::size_t offset, std::size_t transferred,
                  const CompletedMessageCallback& callback);

  // The largest chunk on_receive accepts right now.
  std::size_t free_space() const {
    return static_cast<std::size_t>(PACKET_BUFFER_SIZE - 1 - current_position);
  }

  // The int32 at offset 0 of the held bytes.
  std::int32_t get_total_message_size() const;

  // Drops any partial frame; the next frame is cut from offset 0.
  void clear_buffer();

  std::int32_t held_bytes() const { return current_position; }

 private:
  std::unique_ptr<std::uint8_t[]> message_buffer;
  std::int32_t current_position = 0;
};

}  // namespace Kestrel
