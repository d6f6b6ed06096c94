/*
 * Defines the named colour constants and converts colours from text and to packed 24-bit values.
 * Parse strips quotes, then reads either hex digits or a name from a table, and both routes go
 * through RGB, which scales 0..255 to 0..1. Text that fits neither form gives nullopt.
 */
#include "engine/Color.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace engine {

const Color Color::white{1, 1, 1, 1};
const Color Color::black{0, 0, 0, 1};
const Color Color::red{1, 0, 0, 1};
const Color Color::green{0, 1, 0, 1};
const Color Color::blue{0, 0, 1, 1};
const Color Color::yellow{1, 0.92f, 0.016f, 1};
const Color Color::cyan{0, 1, 1, 1};
const Color Color::magenta{1, 0, 1, 1};
const Color Color::grey{0.5f, 0.5f, 0.5f, 1};
const Color Color::clear{0, 0, 0, 0};

namespace {

// Returns -1 for a character that is not a hex digit, which Parse turns into nullopt.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Named {
  std::string_view name;
  std::uint32_t rgb;
};

// Parse compares lowered text with these names, so entries must be lower case. The values are
// separate from the constants above: "green" is 0x008000 here, while Color::green has a full green
// channel.
constexpr Named kNames[] = {
    {"aqua", 0x00ffff},   {"black", 0x000000},  {"blue", 0x0000ff},    {"brown", 0xa52a2a},
    {"cyan", 0x00ffff},   {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff}, {"green", 0x008000},
    {"grey", 0x808080},   {"gray", 0x808080},   {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
    {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"navy", 0x000080},    {"olive", 0x808000},
    {"orange", 0xffa500}, {"purple", 0x800080}, {"red", 0xff0000},     {"silver", 0xc0c0c0},
    {"teal", 0x008080},   {"white", 0xffffff},  {"yellow", 0xffff00},
};

}  // namespace

std::optional<Color> Color::Parse(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    s = s.substr(1, s.size() - 2);
  if (!s.empty() && s[0] == '#') {
    std::string_view h = s.substr(1);
    int v[8];
    // The limit of 8 keeps longer text from writing past v. Shorter text leaves the tail unset, so
    // the length checks below must come before any read.
    for (std::size_t i = 0; i < h.size() && i < 8; ++i) {
      v[i] = Hex(h[i]);
      if (v[i] < 0) return std::nullopt;
    }
    // Multiplying by 17 doubles a digit: f gives 255 and 8 gives 136, the same as ff and 88.
    if (h.size() == 3) return RGB(v[0] * 17, v[1] * 17, v[2] * 17);
    if (h.size() == 6 || h.size() == 8) {
      Color c = RGB(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
      if (h.size() == 8) c.a = (v[6] * 16 + v[7]) / 255.f;
      return c;
    }
    return std::nullopt;
  }
  std::string lower(s);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const Named& n : kNames)
    if (n.name == lower) return RGB((n.rgb >> 16) & 0xff, (n.rgb >> 8) & 0xff, n.rgb & 0xff);
  return std::nullopt;
}

std::uint32_t Color::ToRgb24() const {
  // Clamping keeps a channel outside 0..1 from spilling into its neighbour's bits. 0.5 becomes
  // 127.5 and rounds to 128, so Color::grey gives 0x808080; alpha is dropped.
  auto ch = [](float v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
  };
  return (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

}  // namespace engine
