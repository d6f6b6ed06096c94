#pragma once
// Rich-text parsing and wrapping by display width.
//
// Tags: <color=red>, <color=#e2000b>, <color=#e2000b80>, </color>, <b>, </b>,
// <i>, </i>, <noparse>...</noparse>. Anything else that looks like a tag is
// shown as it stands. In plain mode nothing is a tag.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Color.h"

namespace engine {

struct Glyph {
  char32_t ch = 0;
  std::uint8_t width = 0;  // cells; '\n' and marks are 0
  std::uint16_t style = 0;
};

struct GlyphStyle {
  std::optional<Color> color;  // none: the widget's colour
  std::uint8_t attrs = 0;
};

struct StyledText {
  std::vector<Glyph> glyphs;
  std::vector<GlyphStyle> styles;  // styles[0] is the plain style
};

StyledText ParseRichText(std::string_view text, bool rich);

// A text with every '<' protected, for player-supplied strings placed inside
// rich text.
std::string EscapeRichText(std::string_view text);
// The text without its tags (what a rich text shows).
std::string StripRichText(std::string_view text);

struct LineSpan {
  std::size_t begin = 0;
  std::size_t end = 0;  // exclusive; blanks at a wrap point removed
  int width = 0;
};

// Breaks at '\n' and, when wrapping, at blanks and around Chinese and Japanese
// characters (Korean words, like Latin ones, break at blanks) so
// no line is wider than `width` (a single character wider than the line is
// kept on a line of its own). Never splits a character.
std::vector<LineSpan> WrapGlyphs(const std::vector<Glyph>& glyphs, int width, bool wrap);

}  // namespace engine
