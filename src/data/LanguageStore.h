#pragma once

#include <optional>

#include "model/Enums.h"

namespace Data {

// Where the chosen display language is kept between runs (the save store's "lang").
struct ILanguageStore {
  virtual ~ILanguageStore() = default;
  // The saved language, if one was ever saved.
  virtual std::optional<GameStruct::Language> LoadLanguage() = 0;
  // Writes the language at once.
  virtual void SaveLanguage(GameStruct::Language) = 0;
};

}  // namespace Data
