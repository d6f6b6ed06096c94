/*
 * Builds the server's settings from defaults, a TOML file and the command line. ParseServerArgs
 * parses the arguments first, because they name the file, then applies the file and lastly the
 * options that were really given. File entries go through a table of setters keyed by dotted name,
 * each checking type and range before it writes its field. Errors travel as exceptions inside and
 * leave ParseServerArgs as an ExitNow with text and exit code.
 */
#include "server/ServerSettings.h"

#include <CLI/CLI.hpp>
#include <toml++/toml.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>

namespace RedzoneServer {

// A variable that is set but empty counts as unset. With only HOME=/home/u the result is
// /home/u/.local/share/redzone-server/redzone.db; with neither variable the path is relative to
// the working directory.
std::filesystem::path DefaultDatabasePath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  if (xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = ".";
  }
  return base / "redzone-server" / "redzone.db";
}

namespace {

using Setter = std::function<void(const toml::node&, ServerSettings&, const std::string& key)>;

// Being noreturn, it lets the callers use the checked value right after the test without a return
// of their own.
[[noreturn]] void Bad(const std::string& key, const std::string& what) {
  throw std::runtime_error("setting '" + key + "': " + what);
}

// Both limits are allowed values. The is_integer test is needed because value<int64_t>() also
// converts other types, so 5.0 would pass as 5.
int64_t IntegerIn(const toml::node& node, const std::string& key, int64_t lo, int64_t hi) {
  const auto v = node.value<int64_t>();
  if (!node.is_integer() || !v) Bad(key, "expected an integer");
  if (*v < lo || *v > hi)
    Bad(key, "must be between " + std::to_string(lo) + " and " + std::to_string(hi));
  return *v;
}

std::string Text(const toml::node& node, const std::string& key) {
  if (!node.is_string()) Bad(key, "expected a string");
  return *node.value<std::string>();
}

// The cast to T is unchecked, so lo and hi must fit the field: 1 to 65535 for a uint16_t. The
// member pointer and limits are captured by value, since the setter outlives this call.
template <class T>
Setter IntField(T ServerSettings::*field, int64_t lo, int64_t hi) {
  return [=](const toml::node& n, ServerSettings& s, const std::string& key) {
    s.*field = static_cast<T>(IntegerIn(n, key, lo, hi));
  };
}

// The same for the nested lobby struct, whose members a pointer into ServerSettings cannot name.
Setter LobbyField(int LobbySettings::*field, int64_t lo, int64_t hi) {
  return [=](const toml::node& n, ServerSettings& s, const std::string& key) {
    s.lobby.*field = static_cast<int>(IntegerIn(n, key, lo, hi));
  };
}

// Built once, on the first call. A key under [lobby] or [match] is listed with its table name and
// a dot. A setting missing here is refused in the file, even if the command line has an option for
// it.
const std::map<std::string, Setter>& Keys() {
  static const std::map<std::string, Setter> keys = {
      {"bind", [](const toml::node& n, ServerSettings& s, const std::string& k) { s.bind = Text(n, k); }},
      {"advertise", [](const toml::node& n, ServerSettings& s, const std::string& k) { s.advertise = Text(n, k); }},
      {"lookup_port", IntField(&ServerSettings::lookupPort, 1, 65535)},
      {"port", IntField(&ServerSettings::port, 0, 65535)},
      {"test_port",
       [](const toml::node& n, ServerSettings& s, const std::string& k) {
         s.testPort = static_cast<uint16_t>(IntegerIn(n, k, 1, 65535));
       }},
      {"db", [](const toml::node& n, ServerSettings& s, const std::string& k) { s.db = Text(n, k); }},
      {"log", [](const toml::node& n, ServerSettings& s, const std::string& k) { s.log = Text(n, k); }},
      {"data", [](const toml::node& n, ServerSettings& s, const std::string& k) { s.data = Text(n, k); }},
      {"io_threads", IntField(&ServerSettings::ioThreads, 1, 64)},
      {"heartbeat_seconds", IntField(&ServerSettings::heartbeatSeconds, 1, 255)},
      {"lookup_timeout_ms", IntField(&ServerSettings::lookupTimeoutMs, 50, 600000)},
      {"login_deadline_seconds", IntField(&ServerSettings::loginDeadlineSeconds, 1, 3600)},
      {"send_queue_bytes", IntField(&ServerSettings::sendQueueBytes, 65536, 1 << 30)},
      {"connections_per_address", IntField(&ServerSettings::connectionsPerAddress, 0, 1000000)},
      {"http_port",
       [](const toml::node& n, ServerSettings& s, const std::string& k) {
         // Storing 0 is not the same as leaving the field empty: 0 opens some free port, empty
         // keeps HTTP off.
         s.httpPort = static_cast<uint16_t>(IntegerIn(n, k, 0, 65535));
       }},
      {"http_bind", [](const toml::node& n, ServerSettings& s, const std::string& k) { s.httpBind = Text(n, k); }},
      {"listen_backlog", IntField(&ServerSettings::listenBacklog, 0, 65535)},
      {"lobby.chat_history", LobbyField(&LobbySettings::chatHistory, 1, 1000)},
      {"lobby.chat_max_length", LobbyField(&LobbySettings::chatMaxLength, 1, 1000)},
      {"lobby.chat_channel_size", LobbyField(&LobbySettings::chatChannelSize, 1, 100000)},
      {"lobby.match_wait_seconds", LobbyField(&LobbySettings::matchWaitSeconds, 0, 3600)},
      {"lobby.match_min_players", LobbyField(&LobbySettings::matchMinPlayers, 1, 100)},
      {"lobby.match_size_survival", LobbyField(&LobbySettings::matchSizeSurvival, 1, 100)},
      {"lobby.match_size_team", LobbyField(&LobbySettings::matchSizeTeam, 2, 100)},
      {"lobby.match_size_zombie", LobbyField(&LobbySettings::matchSizeZombie, 1, 100)},
      {"lobby.room_start_seconds", LobbyField(&LobbySettings::roomStartSeconds, 1, 600)},
      {"lobby.accounts_per_address_per_minute", LobbyField(&LobbySettings::accountsPerAddressPerMinute, 0, 100000)},
      {"match.fast",
       [](const toml::node& n, ServerSettings& s, const std::string& k) {
         const auto v = n.value<bool>();
         if (!v) Bad(k, "must be true or false");
         s.match.fast = *v;
       }},
      {"match.size",
       [](const toml::node& n, ServerSettings& s, const std::string& k) {
         s.match.matchSize = static_cast<int>(IntegerIn(n, k, 1, 100));
       }},
      {"match.bot_wait",
       [](const toml::node& n, ServerSettings& s, const std::string& k) {
         s.match.botWait = static_cast<int>(IntegerIn(n, k, 0, 3600));
       }},
      {"match.seed",
       [](const toml::node& n, ServerSettings& s, const std::string& k) {
         // TOML integers are signed 64-bit, so a file reaches only the lower half of the seed
         // range; --seed reads a full uint64_t.
         s.match.seed = static_cast<uint64_t>(IntegerIn(n, k, 0, std::numeric_limits<int64_t>::max()));
       }},
      {"match.shards",
       [](const toml::node& n, ServerSettings& s, const std::string& k) {
         s.match.shards = static_cast<int>(IntegerIn(n, k, 1, 256));
       }},
  };
  return keys;
}

// Walks nested tables and joins their names with dots: chat_history = 80 under [lobby] is looked
// up as "lobby.chat_history". A table is only descended into, so writing port as a table fails on
// the key inside it.
void ApplyTable(const toml::table& table, const std::string& prefix, ServerSettings& settings) {
  for (const auto& [k, node] : table) {
    const std::string key = prefix + std::string(k.str());
    if (const auto* sub = node.as_table()) {
      ApplyTable(*sub, key + ".", settings);
      continue;
    }
    const auto it = Keys().find(key);
    if (it == Keys().end()) Bad(key, "unknown setting");
    it->second(node, settings, key);
  }
}

}  // namespace

