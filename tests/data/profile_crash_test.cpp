// A saving client killed at any moment leaves the old profile or the new
// one: a child process saves in a loop and is killed with SIGKILL at random
// moments; every reopen must find all five saved keys from one and the same save.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "data/Profile.h"
#include "engine/Stage.h"
#include "support/TempDir.h"

using Data::KeyValueStore;
using GameStruct::GameMode;
using GameStruct::PlayerClassType;

namespace {

Data::DateTime Clock();

// A profile on a node of its own.
Data::Profile& OpenProfile(engine::Stage& stage, KeyValueStore& store) {
  return *stage.root().AddChild("Profile")->AddComponent<Data::Profile>(store, [] { return Clock(); });
}

Data::DateTime Clock() { return Data::MakeDateTime(2021, 3, 2, 15, 4, 5); }

// Save number n as every one of the five keys sees it.
void Stamp(Data::Profile& profile, int32_t n) {
  profile.record.Exp = n;
  profile.record.ModeKill[GameMode::SURVIVAL] = n;
  profile.record.ModeSurvivalTimes[GameMode::TEAM] = {static_cast<float>(n)};
  profile.record.ModeLiveProb[GameMode::ZOMBIE] = {{Clock() + std::chrono::seconds(n), 1.0f}};
  profile.optBlack = n % 2 == 1;
  profile.optVibration = n % 2 == 0;
  profile.optNotify = n % 3 != 0;
  profile.chatReportList = {"user" + std::to_string(n), "x"};
}

[[noreturn]] void SaveForever(const std::filesystem::path& file, int ready) {
  KeyValueStore store(file);
  engine::Stage stage;
  Data::Profile& profile = OpenProfile(stage, store);
  const char byte = 'r';
  if (write(ready, &byte, 1) != 1) _exit(2);
  for (int32_t n = profile.record.Exp + 1;; ++n) {
    Stamp(profile, n);
    if (!profile.Save()) _exit(3);
  }
}

}  // namespace

TEST(ProfileCrash, KilledWhileSavingLeavesACompleteProfile) {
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
    Data::Profile& profile = OpenProfile(stage, store);
    const int32_t n = profile.record.Exp;
    SCOPED_TRACE("round " + std::to_string(round) + ", save " + std::to_string(n));
    EXPECT_GE(n, last);
    last = n;
    if (n == 0) {
      EXPECT_FALSE(store.HasKey("record"));
      continue;
    }
    Data::Profile& expected = OpenProfile(stage, store);
    Stamp(expected, n);
    EXPECT_EQ(profile.record, expected.record);
    EXPECT_EQ(profile.optBlack, expected.optBlack);
    EXPECT_EQ(profile.optVibration, expected.optVibration);
    EXPECT_EQ(profile.optNotify, expected.optNotify);
    EXPECT_EQ(profile.chatReportList, expected.chatReportList);
  }
  EXPECT_GT(last, 0) << "no save ever completed";
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("broken"), std::string::npos) << entry.path();
}
