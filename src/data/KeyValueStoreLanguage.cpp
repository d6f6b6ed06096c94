/*
 * Loads and saves the display language as an integer in the save store; a failed write is logged
 * here and the caller is not told.
 */
#include "data/KeyValueStoreLanguage.h"

#include <cstdint>

#include <spdlog/spdlog.h>

namespace Data {

namespace {
constexpr const char* kLangKey = "lang";
}

std::optional<GameStruct::Language> KeyValueStoreLanguage::LoadLanguage() {
  const auto raw = store_.GetInt(kLangKey);
  if (!raw) return std::nullopt;
  // An integer that names no language is treated as never chosen.
  if (*raw < INT32_MIN || *raw > INT32_MAX || !GameStruct::IsEnumValue<GameStruct::Language>(static_cast<int32_t>(*raw)))
    return std::nullopt;
  // The range test runs before the narrowing cast, so 4294967297 is refused instead of wrapping to
  // 1.
  return static_cast<GameStruct::Language>(*raw);
}

void KeyValueStoreLanguage::SaveLanguage(GameStruct::Language language) {
  try {
    store_.SetInt(kLangKey, static_cast<int32_t>(language));
  } catch (const StoreError& e) {
    spdlog::error("{}", e.what());
  }
}

}  // namespace Data
