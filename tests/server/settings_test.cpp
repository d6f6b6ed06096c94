/*
 * Checks how the server's settings come together from defaults, a TOML file and command line
 * flags, with the flags winning over the file. Most cases go through Parse, whose result holds
 * either the settings or an ExitNow with an exit code and a text. Bad files are also given
 * straight to ApplyTomlFile, which throws instead. No server is started, and the file cases
 * rewrite one file in a temporary directory between calls.
 */
#include "server/ServerSettings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TempDir.h"

using namespace RedzoneServer;

namespace {

// Puts the program name in front, as argv[0]. The pointers are taken after that insertion, because
// it moves the strings.
std::variant<ParsedArgs, ExitNow> Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "redzone-server");
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  return ParseServerArgs(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

TEST(ServerSettings, DefaultsAndFlags) {
  auto r = Parse({});
  ASSERT_TRUE(std::holds_alternative<ParsedArgs>(r));
  // A reference into r: the assignment to r below replaces what it refers to, so the second half
  // takes a new one.
  const auto& d = std::get<ParsedArgs>(r).settings;
  EXPECT_EQ(d.bind, "127.0.0.1");
  EXPECT_EQ(d.lookupPort, 16000);
  EXPECT_FALSE(d.testPort);
  EXPECT_EQ(d.db.filename(), "redzone.db");
  // Only the last two parts of the path are compared, since what comes before them depends on the
  // user's environment.
  EXPECT_EQ(d.db.parent_path().filename(), "redzone-server");
  EXPECT_TRUE(d.log.empty());

  r = Parse({"--bind", "0.0.0.0", "--lookup-port", "17000", "--port", "0", "--test-port", "17002",
             "--db", "/tmp/x.db", "--log", "/tmp/x.log"});
  ASSERT_TRUE(std::holds_alternative<ParsedArgs>(r));
  const auto& s = std::get<ParsedArgs>(r).settings;
  EXPECT_EQ(s.bind, "0.0.0.0");
  EXPECT_EQ(s.lookupPort, 17000);
  EXPECT_EQ(s.port, 0);
  EXPECT_EQ(s.testPort, 17002);
  EXPECT_EQ(s.db, "/tmp/x.db");
  EXPECT_EQ(s.log, "/tmp/x.log");
}

TEST(ServerSettings, DatabaseFollowsXdgDataHome) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(DefaultDatabasePath(), "/srv/data/redzone-server/redzone.db");
  // The environment belongs to the whole process, so it is put back for the tests that follow. A
  // variable that was unset is removed again, not left empty.
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

TEST(ServerSettings, HelpVersionAndErrors) {
  auto help = Parse({"--help"});
  ASSERT_TRUE(std::holds_alternative<ExitNow>(help));
  EXPECT_EQ(std::get<ExitNow>(help).code, 0);
  EXPECT_NE(std::get<ExitNow>(help).output.find("--lookup-port"), std::string::npos);

  auto version = Parse({"--version"});
  ASSERT_TRUE(std::holds_alternative<ExitNow>(version));
  EXPECT_NE(std::get<ExitNow>(version).output.find(REDZONE_VERSION), std::string::npos);

  // A port above 65535, a port that is no number, an unknown flag and a missing file all end in an
  // ExitNow with a nonzero code; none of them may throw out of the parser.
  for (auto bad : std::vector<std::vector<std::string>>{
           {"--port", "70000"}, {"--port", "x"}, {"--nope"}, {"--config", "/no/such/file.toml"}}) {
    auto r = Parse(bad);
    ASSERT_TRUE(std::holds_alternative<ExitNow>(r)) << bad[0];
    EXPECT_NE(std::get<ExitNow>(r).code, 0);
  }
}

TEST(ServerSettings, TomlFileThenCommandLine) {
  TempDir dir;
  const auto file = dir.path() / "server.toml";
  std::ofstream(file) << "bind = \"0.0.0.0\"\nport = 17001\nheartbeat_seconds = 7\n"
                         "login_deadline_seconds = 4\nsend_queue_bytes = 100000\nconnections_per_address = 0\n"
                         "listen_backlog = 512\n[lobby]\nchat_history = 5\nmatch_wait_seconds = 3\naccounts_per_address_per_minute = 0\n"
                         "[match]\nshards = 3\n";
  auto r = Parse({"--config", file.string(), "--port", "17005"});
  // The text after << is evaluated only when the check fails. Otherwise std::get<ExitNow> would
  // throw, as the variant holds the settings.
  ASSERT_TRUE(std::holds_alternative<ParsedArgs>(r)) << std::get<ExitNow>(r).output;
  const auto& s = std::get<ParsedArgs>(r).settings;
  EXPECT_EQ(s.bind, "0.0.0.0");
  EXPECT_EQ(s.port, 17005) << "the command line wins";
  EXPECT_EQ(s.heartbeatSeconds, 7);
  EXPECT_EQ(s.lobby.chatHistory, 5);
  EXPECT_EQ(s.lobby.matchWaitSeconds, 3);
  EXPECT_EQ(s.loginDeadlineSeconds, 4);
  EXPECT_EQ(s.sendQueueBytes, 100000);
  EXPECT_EQ(s.connectionsPerAddress, 0) << "0 lifts the limit";
  EXPECT_EQ(s.listenBacklog, 512);
  EXPECT_EQ(ServerSettings{}.listenBacklog, 0) << "the system maximum unless set";
  EXPECT_EQ(s.lobby.accountsPerAddressPerMinute, 0);
  EXPECT_EQ(s.match.shards, 3);

  // Covers a misspelt key, a wrong type, a broken line and values out of range. Zero is judged per
  // key: it is accepted for connections_per_address above, but not for chat_history,
  // login_deadline_seconds or shards.
  for (std::string bad : {"prot = 1\n", "port = \"x\"\n", "port = 99999\n", "[lobby]\nchat_history = 0\n",
                          "port = \n", "send_queue_bytes = 1000\n", "login_deadline_seconds = 0\n",
                          "[match]\nshards = 0\n", "listen_backlog = -1\n"}) {
    // Opening the file this way empties it first, so each round holds only its own bad text.
    std::ofstream(file) << bad;
    ServerSettings settings;
    EXPECT_THROW(ApplyTomlFile(file, settings), std::runtime_error) << bad;
  }
}

TEST(ServerSettings, HttpPortIsOffUnlessAsked) {
  auto plain = Parse({});
  // The port is optional, and having no value is what keeps HTTP off.
  EXPECT_FALSE(std::get<ParsedArgs>(plain).settings.httpPort);
  EXPECT_EQ(std::get<ParsedArgs>(plain).settings.httpBind, "127.0.0.1");

  TempDir dir;
  const auto file = dir.path() / "server.toml";
  std::ofstream(file) << "http_port = 16080\nhttp_bind = \"0.0.0.0\"\n";
  auto fromFile = Parse({"--config", file.string()});
  ASSERT_TRUE(std::holds_alternative<ParsedArgs>(fromFile)) << std::get<ExitNow>(fromFile).output;
  EXPECT_EQ(std::get<ParsedArgs>(fromFile).settings.httpPort, 16080);
  EXPECT_EQ(std::get<ParsedArgs>(fromFile).settings.httpBind, "0.0.0.0");
  // Zero is a real value here, distinct from no value, and it replaces the file's 16080.
  auto flag = Parse({"--config", file.string(), "--http", "0"});
  EXPECT_EQ(std::get<ParsedArgs>(flag).settings.httpPort, 0);
  // One more than the largest port number.
  EXPECT_TRUE(std::holds_alternative<ExitNow>(Parse({"--http", "65536"})));
  std::ofstream(file) << "http_port = -1\n";
  ServerSettings settings;
  EXPECT_THROW(ApplyTomlFile(file, settings), std::runtime_error);
}
