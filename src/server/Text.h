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

enum class NameProblem {
  None,
  BadEncoding,
  TooShort,
  TooLong,
  ControlCharacter,
  InvisibleCharacter,  // format, separator, private, unassigned or blank-looking
  LoneMark,            // a combining mark with no letter before it
};

// Characters a name may not hold because they draw nothing, reorder the text
// around them or have no meaning yet: general categories Cc, Cf, Cs, Co, Cn,
// Zl and Zp, every default-ignorable code point (zero-width characters, soft
// hyphen, variation selectors, Hangul fillers, tags) and the blank braille
// pattern.
bool IsInvisible(char32_t c);

struct NameCheck {
  NameProblem problem = NameProblem::None;
  std::string name;  // the trimmed name, when problem is None
};

// Trims the name and checks length and characters: no controls, nothing
// invisible, and a combining mark only after a letter, digit or symbol.
NameCheck CheckName(std::string_view raw);

// The form two names are compared in for uniqueness: compatibility
// normalisation with full case folding (NFKC_Casefold), so fullwidth letters,
// ligatures and case variants ("Ａlice", "ﬁsh", "STRASSE" for "straße") meet
// their plain twins; runs of spaces count as one space. Expects valid UTF-8.
std::string NameKey(std::string_view name);

// A chat line as it is stored: controls removed, trimmed, cut to maxLength
// code points. Empty when nothing is left. Expects valid UTF-8.
std::string CleanChatLine(std::string_view raw, std::size_t maxLength);

}  // namespace RedzoneServer
