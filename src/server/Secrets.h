#pragma once

// Player identifiers are bearer secrets: whoever presents one logs in as that
// account. They are made from the system's random source, stored only as a
// SHA-256 digest and shown in logs only as a short prefix.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace RedzoneServer {

std::array<uint8_t, 32> Sha256(std::string_view data);
std::string Sha256Hex(std::string_view data);

// A fresh 128-bit identifier: 32 lowercase hex digits.
std::string NewGuid();

// What a log line may show of an identifier.
std::string GuidForLog(std::string_view guid);

// Equality that takes the same time wherever the texts first differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace RedzoneServer
