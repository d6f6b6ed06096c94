/*
 * Pins down the two written forms of a record of play statistics: a text of one entry per line
 * that also carries the player's identity, and the JSON kept in the store. Small helpers build
 * records, which are written, read into another record and compared as a whole. Both readers take
 * all or nothing: refused input leaves the target as it was and yields a description of the fault.
 * The text rounds numbers to seven digits and loses the half of the day, while the JSON keeps
 * both. NullCreate completes a record before its per-mode maps are used.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "data/Record.h"

using Data::MakeDateTime;
using Data::Record;
using Data::RecordIdentity;
using GameStruct::GameMode;
using GameStruct::PlayerClassType;

namespace Data {
// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Record. A failed comparison then prints JSON that can be read.
void PrintTo(const Record& r, std::ostream* os) { *os << r.ToJson(); }
}  // namespace Data

namespace {

// NullCreate gives each mode its zero counts. A plain Record lacks the per-mode entries, which is
// what marks the older layout.
Record Fresh() {
  Record r;
  r.NullCreate();
  return r;
}

// The hour is 15, so a text written with this identity says 03 and reads back as three in the
// morning.
RecordIdentity Identity() { return {"g-1", MakeDateTime(2021, 3, 2, 15, 4, 5), "Alpha"}; }

// The eight lines a mode writes while its counts are zero, in the fixed order of the text.
// SURVIVALTIME and LIVEPROB lines come one per entry, so an unused mode has none.
std::string ZeroMode(const char* mode) {
  std::string m = mode;
  return "KILL " + m + " 0\nKILLMAX " + m + " 0\nWIN " + m + " 0\nPLAY " + m + " 0\n" +
         "CLASSCOUNT " + m + " SPECIAL_FORCES 0\nCLASSCOUNT " + m + " CAR_RACER 0\n" +
         "CLASSCOUNT " + m + " SNIPER 0\nCLASSCOUNT " + m + " MECHANIC 0\n";
}

// A record with something in every per-mode member.
Record Busy() {
  // The values are spread over different modes, so a mix-up between modes shows. Both times lie
  // before noon and the floats need no more than seven digits; otherwise the text form could not
  // bring back an equal record.
  Record r = Fresh();
  r.Review = true;
  r.Exp = -5;
  r.ModeKill[GameMode::TEAM] = 7;
  r.ModeMaxKill[GameMode::TEAM] = 4;
  r.ModeWin[GameMode::ZOMBIE] = 1;
  r.ModePlay[GameMode::SURVIVAL] = 3;
  r.ModeSurvivalTimes[GameMode::SURVIVAL] = {12.5f, 0.1f, 3.0f};
  r.ModeLiveProb[GameMode::SURVIVAL][MakeDateTime(2021, 3, 2, 3, 4, 5)] = 66.66667f;
  r.ModeLiveProb[GameMode::ZOMBIE][MakeDateTime(2022, 12, 31, 11, 59, 59)] = 100;
  r.ModeClassCount[GameMode::TEAM][PlayerClassType::MECHANIC] = 2;
  return r;
}

}  // namespace

TEST(ProfileRecordText, FreshRecordWritesHeaderAndZeroCountsPerMode) {
  const std::string expected = "REVIEW 0\nSHARE 0\nTUTORIAL 0\nGUID g-1\nSTARTDAY 2021-03-02-03-04-05\n"
                               "NAME Alpha\nEXP 0\n" +
                               ZeroMode("SURVIVAL") + ZeroMode("TEAM") + ZeroMode("ZOMBIE");
  EXPECT_EQ(Fresh().GetData(Identity()), expected);
}

TEST(ProfileRecordText, AfternoonMatchIsWrittenWithMorningHourAndReadAsWritten) {
  Record r = Fresh();
  r.ModeLiveProb[GameMode::SURVIVAL][MakeDateTime(2021, 3, 2, 15, 4, 5)] = 37.5f;
  r.ModeLiveProb[GameMode::SURVIVAL][MakeDateTime(2021, 3, 2, 0, 30, 0)] = 1;
  const std::string text = r.GetData(Identity());
  // 15:04:05 becomes 03-04-05 and 00:30:00 becomes 12-30-00, with nothing to tell which half of
  // the day was meant.
  EXPECT_NE(text.find("LIVEPROB SURVIVAL 2021-03-02-03-04-05 37.5\n"), std::string::npos);
  EXPECT_NE(text.find("LIVEPROB SURVIVAL 2021-03-02-12-30-00 1\n"), std::string::npos);

  Record back;
  RecordIdentity id;
  ASSERT_TRUE(back.SetData(text, id));
  // The reader takes the hours at face value, so half past midnight comes back as half past noon.
  const Record::LiveProbMap expected{{MakeDateTime(2021, 3, 2, 3, 4, 5), 37.5f},
                                     {MakeDateTime(2021, 3, 2, 12, 30, 0), 1.0f}};
  EXPECT_EQ(back.ModeLiveProb[GameMode::SURVIVAL], expected);
  EXPECT_EQ(id.startDay, MakeDateTime(2021, 3, 2, 3, 4, 5));
}

TEST(ProfileRecordText, TextRoundTripsStatisticsFlagsAndIdentity) {
  const Record busy = Busy();
  // Hour 9 is the same on a twelve-hour clock, so this start day survives the trip.
  const RecordIdentity identity{"3f2a-guid", MakeDateTime(2020, 1, 15, 9, 8, 7), "Bravo"};
  Record back = Fresh();
  back.Share = true;  // no line clears it: SHARE 0 is written, so it does
  RecordIdentity id;
  ASSERT_TRUE(back.SetData(busy.GetData(identity), id));
  EXPECT_EQ(back, busy);
  EXPECT_EQ(id.guid, identity.guid);
  EXPECT_EQ(id.name, identity.name);
  EXPECT_EQ(id.startDay, identity.startDay);

  // Seven significant digits at most: the text form rounds.
  Record precise = Fresh();
  // The nearest float to 1234567.9 is 1234567.875, and seven digits leave 1234568.
  precise.ModeSurvivalTimes[GameMode::TEAM] = {1234567.9f};
  EXPECT_NE(precise.GetData(identity).find("SURVIVALTIME TEAM 1234568\n"), std::string::npos);
}

TEST(ProfileRecordText, WindowsLineEndsReadLikeLineFeeds) {
  const std::string unix = Busy().GetData(Identity());
  std::string windows;
  for (char c : unix) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Record a, b;
  RecordIdentity ia, ib;
  ASSERT_TRUE(a.SetData(unix, ia));
  ASSERT_TRUE(b.SetData(windows, ib));
  EXPECT_EQ(a, b);
  // A carriage return left on the line would end up at the end of these words.
  EXPECT_EQ(ia.guid, ib.guid);
  EXPECT_EQ(ia.name, ib.name);
}

TEST(ProfileRecordText, ModeWithoutLinesIsResetToZeroAndEmpty) {
  Record r = Busy();
  RecordIdentity id = Identity();
  // A successful read replaces the statistics of each mode, not just of the one named. The 7 TEAM
  // kills and the ZOMBIE win from Busy vanish, and its three SURVIVAL times give way to the two
  // read here, kept in line order.
  ASSERT_TRUE(r.SetData("KILL SURVIVAL 4\nSURVIVALTIME SURVIVAL 9.5\nSURVIVALTIME SURVIVAL 1\n", id));
  EXPECT_EQ(r.ModeKill[GameMode::SURVIVAL], 4);
  EXPECT_EQ(r.ModeSurvivalTimes[GameMode::SURVIVAL], (std::vector<float>{9.5f, 1.0f}));
  for (auto mode : {GameMode::TEAM, GameMode::ZOMBIE}) {
    EXPECT_EQ(r.ModeKill[mode], 0);
    EXPECT_EQ(r.ModeWin[mode], 0);
    EXPECT_TRUE(r.ModeSurvivalTimes[mode].empty());
    EXPECT_TRUE(r.ModeLiveProb[mode].empty());
    // The class counts are reset to zero and not removed: the four entries stay, and the 2 TEAM
    // mechanics become 0.
    EXPECT_EQ(r.ModeClassCount[mode].size(), 4u);
    EXPECT_EQ(r.ModeClassCount[mode][PlayerClassType::MECHANIC], 0);
  }
  // Flags, Exp and identity keep their values when no line sets them.
  EXPECT_TRUE(r.Review);
  EXPECT_EQ(r.Exp, -5);
  EXPECT_EQ(id.name, "Alpha");
}

TEST(ProfileRecordText, WordRules) {
  Record r = Fresh();
  r.Review = true;
  r.Tutorial = true;
  RecordIdentity id = Identity();
  // A flag is set by 1, while 2 clears it. The unknown word FOO and the empty lines are skipped,
  // and words after the value are ignored, so the name ends at John. A space after GUID gives it
  // an empty value, whereas GUID alone is an error. A plus sign is allowed, and the last line
  // counts without a line feed.
  ASSERT_TRUE(r.SetData("REVIEW 2\nFOO 1\nTUTORIAL 1 extra\n\n\nNAME John Smith\nGUID \nKILL TEAM +3", id));
  EXPECT_FALSE(r.Review);
  EXPECT_TRUE(r.Tutorial);
  EXPECT_EQ(id.name, "John");
  EXPECT_EQ(id.guid, "");
  EXPECT_EQ(r.ModeKill[GameMode::TEAM], 3);
}

TEST(ProfileRecordText, BrokenKnownLineRejectsTheWholeText) {
  // An unknown first word is skipped, but a known one with a missing or bad value is an error.
  // Unknown modes and classes count as bad values too.
  const char* broken[] = {
      "EXP",                                       // lacks its value
      "EXP twelve",                                //
      "KILL SURVIVAL",                             //
      "KILL  SURVIVAL 1",                          // two spaces: an empty mode word
      "WIN MARS 1",                                // no such mode
      "PLAY TEAM 99999999999",                     // beyond 32 bits
      "SURVIVALTIME TEAM 1.5s",                    //
      "SURVIVALTIME TEAM 1E+50",                   // beyond a float
      "LIVEPROB TEAM 2021-02-30-01-00-00 5",       // no such day
      "LIVEPROB TEAM 2021-03-02-03-04-05",         // lacks the value
      "CLASSCOUNT ZOMBIE PILOT 1",                 //
      "STARTDAY 2021-3-2-3-4-5",                   // not the pattern
      "GUID",                                      //
  };
  for (const char* line : broken) {
    SCOPED_TRACE(line);
    Record r = Busy();
    RecordIdentity id = Identity();
    // The tested line is the fourth. The three valid lines before it would change the flag, the
    // name and the TEAM kills if they were applied as they are read.
    const auto read = r.SetData(std::string("SHARE 1\nNAME Changed\nKILL TEAM 50\n") + line + "\nEXP 3\n", id);
    EXPECT_EQ(read.status, GameStruct::ParseStatus::Malformed);
    EXPECT_EQ(r, Busy());
    EXPECT_EQ(id.name, "Alpha");
    EXPECT_EQ(id.startDay, Identity().startDay);
    EXPECT_NE(read.description.find("line 4"), std::string::npos) << read.description;
  }
}

TEST(ProfileRecordNumbers, GeneralFormatWithSevenDigits) {
  // Plain notation holds for 0.0001 and for 100; 0.00001 and 12345678 switch to an exponent of at
  // least two digits. Rounding to seven digits turns 12345678 into 1.234568E+07.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0"},           {1.5f, "1.5"},         {100.0f, "100"},
      {-2.25f, "-2.25"},     {1.0f / 3, "0.3333333"}, {12345678.0f, "1.234568E+07"},
      {0.0001f, "0.0001"},   {0.00001f, "1E-05"},   {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<float>::infinity(), "-Infinity"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(Data::FormatRecordFloat(value), text);
    const auto back = Data::ParseRecordFloat(text);
    ASSERT_TRUE(back) << text;
    // NaN does not equal itself, so it cannot go through the comparison below.
    if (std::isnan(value)) {
      EXPECT_TRUE(std::isnan(*back));
    } else {
      // Rounded text need not give back the same float: 1.234568E+07 reads as 12345680, two float
      // steps from 12345678, and this check accepts up to four.
      EXPECT_FLOAT_EQ(*back, value) << text;
    }
  }
  // Reading also takes a small e, though writing uses a capital one.
  EXPECT_EQ(Data::ParseRecordFloat("1e-05"), 0.00001f);
  EXPECT_EQ(Data::ParseRecordFloat(""), std::nullopt);
  EXPECT_EQ(Data::ParseRecordInt("-0"), 0);
  // One more than 2147483647, the largest 32-bit integer: refused, not wrapped.
  EXPECT_EQ(Data::ParseRecordInt("2147483648"), std::nullopt);
  EXPECT_EQ(Data::ParseRecordInt("1.0"), std::nullopt);
  EXPECT_EQ(Data::ParseRecordInt("+-1"), std::nullopt);
  EXPECT_EQ(Data::ParseRecordFloat("+-1"), std::nullopt);
}

TEST(ProfileRecordStored, OlderLayoutConvertsToSurvival) {
  Record legacy;
  // Share and Tutorial are left out, so an absent member is no error.
  ASSERT_TRUE(Record::FromJson(
      R"({"Kill":12,"MaxKill":5,"Win":2,"Play":9,"SurvivalTimes":[30.5,60],
          "LiveProb":[[0,50.0]],"ClassCount":{"SNIPER":3},"Review":true,"Exp":400})",
      legacy));
  // Moves the flat values to SURVIVAL and fills the gaps: SNIPER keeps its 3 and the classes not
  // listed get 0.
  legacy.NullCreate();
  EXPECT_EQ(legacy.ModeKill[GameMode::SURVIVAL], 12);
  EXPECT_EQ(legacy.ModeMaxKill[GameMode::SURVIVAL], 5);
  EXPECT_EQ(legacy.ModeWin[GameMode::SURVIVAL], 2);
  EXPECT_EQ(legacy.ModePlay[GameMode::SURVIVAL], 9);
  EXPECT_EQ(legacy.ModeSurvivalTimes[GameMode::SURVIVAL], (std::vector<float>{30.5f, 60.0f}));
  EXPECT_EQ(legacy.ModeLiveProb[GameMode::SURVIVAL].size(), 1u);
  EXPECT_EQ(legacy.ModeClassCount[GameMode::SURVIVAL][PlayerClassType::SNIPER], 3);
  EXPECT_EQ(legacy.ModeClassCount[GameMode::SURVIVAL][PlayerClassType::MECHANIC], 0);
  for (auto mode : {GameMode::TEAM, GameMode::ZOMBIE}) {
    EXPECT_EQ(legacy.ModeKill[mode], 0);
    EXPECT_EQ(legacy.ModeWin[mode], 0);
    EXPECT_TRUE(legacy.ModeSurvivalTimes[mode].empty());
  }
  EXPECT_TRUE(legacy.Review);
  EXPECT_EQ(legacy.Exp, 400);

  // Once completed it is stored in the per-mode layout and never converted again.
  legacy.ModeKill[GameMode::SURVIVAL] = 13;
  // The count went from 12 to 13 above, so a second conversion from the older figure would show as
  // a difference.
  Record again;
  ASSERT_TRUE(Record::FromJson(legacy.ToJson(), again));
  again.NullCreate();
  EXPECT_EQ(again, legacy);
}

TEST(ProfileRecordStored, StoredFormKeepsEveryMemberIncludingNonFiniteNumbers) {
  Record r = Busy();
  // Members of the older layout are stored as well, even beside filled per-mode maps.
  r.Kill = 3;
  r.SurvivalTimes = {1.0f};
  // JSON has no number for infinity, so the stored form needs its own way to write one. Hour 20
  // comes back too, which the text form could not do.
  r.ModeLiveProb[GameMode::TEAM][MakeDateTime(2023, 6, 1, 20, 0, 0)] = -std::numeric_limits<float>::infinity();
  Record back;
  ASSERT_TRUE(Record::FromJson(r.ToJson(), back));
  EXPECT_EQ(back, r);

  // A NaN would make the comparison of whole records fail, so it is checked by itself.
  r.ModeSurvivalTimes[GameMode::TEAM] = {std::numeric_limits<float>::quiet_NaN()};
  ASSERT_TRUE(Record::FromJson(r.ToJson(), back));
  ASSERT_EQ(back.ModeSurvivalTimes[GameMode::TEAM].size(), 1u);
  EXPECT_TRUE(std::isnan(back.ModeSurvivalTimes[GameMode::TEAM][0]));
}

TEST(ProfileRecordStored, UnreadableStoredFormsAreRefused) {
  // Valid JSON is refused as well when its shape is wrong: an array at the top, 10000000000 beyond
  // 32 bits, 1 in place of a boolean, or a LiveProb pair that lacks its second half.
  for (const char* json : {"", "[]", "{\"Kill\":\"x\"}", "{\"Exp\":10000000000}", "{\"Review\":1}",
                           "{\"ModeKill\":{\"SURVIVAL\":[1]}}", "{\"LiveProb\":[[1]]}", "{\"SurvivalTimes\":[\"fast\"]}"}) {
    Record out = Busy();
    const auto read = Record::FromJson(json, out);
    EXPECT_EQ(read.status, GameStruct::ParseStatus::Malformed) << json;
    EXPECT_FALSE(read.description.empty()) << json;
    EXPECT_EQ(out, Busy()) << json;
  }
}
