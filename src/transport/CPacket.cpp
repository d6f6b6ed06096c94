/*
 * Builds and reads message frames over one byte buffer and one cursor, position, which pushes and
 * pops both advance. Each push or pop first asks write_ptr or read_ptr for its range, so bounds
 * are checked there and a refused call throws PacketError. Integers are laid out low byte first
 * whatever the host order. An outgoing packet starts with set_protocol, takes its fields in the
 * order the reader will pop them, and gets its length from record_size last.
 */
#include "transport/CPacket.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <sstream>

#include "transport/SessionText.h"

namespace Kestrel {

namespace {

// A built packet starts small and grows towards PACKET_BUFFER_SIZE.
constexpr std::size_t INITIAL_RESERVE = 128;

// Length of the valid UTF-8 sequence at p (at most n bytes), or 0 when invalid.
std::size_t utf8_sequence(const std::uint8_t* p, std::size_t n) {
  // Reads p[0] unchecked, so n must be at least 1; pop_string's loop condition ensures that.
  const std::uint8_t c = p[0];
  if (c < 0x80) return 1;
  std::size_t len;
  std::uint32_t min;
  // min is the smallest code point that needs len bytes. It rejects overlong forms: C0 80 decodes
  // to 0, below 0x80.
  if ((c & 0xE0) == 0xC0) { len = 2; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { len = 3; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { len = 4; min = 0x10000; }
  else return 0;
  if (n < len) return 0;
  // Keeps the payload bits of the lead byte. For E2 82 AC the mask is 0x0F, and cp goes 0x2, 0x82,
  // 0x20AC.
  std::uint32_t cp = c & (0x3F >> (len - 1));
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

CPacket::CPacket() : buffer_(std::make_shared<Bytes>()) {}

CPacket::CPacket(Bytes frame, std::shared_ptr<CUserToken> owner_)
    : owner(std::move(owner_)), buffer_(std::make_shared<Bytes>(std::move(frame))) {
  size = static_cast<std::int32_t>(std::min<std::size_t>(buffer_->size(), INT32_MAX));
  position = Defines::HEADERSIZE;
  // pop_int16 doubles as the length check: a frame too short for header and id throws out of the
  // constructor.
  protocol_id = pop_int16();
}

CPacket::CPacket(std::span<const std::uint8_t> frame, std::shared_ptr<CUserToken> owner_)
    : CPacket(Bytes(frame.begin(), frame.end()), std::move(owner_)) {}

// Clones the bytes, so writing to the copy can't alter a buffer that shared_buffer() has handed to
// a send. A move passes the pointer on instead and leaves the source without a buffer, so don't
// use a moved-from packet.
CPacket::CPacket(const CPacket& other)
    : owner(other.owner),
      position(other.position),
      size(other.size),
      protocol_id(other.protocol_id),
      buffer_(std::make_shared<Bytes>(*other.buffer_)) {}

// The copy is made first; if its allocation throws, this packet is unchanged.
CPacket& CPacket::operator=(const CPacket& other) {
  if (this != &other) {
    CPacket copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CPacket CPacket::create(std::int16_t protocol_id) {
  CPacket packet;
  packet.buffer_->reserve(INITIAL_RESERVE);
  packet.set_protocol(protocol_id);
  return packet;
}

// Rewinds to just after the header, so calling it after pushes makes later pushes overwrite them.
// The length bytes stay as they are until record_size.
void CPacket::set_protocol(std::int16_t id) {
  protocol_id = id;
  position = Defines::HEADERSIZE;
  push_int16(id);
}

// Summing in 64 bits keeps a huge count from wrapping past the check. The cursor is left for the
// caller to move.
const std::uint8_t* CPacket::read_ptr(std::int64_t count) const {
  if (count < 0 || position < 0 ||
      static_cast<std::int64_t>(position) + count > static_cast<std::int64_t>(buffer_->size()))
    throw PacketError("CPacket: read past the end of the frame");
  return buffer_->data() + position;
}

std::uint8_t* CPacket::write_ptr(std::int64_t count) {
  if (count < 0 || position < 0 || static_cast<std::int64_t>(position) + count > PACKET_BUFFER_SIZE)
    throw PacketError("CPacket: write past the packet capacity");
  const auto end = static_cast<std::size_t>(position + count);
  // Growing may move the storage, which invalidates pointers from earlier calls. At position 6 a
  // 4-byte write needs a size of 10.
  if (buffer_->size() < end) buffer_->resize(end);
  return buffer_->data() + position;
}

void CPacket::push_int16(std::int16_t data) {
  std::uint8_t* p = write_ptr(2);
  const auto u = static_cast<std::uint16_t>(data);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
  position += 2;
}

void CPacket::push(std::int32_t data) {
  std::uint8_t* p = write_ptr(4);
  const auto u = static_cast<std::uint32_t>(data);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
  position += 4;
}

void CPacket::push(std::string_view data) {
  if (data.size() > static_cast<std::size_t>(INT16_MAX))
    throw PacketError("CPacket: string longer than 32767 bytes");
  const auto count = static_cast<std::int64_t>(data.size());
  write_ptr(2 + count);  // checks the whole field before anything is written
  push_int16(static_cast<std::int16_t>(count));
  // An empty view may hold a null pointer, which memcpy must not get. "abc" becomes 03 00 61 62 63
  // and moves position by 5.
  if (count > 0) {
    std::memcpy(write_ptr(count), data.data(), data.size());
    position += static_cast<std::int32_t>(count);
  }
}

void CPacket::push_byte(std::uint8_t data) {
  *write_ptr(1) = data;
  position += 1;
}

void CPacket::push_float(float data) { push(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(data))); }

// The length counts the header too: an id and one int32 give 10, stored as 0A 00 00 00. Call it
// after the last push, since later pushes don't update it.
void CPacket::record_size() {
  const auto u = static_cast<std::uint32_t>(position);
  if (buffer_->size() < 4) buffer_->resize(4);
  for (int i = 0; i < 4; ++i) (*buffer_)[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::uint8_t CPacket::pop_byte() {
  const std::uint8_t v = *read_ptr(1);
  position += 1;
  return v;
}

std::int16_t CPacket::pop_int16() {
  const std::uint8_t* p = read_ptr(2);
  position += 2;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

std::int32_t CPacket::pop_int32() {
  const std::uint8_t* p = read_ptr(4);
  position += 4;
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

float CPacket::pop_float() { return std::bit_cast<float>(static_cast<std::uint32_t>(pop_int32())); }

std::int32_t CPacket::pop_count32() {
  const std::int32_t start = position;
  const std::int32_t count = pop_int32();
  try {
    // Rejects a negative count or one larger than the bytes left; the handler then rewinds so the
    // count can be read again.
    read_ptr(count);
  } catch (...) {
    position = start;
    throw;
  }
  return count;
}

std::string CPacket::pop_string() {
  const std::int32_t start = position;
  const std::int16_t count = pop_int16();
  const std::uint8_t* p;
  try {
    if (count < 0) throw PacketError("CPacket: negative string count");
    p = read_ptr(count);
  } catch (...) {
    position = start;
    throw;
  }
  position += count;
  const auto n = static_cast<std::size_t>(count);
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n;) {
    const std::size_t len = utf8_sequence(p + i, n - i);
    if (len == 0) {
      // Only one byte is skipped, so decoding resumes at the next possible lead byte. A cut-off E2
      // 82 at the end gives two replacement characters.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(reinterpret_cast<const char*>(p + i), len);
      i += len;
    }
  }
  return out;
}

// Swaps the bytes only: position, size and protocol_id keep their old values. Holders of the
// earlier buffer keep it.
void CPacket::setBuffer(Bytes bytes) { buffer_ = std::make_shared<Bytes>(std::move(bytes)); }

std::string CPacket::ToString() const {
  std::ostringstream out;
  out << "owner : " << (owner ? describe_session(*owner) : std::string("none")) << "\n"
      << "buffer : byte[" << buffer_->size() << "]\n"
      << "position : " << position << "\n"
      << "size : " << size << "\n"
      << "protocol_id : " << protocol_id;
  return out.str();
}

}  // namespace Kestrel
