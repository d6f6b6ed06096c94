// The real redzone binary under tmux, with its embedded server: the title,
// a name, the menu, and a clean quit that leaves the terminal as it was.
#include <gtest/gtest.h>
#include <memory>

#include "support/TmuxSession.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

class ClientTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    tmux_ = std::make_unique<TmuxSession>("redzone-client-test");
    home_ = std::filesystem::path(::testing::TempDir()) / tmux_->Name();
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
  }
  void TearDown() override {
    tmux_.reset();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  std::string Tmux() const { return tmux_->Command(); }
  std::string Capture() { return tmux_->Capture(); }
  bool WaitFor(const std::string& needle, int seconds = 15) { return tmux_->WaitFor(needle, seconds); }
  bool WaitGone(const std::string& needle, int seconds = 15) { return tmux_->WaitGone(needle, seconds); }
  void Keys(const std::string& args) { tmux_->Keys(args); }

  std::unique_ptr<TmuxSession> tmux_;
  std::filesystem::path home_;
};

TEST_F(ClientTmux, TitleNameMenuAndACleanQuit) {
  const std::string env = "XDG_CONFIG_HOME=" + (home_ / "config").string() +
                          " XDG_DATA_HOME=" + (home_ / "data").string() +
                          " XDG_STATE_HOME=" + (home_ / "state").string() + " LANG=C.UTF-8 TERM=xterm-256color";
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
