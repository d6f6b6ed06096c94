/*
 * Helpers shared by the nrbf tests: loading fixture bytes, finding a byte pattern in them and
 * building little-endian integers for patches. Failures throw, so a missing file or pattern stops
 * the test that needed it.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace NrbfTest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Fixture(const std::string& name) {
  const std::string path = std::string(REDZONE_FIXTURES_DIR) + "/nrbf/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Offset of the first occurrence of needle in hay; throws when absent.
inline std::size_t Find(const Bytes& hay, const Bytes& needle, std::size_t from = 0) {
  // Adding on the left avoids an unsigned subtraction that would wrap when needle is longer than
  // hay.
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i)
    if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<std::ptrdiff_t>(i)))
      return i;
  throw std::runtime_error("pattern not found");
}

inline Bytes Le32(std::int32_t v) {
  // Converting to unsigned first makes the shifts plain bit moves: -7 becomes f9 ff ff ff.
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
          static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

}  // namespace NrbfTest
