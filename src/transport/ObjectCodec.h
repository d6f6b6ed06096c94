#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace Kestrel {

// Specialised by the library that knows T (the binary-record library does
// GameStruct::Item and GameStruct::NearZone), so the transport never links the game.
template <class T> struct ObjectCodec;  // primary template left undefined

// A specialisation provides:
//   static bool decode(std::span<const std::uint8_t> deflated, T& out);  // false on any failure
//   static std::vector<std::uint8_t> encode(const T& value);             // raw DEFLATE bytes

}  // namespace Kestrel
