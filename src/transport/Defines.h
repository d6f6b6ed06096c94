#pragma once
#include <cstddef>
#include <cstdint>

namespace Kestrel {

struct Defines {
  // Size of the int32 length that starts every frame.
  static constexpr std::int16_t HEADERSIZE = 4;
  // Length header plus the int16 protocol id: the shortest valid frame.
  static constexpr std::int32_t MIN_FRAME_SIZE = 6;
};

// Capacity of a packet built for sending, and the reassembly window.
inline constexpr std::int32_t PACKET_BUFFER_SIZE = 61440;

// System message ids, handled inside the session and never given to the game.
inline constexpr std::int16_t SYS_CLOSE_REQ = 0;
inline constexpr std::int16_t SYS_CLOSE_ACK = -1;
inline constexpr std::int16_t SYS_START_HEARTBEAT = -2;
inline constexpr std::int16_t SYS_UPDATE_HEARTBEAT = -3;

}  // namespace Kestrel
