/*
 * Turns tagged UTF-8 into glyphs, each with a cell width and an index into a table of distinct
 * styles, then cuts them into lines. ParseRichText offers each '<' to ApplyTag, which updates the
 * running StyleState; a refused tag is decoded as ordinary text. WrapGlyphs returns index ranges
 * into the glyph vector, so its spans fit only the vector they were made from.
 */
#include "engine/RichText.h"

#include <algorithm>
#include <string_view>

#include "engine/Surface.h"
#include "engine/Unicode.h"

namespace engine {

namespace {

// Colours form a stack so that closing one brings back the one around it. Bold and italic are
// depth counts: in <b><b>x</b>y</b> the y is still bold.
struct StyleState {
  std::vector<Color> colors;
  int bold = 0;
  int italic = 0;
};

// Reuses an equal entry if there is one, so repeated tags do not grow the table; back in unstyled
// text this finds entry 0 again.
std::uint16_t StyleIndex(StyledText& out, const StyleState& st) {
  GlyphStyle s;
  if (!st.colors.empty()) s.color = st.colors.back();
  if (st.bold > 0) s.attrs |= kBold;
  if (st.italic > 0) s.attrs |= kItalic;
  for (std::size_t i = 0; i < out.styles.size(); ++i) {
    const GlyphStyle& o = out.styles[i];
    if (o.attrs == s.attrs && o.color.has_value() == s.color.has_value() && (!s.color || *o.color == *s.color))
      return static_cast<std::uint16_t>(i);
  }
  out.styles.push_back(s);
  return static_cast<std::uint16_t>(out.styles.size() - 1);
}

// Applies the tag at text[i] (text[i] == '<') and returns its length, or 0 if
// it is not a tag we know.
std::size_t ApplyTag(std::string_view text, std::size_t i, StyleState& st, bool& noparse) {
  std::size_t close = text.find('>', i);
  if (close == std::string_view::npos) return 0;
  std::string_view tag = text.substr(i + 1, close - i - 1);
  std::size_t len = close - i + 1;
  if (noparse) {
    if (tag == "/noparse") {
      noparse = false;
      return len;
    }
    return 0;
  }
  if (tag == "noparse") {
    noparse = true;
    return len;
  }
  if (tag == "b") return ++st.bold, len;
  if (tag == "/b") return st.bold = std::max(0, st.bold - 1), len;
  if (tag == "i") return ++st.italic, len;
  if (tag == "/i") return st.italic = std::max(0, st.italic - 1), len;
  if (tag == "/color") {
    if (!st.colors.empty()) st.colors.pop_back();
    return len;
  }
  if (tag.substr(0, 6) == "color=") {
    // A colour that does not parse falls through to the final return, and the tag is shown as
    // text.
    if (auto c = Color::Parse(tag.substr(6))) {
      st.colors.push_back(*c);
      return len;
    }
  }
  return 0;
}

}  // namespace

StyledText ParseRichText(std::string_view text, bool rich) {
  StyledText out;
  out.styles.push_back({});
  out.glyphs.reserve(text.size());
  StyleState st;
  bool noparse = false;
  std::uint16_t style = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (rich && text[i] == '<') {
      if (std::size_t n = ApplyTag(text, i, st, noparse)) {
        i += n;
        style = StyleIndex(out, st);
        continue;
      }
    }
    char32_t cp = DecodeUtf8(text, i);
    if (cp == U'\t') cp = U' ';
    if (cp == U'\r') continue;
    // Zero-width characters from 0x300 up, such as combining accents, are kept with width 0 and
    // stay with the character before them.
    if (cp != U'\n' && CharWidth(cp) == 0 && (cp < 0x300)) continue;  // control characters are never drawn
    out.glyphs.push_back({cp, static_cast<std::uint8_t>(cp == U'\n' ? 0 : CharWidth(cp)), style});
  }
  return out;
}

std::string EscapeRichText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Traced through the parser, the inner '<' reads up to the next '>' as the tag "</noparse",
    // which is no match, so it is shown; the '<' after it then closes the block.
    if (c == '<')
      out += "<noparse><</noparse>";
    else
      out += c;
  }
  return out;
}

std::string StripRichText(std::string_view text) {
  StyledText st = ParseRichText(text, true);
  std::string out;
  for (const Glyph& g : st.glyphs) AppendUtf8(out, g.ch);
  return out;
}

