#pragma once
// UTF-8 decoding and display widths in terminal cells (wide East Asian
// characters take two cells, combining marks none).
#include <string>
#include <string_view>

namespace engine {

// Decodes one code point at s[i] and advances i; invalid bytes give U+FFFD.
char32_t DecodeUtf8(std::string_view s, std::size_t& i);
void AppendUtf8(std::string& out, char32_t cp);
std::u32string ToU32(std::string_view s);
std::string ToUtf8(std::u32string_view s);

// 0, 1 or 2 cells. Control characters count 0 (they are never drawn).
int CharWidth(char32_t cp);
int DisplayWidth(std::string_view utf8);

}  // namespace engine
