// Saved-game slots on disk and the account's cloud save and load, driven
// frame by frame with the real popups.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "../ui/toolkit/UiWorld.h"
#include "platform/AccountService.h"
#include "platform/SavedGames.h"
#include "ui/toolkit/Popup.h"
#include "ui/toolkit/SoundCtrl.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
using GameStruct::GameMode;
using Platform::AccountService;
using Platform::SavedGames;
using Platform::SlotMetadata;
using Platform::SlotStatus;
namespace fs = std::filesystem;

namespace {

// Reads in binary mode, so the bytes come back unaltered. A file that cannot be opened gives an
// empty string, not an error.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Writes a slot file the way another machine's copy would arrive.
void PutCopy(const fs::path& file, const std::string& slot, std::chrono::milliseconds played, const std::string& data) {
  // The slot name goes into the encoded data separately from the file name, so a test can store a
  // copy of one slot under any file name.
  SlotMetadata meta;
  meta.name = slot;
  meta.playedTime = played;
  // The temporary stream closes at the end of this statement, so the file is complete on disk when
  // the helper returns.
  std::ofstream(file, std::ios::binary) << SavedGames::Encode(meta, data);
}

// Open must come first, as it fills the metadata that Read takes. Reading through this helper can
// also change the folder, since conflicting copies get settled on the way. It uses EXPECT because
// ASSERT does not compile in a function that returns a value.
std::string ReadSlot(SavedGames& slots, const std::string& name) {
  SlotMetadata meta;
  EXPECT_EQ(slots.Open(name, meta), SlotStatus::Success);
  std::string bytes;
  EXPECT_EQ(slots.Read(meta, bytes), SlotStatus::Success);
  return bytes;
}

// A failed ASSERT leaves this helper but not the calling test, which then carries on and fails at
// its own checks.
void Save(SavedGames& slots, const std::string& name, const std::string& data, std::chrono::milliseconds played) {
  SlotMetadata meta;
  ASSERT_EQ(slots.Open(name, meta), SlotStatus::Success);
  ASSERT_EQ(slots.Commit(meta, {played}, data), SlotStatus::Success);
}

TEST(SavedGames, RoundTripAndNamesThatStayInTheFolder) {
  TempDir dir;
  // Neither folder exists yet, so opening and saving must cope with a missing path of more than
  // one level.
  SavedGames slots(dir.path() / "a" / "b");
  SlotMetadata meta;
  ASSERT_EQ(slots.Open("p1_RECORD", meta), SlotStatus::Success);
  EXPECT_FALSE(meta.exists);
  // Starts out filled to show that reading a slot without a file succeeds and clears the string,
  // instead of leaving old content in it.
  std::string bytes = "stale";
  ASSERT_EQ(slots.Read(meta, bytes), SlotStatus::Success);
  EXPECT_EQ(bytes, "");

  // The s suffix keeps the full length, so the zero byte in the middle is part of the data.
  // Together with the newline it shows that the content is not handled as a C string or as lines.
  const std::string data = "KILL SURVIVAL 3\n\xed\x95\x9c\0end"s;
  SlotMetadata after;
  // 52,205,000 ms is 14 h 30 min 5 s; the value must survive the round trip to the millisecond.
  ASSERT_EQ(slots.Commit(meta, {52'205'000ms}, data, &after), SlotStatus::Success);
  EXPECT_EQ(after.length, data.size());
  ASSERT_EQ(slots.Open("p1_RECORD", meta), SlotStatus::Success);
  EXPECT_TRUE(meta.exists);
  EXPECT_EQ(meta.playedTime, 52'205'000ms);
  EXPECT_EQ(ReadSlot(slots, "p1_RECORD"), data);

  // Escaping covers a leading dot, slashes, control characters and the percent sign itself. Since
  // % becomes %25, the name a%2F stays apart from the escaped form of a/. Dots further in and
  // non-ASCII letters stay as they are.
  struct Case {
    const char* slot;
    const char* file;
  } cases[] = {{"p1_RECORD", "p1_RECORD"},
               {"../../etc/x_RECORD", "%2E.%2F..%2Fetc%2Fx_RECORD"},
               {".hidden_RECORD", "%2Ehidden_RECORD"},
               {"a%2F_RECORD", "a%252F_RECORD"},
               {"new\nline_RECORD", "new%0Aline_RECORD"},
               {"한글_RECORD", "한글_RECORD"}};
  for (const auto& c : cases) {
    EXPECT_EQ(SavedGames::FileName(c.slot), c.file);
    Save(slots, c.slot, c.slot, 1ms);
    // Looks for the escaped name directly in the slot folder, which proves that slashes in a slot
    // name create no path.
    EXPECT_TRUE(fs::is_regular_file(slots.directory() / c.file)) << c.file;
    EXPECT_EQ(ReadSlot(slots, c.slot), c.slot);
  }
  EXPECT_EQ(slots.Open("", meta), SlotStatus::InvalidName);
}

TEST(SavedGames, SlotsAreOwnerOnlyUnderAnOpenUmask) {
  TempDir dir;
  // This mask alone would allow 0755 folders and 0644 files, so the stricter modes below must come
  // from the slot code. The mask belongs to the whole process, hence the restore after the saves.
  const mode_t old = ::umask(022);
  SavedGames slots(dir.path() / "slots" / "cloud");
  Save(slots, "p1_RECORD", "record", 1ms);
  // The second save replaces an existing file, and the replacement must end up owner-only too.
  Save(slots, "p1_RECORD", "newer record", 2ms);
  ::umask(old);
  auto mode = [](const fs::path& p) {
    // Keeps just the permission bits. A path that cannot be examined gives -1, which matches none
    // of the expected modes.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  EXPECT_EQ(mode(dir.path() / "slots"), 0700);
  EXPECT_EQ(mode(dir.path() / "slots" / "cloud"), 0700);
  EXPECT_EQ(mode(slots.directory() / "p1_RECORD"), 0600);
}

TEST(SavedGames, ConflictingCopiesKeepTheLongestPlayedTime) {
  TempDir dir;
  SavedGames slots(dir.path());
  const fs::path slot = dir.path() / "p1_RECORD";
  // The slot's own file has 10 h, while the copies below have 14 h 30 min and 9 h. The winner is
  // therefore neither the slot's own file nor the last copy written.
  PutCopy(slot, "p1_RECORD", 10h, "morning");
  PutCopy(dir.path() / "p1_RECORD (other's conflicted copy)", "p1_RECORD", 14h + 30min, "afternoon");
  PutCopy(dir.path() / "p1_RECORD.sync-conflict-1", "p1_RECORD", 9h, "earlier");
  // Not copies of this slot: another account whose id begins the same way,
  // and a copy that does not read back whole.
  PutCopy(dir.path() / "p1_RECORD_RECORD", "p1_RECORD_RECORD", 23h, "someone else");
  // Also claims 23 h, so it would win if its header were believed before the data had been
  // checked. Dropping the last byte makes the content shorter than the stated length.
  std::string torn = SavedGames::Encode(SlotMetadata{"p1_RECORD", 23h}, "night");
  torn.pop_back();
  std::ofstream(dir.path() / "p1_RECORD-laptop", std::ios::binary) << torn;

  SlotMetadata meta;
  ASSERT_EQ(slots.Open("p1_RECORD", meta), SlotStatus::Success);
  EXPECT_EQ(meta.playedTime, 14h + 30min);
  EXPECT_EQ(ReadSlot(slots, "p1_RECORD"), "afternoon");
  // Both valid copies go once the slot is settled, the winner as well as the loser. The torn one
  // stays, as it was not recognised as a copy of this slot.
  EXPECT_FALSE(fs::exists(dir.path() / "p1_RECORD (other's conflicted copy)"));
  EXPECT_FALSE(fs::exists(dir.path() / "p1_RECORD.sync-conflict-1"));
  EXPECT_TRUE(fs::exists(dir.path() / "p1_RECORD-laptop"));
  EXPECT_EQ(ReadSlot(slots, "p1_RECORD_RECORD"), "someone else");

  // A tie keeps the slot's own file.
  PutCopy(dir.path() / "p1_RECORD (2)", "p1_RECORD", 14h + 30min, "same time");
  // Opening the slot inside this helper is what settles the new copy, so the check that it is gone
  // has to come afterwards.
  EXPECT_EQ(ReadSlot(slots, "p1_RECORD"), "afternoon");
  EXPECT_FALSE(fs::exists(dir.path() / "p1_RECORD (2)"));
}

TEST(SavedGames, DamagedSlotFailsToLoadAndAnyCopyOrSaveReplacesIt) {
  TempDir dir;
  SavedGames slots(dir.path());
  const fs::path slot = dir.path() / "p1_RECORD";
  std::string text = SavedGames::Encode(SlotMetadata{"p1_RECORD", 1h}, "KILL SURVIVAL 3");
  // The length stays the same, so the checksum is what has to catch the change.
  text.back() = '4';  // checksum no longer matches
  std::ofstream(slot, std::ios::binary) << text;

  SlotMetadata meta;
  // Open still succeeds and merely marks the slot as damaged, which leaves the caller able to
  // commit over it. The error comes when the content is read.
  ASSERT_EQ(slots.Open("p1_RECORD", meta), SlotStatus::Success);
  EXPECT_TRUE(meta.damaged);
  std::string bytes;
  EXPECT_EQ(slots.Read(meta, bytes), SlotStatus::Corrupt);

  // The texts are empty, cut after the first line, given a negative played time, and given a
  // length of 9 with no data behind it. In the third, zero is the right checksum for empty data,
  // so the time is what rules it out.
  for (const char* junk : {"", "redzone-slot 1\n", "redzone-slot 1\nslot p1_RECORD\nplayed-ms -1\nlength 0\ncrc32 00000000\n\n",
                           "redzone-slot 1\nslot p1_RECORD\nplayed-ms 5\nlength 9\ncrc32 00000000\n\n"}) {
    auto decoded = SavedGames::Decode(junk);
    EXPECT_FALSE(decoded.has_value()) << junk;
  }

  // One minute beats the damaged file's one hour, because the time in a file that fails its check
  // does not count.
  PutCopy(dir.path() / "p1_RECORD (copy)", "p1_RECORD", 1min, "from the copy");
  EXPECT_EQ(ReadSlot(slots, "p1_RECORD"), "from the copy");
  std::ofstream(slot, std::ios::binary) << "garbage";
  ASSERT_EQ(slots.Open("p1_RECORD", meta), SlotStatus::Success);
  // The metadata comes from opening the garbage file, so a damaged slot can be saved over without
  // a successful read.
  ASSERT_EQ(slots.Commit(meta, {2min}, "saved again"), SlotStatus::Success);
  EXPECT_EQ(ReadSlot(slots, "p1_RECORD"), "saved again");
}

TEST(SavedGames, AWriteKilledHalfwayLeavesThePreviousSlot) {
  TempDir dir;
  SavedGames slots(dir.path());
  Save(slots, "p1_RECORD", "the previous record", 1h);
  // Takes the raw file, header included, so the later comparison covers more than the decoded
  // text.
  const std::string before = Slurp(dir.path() / "p1_RECORD");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Past 4 KiB the kernel signals SIGXFSZ; the handler turns that into
    // SIGKILL, so the write dies with part of the data on disk.
    signal(SIGXFSZ, [](int) { kill(getpid(), SIGKILL); });
    // The limit applies to the child process, so the parent's own writes further down are not
    // affected.
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    SavedGames mine(dir.path());
    SlotMetadata meta;
    mine.Open("p1_RECORD", meta);
    // One MiB is 256 times the limit, so the write cannot finish.
    mine.Commit(meta, {2h}, std::string(1 << 20, 'x'));
    // Reached only if the commit returns. The parent then sees a normal exit and fails its check
    // for a signal. _exit also keeps the child from running the test program's own exit handlers.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  // The slot must be byte for byte the same, which works only if new data goes to another file
  // first and takes the slot's name once it is complete.
  EXPECT_EQ(Slurp(dir.path() / "p1_RECORD"), before);
  std::vector<fs::path> temps;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind(".p1_RECORD.tmp-", 0) == 0) temps.push_back(e.path());
  ASSERT_EQ(temps.size(), 1u);
  // Proves that the child died in the middle of writing and not before it, without which the test
  // would show nothing.
  EXPECT_GT(fs::file_size(temps[0]), 0u);

  SlotMetadata meta;
  ASSERT_EQ(slots.Open("p1_RECORD", meta), SlotStatus::Success);
  EXPECT_EQ(meta.playedTime, 1h);
  EXPECT_EQ(ReadSlot(slots, "p1_RECORD"), "the previous record");
  EXPECT_TRUE(fs::exists(temps[0]));  // recent: it may be a write still running

  // Sets the file's age to one minute more than kStaleTemp, so that the next save treats it as
  // abandoned and removes it.
  fs::last_write_time(temps[0], fs::file_time_type::clock::now() - SavedGames::kStaleTemp - 1min);
  Save(slots, "p1_RECORD", "next", 3h);
  EXPECT_FALSE(fs::exists(temps[0]));
  EXPECT_EQ(ReadSlot(slots, "p1_RECORD"), "next");
}

// ---------------------------------------------------------------------------

class AccountFixture : public testing::Test {
 protected:
  // One machine with its own world, profile and popups. Two clients given the same slot folder act
  // as two machines sharing one cloud. The hooks capture this, so a Client must stay where it was
  // built.
  struct Client {
    explicit Client(const fs::path& slotDir, std::chrono::milliseconds timeOfDay = 14h + 30min + 5s) {
      sound = world.root().AddChild("Sound")->AddComponent<UI::SoundCtrl>();
      world.session().sound = sound;
      layer = UI::GlobalLayer::Create(world.stage(), std::make_shared<UI::OverlayState>());
      Platform::AccountHooks hooks;
      // Passes requests on to the real popup, so tests can press its actual buttons and see which
      // callback runs.
      hooks.popup = [](const std::string& c, std::function<void()> ok, std::function<void()> cancel,
                       const std::string& okAlias, const std::string& cancelAlias) {
        UI::Popup::Show(c, std::move(ok), std::move(cancel), okAlias, cancelAlias);
      };
      // Keeps every call in order, so a test can check that a shown indicator was hidden again,
      // not just its last state.
      hooks.loading = [this](bool shown) { loading.push_back(shown); };
      hooks.quit = [this] { ++quits; };
      // The clock is a fixed time of day, 14:30:05 by default, which makes the played time stored
      // with a save predictable.
      account = world.root().AddChild("Account")->AddComponent<AccountService>(
          Platform::AccountSettings{"p1", "Player One", slotDir}, std::move(hooks), [timeOfDay] { return timeOfDay; });
      world.session().account = account;
    }
    // Steps frames until every platform reply has come, then one more for the popups.
    void Settle() {
      // Stops after 20 frames, so a reply that does not come fails the ASSERT below instead of
      // hanging the test.
      for (int i = 0; i < 20 && account->Busy(); ++i) world.h().Step();
      world.h().Step();
      ASSERT_FALSE(account->Busy());
    }
    std::vector<std::string> Popups() const {
      std::vector<std::string> out;
      for (const auto& p : layer->state().popups) out.push_back(p.content);
      return out;
    }
    // The path picks the button inside the popup, such as OK or CLOSE. The extra frame lets the
    // effects of the press take place before the test looks at them.
    void Press(const std::string& content, const char* path) {
      engine::Node* popup = layer->FindPopup(content);
      ASSERT_NE(popup, nullptr) << content;
      popup->Find(path)->GetComponent<engine::Button>()->Press();
      world.h().Step();
    }

