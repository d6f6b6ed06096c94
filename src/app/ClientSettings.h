#pragma once
// The client's settings: built-in defaults, then
// $XDG_CONFIG_HOME/redzone/redzone.toml, then the command line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "model/Enums.h"

namespace App {

struct ClientSettings {
  // The lookup service of a remote server; unset: the embedded server.
  std::optional<std::string> serverHost;
  uint16_t serverPort = 16000;
  bool testMode = false;
  int lookupTimeoutMs = 3000;

  std::optional<std::filesystem::path> dataDir;  // the XML tables; unset: the usual places
  std::filesystem::path saveDir;                 // save store, log-free data of the client
  std::optional<GameStruct::Language> lang;      // this run only; the saved choice stays

  // External addresses, opened with xdg-open when present, otherwise shown.
  std::string storeUrl;
  std::string guideUrl;
  std::string shareUrl;
  std::string talonUrl;
  std::string lumenUrl;
  std::string lumenUrlKorean;

  // The game-services account of the cloud save: empty id and name mean the
  // login name, an empty slot folder "slots" next to the save store.
  std::string accountId;
  std::string accountName;
  std::filesystem::path accountSlots;

  // Match records kept in saveDir/matches; 0 writes none.
  int matchFiles = 50;

  bool mouse = true;
  bool bellForVibration = false;

  // Matches on the embedded server: short timings, the size of a full match
  // (bots included), how long a queue waits for people before bots fill it.
  bool fastMatches = false;
  std::optional<int> matchSize;
  std::optional<int> botWait;

  std::filesystem::path configFile;  // the file read, when there was one
};

struct ExitNow {
  int code = 0;
  std::string output;  // help or version text, or the error
};

// $XDG_CONFIG_HOME/redzone/redzone.toml, or ~/.config/redzone/redzone.toml.
std::filesystem::path DefaultConfigPath();
// $XDG_DATA_HOME/redzone, or ~/.local/share/redzone.
std::filesystem::path DefaultSaveDir();
// $XDG_STATE_HOME/redzone, or ~/.local/state/redzone.
std::filesystem::path DefaultLogDir();

// "eng", "kor", "jp", "tw", "ch" or the language's name ("english", ...).
std::optional<GameStruct::Language> ParseLanguage(std::string_view text);
// "HOST" or "HOST:PORT"; false for anything else.
bool ParseServer(std::string_view text, std::string& host, uint16_t& port);

// Reads a settings file into settings; throws std::runtime_error naming the
// file and the bad key.
void ApplyClientToml(const std::filesystem::path& file, ClientSettings& settings);

// The defaults, the default settings file when it exists, then the command
// line. Help, version and errors come back as ExitNow.
std::variant<ClientSettings, ExitNow> ParseClientArgs(int argc, const char* const* argv);

}  // namespace App
