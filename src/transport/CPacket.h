#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "transport/Defines.h"
#include "transport/ObjectCodec.h"

namespace Kestrel {

class CUserToken;

// Raised by a read past the end of a frame, a negative count, or a write past
// the packet capacity. The packet is left as it was before the failing call.
class PacketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One message: the frame bytes (header included), a read/write cursor and the
// protocol id. Built packets grow on demand up to PACKET_BUFFER_SIZE; received
// packets hold exactly one frame. Copies are deep; the bytes are kept behind a
// shared pointer so a queued send can keep them alive without copying.
class CPacket {
 public:
  using Bytes = std::vector<std::uint8_t>;

  CPacket();
  // A received frame (exactly one whole frame) and the session it came from.
  // Position ends at 6 with protocol_id read; throws PacketError when the frame
  // is shorter than a header and id.
  CPacket(Bytes frame, std::shared_ptr<CUserToken> owner);
  // The same from a view: the frame's bytes are copied.
  CPacket(std::span<const std::uint8_t> frame, std::shared_ptr<CUserToken> owner);

  CPacket(const CPacket& other);
  CPacket& operator=(const CPacket& other);
  CPacket(CPacket&&) noexcept = default;
  CPacket& operator=(CPacket&&) noexcept = default;
  ~CPacket() = default;

  static CPacket create(std::int16_t protocol_id);
  void set_protocol(std::int16_t protocol_id);

  void push_int16(std::int16_t data);
  void push(std::int16_t data) { push_int16(data); }
  void push(std::int32_t data);
  // int16 byte count then the UTF-8 bytes. Texts longer than 32767 bytes
  // cannot be carried and raise instead of writing a count the reader rejects.
  void push(std::string_view data);
  void push(const std::string& data) { push(std::string_view(data)); }
  void push(const char* data) { push(std::string_view(data)); }
  // Server-only primitives.
  void push_byte(std::uint8_t data);
  void push_float(float data);
  // int32 count then ObjectCodec<T>::encode's bytes.
  template <class T> void push_object(const T& value);

  // Writes position as the int32 length at offset 0.
  void record_size();

  std::uint8_t pop_byte();
  std::int16_t pop_int16();
  std::int16_t pop_protocol_id() { return pop_int16(); }
  std::int32_t pop_int32();
  float pop_float();
  // Invalid UTF-8 sequences come back as U+FFFD.
  std::string pop_string();
  // Reads the int32 count N (bounds-checked), decodes the next N bytes. On a
  // decode failure returns T{} and position stays just after the count.
  template <class T> T pop_object();

  void setBuffer(Bytes bytes);

  // Diagnostic text; shows the buffer's length, never its bytes.
  std::string ToString() const;

  const Bytes& buffer() const { return *buffer_; }
  // Shared handle to the bytes for a queued send.
  std::shared_ptr<const Bytes> shared_buffer() const { return buffer_; }

  std::shared_ptr<CUserToken> owner;
  std::int32_t position = 0;
  std::int32_t size = 0;
  std::int16_t protocol_id = 0;

 private:
  // Throws unless `count` bytes can be read at position.
  const std::uint8_t* read_ptr(std::int64_t count) const;
  // Throws unless `count` bytes fit at position; grows the buffer as needed.
  std::uint8_t* write_ptr(std::int64_t count);
  std::int32_t pop_count32();

  std::shared_ptr<Bytes> buffer_;
};

template <class T> void CPacket::push_object(const T& value) {
  const std::vector<std::uint8_t> bytes = ObjectCodec<T>::encode(value);
  if (bytes.size() > static_cast<std::size_t>(PACKET_BUFFER_SIZE))
    throw PacketError("CPacket: object does not fit in the packet");
  const auto count = static_cast<std::int32_t>(bytes.size());
  // Check the whole field first so a failing push changes nothing.
  if (static_cast<std::int64_t>(position) + 4 + count > PACKET_BUFFER_SIZE)
    throw PacketError("CPacket: write past the packet capacity");
  push(count);
  if (count > 0) {
    std::uint8_t* dst = write_ptr(count);
    std::copy(bytes.begin(), bytes.end(), dst);
    position += count;
  }
}

template <class T> T CPacket::pop_object() {
  const std::int32_t count = pop_count32();
  const std::uint8_t* src = read_ptr(count);  // position already past the count
  T out{};
  if (!ObjectCodec<T>::decode(std::span<const std::uint8_t>(src, static_cast<std::size_t>(count)), out))
    return T{};
  position += count;
  return out;
}

}  // namespace Kestrel