    UiWorld world;
    UI::SoundCtrl* sound = nullptr;
    UI::GlobalLayer* layer = nullptr;
    AccountService* account = nullptr;
    std::vector<bool> loading;
    int quits = 0;
  };

  // Looks the text up by key, so expectations follow the text table instead of repeating its
  // wording.
  static std::string T(const char* key) { return UiWorld::Text(key); }

  // Belongs to the fixture and not to a Client, so the files outlive each client and a second one
  // can find them. Every test gets a new fixture and so starts with an empty folder.
  TempDir slots_;
};

TEST_F(AccountFixture, SaveWhileSignedOutOnlySignsIn) {
  Client c(slots_.path() / "cloud");
  EXPECT_FALSE(c.account->CheckLogin());  // sign-in answers on a later frame
  // Called before the sign-in has answered: this press must end in being signed in, with no popup
  // and no slot file.
  c.account->SaveRecord(c.world.profile(), c.world.match());
  c.Settle();
  EXPECT_TRUE(c.account->CheckLogin());
  EXPECT_TRUE(c.Popups().empty());
  EXPECT_EQ(c.loading, (std::vector<bool>{true, false}));
  EXPECT_FALSE(fs::exists(slots_.path() / "cloud" / "p1_RECORD"));

  c.account->SaveRecord(c.world.profile(), c.world.match());  // pressed again, now signed in
  c.Settle();
  EXPECT_EQ(c.Popups(), std::vector<std::string>{T("CODE_POPUP_SUCCESS_CLOUDSAVE")});
  // A separate SavedGames object reads the folder, so the check rests on what reached the disk and
  // not on the service's own state.
  SavedGames check(slots_.path() / "cloud");
  SlotMetadata meta;
  ASSERT_EQ(check.Open("p1_RECORD", meta), SlotStatus::Success);
  // The played time written by the account is the clock's time of day, here the client's default.
  EXPECT_EQ(meta.playedTime, 14h + 30min + 5s);
  EXPECT_EQ(c.loading.back(), false);
}

TEST_F(AccountFixture, RecordSavedOnOneProfileIsRestoredOnAnother) {
  std::string savedGuid;
  {
    // The inner block destroys this client before the second one is built, so the record can pass
    // between them only through the slot folder.
    Client a(slots_.path());
    a.Settle();
    auto& profile = a.world.profile();
    auto& match = a.world.match();
    profile.record.ModeKill[GameMode::TEAM] = 17;
    profile.record.ModeWin[GameMode::ZOMBIE] = 4;
    profile.record.Exp = 1234;
    match.player->Guid = savedGuid = "guid-from-machine-a";
    match.player->Name = "Survivor";
    ASSERT_TRUE(profile.Save());
    a.account->SaveRecord(a.world.profile(), a.world.match());
    a.Settle();
    EXPECT_EQ(a.Popups(), std::vector<std::string>{T("CODE_POPUP_SUCCESS_CLOUDSAVE")});
  }
  Client b(slots_.path());
  b.Settle();
  auto& profile = b.world.profile();
  auto& match = b.world.match();
  // Shows that the second machine starts without the record, so the 17 found later must have come
  // from the load.
  EXPECT_EQ(profile.record.ModeKill[GameMode::TEAM], 0);
  b.account->LoadRecord(b.world.profile(), b.world.match());
  b.Settle();
  EXPECT_EQ(b.Popups(), std::vector<std::string>{T("CODE_POPUP_SUCCESS_CLOUDLOAD")});
  EXPECT_EQ(profile.record.ModeKill[GameMode::TEAM], 17);
  EXPECT_EQ(profile.record.ModeWin[GameMode::ZOMBIE], 4);
  EXPECT_EQ(profile.record.Exp, 1234);
  EXPECT_EQ(match.player->Name, "Survivor");
  // The identity has to reach the stored profile as well as the running match.
  EXPECT_EQ(profile.Store().GetString(Data::SaveKey::GUID), savedGuid);
  EXPECT_EQ(profile.Store().GetString(Data::SaveKey::NAME), "Survivor");
  // Loading and showing the popup must not quit by themselves; the quit waits for the OK button.
  EXPECT_EQ(b.quits, 0);
  b.Press(T("CODE_POPUP_SUCCESS_CLOUDLOAD"), UI::Popup::OK);
  EXPECT_EQ(b.quits, 1);
  EXPECT_EQ(b.loading.back(), false);
}

TEST_F(AccountFixture, AnEmptyOrMissingSlotIsRefusedAndTheRecordStays) {
  PutCopy(slots_.path() / "p1_RECORD", "p1_RECORD", 1h, "");
  // The first pass finds a slot with empty content, the second finds no file at all. Both must end
  // the same way, and a new client per pass keeps their popups apart.
  for (const bool missing : {false, true}) {
    if (missing) std::filesystem::remove(slots_.path() / "p1_RECORD");
    Client c(slots_.path());
    c.Settle();
    bool called = false;
    c.account->LoadFromCloud(AccountService::RECORD_TAG, [&](const std::string&) {
      called = true;
      // Would accept the text, so a call made by mistake would end in the success popup and fail
      // the checks below.
      return true;
    });
    c.Settle();
    EXPECT_FALSE(called) << "missing=" << missing << ": the empty text never reaches the record";
    EXPECT_EQ(c.Popups(), std::vector<std::string>{T("CODE_POPUP_FAIL_CLOUDLOAD")}) << "missing=" << missing;
    EXPECT_EQ(c.loading.back(), false);
  }
}

TEST_F(AccountFixture, ClosingTheLoadSuccessWithoutOkKeepsRunning) {
  PutCopy(slots_.path() / "p1_RECORD", "p1_RECORD", 1h, "a saved text");
  Client c(slots_.path());
  c.Settle();
  // Optional, so that a callback that did not run can be told apart from one that received an
  // empty text.
  std::optional<std::string> got;
  c.account->LoadFromCloud(AccountService::RECORD_TAG, [&](const std::string& text) {
    got = text;
    return true;
  });
  c.Settle();
  EXPECT_EQ(got, "a saved text");
  ASSERT_EQ(c.Popups(), std::vector<std::string>{T("CODE_POPUP_SUCCESS_CLOUDLOAD")});
  // CLOSE takes the popup away without running the OK action, which is the one that quits.
  c.Press(T("CODE_POPUP_SUCCESS_CLOUDLOAD"), UI::Popup::CLOSE);
  EXPECT_TRUE(c.Popups().empty());
  EXPECT_EQ(c.quits, 0);
  EXPECT_FALSE(c.world.stage().quitRequested());
}

TEST_F(AccountFixture, RefusedTextFailsTheLoadAndKeepsTheRecord) {
  // The slot itself is valid, with a matching length and checksum. The refusal has to come from
  // reading the record, where a word stands in place of the count.
  PutCopy(slots_.path() / "p1_RECORD", "p1_RECORD", 1h, "KILL SURVIVAL many\n");
  Client c(slots_.path());
  c.Settle();
  auto& profile = c.world.profile();
  profile.record.ModeKill[GameMode::SURVIVAL] = 5;
  ASSERT_TRUE(profile.Save());
  c.account->LoadRecord(c.world.profile(), c.world.match());
  c.Settle();
  EXPECT_EQ(c.Popups(), std::vector<std::string>{T("CODE_POPUP_FAIL_CLOUDLOAD")});
  // The old count must survive, so a refused text may not leave the record half changed or
  // cleared.
  EXPECT_EQ(profile.record.ModeKill[GameMode::SURVIVAL], 5);
  EXPECT_EQ(c.loading.back(), false);
}

TEST_F(AccountFixture, FailuresEndInAPopupWithTheIndicatorHidden) {
  {  // the slot folder cannot exist: a file stands where it should be
    // A plain file in the path makes creating the folder fail whatever rights the test runs with,
    // which a permission change would not do for root.
    std::ofstream(slots_.path() / "file") << "x";
    Client c(slots_.path() / "file" / "cloud");
    c.Settle();
    EXPECT_FALSE(c.account->CheckLogin());
    EXPECT_TRUE(c.Popups().empty());  // the start-up sign-in fails quietly
    // Asking for the load tries the sign-in again, and because the user asked for it, this failure
    // is reported.
    c.account->LoadRecord(c.world.profile(), c.world.match());
    c.Settle();
    EXPECT_EQ(c.Popups(), std::vector<std::string>{T("CODE_POPUP_FAIL_LOGIN")});
    // This is the client's whole history: the quiet start-up attempt left the indicator alone, and
    // the load showed and hid it once.
    EXPECT_EQ(c.loading, (std::vector<bool>{true, false}));
  }
  {  // the slot's file name is taken by a folder: the write cannot land
    // The inner folder keeps the obstacle from being empty, so it can be neither replaced by a
    // file nor removed by a simple delete.
    fs::create_directories(slots_.path() / "cloud" / "p1_RECORD" / "inside");
    Client c(slots_.path() / "cloud");
    c.Settle();
    c.account->SaveToCloud("KILL SURVIVAL 1", AccountService::RECORD_TAG);
    c.Settle();
    EXPECT_EQ(c.Popups(), std::vector<std::string>{T("CODE_POPUP_FAIL_CLOUDSAVE")});
    EXPECT_TRUE(fs::is_directory(slots_.path() / "cloud" / "p1_RECORD" / "inside"));
    c.account->LoadFromCloud(AccountService::RECORD_TAG, [](const std::string&) { return true; });
    c.Settle();
    // The popup of the failed save is still open, so the new one is looked for at the end of the
    // list.
    EXPECT_EQ(c.Popups().back(), T("CODE_POPUP_FAIL_CLOUDLOAD"));
    EXPECT_EQ(c.loading.back(), false);
  }
}

}  // namespace
