// The client's settings, its system services and the embedded server.
#include <gtest/gtest.h>

#include <fstream>

#include "../protocol/ProtocolSupport.h"
#include "app/ClientSettings.h"
#include "app/EmbeddedServer.h"
#include "app/SystemServices.h"
#include "protocol/ServerLookup.h"

namespace {

using namespace protocol_test;
using GameStruct::Language;

TEST(ClientSettings, ServerAndLanguageForms) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  };
  // The refused forms are an empty port, an empty host, a port above the 65535 a uint16_t holds (a
  // bare cast would turn 70000 into 4464) and a space in the host.
  for (const Case& c : {Case{"game.example.org", true, "game.example.org", 16000},
                        Case{"10.0.0.2:17000", true, "10.0.0.2", 17000}, Case{"host:", false, "", 0},
                        Case{":16000", false, "", 0}, Case{"host:70000", false, "", 0},
                        Case{"a b:1", false, "", 0}}) {
    std::string host;
    // Preset to the port the first case expects, so a name without a port passes whether
    // ParseServer leaves the port alone or writes 16000 itself.
    uint16_t port = 16000;
    EXPECT_EQ(App::ParseServer(c.text, host, port), c.ok) << c.text;
    // What a refused text leaves in host and port is not part of the contract checked here.
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
  EXPECT_EQ(App::ParseLanguage("jp"), Language::JAPANESE);
  EXPECT_EQ(App::ParseLanguage("tw"), Language::CHINESE_TRADITIONAL);
  EXPECT_EQ(App::ParseLanguage("klingon"), std::nullopt);
}

TEST(ClientSettings, FileThenCommandLine) {
  TempDir dir;
  const auto config = dir.path() / "redzone" / "redzone.toml";
  std::filesystem::create_directories(config.parent_path());
  std::ofstream(config) << "server = \"10.1.2.3:16500\"\nlang = \"kor\"\nstore_url = \"https://s.example\"\n"
                           "bell = true\naccount_id = \"acct\"\naccount_slots = \"/srv/slots\"\nmatch_files = 7\n";
  // Points the parser at this test's file instead of the user's own; it must stay set until the
  // last parse that reads the file.
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  const char* args[] = {"redzone", "--lang", "eng", "--test-mode", "--save-dir", "/tmp/x"};
  auto parsed = App::ParseClientArgs(6, args);
  ASSERT_TRUE(std::holds_alternative<App::ClientSettings>(parsed));
  const auto& s = std::get<App::ClientSettings>(parsed);
  EXPECT_EQ(s.serverHost, "10.1.2.3");
  EXPECT_EQ(s.serverPort, 16500);
  EXPECT_EQ(s.lang, Language::ENGLISH) << "the command line wins";
  EXPECT_TRUE(s.testMode);
  EXPECT_TRUE(s.bellForVibration);
  EXPECT_EQ(s.storeUrl, "https://s.example");
  EXPECT_EQ(s.saveDir, "/tmp/x");
  EXPECT_EQ(s.accountId, "acct");
  EXPECT_EQ(s.accountName, "") << "the login name, later";
  EXPECT_EQ(s.accountSlots, "/srv/slots");
  EXPECT_EQ(s.matchFiles, 7);

  // Opening the stream truncates the file, so it holds just the wrong line, and an argument count
  // of 1 passes the program name alone: the error can come from nowhere but the file.
  for (const char* wrong : {"sever = \"typo\"\n", "match_files = -1\n"}) {
    std::ofstream(config) << wrong;
    auto bad = App::ParseClientArgs(1, args);
    ASSERT_TRUE(std::holds_alternative<App::ExitNow>(bad)) << wrong;
    // The key is the text before the first space, 5 characters for "sever"; the message has to
    // name it.
    const std::string key(wrong, std::string_view(wrong).find(' '));
    EXPECT_NE(std::get<App::ExitNow>(bad).output.find(key), std::string::npos) << wrong;
  }
  // Dropped before the next parses, because the file still holds the wrong match_files line and
  // could end them for another reason.
  unsetenv("XDG_CONFIG_HOME");

  const char* badLang[] = {"redzone", "--lang", "xx"};
  EXPECT_EQ(std::get<App::ExitNow>(App::ParseClientArgs(3, badLang)).code, 2);
  const char* help[] = {"redzone", "--help"};
  auto h = std::get<App::ExitNow>(App::ParseClientArgs(2, help));
  EXPECT_EQ(h.code, 0);
  EXPECT_NE(h.output.find("--server"), std::string::npos);
}