namespace {

bool IsBlank(const Glyph& g) { return g.ch == U' ' || g.ch == 0x3000; }

// Korean wraps at blanks like Latin; Chinese and Japanese between any two
// characters.
bool IsHangul(char32_t c) {
  return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
}

bool BreaksAround(const Glyph& g) { return g.width == 2 && !IsHangul(g.ch); }

// Closing marks never open a line and opening ones never end it: a full
// stop is carried over with the character before it.
bool NoLineStart(char32_t c) {
  static constexpr std::u32string_view kClosers = U"。、，．！？：；）」』】〕〉》〙〗・ー…‥ヽヾゝゞ々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ.,!?:;)]}";
  return kClosers.find(c) != std::u32string_view::npos;
}
bool NoLineEnd(char32_t c) {
  static constexpr std::u32string_view kOpeners = U"「『（【〔〈《〘〖([{";
  return kOpeners.find(c) != std::u32string_view::npos;
}

// Needs j >= 1. After a blank the punctuation rules do not apply, so a break is allowed there even
// before a closing mark.
bool CanBreakBefore(const std::vector<Glyph>& gl, std::size_t j) {
  const Glyph& prev = gl[j - 1];
  const Glyph& cur = gl[j];
  if (cur.width == 0) return false;  // a mark stays with its character
  if (!IsBlank(prev) && (NoLineStart(cur.ch) || NoLineEnd(prev.ch))) return false;
  return IsBlank(prev) || IsBlank(cur) || BreaksAround(prev) || BreaksAround(cur);
}

// Blanks where a line was wrapped are dropped; a line's own trailing blanks
// stay (a label may pad itself).
void Emit(std::vector<LineSpan>& out, const std::vector<Glyph>& gl, std::size_t b, std::size_t e, bool wrapped) {
  while (wrapped && e > b && IsBlank(gl[e - 1])) --e;
  int w = 0;
  for (std::size_t k = b; k < e; ++k) w += gl[k].width;
  out.push_back({b, e, w});
}

}  // namespace

std::vector<LineSpan> WrapGlyphs(const std::vector<Glyph>& gl, int width, bool wrap) {
  std::vector<LineSpan> out;
  if (gl.empty()) return out;
  std::size_t s = 0;
  while (true) {
    std::size_t e = s;
    while (e < gl.size() && gl[e].ch != U'\n') ++e;
    // A width of zero or less switches wrapping off, as no glyph could fit.
    if (!wrap || width <= 0) {
      Emit(out, gl, s, e, false);
    } else if (s == e) {
      out.push_back({s, e, 0});
    } else {
      std::size_t i = s;
      bool first = true;
      while (i < e) {
        // Blanks are skipped only on continuation lines; the first line keeps its indentation.
        if (!first)
          while (i < e && IsBlank(gl[i])) ++i;
        if (i == e) break;
        first = false;
        int col = 0;
        std::size_t j = i;
        std::size_t lastBreak = 0;
        while (j < e) {
          // Noted before the overflow test, so a break right before the glyph that does not fit
          // still counts. With width 5, "ab cdef" overflows at 'e' with lastBreak 3, giving "ab"
          // and "cdef".
          if (j > i && CanBreakBefore(gl, j)) lastBreak = j;
          // Requiring j > i puts at least one glyph on each line, so the loop advances even when a
          // glyph is wider than the line. Zero-width marks never overflow.
          if (col + gl[j].width > width && j > i && gl[j].width > 0) break;
          col += gl[j].width;
          ++j;
        }
        if (j == e) {
          Emit(out, gl, i, e, false);
          break;
        }
        // Without a break point the word is cut where it overflows: "abcdefg" at width 4 gives
        // "abcd" and "efg".
        std::size_t end = (lastBreak > i) ? lastBreak : j;
        Emit(out, gl, i, end, true);
        i = end;
      }
    }
    if (e >= gl.size()) break;
    s = e + 1;
    // "a\n" gives the spans 0..1 and 2..2; without this the outer loop would have to handle a
    // start at the very end.
    if (s == gl.size()) {  // a trailing newline ends with an empty line
      out.push_back({s, s, 0});
      break;
    }
  }
  return out;
}

}  // namespace engine
