/*
 * Checks how the saved profile and the running match behave when they sit on one scene node and
 * the profile works over a store file. Each test calls Open, which adds both components, then
 * changes them, runs half-second frames or writes to the store, and reads the result from memory
 * or from the store. Values that a start has to find go into the store before Open, since the
 * profile is loaded by the time Open returns. A second start needs the first node destroyed, a
 * frame run and the store reopened, in that order.
 */
#include <sqlite3.h>

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "engine/Headless.h"
#include "model/Item.h"
#include "support/TempDir.h"

using Data::KeyValueStore;
using Data::MakeDateTime;
using GameStruct::GameMode;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;

namespace {

// The shipped tables with the class figures these tests depend on, a
// headless stage whose frames are half a second, and a store in a temp folder.
class ProfileFixture : public testing::Test {
 protected:
  // The figures make the rounding visible: 2.5 and 30.9 are cut to whole numbers, 0.9 stays below
  // one second, and 80 would show at once if the sniper's value were taken for armour. at() throws
  // when the tables lack a class, so a missing entry cannot go unnoticed.
  ProfileFixture() : game_(std::filesystem::path(REDZONE_SOURCE_DIR) / "assets/Data"), stage_(80, 24, 0.5f) {
    auto& mechanic = game_.classData.at(PlayerClassType::MECHANIC);
    mechanic.CoolTime = 2.5f;
    mechanic.Value3 = 30.9f;
    auto& sniper = game_.classData.at(PlayerClassType::SNIPER);
    sniper.CoolTime = 0.9f;
    sniper.Value3 = 80;
  }

  // The profile and the match state on one node, as the scene holds them.
  struct Opened {
    Data::Profile* profile;
    Data::MatchState* match;
  };
  // The clock given to the profile returns the same moment on each call, so the start day can be
  // compared exactly. The store is opened here at the latest; a test that calls store() earlier
  // finds its values in place when the profile loads.
  Opened Open(Data::DateTime now = MakeDateTime(2021, 3, 2, 15, 4, 5)) {
    engine::Node* holder = stage_.root().AddChild("Holder");
    auto* profile = holder->AddComponent<Data::Profile>(store(), [now] { return now; });
    return {profile, holder->AddComponent<Data::MatchState>(game_)};
  }

  // Opens the file on first use and again after Reopen, so a test may fill the store before any
  // component exists.
  KeyValueStore& store() {
    if (!store_) store_ = std::make_unique<KeyValueStore>(dir_ / "save.db");
    return *store_;
  }
  // Only closes the store; the next store() call opens the same file again. References handed out
  // before this are no longer valid, so the node with the profile has to go first.
  void Reopen() { store_.reset(); }

  // A player in a match with a vehicle of the given durability.
  static void Drive(Data::MatchState& match, PlayerClassType type, float durability) {
    // A new player replaces the old one on each call, so health starts at 100 and no worn vehicle
    // is left over from an earlier case.
    match.player = std::make_shared<GameStruct::Player>("Alpha", 7);
    match.player->Class = type;
    auto vehicle = std::make_shared<GameStruct::Item>();
    vehicle->Index = 5;
    vehicle->Type = GameStruct::ItemType::VEHICLE;
    vehicle->Durability = durability;
    match.player->Inventory->AddItem(vehicle, true);
  }

  // Members are destroyed in reverse order, so store_ closes its file before dir_ goes.
  TempDir dir_;
  Data::DataGame game_;
  engine::HeadlessStage stage_;
  std::unique_ptr<KeyValueStore> store_;
};

}  // namespace

TEST_F(ProfileFixture, FirstStartGivesTheDefaultsAndStoresTheStartDay) {
  [[maybe_unused]] auto [profile, match] = Open();
  EXPECT_TRUE(profile->optNotify);
  EXPECT_TRUE(profile->optVibration);
  EXPECT_FALSE(profile->optBlack);
  EXPECT_TRUE(profile->chatReportList.empty());
  EXPECT_EQ(match->coolTimeRemaining, 0);
  EXPECT_EQ(match->player->State, PlayerState::INTRO);
  ASSERT_TRUE(match->zoneData && match->zoneData->ItemList && match->zoneData->NPCList);
  for (auto mode : GameStruct::EnumValues<GameMode>()) {
    // at() throws for a missing key, so these lines also prove that the mode has an entry;
    // operator[] would hide a gap by adding one.
    EXPECT_EQ(profile->record.ModeKill.at(mode), 0);
    EXPECT_EQ(profile->record.ModeWin.at(mode), 0);
    EXPECT_EQ(profile->record.ModePlay.at(mode), 0);
    EXPECT_TRUE(profile->record.ModeSurvivalTimes.at(mode).empty());
    // One count for each of the four classes, present even while it is zero.
    EXPECT_EQ(profile->record.ModeClassCount.at(mode).size(), 4u);
  }
  EXPECT_EQ(profile->record.Exp, 0);
  EXPECT_EQ(profile->startDay, MakeDateTime(2021, 3, 2, 15, 4, 5));
  // The start day reaches the store on the first start, without a call to Save.
  EXPECT_EQ(store().GetDateTime("start_day"), MakeDateTime(2021, 3, 2, 15, 4, 5));
  // Load writes nothing but the start day.
  EXPECT_FALSE(store().HasKey("record"));
}

