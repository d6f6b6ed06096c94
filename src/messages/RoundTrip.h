#pragma once

// Reads bytes as one message kind and writes what was read back out: the
// check that the field list reads and writes the same layout. Used by the
// fuzz target and the tests.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "messages/Catalogue.h"

namespace Messages {

struct RoundTripOutcome {
  bool decoded = false;      // the bytes read as the message (exact texts)
  std::size_t consumed = 0;  // payload bytes the read took
  std::string problem;       // empty unless writing back differs from what was read
};

// A received frame holding `payload` under the message id `id`.
Kestrel::CPacket ReceivedFrame(std::int16_t id, std::span<const std::uint8_t> payload);

// The payload bytes of a built packet (after the id).
std::span<const std::uint8_t> Payload(const Kestrel::CPacket& built);

template <class M> RoundTripOutcome RoundTrip(const Context& context, std::span<const std::uint8_t> payload) {
  RoundTripOutcome out;
  M exact{};
  SetContext(exact, context);
  Kestrel::CPacket frame = ReceivedFrame(static_cast<std::int16_t>(M::Id), payload);
  M lenient = exact;
  Kestrel::CPacket again = frame;
  const bool lenientOk = static_cast<bool>(lenient.Read(again, Text::Lenient));
  if (!exact.Read(frame, Text::Exact)) {
    // Lenient texts may accept more, but never less.
    return out;
  }
  out.decoded = true;
  out.consumed = static_cast<std::size_t>(frame.position - 6);
  if (!lenientOk || again.position != frame.position) {
    out.problem = "the lenient read took other bytes";
    return out;
  }
  const Kestrel::CPacket written = exact.Build();
  const auto bytes = Payload(written);
  const auto taken = payload.first(out.consumed);
  if (bytes.size() != taken.size() || !std::equal(bytes.begin(), bytes.end(), taken.begin()))
    out.problem = "writing back gave " + std::to_string(bytes.size()) + " other bytes for " +
                  std::to_string(taken.size()) + " read";
  return out;
}

// The same by id; an id without a message decodes nothing.
RoundTripOutcome RoundTrip(PROTOCOL id, const Context& context, std::span<const std::uint8_t> payload);

}  // namespace Messages
