#include "transport/CMessageResolver.h"

namespace Kestrel {

namespace {
constexpr std::size_t MIN_CAPACITY = 256;
}

std::int32_t CMessageResolver::get_total_message_size() const {
  if (current_position < Defines::HEADERSIZE) return 0;
  return read_int32(message_buffer.get());
}

void CMessageResolver::clear_buffer() {
  message_buffer.reset();
  capacity = 0;
  current_position = 0;
}

void CMessageResolver::reserve(std::size_t bytes) {
  if (bytes <= capacity) return;
  // Double from a small start, but never past the window: a frame's length is
  // known once its header is in, and the storage then fits it exactly.
  std::size_t grown = std::max(MIN_CAPACITY, capacity * 2);
  grown = std::min(std::max(grown, bytes), static_cast<std::size_t>(WINDOW_SIZE));
  grown = std::max(grown, bytes);
  auto fresh = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
  if (current_position > 0) std::memcpy(fresh.get(), message_buffer.get(), static_cast<std::size_t>(current_position));
  message_buffer = std::move(fresh);
  capacity = grown;
}

void CMessageResolver::hold(const std::uint8_t* src, std::size_t n) {
  if (n == 0) return;
  reserve(static_cast<std::size_t>(current_position) + n);
  std::memcpy(message_buffer.get() + current_position, src, n);
  current_position += static_cast<std::int32_t>(n);
}

void CMessageResolver::trim() {
  if (capacity == 0) return;
  const auto held = static_cast<std::size_t>(current_position);
  if (held == 0) {
    // Idle sessions are the many: they keep nothing.
    message_buffer.reset();
    capacity = 0;
    return;
  }
  if (capacity <= KEEP_CAPACITY) return;
  // A big frame still arriving keeps its storage.
  if (held > KEEP_CAPACITY) return;
  if (held >= static_cast<std::size_t>(Defines::HEADERSIZE)) {
    const std::int32_t length = get_total_message_size();
    if (!bad_length(length) && static_cast<std::size_t>(length) > KEEP_CAPACITY) return;
  }
  auto small = std::make_unique_for_overwrite<std::uint8_t[]>(KEEP_CAPACITY);
  std::memcpy(small.get(), message_buffer.get(), held);
  message_buffer = std::move(small);
  capacity = KEEP_CAPACITY;
}

}  // namespace Kestrel