TEST_F(ProfileFixture, SavedProfileComesBackOnTheNextStart) {
  {
    [[maybe_unused]] auto [profile, match] = Open();
    profile->optBlack = true;
    profile->optVibration = false;
    profile->optNotify = false;
    profile->chatReportList = {"troll", "spam"};
    profile->record.ModeWin[GameMode::ZOMBIE] = 3;
    profile->record.Tutorial = true;
    ASSERT_TRUE(profile->Save());
    // The frame after Destroy lets the stage finish with the node before Reopen closes the store
    // that the profile was built on.
    engine::Destroy(&profile->node());
    stage_.Step();
  }
  Reopen();
  // The clock now says 2030, so a start day taken anew instead of read back would fail the last
  // check.
  [[maybe_unused]] auto [profile, match] = Open(MakeDateTime(2030, 1, 1, 0, 0, 0));
  EXPECT_TRUE(profile->optBlack);
  EXPECT_FALSE(profile->optVibration);
  EXPECT_FALSE(profile->optNotify);
  EXPECT_EQ(profile->chatReportList, (std::vector<std::string>{"troll", "spam"}));
  EXPECT_EQ(profile->record.ModeWin.at(GameMode::ZOMBIE), 3);
  EXPECT_TRUE(profile->record.Tutorial);
  EXPECT_EQ(profile->startDay, MakeDateTime(2021, 3, 2, 15, 4, 5));
}

TEST_F(ProfileFixture, RecordOfTheOlderLayoutIsConvertedOnLoad) {
  Data::Record legacy;  // no per-mode maps: stored in the older layout
  legacy.Kill = 12;
  legacy.Win = 2;
  store().SetRecord("record", legacy);
  // Open has to follow SetRecord, because the conversion happens while loading: the 12 kills and 2
  // wins go to SURVIVAL and the other modes start at 0.
  [[maybe_unused]] auto [profile, match] = Open();
  EXPECT_EQ(profile->record.ModeKill.at(GameMode::SURVIVAL), 12);
  EXPECT_EQ(profile->record.ModeWin.at(GameMode::SURVIVAL), 2);
  for (auto mode : {GameMode::TEAM, GameMode::ZOMBIE}) {
    EXPECT_EQ(profile->record.ModeKill.at(mode), 0);
    EXPECT_EQ(profile->record.ModeWin.at(mode), 0);
  }
}