TEST(ClientSettings, EmbeddedServerMatchOptions) {
  TempDir dir;
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  std::filesystem::create_directories(dir.path() / "redzone");
  std::ofstream(dir.path() / "redzone" / "redzone.toml") << "match_size = 6\nbot_wait = 30\n";
  const char* args[] = {"redzone", "--fast", "--bot-wait", "0"};
  auto parsed = App::ParseClientArgs(4, args);
  // Unset before the first ASSERT, which returns from the test on failure and would leave the
  // variable to later tests.
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(std::holds_alternative<App::ClientSettings>(parsed));
  const auto& s = std::get<App::ClientSettings>(parsed);
  EXPECT_TRUE(s.fastMatches);
  EXPECT_EQ(s.matchSize, 6);
  EXPECT_EQ(s.botWait, 0) << "the command line wins, and 0 is a wait";

  const char* tooBig[] = {"redzone", "--match-size", "101"};
  EXPECT_NE(std::get<App::ExitNow>(App::ParseClientArgs(3, tooBig)).code, 0);
}

TEST(SystemServices, BatteryFromThePowerSupplyFolder) {
  TempDir dir;
  EXPECT_EQ(App::BatteryLevel(dir.path() / "missing"), -1.f);
  std::filesystem::create_directories(dir.path() / "AC");
  std::ofstream(dir.path() / "AC" / "type") << "Mains\n";
  EXPECT_EQ(App::BatteryLevel(dir.path()), -1.f) << "mains power is no battery";
  // The mains folder stays, so the battery has to be found beside it; its capacity is in per cent,
  // 57 becoming 0.57.
  std::filesystem::create_directories(dir.path() / "BAT0");
  std::ofstream(dir.path() / "BAT0" / "type") << "Battery\n";
  std::ofstream(dir.path() / "BAT0" / "capacity") << "57\n";
  EXPECT_FLOAT_EQ(App::BatteryLevel(dir.path()), 0.57f);
}

TEST(SystemServices, OnlyWebAddressesAreOpened) {
  EXPECT_TRUE(App::IsWebAddress("https://store.example/app?id=1"));
  // A file address has a scheme of the wrong kind and "-h" has none; the last two begin like good
  // addresses, so looking at the prefix alone is not enough.
  EXPECT_FALSE(App::IsWebAddress("file:///etc/passwd"));
  EXPECT_FALSE(App::IsWebAddress("-h"));
  EXPECT_FALSE(App::IsWebAddress("https://a b"));
  EXPECT_FALSE(App::IsWebAddress("https://a\n--help"));
}

TEST(EmbeddedServer, TakesAFreeLookupPortWhenTheUsualOneIsBusy) {
  TempDir dir;
  // The deleter does nothing because the tables belong to SharedGame and outlive both servers.
  auto tables = std::shared_ptr<const Data::DataGame>(&SharedGame(), [](const Data::DataGame*) {});
  App::EmbeddedServer first(tables, dir.path() / "a" / "server.db", 0);
  const uint16_t busy = first.LookupPort();
  // The first server must still be alive here, as it is what keeps the port busy.
  App::EmbeddedServer second(tables, dir.path() / "b" / "server.db", busy);
  EXPECT_NE(second.LookupPort(), busy);
  EXPECT_NE(second.LookupPort(), 0);
  // Asking on the second server's own lookup port must give its own game port, which shows the
  // answer does not come from the first.
  const auto answer = Protocol::LookupServer({"127.0.0.1", second.LookupPort(), false, std::chrono::seconds(2)});
  EXPECT_EQ(answer.ip, "127.0.0.1");
  EXPECT_EQ(answer.port, second.GamePort());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "b" / "server.db"));
}

}  // namespace
