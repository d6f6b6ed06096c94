/*
 * Looks up the game's texts, formats figures, and shortens strings to a number of terminal
 * columns. Widths are display columns, not bytes or characters, so a wide character counts as two.
 * FitWords and FitNamed both build on Fit, which does the actual cutting.
 */
#include "ui/game/GameText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/DataText.h"
#include "engine/Unicode.h"
#include "session/Session.h"

namespace UI::GameText {

std::string Get(std::string_view key) {
  // Without a loaded text table the key itself is returned, so callers still get something to
  // show.
  if (!Redzone::Find(&Redzone::Session::text)) return std::string(key);
  return Redzone::Session::Current().Texts().GetText(key);
}

std::string Value(std::string_view key, const std::vector<std::string>& values) {
  if (!Redzone::Find(&Redzone::Session::text)) return std::string(key);
  return Redzone::Session::Current().Texts().GetTextValue(key, values);
}

namespace {
std::string Fixed(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  const double scale = std::pow(10.0, decimals);
  // Rounding first sends halves away from zero: 2.5 with no decimals gives "3", where printf alone
  // would normally print "2".
  double r = std::round(v * scale) / scale;
  // Negative zero compares equal to 0 and is replaced by it: -0.04 with one decimal prints "0.0".
  if (r == 0) r = 0;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  return buf;
}
}  // namespace

std::string F0(double v) { return Fixed(v, 0); }
std::string F1(double v) { return Fixed(v, 1); }
std::string F2(double v) { return Fixed(v, 2); }

double Within(double v, double low, double high) {
  if (std::isnan(v)) return low;
  // Reversed bounds collapse to the lower one, so Within(5, 3, 1) gives 3.
  if (high < low) high = low;
  return v < low ? low : (v > high ? high : v);
}

std::string Count(int64_t n) { return std::to_string(n < 0 ? 0 : n); }

std::string Fit(std::string_view text, int width) {
  if (engine::DisplayWidth(text) <= width) return std::string(text);
  if (width <= 0) return {};
  std::string out;
  int used = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = engine::DecodeUtf8(text, i);
    const int w = engine::CharWidth(c);
    // One column stays reserved for the ellipsis: "abcdef" at width 4 becomes "abc…". A wide
    // character that would cross the limit is dropped whole, so the result may be a column short.
    if (used + w > width - 1) break;
    engine::AppendUtf8(out, c);
    used += w;
  }
  return out + "…";
}

namespace {
// Chinese and Japanese wrap between any two characters, so a long word of
// theirs is never broken mid-word; Korean, like Latin, wraps at blanks.
bool WrapsAnywhere(std::string_view word) {
  for (std::size_t i = 0; i < word.size();) {
    const char32_t c = engine::DecodeUtf8(word, i);
    // Hangul is also two columns wide, so width alone cannot decide and its ranges are excluded by
    // code point.
    const bool hangul = (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
    if (engine::CharWidth(c) == 2 && !hangul) return true;
  }
  return false;
}
}  // namespace

std::string FitWords(std::string_view text, int width) {
  std::string out;
  std::size_t start = 0;
  // The `<=` gives a trailing blank one more, empty word, so that blank is kept; repeated blanks
  // survive the same way.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (start > 0) out += ' ';
    const std::string_view word = text.substr(start, end - start);
    out += WrapsAnywhere(word) ? std::string(word) : Fit(word, width);
    start = end + 1;
  }
  return out;
}

std::string FitNamed(std::string_view key, const std::string& name, const std::string& figure, int width, int rows) {
  std::string whole = Value(key, {name, figure});
  if (engine::DisplayWidth(whole) <= width) return whole;
  // Formats the text again with a control character in place of the name, which shows where the
  // translation puts it. Only the name is then cut, and the figure stays whole.
  const std::string marked = Value(key, {"\x1f", figure});
  const std::size_t at = marked.find('\x1f');
  if (at == std::string::npos) return Fit(whole, width * std::max(rows, 1));
  const std::string before = marked.substr(0, at);
  std::string after = marked.substr(at + 1);
  if (rows >= 2) {
    // The middle dot is two bytes in UTF-8, which is why the loop erases two for it and one for a
    // blank.
    std::string second = after;
    // The separator between name and figure is not needed at a row's start.
    while (!second.empty() && (second[0] == ' ' || second.rfind("·", 0) == 0)) second.erase(0, second[0] == ' ' ? 1 : 2);
    if (engine::DisplayWidth(second) <= width) return Fit(before + name, width) + "\n" + second;
  }
  // With width 20, nothing before the name and " · 12" after it, 15 columns remain for the name.
  // When none remain it still gets one, so a longer name shrinks to "…" and the line may exceed
  // the width.
  const int room = width - engine::DisplayWidth(before) - engine::DisplayWidth(after);
  return before + Fit(name, std::max(room, 1)) + after;
}

}  // namespace UI::GameText
