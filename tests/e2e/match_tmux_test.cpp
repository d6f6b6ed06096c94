// The real redzone binary under tmux with its embedded server on the fast
// profile: a first start, a practice match in Seoul against bots, walking
// with the arrow keys until the match is over, then the result screen; and
// the tutorial, played through by its step buttons back to the lobby.
#include <gtest/gtest.h>
#include <memory>

#include "support/ClientTmuxTest.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

class MatchTmux : public ClientTmuxTest {
 protected:
  MatchTmux() : ClientTmuxTest("redzone-match-test") {}
};

TEST_F(MatchTmux, APracticeMatchPlayedToTheResultScreen) {
  const std::string env = Environment();
  const std::string script = "env " + env + " " + REDZONE_CLIENT_PATH +
                             " --fast --match-size 4 --bot-wait 1; echo EXIT=$?; sleep 60";
  ASSERT_EQ(std::system((Tmux() + " new-session -d -s t -x 100 -y 32 \"sh -c '" + script + "'\"").c_str()), 0);
  ASSERT_TRUE(WaitFor("Press any key to start")) << Capture();
  Keys("x");
  ASSERT_TRUE(WaitFor("Choose your name")) << Capture();
  Keys("Walker Enter");
  ASSERT_TRUE(WaitFor("Play the tutorial?")) << Capture();
  Keys("Escape");
  ASSERT_TRUE(WaitFor("Practice match")) << Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  const auto start = std::chrono::steady_clock::now();
  Keys("p");
  ASSERT_TRUE(WaitFor("Seoul")) << Capture();
  Keys("1");
  ASSERT_TRUE(WaitFor("Start now")) << Capture();
  Keys("s");
  ASSERT_TRUE(WaitFor("Skip typing", 20)) << "no game screen:\n" << Capture();

  // Walk until the match is over for the player: a death or the last one standing.
  const char* arrows[] = {"Left", "Up", "Right", "Down"};
  bool result = false;
  std::string screen;
  for (int i = 0; !result && std::chrono::steady_clock::now() - start < std::chrono::seconds(200); ++i) {
    // A step, and the log's typing skipped so that the result is not held
    // back by sentences still to type.
    Keys(arrows[i % 4]);
    Keys("f");
    for (int k = 0; k < 10 && !result; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      screen = Capture();
      result = screen.find("Cause of death:") != std::string::npos ||
               screen.find("Last one standing!") != std::string::npos;
    }
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(result) << "no result screen after " << seconds.count() << " s:\n" << screen;
  RecordProperty("match_seconds", static_cast<int>(seconds.count()));
  EXPECT_NE(screen.find("Kills"), std::string::npos) << screen;
}

TEST_F(MatchTmux, TheTutorialIsPlayedThroughByItsButtons) {
  const std::string env = Environment();
  const std::string script = "env " + env + " " + REDZONE_CLIENT_PATH + " --fast; echo EXIT=$?; sleep 60";
  ASSERT_EQ(std::system((Tmux() + " new-session -d -s t -x 100 -y 32 \"sh -c '" + script + "'\"").c_str()), 0);
  ASSERT_TRUE(WaitFor("Press any key to start")) << Capture();
  Keys("x");
  ASSERT_TRUE(WaitFor("Choose your name")) << Capture();
  Keys("Pupil Enter");
  ASSERT_TRUE(WaitFor("Play the tutorial?")) << Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Continue", 20)) << "no tutorial step:\n" << Capture();

  // Every step waits for its button; the step's own action follows the press.
  const auto start = std::chrono::steady_clock::now();
  bool back = false;
  int presses = 0;
  std::string screen;
  while (!back && std::chrono::steady_clock::now() - start < std::chrono::seconds(270)) {
    screen = Capture();
    if (screen.find("Continue") != std::string::npos) {
      Keys("Enter");
      ++presses;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    } else {
      Keys("f");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    back = screen.find("Practice match") != std::string::npos;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(back) << "not back in the lobby after " << seconds.count() << " s and " << presses << " steps:\n"
                    << screen;
  RecordProperty("tutorial_seconds", static_cast<int>(seconds.count()));
  EXPECT_GE(presses, 30) << "every step has its button";
}

}  // namespace
