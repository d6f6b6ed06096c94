// A saving client killed at any moment leaves the old profile or the new
// one: a child process saves in a loop and is killed with SIGKILL at random
// moments; every reopen must find all five saved keys from one and the same save.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "data/DataPlay.h"
#include "engine/Stage.h"
#include "support/TempDir.h"

using Data::DataPlay;
using Data::KeyValueStore;
using GameStruct::GameMode;
using GameStruct::PlayerClassType;

namespace {

Data::DateTime Clock();

Data::DataGame& Game() {
  static Data::DataGame game(std::filesystem::path(REDZONE_SOURCE_DIR) / "assets/Data");
  return game;
}

// A profile holder on a node of its own.
DataPlay& OpenProfile(engine::Stage& stage, KeyValueStore& store) {
  return *stage.root().AddChild("DataPlay")->AddComponent<DataPlay>(store, Game(), [] { return Clock(); });
}

Data::DateTime Clock() { return Data::MakeDateTime(2021, 3, 2, 15, 4, 5); }

// Save number n as every one of the five keys sees it.
void Stamp(DataPlay& play, int32_t n) {
  play.record.Exp = n;
  play.record.ModeKill[GameMode::SURVIVAL] = n;
  play.record.ModeSurvivalTimes[GameMode::TEAM] = {static_cast<float>(n)};
  play.record.ModeLiveProb[GameMode::ZOMBIE] = {{Clock() + std::chrono::seconds(n), 1.0f}};
  play.optBlack = n % 2 == 1;
  play.optVibration = n % 2 == 0;
  play.optNotify = n % 3 != 0;
  play.chatReportList = {"user" + std::to_string(n), "x"};
}

[[noreturn]] void SaveForever(const std::filesystem::path& file, int ready) {
  KeyValueStore store(file);
  engine::Stage stage;
  DataPlay& play = OpenProfile(stage, store);
  const char byte = 'r';
  if (write(ready, &byte, 1) != 1) _exit(2);
  for (int32_t n = play.record.Exp + 1;; ++n) {
    Stamp(play, n);
    if (!play.Save()) _exit(3);
  }
}

}  // namespace

TEST(ProfileCrash, KilledWhileSavingLeavesACompleteProfile) {
  Game();  // read the tables once, before the children fork off
  TempDir dir;
  const auto file = dir / "save.db";
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayMicros(0, 20000);

  int32_t last = 0;
  for (int round = 0; round < 15; ++round) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipeFds[0]);
      SaveForever(file, pipeFds[1]);
    }
    close(pipeFds[1]);
    char byte = 0;
    ASSERT_EQ(read(pipeFds[0], &byte, 1), 1) << "the saving child did not start";
    close(pipeFds[0]);
    usleep(static_cast<useconds_t>(delayMicros(rng)));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself, status " << status;

    KeyValueStore store(file);
    engine::Stage stage;
    DataPlay& play = OpenProfile(stage, store);
    const int32_t n = play.record.Exp;
    SCOPED_TRACE("round " + std::to_string(round) + ", save " + std::to_string(n));
    EXPECT_GE(n, last);
    last = n;
    if (n == 0) {
      EXPECT_FALSE(store.HasKey("record"));
      continue;
    }
    DataPlay& expected = OpenProfile(stage, store);
    Stamp(expected, n);
    EXPECT_EQ(play.record, expected.record);
    EXPECT_EQ(play.optBlack, expected.optBlack);
    EXPECT_EQ(play.optVibration, expected.optVibration);
    EXPECT_EQ(play.optNotify, expected.optNotify);
    EXPECT_EQ(play.chatReportList, expected.chatReportList);
  }
  EXPECT_GT(last, 0) << "no save ever completed";
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("broken"), std::string::npos) << entry.path();
}
