#pragma once
// Texts and number formats of the game screen.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace UI::GameText {

// The localized text of key; the key itself without a text holder.
std::string Get(std::string_view key);
// The text of key with its numbered placeholders filled.
std::string Value(std::string_view key, const std::vector<std::string>& values);
// Numbers as the screen writes them: "0" rounds to a whole number (halves away
// from zero), "0.0" and "0.00" to one and two decimals. A value that is not a
// number (a weapon with no speed) reads 0.
std::string F0(double v);
std::string F1(double v);
std::string F2(double v);

// What the screen shows of a figure a server sent. The values themselves are
// applied as sent; only their display stays within the range the game gives
// them (a bar between empty and full, a count not below zero).
double Within(double v, double low, double high);  // not a number: low
std::string Count(int64_t n);                      // "0" for anything below

// Shortened to `width` display cells, ending in "…" when cut.
std::string Fit(std::string_view text, int width);
// Each blank-separated word shortened to `width`, so wrapping the result at
// `width` never breaks a word in two (Chinese and Japanese words, which wrap
// between any two characters, stay whole).
std::string FitWords(std::string_view text, int width);
// The text of key with `name` as @0 and `figure` as @1 in `rows` rows of
// `width` cells: the figure stays whole and the name gives way. With two rows
// the part after the name moves to the second one when the whole is too wide.
std::string FitNamed(std::string_view key, const std::string& name, const std::string& figure, int width, int rows);

}  // namespace UI::GameText
