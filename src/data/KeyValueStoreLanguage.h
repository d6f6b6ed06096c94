#pragma once

#include "data/KeyValueStore.h"
#include "data/LanguageStore.h"

namespace Data {

// The display language kept in the save store under "lang", as its integer value.
class KeyValueStoreLanguage final : public ILanguageStore {
 public:
  explicit KeyValueStoreLanguage(KeyValueStore& store) : store_(store) {}
  std::optional<GameStruct::Language> LoadLanguage() override;
  void SaveLanguage(GameStruct::Language language) override;

 private:
  KeyValueStore& store_;
};

}  // namespace Data
