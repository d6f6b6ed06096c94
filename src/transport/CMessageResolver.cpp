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

bool CMessageResolver::on_receive(const std::uint8_t* buffer, std::size_t offset, std::size_t transferred,
                                  const CompletedMessageCallback& callback) {
  if (transferred > free_space()) return false;
  if (transferred > 0) {
    std::memcpy(message_buffer.get() + current_position, buffer + offset, transferred);
    current_position += static_cast<std::int32_t>(transferred);
  }

  // Frames are cut from a moving start; the remainder moves to the front once,
  // also when the callback throws.
  struct Compact {
    CMessageResolver& self;
    std::int32_t start = 0;
    ~Compact() {
      if (start > 0) {
        self.current_position -= start;
        std::memmove(self.message_buffer.get(), self.message_buffer.get() + start,
                     static_cast<std::size_t>(self.current_position));
      }
    }
  } held{*this};
  bool ok = true;
  while (current_position - held.start >= Defines::HEADERSIZE) {
    const std::int32_t length = read_int32(message_buffer.get() + held.start);
    if (length < Defines::MIN_FRAME_SIZE || length >= PACKET_BUFFER_SIZE) {
      ok = false;
      break;
    }
    if (current_position - held.start < length) break;
    const std::uint8_t* frame = message_buffer.get() + held.start;
    std::vector<std::uint8_t> bytes(frame, frame + length);
    held.start += length;
    callback(std::move(bytes));
  }
  return ok;
}

}  // namespace Kestrel
