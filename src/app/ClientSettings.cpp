/*
 * Builds the client's settings in layers, each overwriting the one before: built-in defaults, the
 * TOML file, then the command line. ParseClientArgs drives this, parsing the arguments first so
 * that help, version and usage errors end the run before the settings file is touched, but copying
 * them into the settings last. Each key of the file is looked up in a table of setters, which
 * check the value's type and range and store it. Problems in the file travel as
 * std::runtime_error, gaining context on the way up, and leave ParseClientArgs as an ExitNow
 * rather than an exception.
 */
#include "app/ClientSettings.h"

#include <CLI/CLI.hpp>
#include <toml++/toml.h>

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

namespace App {

using GameStruct::Language;

namespace {

// An environment variable that is set but empty counts as unset. With neither the variable nor
// HOME, the result is the current directory, so the settings file would be looked for at
// ./redzone/redzone.toml.
std::filesystem::path XdgDir(const char* variable, const char* fallback) {
  if (const char* xdg = std::getenv(variable); xdg && *xdg) return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / fallback;
  return ".";
}

// Names only the key; ApplyClientToml catches the exception and puts the file's path in front.
// Being noreturn, it lets the callers use the value right after their check.
[[noreturn]] void Bad(const std::string& key, const std::string& what) {
  throw std::runtime_error("setting '" + key + "': " + what);
}

// The type check must come first: it guarantees that value() holds something when it is
// dereferenced.
std::string Text(const toml::node& node, const std::string& key) {
  if (!node.is_string()) Bad(key, "expected a string");
  return *node.value<std::string>();
}

bool Flag(const toml::node& node, const std::string& key) {
  if (!node.is_boolean()) Bad(key, "expected true or false");
  return *node.value<bool>();
}

using Setter = std::function<void(const toml::node&, ClientSettings&, const std::string&)>;

// Works for plain std::string members only; the path and optional fields have their own lambdas in
// Keys(). The member pointer is captured by value because the setter outlives this call.
Setter StringField(std::string ClientSettings::*field) {
  return [=](const toml::node& n, ClientSettings& s, const std::string& k) { s.*field = Text(n, k); };
}

Setter BoolField(bool ClientSettings::*field) {
  return [=](const toml::node& n, ClientSettings& s, const std::string& k) { s.*field = Flag(n, k); };
}

// Every key a settings file may contain, built on first use and then shared. A key missing here is
// refused by ApplyClientToml, so a new setting needs an entry.
const std::map<std::string, Setter>& Keys() {
  static const std::map<std::string, Setter> keys = {
      {"server",
       [](const toml::node& n, ClientSettings& s, const std::string& k) {
         std::string host;
         // Stays in force when the text names no port, since ParseServer then leaves it untouched.
         // Parsing into locals keeps the settings unchanged when the text is refused.
         uint16_t port = 16000;
         if (!ParseServer(Text(n, k), host, port)) Bad(k, "expected HOST or HOST:PORT");
         s.serverHost = host;
         s.serverPort = port;
       }},
      {"test_mode", BoolField(&ClientSettings::testMode)},
      {"lookup_timeout_ms",
       [](const toml::node& n, ClientSettings& s, const std::string& k) {
         // value() also converts a float with a whole value, such as 3000.0, so is_integer() is
         // what refuses it. The test for an empty v has to precede the dereferences.
         const auto v = n.value<int64_t>();
         if (!n.is_integer() || !v || *v < 100 || *v > 60000) Bad(k, "expected an integer from 100 to 60000");
         s.lookupTimeoutMs = static_cast<int>(*v);
       }},
      {"data_dir", [](const toml::node& n, ClientSettings& s, const std::string& k) { s.dataDir = Text(n, k); }},
      {"save_dir", [](const toml::node& n, ClientSettings& s, const std::string& k) { s.saveDir = Text(n, k); }},
      {"lang",
       [](const toml::node& n, ClientSettings& s, const std::string& k) {
         const auto lang = ParseLanguage(Text(n, k));
         if (!lang) Bad(k, "expected one of eng, kor, jp, tw, ch");
         s.lang = lang;
       }},
      {"store_url", StringField(&ClientSettings::storeUrl)},
      {"guide_url", StringField(&ClientSettings::guideUrl)},
      {"share_url", StringField(&ClientSettings::shareUrl)},
      {"talon_url", StringField(&ClientSettings::talonUrl)},
      {"lumen_url", StringField(&ClientSettings::lumenUrl)},
      {"lumen_url_korean", StringField(&ClientSettings::lumenUrlKorean)},
      {"account_id", StringField(&ClientSettings::accountId)},
      {"account_name", StringField(&ClientSettings::accountName)},
      {"account_slots",
       [](const toml::node& n, ClientSettings& s, const std::string& k) { s.accountSlots = Text(n, k); }},
      {"mouse", BoolField(&ClientSettings::mouse)},
      {"bell", BoolField(&ClientSettings::bellForVibration)},
      {"fast_matches", BoolField(&ClientSettings::fastMatches)},
      {"match_size",
       [](const toml::node& n, ClientSettings& s, const std::string& k) {
         const auto v = n.value<int64_t>();
         if (!n.is_integer() || !v || *v < 1 || *v > 100) Bad(k, "expected an integer from 1 to 100");
         s.matchSize = static_cast<int>(*v);
       }},
      {"match_files",
       [](const toml::node& n, ClientSettings& s, const std::string& k) {
         const auto v = n.value<int64_t>();
         if (!n.is_integer() || !v || *v < 0 || *v > 100000) Bad(k, "expected an integer from 0 to 100000");
         s.matchFiles = static_cast<int>(*v);
       }},
      {"bot_wait",
       [](const toml::node& n, ClientSettings& s, const std::string& k) {
         const auto v = n.value<int64_t>();
         if (!n.is_integer() || !v || *v < 0 || *v > 3600) Bad(k, "expected an integer from 0 to 3600");
         s.botWait = static_cast<int>(*v);
       }},
  };
  return keys;
}

}  // namespace

std::filesystem::path DefaultConfigPath() {
  return XdgDir("XDG_CONFIG_HOME", ".config") / "redzone" / "redzone.toml";
}
std::filesystem::path DefaultSaveDir() { return XdgDir("XDG_DATA_HOME", ".local/share") / "redzone"; }
std::filesystem::path DefaultLogDir() { return XdgDir("XDG_STATE_HOME", ".local/state") / "redzone"; }

// Matches exactly and is case sensitive: "eng" is found, "ENG" gives nullopt.
std::optional<Language> ParseLanguage(std::string_view text) {
  static const std::map<std::string_view, Language> names = {
      {"kor", Language::KOREAN},           {"korean", Language::KOREAN},
      {"eng", Language::ENGLISH},          {"english", Language::ENGLISH},
      {"jp", Language::JAPANESE},          {"japanese", Language::JAPANESE},
      {"tw", Language::CHINESE_TRADITIONAL}, {"chinese_traditional", Language::CHINESE_TRADITIONAL},
      {"ch", Language::CHINESE_SIMPLIFIED},  {"chinese_simplified", Language::CHINESE_SIMPLIFIED},
  };
  auto it = names.find(text);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

bool ParseServer(std::string_view text, std::string& host, uint16_t& port) {
  // Splits at the last colon: "host:17000" gives "host" and 17000. In "a:b:80" the name left over
  // is "a:b", which the check for colons below refuses. Without a colon, substr up to npos takes
  // the whole text.
  const auto colon = text.rfind(':');
  std::string_view name = text.substr(0, colon);
  if (colon != std::string_view::npos) {
    const std::string_view digits = text.substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end test refuses trailing characters, as in "80x", and ec catches numbers too large for
    // unsigned. 70000 still fits there, so the range is tested before narrowing to 16 bits.
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || value == 0 || value > 65535)
      return false;
    port = static_cast<uint16_t>(value);
  }
  // Runs after port may already have been written, so on false the caller must ignore both
  // outputs.
  if (name.empty() || name.find_first_of(" \t:/") != std::string_view::npos) return false;
  host = std::string(name);
  return true;
}

void ApplyClientToml(const std::filesystem::path& file, ClientSettings& settings) {
  toml::table table;
  // Kept apart from the block below so that a syntax error, whose message already holds path and
  // line, does not get the path twice.
  try {
    table = toml::parse_file(file.string());
  } catch (const toml::parse_error& e) {
    std::ostringstream msg;
    msg << file.string() << ":" << e.source().begin.line << ": " << e.description();
    throw std::runtime_error(msg.str());
  }
  try {
    for (const auto& [key, node] : table) {
      const std::string name(key.str());
      auto it = Keys().find(name);
      if (it == Keys().end()) Bad(name, "unknown setting");
      // Setters write straight into settings, so keys handled before a bad one stay applied when
      // this throws. ParseClientArgs then discards the whole object.
      it->second(node, settings, name);
    }
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
  settings.configFile = file;
}

std::variant<ClientSettings, ExitNow> ParseClientArgs(int argc, const char* const* argv) {
  ClientSettings settings;
  settings.saveDir = DefaultSaveDir();

  CLI::App app{"redzone: a text-driven battle royale for the terminal", "redzone"};
  app.set_version_flag("--version", std::string("redzone ") + REDZONE_VERSION);
  std::string server, dataDir, saveDir, lang;
  app.add_option("--server", server, "lookup service of a remote server, HOST[:PORT] (port 16000 by default)");
  bool testMode = false;
  app.add_flag("--test-mode", testMode, "ask the lookup service for the test server");
  app.add_option("--data-dir", dataDir, "folder of the game's XML tables");
  app.add_option("--save-dir", saveDir, "folder of the save store (and the embedded server's database)");
  app.add_option("--lang", lang, "language for this run: eng, kor, jp, tw or ch");
  bool fast = false;
  // Values outside the accepted ranges mark options that were not given. For botWait that must be
  // -1, because 0 is a valid wait.
  int matchSize = 0, botWait = -1;
  app.add_flag("--fast", fast, "short match timings on the embedded server");
  app.add_option("--match-size", matchSize, "players in a match on the embedded server, bots included")
      ->check(CLI::Range(1, 100));
  app.add_option("--bot-wait", botWait, "seconds the embedded server waits for people before bots fill a match")
      ->check(CLI::Range(0, 3600));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    // exit() writes help and version text to out with code 0, and errors to err with another code.
    const int code = app.exit(e, out, err);
    return ExitNow{code, code == 0 ? out.str() : err.str()};
  }

  try {
    const auto config = DefaultConfigPath();
    std::error_code ec;
    // With the error_code overload, a path that cannot be examined counts as no file instead of
    // throwing.
    if (std::filesystem::exists(config, ec)) ApplyClientToml(config, settings);
  } catch (const std::runtime_error& e) {
    return ExitNow{2, std::string("redzone: ") + e.what() + "\n"};
  }

  if (!server.empty()) {
    std::string host;
    // Host and port are replaced together: --server without a port means 16000 even when the file
    // names another.
    uint16_t port = 16000;
    if (!ParseServer(server, host, port))
      return ExitNow{2, "redzone: --server: expected HOST or HOST:PORT, got '" + server + "'\n"};
    settings.serverHost = host;
    settings.serverPort = port;
  }
  // The flags can only switch a setting on; one that is true in the file stays true without them.
  if (testMode) settings.testMode = true;
  if (fast) settings.fastMatches = true;
  if (matchSize > 0) settings.matchSize = matchSize;
  if (botWait >= 0) settings.botWait = botWait;
  if (!dataDir.empty()) settings.dataDir = dataDir;
  if (!saveDir.empty()) settings.saveDir = saveDir;
  if (!lang.empty()) {
    settings.lang = ParseLanguage(lang);
    if (!settings.lang) return ExitNow{2, "redzone: --lang: expected eng, kor, jp, tw or ch, got '" + lang + "'\n"};
  }
  return settings;
}

}  // namespace App
