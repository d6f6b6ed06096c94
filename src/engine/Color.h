#pragma once
// RGBA colour with float channels in 0..1, as the screens specify them.
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;

  static constexpr Color RGB(int r8, int g8, int b8) { return {r8 / 255.f, g8 / 255.f, b8 / 255.f, 1}; }
  static constexpr Color Grey(float v) { return {v, v, v, 1}; }
  // "#rgb", "#rrggbb", "#rrggbbaa" or a colour name (red, white, grey, ...).
  static std::optional<Color> Parse(std::string_view s);
  // 0xRRGGBB, channels rounded.
  std::uint32_t ToRgb24() const;
  bool invisible() const { return a < 0.01f; }
  Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  friend bool operator==(const Color& x, const Color& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
  }

  static const Color white, black, red, green, blue, yellow, cyan, magenta, grey, clear;
};

}  // namespace engine
