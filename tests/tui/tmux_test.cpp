// The real terminal frontend under tmux: launch, press a button by key and by
// mouse, resize, quit, and find the terminal restored.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <memory>

#include "support/TmuxSession.h"

namespace {

class Tmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    tmux_ = std::make_unique<TmuxSession>("redzone-tui-test");
    sttyFile_ = ::testing::TempDir() + tmux_->Name() + ".stty";
    std::remove(sttyFile_.c_str());
  }
  void TearDown() override {
    tmux_.reset();
    std::remove(sttyFile_.c_str());
  }
  std::string TmuxCmd() const { return tmux_->Command(); }
  std::string Capture() { return tmux_->Capture(); }
  bool WaitFor(const std::string& needle) { return tmux_->WaitFor(needle, 10); }
  void Keys(const std::string& args) { tmux_->Keys(args); }
  static std::string Shell(const std::string& cmd) { return TmuxSession::Shell(cmd); }

  std::unique_ptr<TmuxSession> tmux_;
  std::string sttyFile_;
};

TEST_F(Tmux, DemoSceneRunsAndRestoresTheTerminal) {
  std::string script = "echo BEFORE; LANG=C.UTF-8 " + std::string(TUI_DEMO_PATH) +
                       " --wake-thread; echo EXIT=$?; stty -a > " + sttyFile_ + "; sleep 60";
  ASSERT_EQ(std::system((TmuxCmd() + " new-session -d -s t -x 80 -y 24 \"sh -c '" + script + "'\"").c_str()), 0);
  ASSERT_TRUE(WaitFor("Count: 0")) << Capture();
  EXPECT_TRUE(WaitFor("Size: 80x24"));
  // A due routine and wake-ups from another thread each run a frame of the
  // otherwise sleeping loop.
  EXPECT_TRUE(WaitFor("Timer: done")) << Capture();
  EXPECT_TRUE(WaitFor("Wakes: 5")) << Capture();
  EXPECT_NE(Capture().find("한국어 日本語 中文"), std::string::npos) << Capture();

  Keys("p");  // the button's shortcut
  ASSERT_TRUE(WaitFor("Count: 1")) << Capture();

  // A mouse press and release on "[P] Press" (column 3, row 5, 1-based), as
  // an xterm sends it.
  Keys("-H 1b 5b 4d 20 23 25 1b 5b 4d 23 23 25");
  ASSERT_TRUE(WaitFor("Count: 2")) << Capture();

  Shell(TmuxCmd() + " resize-window -t t -x 100 -y 30");
  ASSERT_TRUE(WaitFor("Size: 100x30")) << Capture();
  // The corner text follows the new bottom-right corner.
  std::istringstream lines(Capture());
  std::string line;
  int row = 0, cornerRow = -1;
  std::size_t cornerCol = 0;
  while (std::getline(lines, line)) {
    ++row;
    if (line.find("中文") != std::string::npos) {
      cornerRow = row;
      cornerCol = line.find_first_not_of(' ');
    }
  }
  EXPECT_EQ(cornerRow, 30);
  EXPECT_EQ(cornerCol, 100u - 18u);

  Keys("q");
  ASSERT_TRUE(WaitFor("EXIT=0")) << Capture();
  std::string after = Capture();
  EXPECT_NE(after.find("BEFORE"), std::string::npos) << "the alternate screen was not left: " << after;
  EXPECT_EQ(after.find("Count:"), std::string::npos) << after;
  std::string stty;
  for (int i = 0; i < 200 && stty.empty(); ++i) {
    std::ifstream in(sttyFile_);
    std::stringstream ss;
    ss << in.rdbuf();
    stty = ss.str();
    if (stty.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::istringstream words(stty);
  std::string w;
  bool icanon = false, echo = false;
  while (words >> w) {
    if (w == "icanon") icanon = true;
    if (w == "echo") echo = true;
  }
  EXPECT_TRUE(icanon && echo) << "terminal modes not restored: " << stty;
}

}  // namespace