// Keys are applied one by one, so after a throw settings may hold part of the file.
// ParseServerArgs drops the whole object in that case.
void ApplyTomlFile(const std::filesystem::path& file, ServerSettings& settings) {
  toml::table table;
  try {
    table = toml::parse_file(file.string());
  } catch (const toml::parse_error& e) {
    std::ostringstream msg;
    // Gives the form "server.toml:3: description", with the line where the parser stopped.
    msg << file.string() << ":" << e.source().begin.line << ": " << e.description();
    throw std::runtime_error(msg.str());
  }
  try {
    ApplyTable(table, "", settings);
  } catch (const std::runtime_error& e) {
    // Adds the file to the key's message: "server.toml: setting 'port': must be between 0 and
    // 65535".
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

std::variant<ParsedArgs, ExitNow> ParseServerArgs(int argc, const char* const* argv) {
  CLI::App app{"redzone-server: lookup service and game server of redzone", "redzone-server"};
  app.set_version_flag("--version", std::string{REDZONE_VERSION});
  app.footer("Moderation: redzone-server admin --help");

  std::string config, bind, advertise, db, log, data;
  // Plain ints receive the ports; the range checks on the options bound them before they are
  // narrowed to uint16_t below.
  int lookupPort = 0, port = 0, testPort = 0;
  // The option pointers are kept because count() tells a given option from an absent one, which
  // the variables cannot: 0 is a valid port and a valid bot wait.
  auto* optConfig = app.add_option("--config", config, "TOML settings file");
  auto* optBind = app.add_option("--bind", bind, "address to listen on (default 127.0.0.1)");
  auto* optAdvertise =
      app.add_option("--advertise", advertise, "address the lookup service answers");
  auto* optLookup = app.add_option("--lookup-port", lookupPort, "lookup service port (default 16000)")
                        ->check(CLI::Range(1, 65535));
  auto* optPort =
      app.add_option("--port", port, "game server port (default 16001; 0 picks a free port)")
          ->check(CLI::Range(0, 65535));
  auto* optTest = app.add_option("--test-port", testPort, "port answered to the test queries")
                      ->check(CLI::Range(1, 65535));
  auto* optDb = app.add_option("--db", db, "SQLite database file");
  auto* optLog = app.add_option("--log", log, "log file (default stderr)");
  auto* optData = app.add_option("--data", data, "folder of the data tables");
  bool fast = false;
  int matchSize = 0, botWait = 0;
  uint64_t seed = 0;
  auto* optFast = app.add_flag("--fast", fast, "short timings: a practice match ends within minutes");
  auto* optSize = app.add_option("--match-size", matchSize, "players in a full match, bots included")
                      ->check(CLI::Range(1, 100));
  auto* optBotWait =
      app.add_option("--bot-wait", botWait, "seconds matchmaking waits before bots fill a match")
          ->check(CLI::Range(0, 3600));
  auto* optSeed = app.add_option("--seed", seed, "seed of every match's randomness");
  int httpPort = 0;
  auto* optHttp = app.add_option("--http", httpPort,
                                 "serve /healthz, /metrics and the rankings page on this port (0: any free port)")
                      ->check(CLI::Range(0, 65535));
  (void)optConfig;

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version also arrive as a ParseError, with code 0. Given the two streams, exit()
    // writes its text there instead of to the console, so the caller decides where it goes.
    std::ostringstream out, err;
    const int code = app.exit(e, out, err);
    return ExitNow{code, out.str() + err.str()};
  }

  ParsedArgs parsed;
  auto& s = parsed.settings;
  // The struct leaves db empty, so the default is set before the file and --db get their chance to
  // replace it.
  s.db = DefaultDatabasePath();
  if (!config.empty()) {
    try {
      ApplyTomlFile(config, s);
    } catch (const std::exception& e) {
      // Any problem with the settings file ends with exit code 2 and one line of text.
      return ExitNow{2, std::string("redzone-server: ") + e.what() + "\n"};
    }
  }
  // From here an option wins over the file only if it was given: with port = 17000 in the file,
  // --port 0 yields 0, and no --port keeps 17000.
  if (optBind->count()) s.bind = bind;
  if (optAdvertise->count()) s.advertise = advertise;
  if (optLookup->count()) s.lookupPort = static_cast<uint16_t>(lookupPort);
  if (optPort->count()) s.port = static_cast<uint16_t>(port);
  if (optTest->count()) s.testPort = static_cast<uint16_t>(testPort);
  if (optDb->count()) s.db = db;
  if (optLog->count()) s.log = log;
  if (optData->count()) s.data = data;
  if (optFast->count()) s.match.fast = fast;
  if (optSize->count()) s.match.matchSize = matchSize;
  if (optBotWait->count()) s.match.botWait = botWait;
  if (optSeed->count()) s.match.seed = seed;
  if (optHttp->count()) s.httpPort = static_cast<uint16_t>(httpPort);
  return parsed;
}

}  // namespace RedzoneServer
