#include "server/Text.h"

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
    if (i + extra >= text.size()) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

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
  std::size_t end = cps.size();
  while (end > begin && IsSpace(cps[end - 1])) --end;
  cps = std::vector<char32_t>(cps.begin() + static_cast<std::ptrdiff_t>(begin),
                              cps.begin() + static_cast<std::ptrdiff_t>(end));
}

char32_t FoldCase(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // Latin-1 letters
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
      c != 0x17F) {
    // Latin Extended-A pairs: even/odd below U+0138, odd/even from U+0139 to U+0148,
    // even/odd again from U+014A.
    if (c < 0x138 || (c >= 0x14A && c <= 0x177)) return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c == 0x178) return 0xFF;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;  // Greek capitals
  if (c == 0x3C2) return 0x3C3;                                  // final sigma
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;                 // Cyrillic А-Я
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;                 // Cyrillic Ѐ-Џ
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;               // fullwidth Ａ-Ｚ
  return c;
}

}  // namespace

NameCheck CheckName(std::string_view raw) {
  auto cps = DecodeUtf8(raw);
  if (!cps) return {NameProblem::BadEncoding, {}};
  Trim(*cps);
  for (char32_t c : *cps)
    if (IsControl(c)) return {NameProblem::ControlCharacter, {}};
  if (cps->size() < kNameMinLength) return {NameProblem::TooShort, {}};
  if (cps->size() > kNameMaxLength) return {NameProblem::TooLong, {}};
  return {NameProblem::None, EncodeUtf8(*cps)};
}

std::string NameKey(std::string_view name) {
  auto cps = DecodeUtf8(name);
  if (!cps) return std::string(name);
  for (char32_t& c : *cps) c = FoldCase(c);
  return EncodeUtf8(*cps);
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
    Trim(kept);
  }
  return EncodeUtf8(kept);
}

}  // namespace RedzoneServer
