#pragma once

// A cell of a map grid: X is the column (east is +), Y the row (south is +).

#include <cstddef>
#include <cstdint>
#include <functional>

namespace GameStruct {

struct Point {
  int32_t X = 0;
  int32_t Y = 0;

  constexpr Point() = default;
  constexpr Point(int32_t x, int32_t y) : X(x), Y(y) {}

  // Grid distance |X| + |Y| (not the straight-line one). Summed in 64 bits so
  // the extreme coordinates cannot overflow.
  float Length() const;

  // Component-wise; wraps around like the server's int arithmetic instead of
  // overflowing.
  friend Point operator+(Point a, Point b);
  friend Point operator-(Point a, Point b);
  friend constexpr bool operator==(Point a, Point b) = default;
};

}  // namespace GameStruct

template <>
struct std::hash<GameStruct::Point> {
  std::size_t operator()(GameStruct::Point p) const noexcept {
    const uint64_t packed = (static_cast<uint64_t>(static_cast<uint32_t>(p.X)) << 32) |
                            static_cast<uint32_t>(p.Y);
    return std::hash<uint64_t>{}(packed);
  }
};
