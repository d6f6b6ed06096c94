#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/LanguageStore.h"
#include "model/Enums.h"

namespace Data {

// A localization table that cannot be read: the message names the file and the entry.
class LocalizationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Looks up one environment variable; nullptr when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

// The language of a POSIX locale name such as "ko_KR.UTF-8", "zh_TW" or "zh-Hans".
// Chinese needs a script or a region to tell simplified from traditional; without
// one, and for every other language, the answer is ENGLISH.
GameStruct::Language LanguageOfLocale(std::string_view locale);

// The system language from the locale environment: the first set one of LANGUAGE
// (its first entry), LC_ALL, LC_MESSAGES and LANG.
GameStruct::Language SystemLanguage(const EnvLookup& env);

// The process environment, for SystemLanguage.
const char* ProcessEnv(const char* name);

// Element of a localization entry that holds the text of a language ("kor", "eng", ...).
const char* LanguageElement(GameStruct::Language lang);

class LocalizationLoader;

// The localized texts of one language, read once at start-up.
class DataText {
 public:
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  using TextMap = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

  // Tables in reading order; later entries replace earlier ones with the same key.
  static constexpr const char* kTables[] = {
      "Data/localization_zone", "Data/localization_ref", "Data/localization_help",
      "Data/localization"};

  // Chooses the language (the saved one, else the system's, which is saved at once)
  // and reads the tables from dataDir ("Data/x" is dataDir/x.xml).
  DataText(ILanguageStore& store, std::filesystem::path dataDir, const EnvLookup& env = ProcessEnv);
  // The same from tables already being read; only the chosen language is kept.
  DataText(ILanguageStore& store, LocalizationLoader& loader, const EnvLookup& env = ProcessEnv);
  // Reads the tables of a given language; nothing is saved.
  DataText(GameStruct::Language lang, std::filesystem::path dataDir);
  DataText(const DataText&) = delete;
  DataText& operator=(const DataText&) = delete;

  // The saved language, or the system language saved at once.
  static GameStruct::Language ChooseLanguage(ILanguageStore& store, const EnvLookup& env);

  // Loads the four tables for lang; throws LocalizationError on a broken table.
  void ReadLocalization();

  // The text of key after the particle rule; the key itself when there is none.
  std::string GetText(std::string_view key) const;
  // The text of key with @0, @1, ... filled from values, after the particle rule;
  // the key itself when there is no text or fewer values than "@" signs.
  std::string GetTextValue(std::string_view key, const std::vector<std::string>& values) const;
  // Picks the form of each Korean particle marker ("(이)가", ...) after the syllable before it.
  static std::string ReplaceJosa(std::string_view text);

  bool HasText(std::string_view key) const;
  const TextMap& Texts() const { return aliasData_; }

  // The lobby's language option: saved at once; the tables stay as loaded until the
  // next start.
  void SetLanguage(GameStruct::Language value);

  GameStruct::Language lang;

 private:
  std::filesystem::path dataDir_;
  ILanguageStore* store_ = nullptr;
  TextMap aliasData_;
};

// The localization tables read on workers from the moment this is made:
// parsing needs no language, so it runs while the store that knows the
// language opens. The texts of the likely language (the system's, as a rule)
// are taken out on the workers too; DataText asking for another one takes
// them out then. Errors (LocalizationError) come out of DataText's
// constructor.
class LocalizationLoader {
 public:
  explicit LocalizationLoader(std::filesystem::path dataDir,
                              std::optional<GameStruct::Language> likely = std::nullopt);
  LocalizationLoader(const LocalizationLoader&) = delete;
  LocalizationLoader& operator=(const LocalizationLoader&) = delete;
  // Waits for the workers.
  ~LocalizationLoader();

  const std::filesystem::path& dataDir() const { return dataDir_; }

 private:
  friend class DataText;
  // Once: the texts of lang from every table, later tables winning.
  DataText::TextMap Take(GameStruct::Language lang);

  struct Table;
  struct Work;
  std::filesystem::path dataDir_;
  std::optional<GameStruct::Language> likely_;
  std::unique_ptr<Work> work_;
};

}  // namespace Data
