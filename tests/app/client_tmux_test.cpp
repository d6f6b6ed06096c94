// The real redzone binary under tmux, with its embedded server: the title,
// a name, the menu, and a clean quit that leaves the terminal as it was.
#include <gtest/gtest.h>
#include <memory>

#include <sys/stat.h>

#include "support/ClientTmuxTest.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

class ClientTmux : public ClientTmuxTest {
 protected:
  ClientTmux() : ClientTmuxTest("redzone-client-test") {}
};

TEST_F(ClientTmux, TitleNameMenuAndACleanQuit) {
  const std::string env = Environment();
  const std::string stty = (home_ / "stty").string();
  const std::string script = "stty -a > " + stty + ".before; env " + env + " " + REDZONE_CLIENT_PATH +
                             "; echo EXIT=$?; stty -a > " + stty + ".after; sleep 60";
  ASSERT_EQ(std::system((Tmux() + " new-session -d -s t -x 80 -y 24 \"sh -c '" + script + "'\"").c_str()), 0);
  ASSERT_TRUE(WaitFor("Press any key to start")) << Capture();

  Keys("x");
  ASSERT_TRUE(WaitFor("Choose your name")) << Capture();
  Keys("Tester Enter");
  ASSERT_TRUE(WaitFor("Lv1")) << Capture();
  EXPECT_NE(Capture().find("Tester"), std::string::npos);

  ASSERT_TRUE(WaitFor("Play the tutorial?")) << Capture();
  // Escape closes the prompt; the terminal needs a moment to tell a lone
  // Escape from the start of a key sequence.
  Keys("Escape");
  ASSERT_TRUE(WaitGone("Play the tutorial?")) << Capture();
  // The prompt covered the middle of the menu.
  EXPECT_TRUE(WaitFor("[O] Options")) << Capture();
  Keys("q");
  ASSERT_TRUE(WaitFor("Quit the game?")) << Capture();
  Keys("Enter");
  ASSERT_TRUE(WaitFor("EXIT=0")) << Capture();

  std::ifstream before(stty + ".before"), after(stty + ".after");
  std::stringstream a, b;
  a << before.rdbuf();
  b << after.rdbuf();
  EXPECT_FALSE(a.str().empty());
  EXPECT_EQ(a.str(), b.str()) << "the terminal is restored";
  EXPECT_TRUE(std::filesystem::exists(home_ / "data" / "redzone" / "save.db"));
}

}  // namespace

namespace {

int Mode(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// A damaged embedded database is moved aside and the game goes on; every
// file the client makes is owner-only although the umask would allow more.
TEST_F(ClientTmux, ABrokenServerDatabaseUnderAnOpenUmask) {
  const auto save = home_ / "data" / "redzone";
  std::filesystem::create_directories(save);
  std::ofstream(save / "server.db") << std::string(2000, 'z');
  const std::string script = "umask 022; env " + Environment() + " " + REDZONE_CLIENT_PATH + "; echo EXIT=$?; sleep 60";
  ASSERT_EQ(std::system((Tmux() + " new-session -d -s t -x 80 -y 24 \"sh -c '" + script + "'\"").c_str()), 0);
  ASSERT_TRUE(WaitFor("Press any key to start")) << Capture();
  EXPECT_EQ(Capture().find("save folder"), std::string::npos) << "a moved file is no reason for a notice";
  Keys("x");
  ASSERT_TRUE(WaitFor("Choose your name")) << Capture();
  Keys("Tester Enter");
  ASSERT_TRUE(WaitFor("Lv1")) << Capture();

  int broken = 0;
  for (const auto& e : std::filesystem::directory_iterator(save))
    if (e.path().filename().string().rfind("server.db.broken-", 0) == 0) ++broken;
  EXPECT_EQ(broken, 1);
  // While the client runs its databases have their journal files beside them.
  for (const char* name : {"save.db", "save.db-wal", "save.db-shm", "server.db", "server.db-wal", "server.db-shm",
                           "analytics.jsonl"})
    EXPECT_EQ(Mode(save / name), 0600) << name;
  EXPECT_EQ(Mode(home_ / "state" / "redzone"), 0700);
  EXPECT_EQ(Mode(home_ / "state" / "redzone" / "redzone.log"), 0600);
}

// A save folder that cannot be used: the title says nothing will be kept,
// and the game is played from memory.
TEST_F(ClientTmux, AnUnusableSaveFolderIsNamedOnTheTitleAndPlayGoesOn) {
  std::ofstream(home_ / "blocked") << "a file, not a folder";
  const std::string script = "env " + Environment() + " " + REDZONE_CLIENT_PATH + " --save-dir " +
                             (home_ / "blocked" / "redzone").string() + "; echo EXIT=$?; sleep 60";
  ASSERT_EQ(std::system((Tmux() + " new-session -d -s t -x 80 -y 24 \"sh -c '" + script + "'\"").c_str()), 0);
  ASSERT_TRUE(WaitFor("Press any key to start")) << Capture();
  EXPECT_TRUE(WaitFor("nothing of this run will be saved")) << Capture();
  Keys("x");
  ASSERT_TRUE(WaitFor("Choose your name")) << Capture();
  Keys("Tester Enter");
  EXPECT_TRUE(WaitFor("Lv1")) << Capture();
  EXPECT_EQ(Capture().find("EXIT="), std::string::npos);
}

}  // namespace
