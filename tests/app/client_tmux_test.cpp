// The real redzone binary under tmux, with its embedded server: the title,
// a name, the menu, and a clean quit that leaves the terminal as it was.
#include <gtest/gtest.h>
#include <memory>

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
