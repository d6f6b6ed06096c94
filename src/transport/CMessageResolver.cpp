#include "transport/CMessageResolver.h"

#include <cstring>

namespace Kestrel {

namespace {
std::int32_t read_int32(const std::uint8_t* p) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}
}  // namespace

CMessageResolver::CMessageResolver() : message_buffer(new std::uint8_t[BUFFER_SIZE]()) {}

std::int32_t CMessageResolver::get_total_message_size() const { return read_int32(message_buffer.get()); }

void CMessageResolver::clear_buffer() {
  std::memset(message_buffer.get(), 0, BUFFER_SIZE);
  current_position = 0;
}

namespace {
bool bad_length(std::int32_t length) { return length < Defines::MIN_FRAME_SIZE || length >= PACKET_BUFFER_SIZE; }
}  // namespace

bool CMessageResolver::on_receive(const std::uint8_t* buffer, std::size_t offset, std::size_t transferred,
                                  const CompletedMessageCallback& callback) {
  if (transferred > free_space()) return false;
  const std::uint8_t* src = buffer + offset;
  std::size_t left = transferred;
  // Held bytes are always the start of one frame (or a bad header); whole
  // frames are cut straight from the chunk and only a tail is kept.
  const auto hold = [&](std::size_t n) {
    if (n == 0) return;
    std::memcpy(message_buffer.get() + current_position, src, n);
    current_position += static_cast<std::int32_t>(n);
    src += n;
    left -= n;
  };

  // Finish what is held first; normally that is the start of one frame.
  while (current_position > 0) {
    if (current_position < Defines::HEADERSIZE)
      hold(std::min<std::size_t>(static_cast<std::size_t>(Defines::HEADERSIZE - current_position), left));
    if (current_position < Defines::HEADERSIZE) return true;
    const std::int32_t length = get_total_message_size();
    if (bad_length(length)) {
      hold(left);
      return false;
    }
    if (current_position < length)
      hold(std::min<std::size_t>(static_cast<std::size_t>(length - current_position), left));
    if (current_position < length) return true;
    std::vector<std::uint8_t> frame(message_buffer.get(), message_buffer.get() + length);
    current_position -= length;
    if (current_position > 0)
      std::memmove(message_buffer.get(), message_buffer.get() + length, static_cast<std::size_t>(current_position));
    try {
      callback(std::move(frame));
    } catch (...) {
      hold(left);
      throw;
    }
  }

  try {
    while (left >= static_cast<std::size_t>(Defines::HEADERSIZE)) {
      const std::int32_t length = read_int32(src);
      if (bad_length(length)) {
        hold(left);  // stays at the front: later calls fail too
        return false;
      }
      if (left < static_cast<std::size_t>(length)) break;
      std::vector<std::uint8_t> frame(src, src + length);
      src += length;
      left -= static_cast<std::size_t>(length);
      callback(std::move(frame));
    }
  } catch (...) {
    hold(left);
    throw;
  }
  hold(left);
  return true;
}

}  // namespace Kestrel
