#pragma once

// Checks and clean-ups for the texts players send: names and chat lines.
// Everything here works on UTF-8 and counts code points, not bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RedzoneServer {

// Code points of valid UTF-8 (no overlongs, surrogates or values past
// U+10FFFF); nullopt for anything else.
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text);
std::string EncodeUtf8(const std::vector<char32_t>& codepoints);
bool IsValidUtf8(std::string_view text);

// C0, DEL and C1 controls.
bool IsControl(char32_t c);

// Spaces trimmed from names and chat lines (ASCII and Unicode spaces).
bool IsSpace(char32_t c);

inline constexpr std::size_t kNameMinLength = 2;
inline constexpr std::size_t kNameMaxLength = 12;

enum class NameProblem { None, BadEncoding, TooShort, TooLong, ControlCharacter };

struct NameCheck {
  NameProblem problem = NameProblem::None;
  std::string name;  // the trimmed name, when problem is None
};

// Trims the name and checks length and characters.
NameCheck CheckName(std::string_view raw);

// The form two names are compared in for uniqueness: simple case folding of
// Latin, Greek, Cyrillic and fullwidth Latin letters.
std::string NameKey(std::string_view name);

// A chat line as it is stored: controls removed, trimmed, cut to maxLength
// code points. Empty when nothing is left. Expects valid UTF-8.
std::string CleanChatLine(std::string_view raw, std::size_t maxLength);

}  // namespace RedzoneServer
