/*
 * Builds a frame from an id and payload bytes, cuts the payload out of a built packet, and turns a
 * run-time id into the typed round trip for its message.
 */
#include "messages/RoundTrip.h"

#include <algorithm>

namespace Messages {

Kestrel::CPacket ReceivedFrame(std::int16_t id, std::span<const std::uint8_t> payload) {
  Kestrel::CPacket::Bytes bytes(6 + payload.size());
  const auto length = static_cast<std::uint32_t>(bytes.size());
  // Little-endian total length, header included: a 3-byte payload gives 9, stored as 09 00 00 00.
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
  bytes[4] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(id));
  bytes[5] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(id) >> 8);
  std::copy(payload.begin(), payload.end(), bytes.begin() + 6);
  return Kestrel::CPacket(std::move(bytes), nullptr);
}

std::span<const std::uint8_t> Payload(const Kestrel::CPacket& built) {
  // The end comes from position, not the buffer size; position must be at least 6.
  return std::span<const std::uint8_t>(built.buffer()).subspan(6, static_cast<std::size_t>(built.position - 6));
}

RoundTripOutcome RoundTrip(PROTOCOL id, const Context& context, std::span<const std::uint8_t> payload) {
  RoundTripOutcome out;
  ForEachMessage([&](auto m) {
    using M = decltype(m);
    if (M::Id == id) out = RoundTrip<M>(context, payload);
  });
  return out;
}

}  // namespace Messages
