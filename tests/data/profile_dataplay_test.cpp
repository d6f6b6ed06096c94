#include <sqlite3.h>

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "data/DataPlay.h"
#include "data/DataText.h"
#include "engine/Headless.h"
#include "model/Item.h"
#include "support/TempDir.h"

using Data::DataPlay;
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
  ProfileFixture() : game_(std::filesystem::path(REDZONE_SOURCE_DIR) / "assets/Data"), stage_(80, 24, 0.5f) {
    auto& mechanic = game_.classData.at(PlayerClassType::MECHANIC);
    mechanic.CoolTime = 2.5f;
    mechanic.Value3 = 30.9f;
    auto& sniper = game_.classData.at(PlayerClassType::SNIPER);
    sniper.CoolTime = 0.9f;
    sniper.Value3 = 80;
  }

  DataPlay* Open(Data::DateTime now = MakeDateTime(2021, 3, 2, 15, 4, 5)) {
    return stage_.root().AddChild("DataPlay")->AddComponent<DataPlay>(store(), game_, [now] { return now; });
  }

  KeyValueStore& store() {
    if (!store_) store_ = std::make_unique<KeyValueStore>(dir_ / "save.db");
    return *store_;
  }
  void Reopen() { store_.reset(); }

  // A player in a match with a vehicle of the given durability.
  static void Drive(DataPlay& play, PlayerClassType type, float durability) {
    play.player = std::make_shared<GameStruct::Player>("Alpha", 7);
    play.player->Class = type;
    auto vehicle = std::make_shared<GameStruct::Item>();
    vehicle->Index = 5;
    vehicle->Type = GameStruct::ItemType::VEHICLE;
    vehicle->Durability = durability;
    play.player->Inventory->AddItem(vehicle, true);
  }

  TempDir dir_;
  Data::DataGame game_;
  engine::HeadlessStage stage_;
  std::unique_ptr<KeyValueStore> store_;
};

}  // namespace

TEST_F(ProfileFixture, FirstStartGivesTheDefaultsAndStoresTheStartDay) {
  auto* play = Open();
  EXPECT_TRUE(play->optNotify);
  EXPECT_TRUE(play->optVibration);
  EXPECT_FALSE(play->optBlack);
  EXPECT_TRUE(play->chatReportList.empty());
  EXPECT_EQ(play->coolTimeRemaining, 0);
  EXPECT_EQ(play->player->State, PlayerState::INTRO);
  ASSERT_TRUE(play->zoneData && play->zoneData->ItemList && play->zoneData->NPCList);
  for (auto mode : GameStruct::EnumValues<GameMode>()) {
    EXPECT_EQ(play->record.ModeKill.at(mode), 0);
    EXPECT_EQ(play->record.ModeWin.at(mode), 0);
    EXPECT_EQ(play->record.ModePlay.at(mode), 0);
    EXPECT_TRUE(play->record.ModeSurvivalTimes.at(mode).empty());
    EXPECT_EQ(play->record.ModeClassCount.at(mode).size(), 4u);
  }
  EXPECT_EQ(play->record.Exp, 0);
  EXPECT_EQ(play->startDay, MakeDateTime(2021, 3, 2, 15, 4, 5));
  EXPECT_EQ(store().GetDateTime("start_day"), MakeDateTime(2021, 3, 2, 15, 4, 5));
  // Load writes nothing but the start day.
  EXPECT_FALSE(store().HasKey("record"));
}

TEST_F(ProfileFixture, SavedProfileComesBackOnTheNextStart) {
  {
    auto* play = Open();
    play->optBlack = true;
    play->optVibration = false;
    play->optNotify = false;
    play->chatReportList = {"troll", "spam"};
    play->record.ModeWin[GameMode::ZOMBIE] = 3;
    play->record.Tutorial = true;
    ASSERT_TRUE(play->Save());
    engine::Destroy(&play->node());
    stage_.Step();
  }
  Reopen();
  auto* play = Open(MakeDateTime(2030, 1, 1, 0, 0, 0));
  EXPECT_TRUE(play->optBlack);
  EXPECT_FALSE(play->optVibration);
  EXPECT_FALSE(play->optNotify);
  EXPECT_EQ(play->chatReportList, (std::vector<std::string>{"troll", "spam"}));
  EXPECT_EQ(play->record.ModeWin.at(GameMode::ZOMBIE), 3);
  EXPECT_TRUE(play->record.Tutorial);
  EXPECT_EQ(play->startDay, MakeDateTime(2021, 3, 2, 15, 4, 5));
}

