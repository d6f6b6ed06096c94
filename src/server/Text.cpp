/*
 * Turns the bytes of names and chat lines into code points, judges or edits them there, and
 * encodes the result back to UTF-8. CheckName and CleanChatLine both decode, trim and filter, but
 * the first refuses a bad character where the second drops it. NameKey runs ICU's folding first
 * and then evens out the spaces. The functions keep no state between calls apart from a reference
 * to ICU's shared folding data.
 */
#include "server/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace RedzoneServer {

std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    // min is the smallest code point that needs this many bytes. C0 80 decodes to 0, below its min
    // of 0x80, and is refused as overlong.
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
      extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
      return std::nullopt;
    }
    // i + extra is the index of the sequence's last byte, so a text cut off inside a character
    // fails here before anything past its end is read.
    if (i + extra >= text.size()) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// Does not check its input: surrogates or values past U+10FFFF would come out as invalid UTF-8.
// The callers here pass only code points that came from DecodeUtf8.
std::string EncodeUtf8(const std::vector<char32_t>& codepoints) {
  std::string out;
  out.reserve(codepoints.size());
  for (char32_t c : codepoints) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view text) { return DecodeUtf8(text).has_value(); }

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsSpace(char32_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

namespace {

void Trim(std::vector<char32_t>& cps) {
  std::size_t begin = 0;
  while (begin < cps.size() && IsSpace(cps[begin])) ++begin;
  // Stopping at begin makes a text of nothing but spaces end up empty.
  std::size_t end = cps.size();
  while (end > begin && IsSpace(cps[end - 1])) --end;
  cps = std::vector<char32_t>(cps.begin() + static_cast<std::ptrdiff_t>(begin),
                              cps.begin() + static_cast<std::ptrdiff_t>(end));
}

bool IsMark(char32_t c) {
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & U_GC_M_MASK) != 0;
}

// The instance belongs to ICU and must not be deleted.
const icu::Normalizer2& NameFolding() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFKCCasefoldInstance(status);
  if (U_FAILURE(status) || !n) throw std::runtime_error("Unicode data for names is missing");
  return *n;
}

}  // namespace

bool IsInvisible(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  const auto mask = U_GET_GC_MASK(cp);
  constexpr auto refused = U_GC_CC_MASK | U_GC_CF_MASK | U_GC_CS_MASK | U_GC_CO_MASK |
                           U_GC_CN_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK;
  return (mask & refused) != 0 || u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
         c == 0x2800;
}

NameCheck CheckName(std::string_view raw) {
  auto cps = DecodeUtf8(raw);
  if (!cps) return {NameProblem::BadEncoding, {}};
  // Trimming comes before the checks, so a tab or line break at either end is removed, while one
  // inside the name is refused as a control character.
  Trim(*cps);
  for (std::size_t i = 0; i < cps->size(); ++i) {
    const char32_t c = (*cps)[i];
    if (IsControl(c)) return {NameProblem::ControlCharacter, {}};
    if (IsInvisible(c)) return {NameProblem::InvisibleCharacter, {}};
    // A mark with no base of its own draws over whatever is shown before it.
    if (IsMark(c) && (i == 0 || IsSpace((*cps)[i - 1]))) return {NameProblem::LoneMark, {}};
  }
  // Length is counted after trimming and in code points, and a bad character is reported ahead of
  // a bad length.
  if (cps->size() < kNameMinLength) return {NameProblem::TooShort, {}};
  if (cps->size() > kNameMaxLength) return {NameProblem::TooLong, {}};
  return {NameProblem::None, EncodeUtf8(*cps)};
}

std::string NameKey(std::string_view name) {
  static const icu::Normalizer2& folding = NameFolding();
  UErrorCode status = U_ZERO_ERROR;
  const auto text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  const icu::UnicodeString folded = folding.normalize(text, status);
  if (U_FAILURE(status)) return std::string(name);
  std::string utf8;
  folded.toUTF8String(utf8);
  auto cps = DecodeUtf8(utf8);
  if (!cps) return utf8;
  std::vector<char32_t> key;
  key.reserve(cps->size());
  for (char32_t c : *cps) {
    if (IsSpace(c)) {
      // Leading and trailing runs shrink to one space but are not removed; CheckName's trimming
      // does that.
      if (!key.empty() && key.back() == U' ') continue;
      c = U' ';
    }
    key.push_back(c);
  }
  return EncodeUtf8(key);
}

std::string CleanChatLine(std::string_view raw, std::size_t maxLength) {
  auto cps = DecodeUtf8(raw);
  if (!cps) return {};
  std::vector<char32_t> kept;
  kept.reserve(cps->size());
  for (char32_t c : *cps)
    if (!IsControl(c)) kept.push_back(c);
  Trim(kept);
  if (kept.size() > maxLength) {
    kept.resize(maxLength);
    // The cut can leave a space at the end: "ab cd" cut to 3 is "ab ", stored as "ab".
    Trim(kept);
  }
  return EncodeUtf8(kept);
}

}  // namespace RedzoneServer