TEST_F(ProfileFixture, UnreadableStoredValuesLeaveTheDefaults) {
  // A record value whose JSON is damaged.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "save.db").c_str(), &db), SQLITE_OK);
  // Creates the kv table that the INSERT on the raw connection needs.
  store();
  // SetRecord takes a record and not text, so JSON that breaks off after a key has to go in by
  // direct SQL.
  EXPECT_EQ(sqlite3_exec(db, "INSERT INTO kv VALUES('record', 7, '{\"Kill\": ')", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // The row counts as present, so the load meets the damaged text and not a missing key.
  ASSERT_TRUE(store().HasKey("record"));
  // Text where a boolean belongs: the default of true stays.
  store().SetString("opt_notify", "yes");
  store().SetInt("start_day", 5);  // wrong type: treated as never stored
  [[maybe_unused]] auto [profile, match] = Open();
  EXPECT_TRUE(profile->optNotify);
  EXPECT_EQ(profile->record.ModeKill.at(GameMode::SURVIVAL), 0);
  EXPECT_EQ(profile->startDay, MakeDateTime(2021, 3, 2, 15, 4, 5));
  // The unusable value has been replaced in the store, so the next start finds a real date.
  EXPECT_EQ(store().GetDateTime("start_day"), profile->startDay);
}

TEST_F(ProfileFixture, ReportList) {
  [[maybe_unused]] auto [profile, match] = Open();
  // Removing an empty or unknown name returns false and writes nothing, not even an empty list.
  EXPECT_FALSE(profile->RemoveReportUser(""));
  EXPECT_FALSE(profile->RemoveReportUser("nobody"));
  EXPECT_FALSE(store().HasKey("chat_report"));
  profile->AddReportUser("troll");
  // The repeated name is dropped; the list keeps names in the order they were first added.
  profile->AddReportUser("troll");
  profile->AddReportUser("spam");
  EXPECT_EQ(profile->chatReportList, (std::vector<std::string>{"troll", "spam"}));
  // Adding and removing reach the store at once, without Save.
  EXPECT_EQ(store().GetStrings("chat_report"), profile->chatReportList);
  EXPECT_TRUE(profile->RemoveReportUser("troll"));
  EXPECT_EQ(store().GetStrings("chat_report"), std::vector<std::string>{"spam"});
}

TEST_F(ProfileFixture, DamageUsesTheMechanicsVehicleArmour) {
  [[maybe_unused]] auto [profile, match] = Open();
  // No hit at all: nothing changes.
  Drive(*match, PlayerClassType::MECHANIC, 200);
  // The result tells whether the vehicle was wrecked, not whether the hit did harm.
  EXPECT_FALSE(match->Damage(0, false));
  EXPECT_FALSE(match->Damage(-5, false));
  EXPECT_EQ(match->player->Inventory->VehicleItem()->Durability, 200);
  EXPECT_EQ(match->player->Health, 100);

  // Value3 30.9 passes 30, and 30 % of 100 in float arithmetic is 29 (31 would give 31).
  EXPECT_FALSE(match->Damage(100, false));
  // The armour takes 29 off the hit: 100 - 29 = 71, and 200 - 71 = 129.
  EXPECT_EQ(match->player->Inventory->VehicleItem()->Durability, 129);

  // Other classes pass 0, even though the sniper's own Value3 is 80.
  Drive(*match, PlayerClassType::SNIPER, 200);
  EXPECT_FALSE(match->Damage(100, false));
  // The whole hit lands: 200 - 100 = 100.
  EXPECT_EQ(match->player->Inventory->VehicleItem()->Durability, 100);

  // Wrecking the vehicle is reported.
  Drive(*match, PlayerClassType::CAR_RACER, 5);
  // A hit of 20 exceeds the durability of 5, so the player suffers too and loses 7 health: 100 - 7
  // = 93.
  EXPECT_TRUE(match->Damage(20, false));
  EXPECT_EQ(match->player->Health, 93);
}

TEST_F(ProfileFixture, CoolTimeCountsWholeSecondsAndRestarts) {
  [[maybe_unused]] auto [profile, match] = Open();
  match->player->Class = PlayerClassType::MECHANIC;  // cool-down 2.5 s
  match->CoolTime();
  // 2.5 is cut to 2 at the start, and one comes off after each full second, that is on the second
  // and fourth frame. Half a second is exact in binary, so the sums reach 1.0 and 2.0 without
  // drift. The last two values show that the count stops at 0.
  const int expected[] = {2, 1, 1, 0, 0, 0};  // after each half-second frame
  for (int value : expected) {
    stage_.Step();
    EXPECT_EQ(match->coolTimeRemaining, value) << "at " << stage_.stage().time();
  }

  match->CoolTime();
  stage_.Step();  // 0.5 s in
  EXPECT_EQ(match->coolTimeRemaining, 2);
  stage_.Step();  // 1 s
  EXPECT_EQ(match->coolTimeRemaining, 1);
  stage_.Step();
  match->CoolTime();  // mid-way: back to 2, a full second to the next step
  EXPECT_EQ(match->coolTimeRemaining, 2);
  // Had the restart kept the half second already run, the count would drop to 1 here.
  stage_.Step();
  EXPECT_EQ(match->coolTimeRemaining, 2);
  stage_.Step();
  EXPECT_EQ(match->coolTimeRemaining, 1);
  stage_.Step(2);
  EXPECT_EQ(match->coolTimeRemaining, 0);

  match->player->Class = PlayerClassType::SNIPER;  // 0.9 s: nothing to count
  match->CoolTime();
  EXPECT_EQ(match->coolTimeRemaining, 0);
}

TEST_F(ProfileFixture, PlayTimeGrowsOnlyInZoneAndBattle) {
  [[maybe_unused]] auto [profile, match] = Open();
  // Each state gets one frame of 0.5 s. ZONE and BATTLE add to the same total, 0.5 and then 1.0,
  // and going back to LOBBY neither adds to it nor clears it.
  const std::pair<PlayerState, float> steps[] = {
      {PlayerState::INTRO, 0}, {PlayerState::LOBBY, 0}, {PlayerState::ZONE, 0.5f},
      {PlayerState::BATTLE, 1.0f}, {PlayerState::LOBBY, 1.0f}};
  for (const auto& [state, expected] : steps) {
    match->player->State = state;
    stage_.Step();
    EXPECT_FLOAT_EQ(match->playTime, expected);
  }
}

TEST_F(ProfileFixture, ModeNameIsTheLocalizedCity) {
  for (const char* table : Data::DataText::kTables) {
    // Cutting five characters removes the folder part, so Data/localization becomes
    // localization.xml. The stream closes at the end of each pass, which puts the text on disk
    // before DataText reads it.
    std::ofstream out(dir_.path() / (std::string(table).substr(5) + ".xml"));
    out << "<root>";
    if (std::string_view(table) == "Data/localization")
      for (const auto& [key, text] : {std::pair{"UI_NATION_SEOUL_NAME", "Seoul"}, {"UI_NATION_TOKYO_NAME", "Tokyo"},
                                      {"UI_NATION_NEWYORK_NAME", "New York"}})
        out << "<item><alias>" << key << "</alias><eng>" << text << "</eng></item>";
    out << "</root>";
  }
  Data::DataText text(GameStruct::Language::ENGLISH, dir_.path());
  text.ReadLocalization();
  [[maybe_unused]] auto [profile, match] = Open();
  const std::pair<GameMode, const char*> cases[] = {
      {GameMode::SURVIVAL, "Seoul"}, {GameMode::TEAM, "Tokyo"}, {GameMode::ZOMBIE, "New York"}};
  for (const auto& [mode, name] : cases) {
    match->player->Mode = mode;
    EXPECT_EQ(match->GetModeName(text), name);
  }
}

TEST_F(ProfileFixture, RecordTextFromTheCloudReplacesAndPersistsAtOnce) {
  [[maybe_unused]] auto [profile, match] = Open();
  match->player->Guid = "old-guid";
  match->player->Name = "Old";
  profile->record.Exp = 10;
  Data::Record other;
  other.NullCreate();
  other.Exp = 999;
  other.ModeKill[GameMode::TEAM] = 40;
  // The start day lies in the morning because the text writes hours on a twelve-hour clock without
  // a half-day mark; an afternoon hour would come back changed and fail the checks below.
  const std::string text = other.GetData({"cloud-guid", MakeDateTime(2019, 5, 6, 7, 8, 9), "Cloudy"});

  // A refused text changes nothing, in memory or in the store.
  std::string error;
  // The bad line follows a complete valid text, so nothing read before it may take effect until
  // the last line has passed.
  EXPECT_FALSE(profile->ApplyRecordText(text + "EXP lots\n", *match->player, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(profile->record.Exp, 10);
  EXPECT_EQ(match->player->Name, "Old");
  EXPECT_FALSE(store().HasKey("record"));

  ASSERT_TRUE(profile->ApplyRecordText(text, *match->player));
  EXPECT_EQ(profile->record.Exp, 999);
  EXPECT_EQ(match->player->Guid, "cloud-guid");
  EXPECT_EQ(match->player->Name, "Cloudy");
  EXPECT_EQ(profile->startDay, MakeDateTime(2019, 5, 6, 7, 8, 9));
  // Writing the record again gives the same text, identity included.
  EXPECT_EQ(profile->RecordText(*match->player), text);
  // Identity and record are in the store although Save was not called.
  EXPECT_EQ(store().GetString("guid"), "cloud-guid");
  EXPECT_EQ(store().GetString("name"), "Cloudy");
  EXPECT_EQ(store().GetDateTime("start_day"), MakeDateTime(2019, 5, 6, 7, 8, 9));
  EXPECT_EQ(store().GetRecord("record")->ModeKill.at(GameMode::TEAM), 40);
}

TEST_F(ProfileFixture, SaveResetErasesEveryKey) {
  [[maybe_unused]] auto [profile, match] = Open();
  ASSERT_TRUE(profile->Save());
  store().SetString("guid", "g");
  profile->SaveReset();
  // The keys have different writers: Open stored start_day and the test itself stored guid, and
  // both have to go with the rest.
  for (const char* key : {"record", "opt_vibration", "opt_black", "opt_notify", "chat_report", "start_day", "guid"})
    EXPECT_FALSE(store().HasKey(key)) << key;
}
