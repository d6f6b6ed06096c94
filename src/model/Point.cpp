/*
 * Does Point's sums in 64-bit or unsigned types, so no coordinate causes signed overflow.
 */
#include "model/Point.h"

#include <cstdlib>

namespace GameStruct {

float Point::Length() const {
  // Widened before llabs, because the absolute value of -2147483648 does not fit in int32_t.
  return static_cast<float>(std::llabs(static_cast<int64_t>(X)) +
                            std::llabs(static_cast<int64_t>(Y)));
}

namespace {
// Conversion is modulo 2^32: 2147483647 + 1 comes back as -2147483648.
int32_t Wrap(uint32_t bits) { return static_cast<int32_t>(bits); }
}  // namespace

Point operator+(Point a, Point b) {
  return {Wrap(static_cast<uint32_t>(a.X) + static_cast<uint32_t>(b.X)),
          Wrap(static_cast<uint32_t>(a.Y) + static_cast<uint32_t>(b.Y))};
}

Point operator-(Point a, Point b) {
  return {Wrap(static_cast<uint32_t>(a.X) - static_cast<uint32_t>(b.X)),
          Wrap(static_cast<uint32_t>(a.Y) - static_cast<uint32_t>(b.Y))};
}

}  // namespace GameStruct