TEST_F(ProfileFixture, RecordOfTheOlderLayoutIsConvertedOnLoad) {
  Data::Record legacy;  // no per-mode maps: stored in the older layout
  legacy.Kill = 12;
  legacy.Win = 2;
  store().SetRecord("record", legacy);
  auto* play = Open();
  EXPECT_EQ(play->record.ModeKill.at(GameMode::SURVIVAL), 12);
  EXPECT_EQ(play->record.ModeWin.at(GameMode::SURVIVAL), 2);
  for (auto mode : {GameMode::TEAM, GameMode::ZOMBIE}) {
    EXPECT_EQ(play->record.ModeKill.at(mode), 0);
    EXPECT_EQ(play->record.ModeWin.at(mode), 0);
  }
}

TEST_F(ProfileFixture, UnreadableStoredValuesLeaveTheDefaults) {
  // A record value whose JSON is damaged.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "save.db").c_str(), &db), SQLITE_OK);
  store();
  EXPECT_EQ(sqlite3_exec(db, "INSERT INTO kv VALUES('record', 7, '{\"Kill\": ')", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_TRUE(store().HasKey("record"));
  store().SetString("opt_notify", "yes");
  store().SetInt("start_day", 5);  // wrong type: treated as never stored
  auto* play = Open();
  EXPECT_TRUE(play->optNotify);
  EXPECT_EQ(play->record.ModeKill.at(GameMode::SURVIVAL), 0);
  EXPECT_EQ(play->startDay, MakeDateTime(2021, 3, 2, 15, 4, 5));
  EXPECT_EQ(store().GetDateTime("start_day"), play->startDay);
}

TEST_F(ProfileFixture, ReportList) {
  auto* play = Open();
  EXPECT_FALSE(play->RemoveReportUser(""));
  EXPECT_FALSE(play->RemoveReportUser("nobody"));
  EXPECT_FALSE(store().HasKey("chat_report"));
  play->AddReportUser("troll");
  play->AddReportUser("troll");
  play->AddReportUser("spam");
  EXPECT_EQ(play->chatReportList, (std::vector<std::string>{"troll", "spam"}));
  EXPECT_EQ(store().GetStrings("chat_report"), play->chatReportList);
  EXPECT_TRUE(play->RemoveReportUser("troll"));
  EXPECT_EQ(store().GetStrings("chat_report"), std::vector<std::string>{"spam"});
}

TEST_F(ProfileFixture, DamageUsesTheMechanicsVehicleArmour) {
  auto* play = Open();
  // No hit at all: nothing changes.
  Drive(*play, PlayerClassType::MECHANIC, 200);
  EXPECT_FALSE(play->Damage(0, false));
  EXPECT_FALSE(play->Damage(-5, false));
  EXPECT_EQ(play->player->Inventory->VehicleItem()->Durability, 200);
  EXPECT_EQ(play->player->Health, 100);

  // Value3 30.9 passes 30, and 30 % of 100 in float arithmetic is 29 (31 would give 31).
  EXPECT_FALSE(play->Damage(100, false));
  EXPECT_EQ(play->player->Inventory->VehicleItem()->Durability, 129);

  // Other classes pass 0, even though the sniper's own Value3 is 80.
  Drive(*play, PlayerClassType::SNIPER, 200);
  EXPECT_FALSE(play->Damage(100, false));
  EXPECT_EQ(play->player->Inventory->VehicleItem()->Durability, 100);

  // Wrecking the vehicle is reported.
  Drive(*play, PlayerClassType::CAR_RACER, 5);
  EXPECT_TRUE(play->Damage(20, false));
  EXPECT_EQ(play->player->Health, 93);
}

TEST_F(ProfileFixture, CoolTimeCountsWholeSecondsAndRestarts) {
  auto* play = Open();
  play->player->Class = PlayerClassType::MECHANIC;  // cool-down 2.5 s
  play->CoolTime();
  const int expected[] = {2, 1, 1, 0, 0, 0};  // after each half-second frame
  for (int value : expected) {
    stage_.Step();
    EXPECT_EQ(play->coolTimeRemaining, value) << "at " << stage_.stage().time();
  }

  play->CoolTime();
  stage_.Step();  // 0.5 s in
  EXPECT_EQ(play->coolTimeRemaining, 2);
  stage_.Step();  // 1 s
  EXPECT_EQ(play->coolTimeRemaining, 1);
  stage_.Step();
  play->CoolTime();  // mid-way: back to 2, a full second to the next step
  EXPECT_EQ(play->coolTimeRemaining, 2);
  stage_.Step();
  EXPECT_EQ(play->coolTimeRemaining, 2);
  stage_.Step();
  EXPECT_EQ(play->coolTimeRemaining, 1);
  stage_.Step(2);
  EXPECT_EQ(play->coolTimeRemaining, 0);

  play->player->Class = PlayerClassType::SNIPER;  // 0.9 s: nothing to count
  play->CoolTime();
  EXPECT_EQ(play->coolTimeRemaining, 0);
}

TEST_F(ProfileFixture, PlayTimeGrowsOnlyInZoneAndBattle) {
  auto* play = Open();
  const std::pair<PlayerState, float> steps[] = {
      {PlayerState::INTRO, 0}, {PlayerState::LOBBY, 0}, {PlayerState::ZONE, 0.5f},
      {PlayerState::BATTLE, 1.0f}, {PlayerState::LOBBY, 1.0f}};
  for (const auto& [state, expected] : steps) {
    play->player->State = state;
    stage_.Step();
    EXPECT_FLOAT_EQ(play->playTime, expected);
  }
}

TEST_F(ProfileFixture, ModeNameIsTheLocalizedCity) {
  for (const char* table : Data::DataText::kTables) {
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
  auto* play = Open();
  const std::pair<GameMode, const char*> cases[] = {
      {GameMode::SURVIVAL, "Seoul"}, {GameMode::TEAM, "Tokyo"}, {GameMode::ZOMBIE, "New York"}};
  for (const auto& [mode, name] : cases) {
    play->player->Mode = mode;
    EXPECT_EQ(play->GetModeName(text), name);
  }
}

TEST_F(ProfileFixture, RecordTextFromTheCloudReplacesAndPersistsAtOnce) {
  auto* play = Open();
  play->player->Guid = "old-guid";
  play->player->Name = "Old";
  play->record.Exp = 10;
  Data::Record other;
  other.NullCreate();
  other.Exp = 999;
  other.ModeKill[GameMode::TEAM] = 40;
  const std::string text = other.GetData({"cloud-guid", MakeDateTime(2019, 5, 6, 7, 8, 9), "Cloudy"});

  // A refused text changes nothing, in memory or in the store.
  std::string error;
  EXPECT_FALSE(play->ApplyRecordText(text + "EXP lots\n", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(play->record.Exp, 10);
  EXPECT_EQ(play->player->Name, "Old");
  EXPECT_FALSE(store().HasKey("record"));

  ASSERT_TRUE(play->ApplyRecordText(text));
  EXPECT_EQ(play->record.Exp, 999);
  EXPECT_EQ(play->player->Guid, "cloud-guid");
  EXPECT_EQ(play->player->Name, "Cloudy");
  EXPECT_EQ(play->startDay, MakeDateTime(2019, 5, 6, 7, 8, 9));
  EXPECT_EQ(play->RecordText(), text);
  EXPECT_EQ(store().GetString("guid"), "cloud-guid");
  EXPECT_EQ(store().GetString("name"), "Cloudy");
  EXPECT_EQ(store().GetDateTime("start_day"), MakeDateTime(2019, 5, 6, 7, 8, 9));
  EXPECT_EQ(store().GetRecord("record")->ModeKill.at(GameMode::TEAM), 40);
}

TEST_F(ProfileFixture, SaveResetErasesEveryKey) {
  auto* play = Open();
  ASSERT_TRUE(play->Save());
  store().SetString("guid", "g");
  play->SaveReset();
  for (const char* key : {"record", "opt_vibration", "opt_black", "opt_notify", "chat_report", "start_day", "guid"})
    EXPECT_FALSE(store().HasKey(key)) << key;
}
