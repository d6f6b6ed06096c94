// The match record file: its text, its name, how it is written and how the
// old ones are removed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "data/MatchRecord.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Date and time are parameters because the file name is built from them; the seconds are fixed at
// 5 and appear in neither the name nor the date line. The colour tags, bold tags and escape byte
// are there to be removed.
Data::MatchRecord Sample(int day = 25, int hour = 14, int minute = 32) {
  Data::MatchRecord r;
  r.when = Data::MakeDateTime(2026, 12, static_cast<unsigned>(day), hour, minute, 5);
  r.mode = "SURVIVAL";
  r.city = "Seoul";
  r.player = "Alpha";
  r.result = "You died";
  r.cause = "<b>Bravo</b>";
  r.survivalSeconds = 754.6f;
  r.kills = 3;
  r.equipment = {"Weapon: Dragunov SVD"};
  r.inventory = {"bandage x3", "grenade"};
  r.notices = {{65.2f, "The red zone spreads."}};
  r.log = {"<color=#ff0000>HP 0</color> (12 damage)", "", "Starting gear: \x1b[31mknife"};
  return r;
}

// Binary mode keeps the bytes as stored, so the comparison with the generated text is exact.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MatchRecord, TextHoldsTheOutcomeTheGearTheNoticesAndThePlainLog) {
  // Times drop the fraction: 754.6 seconds is 12 minutes and 34 seconds, and 65.2 becomes 01:05.
  // Of the terminal sequence only the escape byte goes, so `[31m` stays as harmless plain text.
  const std::string text = Data::MatchRecordText(Sample());
  for (const char* want :
       {"Date: 2026-12-25 14:32\n", "Mode: SURVIVAL\n", "City: Seoul\n", "Result: You died\n", "Cause of death: Bravo\n",
        "Survival time: 12:34\n", "Kills: 3\n", "Equipment\n  Weapon: Dragunov SVD\n",
        "Inventory\n  bandage x3\n  grenade\n", "Notices\n  [01:05] The red zone spreads.\n",
        "Log\nHP 0 (12 damage)\n\nStarting gear: [31mknife\n"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\nin:\n" << text;
  EXPECT_EQ(text.find('<'), std::string::npos) << "tags removed";
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << "no terminal escapes";

  Data::MatchRecord won = Sample();
  // An empty cause leaves out its whole line, while an empty inventory keeps its heading and shows
  // a dash.
  won.cause.clear();
  // 3725 = 3600 + 2 * 60 + 5, so from one hour on the format gains an hour part and pads the
  // minutes.
  won.survivalSeconds = 3725;
  won.inventory.clear();
  const std::string w = Data::MatchRecordText(won);
  EXPECT_EQ(w.find("Cause of death"), std::string::npos);
  EXPECT_NE(w.find("Survival time: 1:02:05\n"), std::string::npos);
  EXPECT_NE(w.find("Inventory\n  -\n"), std::string::npos);
}

TEST(MatchRecord, WrittenWholeAsOwnerOnlyFilesWithoutClashes) {
  TempDir dir;
  const fs::path folder = dir / "matches";
  EXPECT_EQ(Data::MatchRecordFileName(Sample()), "2026-12-25_1432_SURVIVAL_Seoul.txt");
  Data::MatchRecord odd = Sample();
  // The space, the slash and both dots each become a dash, so a city name cannot add a folder or
  // climb out of the target one.
  odd.city = "New York/..";
  EXPECT_EQ(Data::MatchRecordFileName(odd), "2026-12-25_1432_SURVIVAL_New-York---.txt");

  std::string error;
  // The `matches` folder does not exist yet, so the writer has to create it. The limit of 50 is
  // high enough that pruning plays no part here.
  const fs::path first = Data::WriteMatchRecord(folder, Sample(), 50, &error);
  ASSERT_EQ(first, folder / "2026-12-25_1432_SURVIVAL_Seoul.txt") << error;
  EXPECT_EQ(Read(first), Data::MatchRecordText(Sample()));
  struct stat st {};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  // Read and write for the owner, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second match in the same minute keeps the first.
  const fs::path second = Data::WriteMatchRecord(folder, Sample(), 50, &error);
  EXPECT_EQ(second, folder / "2026-12-25_1432_SURVIVAL_Seoul_2.txt");
  EXPECT_EQ(Read(first), Data::MatchRecordText(Sample()));
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    ++files;
    EXPECT_NE(e.path().filename().string()[0], '.') << "no temp file left";
  }
  EXPECT_EQ(files, 2);

  // A folder that cannot be made: no file, a clear error.
  std::ofstream(dir / "blocked") << "x";
  // Cleared so that the text checked below can only come from the failing call, which returns an
  // empty path instead of throwing.
  error.clear();
  EXPECT_TRUE(Data::WriteMatchRecord(dir / "blocked" / "matches", Sample(), 50, &error).empty());
  EXPECT_NE(error.find("blocked"), std::string::npos) << error;
}

TEST(MatchRecord, PruningKeepsTheNewestAndOnlyTouchesRecords) {
  TempDir dir;
  std::ofstream(dir / "notes.txt") << "mine";
  // Begins with a date and time like a record but does not end in `.txt`, so the date alone must
  // not mark a file for removal.
  std::ofstream(dir / "2026-12-01_0900_notes.md") << "mine too";
  // Written out of order: the dates in the names decide.
  for (int day : {20, 3, 25, 11, 17}) ASSERT_FALSE(Data::WriteMatchRecord(dir.path(), Sample(day), 3).empty());
  // Each write also prunes to three. Day 3 goes when 11 is written, and 11 goes when 17 is
  // written, leaving 17, 20 and 25.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"2026-12-01_0900_notes.md", "2026-12-17_1432_SURVIVAL_Seoul.txt",
                                            "2026-12-20_1432_SURVIVAL_Seoul.txt", "2026-12-25_1432_SURVIVAL_Seoul.txt",
                                            "notes.txt"}));
  Data::PruneMatchRecords(dir.path(), 1);
  EXPECT_TRUE(fs::exists(dir / "2026-12-25_1432_SURVIVAL_Seoul.txt"));
  EXPECT_FALSE(fs::exists(dir / "2026-12-20_1432_SURVIVAL_Seoul.txt"));
  Data::PruneMatchRecords(dir / "missing", 1);  // nothing to do, no error
}

}  // namespace
