#pragma once

// The server's settings: built-in defaults, then a TOML file, then the
// command line, each overriding the one before.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace RedzoneServer {

struct LobbySettings {
  int chatHistory = 50;           // recent lines kept per channel
  int chatMaxLength = 100;        // code points of one line
  int chatChannelSize = 100;      // players per channel before a new one opens
  int matchWaitSeconds = 20;      // a queue this old starts with whoever waits
  int matchMinPlayers = 2;        // real players a match needs without bots
  int matchSizeSurvival = 20;     // a full queue starts at once
  int matchSizeTeam = 20;
  int matchSizeZombie = 12;
  int roomStartSeconds = 10;      // members of a started room have this long to answer
  int accountsPerAddressPerMinute = 10;  // new accounts from one address; 0: no limit
};

// How matches run: the timing profile, the match size, the seed.
struct MatchOptions {
  bool fast = false;               // every timing short (tests, trying things out)
  std::optional<int> matchSize;    // players in a full match, bots included
  std::optional<int> botWait;      // seconds matchmaking waits before bots fill
  std::optional<uint64_t> seed;    // every match's randomness; default: random
  std::optional<int> shards;       // match logic threads; default: one per core
};

struct ServerSettings {
  std::string bind = "127.0.0.1";
  uint16_t lookupPort = 16000;
  uint16_t port = 16001;               // 0: any free port
  std::optional<uint16_t> testPort;    // the endpoint of the test queries; default: port
  std::string advertise;               // address the lookup answers; default: the one reached
  std::filesystem::path db;
  std::filesystem::path log;           // empty: stderr
  std::filesystem::path data;          // the XML tables; empty: the usual places
  int ioThreads = 2;
  int heartbeatSeconds = 5;            // a client silent for three intervals is dropped
  int lookupTimeoutMs = 3000;          // a lookup connection idle this long is dropped
  int loginDeadlineSeconds = 60;       // a session not logged in this long after connecting is closed
  int sendQueueBytes = 1 << 20;        // a session with more queued for it is closed
  int connectionsPerAddress = 64;      // open at once on each port; 0: no limit
  std::optional<uint16_t> httpPort;    // health, metrics and rankings; none: off, 0: any free port
  std::string httpBind = "127.0.0.1";
  int listenBacklog = 0;               // the game port's accept queue; 0: the system maximum
  LobbySettings lobby;
  MatchOptions match;
};

// The default database file: $XDG_DATA_HOME/redzone-server/redzone.db, or
// ~/.local/share/redzone-server/redzone.db.
std::filesystem::path DefaultDatabasePath();

// Reads a TOML file into settings; throws std::runtime_error with a message
// naming the file and the bad key.
void ApplyTomlFile(const std::filesystem::path& file, ServerSettings& settings);

struct ParsedArgs {
  ServerSettings settings;
};
struct ExitNow {
  int code = 0;
  std::string output;  // help or version text, or the error
};

// Command line and the file it names. Help, version and errors come back as
// ExitNow.
std::variant<ParsedArgs, ExitNow> ParseServerArgs(int argc, const char* const* argv);

}  // namespace RedzoneServer
