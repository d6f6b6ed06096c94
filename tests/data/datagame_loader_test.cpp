// The table loaders on small hand-written tables: conversions, replacement rules,
// description groups, grids, lookups, and the errors of broken rows.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "data/DataGame.h"

namespace {

namespace fs = std::filesystem;
using Data::DataError;
using Data::DataGame;
using GameStruct::ConsumableType;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
using GameStruct::Point;

// The map sorts the fields, so elements come out in alphabetical order of their tags, not in the
// order a caller lists them, and no tag can appear twice. Rows that need several `id` cells are
// therefore written out as raw XML. Text goes in unescaped, so a value holding `<` or `&` would
// change the markup.
std::string Item(const std::map<std::string, std::string>& fields) {
  std::string s = "<item>";
  for (const auto& [k, v] : fields) s += "<" + k + ">" + v + "</" + k + ">";
  return s + "</item>";
}

// Only the id, the bullet and the minimum damage vary. `max_damage` stays 2 even for a row with a
// minimum of 42, so tests using such rows rely on the loader not comparing the two.
std::string Weapon(const std::string& id, const std::string& bullet, const std::string& minDamage = "1") {
  return Item({{"id", id}, {"name_alias", "W" + id}, {"normal_alias", "g"}, {"critical_alias", "g"},
               {"miss_alias", "g"}, {"smash_alias", "S"}, {"smash_miss_alias", "g"}, {"atack_alias", "A"},
               {"min_damage", minDamage}, {"max_damage", "2"}, {"speed", "1"}, {"accuracy", "50"},
               {"critical", "5"}, {"non_bullet_min_damage", "1"}, {"non_bullet_max_damage", "2"},
               {"non_bullet_speed", "1"}, {"non_bullet_accuracy", "50"}, {"non_bullet_critical", "5"},
               {"weight", "1"}, {"bullet", bullet}, {"scope", "0"}, {"icon", "i"}, {"rp", "1"}});
}

// Starts from a valid row and overwrites one field, so a failing load can be traced to that field.
std::string Vehicle(const std::string& field, const std::string& text) {
  std::map<std::string, std::string> f = {{"id", "0"},       {"name_alias", "V"}, {"capacity", "35"},
                                          {"mobility", "12"}, {"dodge", "0"},      {"durability", "0"},
                                          {"engine", "0"},    {"icon", "v"},       {"rp", "0"}};
  // A field name that is not in the defaults would add an extra element and leave the row valid,
  // so the spelling has to match a key above.
  f[field] = text;
  return Item(f);
}

// Type and state are passed as raw text, which lets tests try member names, numbers and padded
// values through the same helper.
std::string Consumable(const std::string& type, const std::string& state) {
  return Item({{"type", type}, {"name_alias", "C"}, {"state", state}, {"value1", "30"}, {"value2", "0"},
               {"value3", "0"}, {"weight", "0.1"}, {"icon", "c"}});
}

std::string Zone(const std::string& id, const std::string& hide = "1", const std::string& usable = "1") {
  return Item({{"data_id", id}, {"hide", hide}, {"name_alias", "Z" + id}, {"desc_alias", "D" + id},
               {"background_image", "b"}, {"usable", usable}});
}

// A complete, minimal data directory; each test replaces the tables it is about.
class MiniData : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates test processes running at the same time, and the counter separates
    // fixtures within one process, so no two tests share a directory.
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() /
           ("redzone-datagame-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir_);
    Reset();
  }
  // Restores every table to a valid state. Besides the setup, a test that loops over broken tables
  // calls it before each case.
  void Reset() {
    // Keys are file paths without the `.xml` ending, and values are the rows that go inside the
    // root element. The two insult words overlap on purpose: `ab` contains `b`, which makes the
    // order of replacement visible.
    tables_ = {
        {"armor", Item({{"id", "1"}, {"name_alias", "A"}, {"durability", "20"}, {"weight", "2"}, {"rp", "1"}})},
        {"bullet", Item({{"id", "1"}, {"name_alias", "B"}, {"weight", "0.01"}, {"icon", "b"}})},
        {"parts", Item({{"id", "1"}, {"name_alias", "P"}, {"value", "10"}, {"weight", "1"}})},
        {"vehicle", Vehicle("id", "0")},
        {"weapon", Weapon("0", "0")},
        {"desc_group", Item({{"group_id", "g"}, {"data_id", "k"}})},
        {"consumable", Consumable("BANDAGE", "ALL")},
        {"class", Item({{"type", "SNIPER"}, {"name_alias", "N"}, {"desc_alias", "D"}, {"skill_alias", "S"},
                        {"icon", "i"}, {"state", "ZONE"}, {"active", "1"}, {"cooltime", "90"},
                        {"value1", "1"}, {"value2", "30"}, {"value3", "3"}, {"value4", "4"}})},
        {"npc", Item({{"id", "1"}, {"name_alias", "N"}, {"weapon_id", "0"}, {"vehicle_id", "0"},
                      {"armor_id", "0"}, {"parts_id", "0"}, {"npc_desc_id", "d"}, {"spawn_group_id", "S"},
                      {"bullet_id", "0"}, {"bullet_count", "0"}})},
        {"npc_desc", Item({{"id", "d"}, {"desc", "T"}, {"data0", "a"}, {"data1", "b"}, {"data2", "c"},
                           {"data3", "d"}, {"data4", "e"}, {"data5", ""}, {"data6", "1.5"}, {"data7", "h"}})},
        {"insult", Item({{"korean", ""}, {"english", "ab"}, {"japanse", ""}, {"chinese", ""}}) +
                       Item({{"korean", ""}, {"english", "b"}, {"japanse", ""}, {"chinese", ""}})},
        {"level", Item({{"level", "1"}, {"exp", "0"}}) + Item({{"level", "2"}, {"exp", "100"}}) +
                      Item({{"level", "3"}, {"exp", "300"}})},
    };
    // Each group needs both a zone table and a map table. The map's one row names zone 1, so a
    // test that removes zone 1 from a group must replace that group's map too, or loading stops on
    // an unknown zone.
    for (const int g : DataGame::kGroups) {
      const std::string base = "Zone/" + std::to_string(g) + "/";
      tables_[base + "zone"] = Zone("1");
      tables_[base + "map"] = Item({{"row", "1"}, {"col", "1"}, {"id", "1"}});
    }
  }
  void TearDown() override {
    // The overload with an error code keeps a failed removal from throwing out of the teardown.
    // Symbolic links inside the directory are removed as links and not followed, which matters
    // because the directory lookup test makes links that point back here.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Existing files are overwritten, but a file whose key has left the map would stay on disk.
  void Write() {
    for (const auto& [name, body] : tables_) {
      const fs::path file = dir_ / (name + ".xml");
      // Names such as `Zone/1000/map` contain folders, and opening an output stream does not
      // create them.
      fs::create_directories(file.parent_path());
      // The temporary stream is closed at the end of this statement, so the file is complete
      // before anything loads it.
      std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>" << body << "</root>\n";
    }
  }
  // Writes the tables first, so edits to `tables_` take effect at the next call. Objects returned
  // earlier are separate and stay usable beside the new one.
  std::unique_ptr<DataGame> Load() {
    Write();
    return std::make_unique<DataGame>(dir_);
  }
  // The message of the error loading stops with; "" when it loads.
  std::string LoadError() {
    // Only `DataError` is turned into text. An exception of another type leaves this method and
    // fails the test, so a broken row cannot pass by throwing the wrong thing.
    try {
      Load();
    } catch (const DataError& e) {
      return e.what();
    }
    return "";
  }

  fs::path dir_;
  std::map<std::string, std::string> tables_;
};

TEST_F(MiniData, NumbersIntegersAndFlagsFollowTheTableConventions) {
  struct Case {
    const char* field;
    const char* text;
    double expected;  // Durability and Mobility as read; Engine as 0 or 1
  };
  // Integers are cut toward zero, so 7.9 gives 7 and -2.5 gives -2, and white space around a
  // number is ignored. A flag is false only for the exact text `0`: an empty text and ` 0` with a
  // leading space both count as true.
  const Case cases[] = {
      {"durability", "12", 12},   {"durability", "12.0", 12}, {"durability", "7.9", 7},
      {"durability", "-2.5", -2}, {"durability", " +3 ", 3},  {"durability", "1e1", 10},
      {"mobility", ".5", 0.5},    {"mobility", "\n 2.25\t", 2.25}, {"mobility", "-1.5E-1", -0.15},
      {"engine", "0", 0},         {"engine", "1", 1},         {"engine", "yes", 1},
      {"engine", "", 1},          {"engine", " 0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = \"" + c.text + "\"");
    // The row keeps its default id 0 whichever field changes, so the lookup below finds it in each
    // case.
    tables_["vehicle"] = Vehicle(c.field, c.text);
    const auto data = Load();
    const auto v = data->GetVehicle(0);
    // Copied into a string because comparing two `const char*` values with `==` would compare
    // addresses, not text.
    const std::string field = c.field;
    if (field == "durability") {
      EXPECT_EQ(v.Durability, static_cast<int32_t>(c.expected));
    }
    if (field == "mobility") {
      EXPECT_FLOAT_EQ(v.Mobility, static_cast<float>(c.expected));
    }
    if (field == "engine") {
      EXPECT_EQ(v.Engine, c.expected != 0);
    }
  }
}

TEST_F(MiniData, EnumerationsByMemberNameOrValue) {
  // The first row names both members, the second gives both as numbers, and the third mixes a
  // padded number with a name.
  tables_["consumable"] = Consumable("GRENADE", "ALL") + Consumable("4", "3") + Consumable(" 13 ", "BATTLE");
  const auto data = Load();
  EXPECT_EQ(data->GetConsumable(ConsumableType::GRENADE).State, PlayerState::ALL);
  EXPECT_EQ(data->GetConsumable(ConsumableType::FIRE_BOMB).State, PlayerState::BATTLE);
  EXPECT_EQ(data->GetConsumable(ConsumableType::VACCINE).Type, ConsumableType::VACCINE);
  EXPECT_FLOAT_EQ(data->GetConsumable(ConsumableType::VACCINE).Value1, 30.0f);
  // A member that exists in the enumeration but has no row throws instead of yielding a default
  // entry.
  EXPECT_THROW(data->GetConsumable(ConsumableType::WELDER), std::out_of_range);
}

TEST_F(MiniData, BrokenRowsStopLoadingNamingFileRowAndField) {
  struct Case {
    const char* table;
    std::string body;
    std::string expected;  // substring of the message, after the resource name
  };
  const std::string zone0 = "Zone/0/zone";
  // Rows count from 1, but repeated cells count from 0: the bad zone 7 is the first `id` of the
  // second row, hence `row 2` and `id[0]`. The number 3e9 is well formed but above the 32-bit
  // limit of 2147483647, so it is reported as out of range and not as a non-number. Member names
  // are case-sensitive, so `grenade` is refused.
  const Case cases[] = {
      {"vehicle", Vehicle("id", "0") + Vehicle("mobility", "fast"), "row 2, field `mobility`: \"fast\" is not a number"},
      {"vehicle", Vehicle("durability", ""), "row 1, field `durability`: \"\" is not a number"},
      {"vehicle", Vehicle("durability", "0x10"), "field `durability`: \"0x10\" is not a number"},
      {"vehicle", Vehicle("dodge", "inf"), "field `dodge`: \"inf\" is not a number"},
      {"vehicle", Vehicle("dodge", "1e"), "field `dodge`: \"1e\" is not a number"},
      {"vehicle", Vehicle("dodge", "1e60"), "field `dodge`: \"1e60\" is out of range"},
      {"vehicle", Vehicle("durability", "3e9"), "field `durability`: \"3e9\" is out of range"},
      {"armor", Item({{"id", "1"}, {"name_alias", "A"}, {"durability", "1"}, {"weight", "1"}}),
       "row 1, field `rp`: missing"},
      {"consumable", Consumable("grenade", "ALL"), "field `type`: \"grenade\" names no member"},
      {"consumable", Consumable("99", "ALL"), "field `type`: \"99\" names no member"},
      {"consumable", Consumable("GRENADE", "2.5"), "field `state`: \"2.5\" names no member"},
      {"desc_group", Item({{"group_id", ""}, {"data_id", "k"}}), "row 1, field `group_id`: empty"},
      {"Zone/1000/map", Item({{"row", "2"}, {"col", "2"}, {"id", "1"}}) + Item({{"row", ""}, {"id", "7"}}),
       "row 2, field `id[0]`: zone 7 is not in Data/Zone/1000/zone"},
      {"Zone/1000/map", Item({{"row", ""}, {"id", "1"}}), "row 1, field `row`: empty, but the first row"},
      {"Zone/2000/map", Item({{"row", "2"}, {"col", "x"}}), "row 1, field `col`: \"x\" is not a number"},
      {"Zone/2000/map", Item({{"id", "1"}}), "row 1, field `row`: missing"},
      {"npc_desc", Item({{"id", "d"}, {"desc", "T"}, {"data0", "a"}}), "field `data1`: missing"},
      {"level", "<item><level>1</level><exp>0</exp>", "not well-formed XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // Without this the table broken by the previous case would still be broken, and its error
    // could be reported in place of the expected one.
    Reset();
    tables_[c.table] = c.body;
    const std::string message = LoadError();
    // The opening bracket after the name ends the match there, so a longer table name cannot
    // satisfy it. If loading succeeds, the message is empty and both checks fail.
    EXPECT_NE(message.find(std::string("Data/") + c.table + " ("), std::string::npos) << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
  }
}

TEST_F(MiniData, MissingFileOrRootIsAnError) {
  // The test writes once and then constructs `DataGame` directly, because `Load` would write the
  // deleted `npc.xml` again.
  Write();
  fs::remove(dir_ / "npc.xml");
  EXPECT_THROW(DataGame{dir_}, DataError);
  // This text is well-formed XML, so the failure must come from the name of the outer element and
  // not from parsing.
  std::ofstream(dir_ / "npc.xml") << "<table><item/></table>";
  try {
    DataGame data(dir_);
    FAIL() << "loaded a table without root";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("Data/npc"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("root"), std::string::npos) << e.what();
  }
}

TEST_F(MiniData, LaterRowReplacesEarlierButKeepsItsPlace) {
  // Weapon 5 appears twice. The last row supplies the values, 42 instead of 10, while the weapon
  // keeps its first position ahead of weapon 6.
  tables_["weapon"] = Weapon("0", "0") + Weapon("5", "1", "10") + Weapon("6", "1") + Weapon("5", "1", "42");
  const auto data = Load();
  EXPECT_EQ(data->GetWeapon(5).MinDamage, 42);
  const auto firing = data->GetWeaponBullet(1);
  // An assertion that stops the test, since the indexing below would read past the end of a
  // shorter list.
  ASSERT_EQ(firing.size(), 2u);
  EXPECT_EQ(firing[0].ID, 5);
  EXPECT_EQ(firing[0].MinDamage, 42);
  EXPECT_EQ(firing[1].ID, 6);
  // A bullet that no weapon uses gives an empty list and does not throw.
  EXPECT_TRUE(data->GetWeaponBullet(9).empty());
  EXPECT_EQ(data->GetWeaponBullet(0).size(), 1u);
  // the spelled-so element fills AttackAlias
  EXPECT_EQ(data->GetWeapon(6).AttackAlias, "A");
  // The two lookups differ on an unknown id: `GetWeapon` throws, while `FindWeapon` returns null
  // for callers that can go on without the weapon.
  EXPECT_THROW(data->GetWeapon(7), std::out_of_range);
  EXPECT_EQ(data->FindWeapon(7), nullptr);
}

TEST_F(MiniData, DescriptionGroupsRunUntilTheNextGroupId) {
  // An empty `group_id` continues the group above it, so k2 joins g1. The next non-empty id starts
  // a new group.
  tables_["desc_group"] = Item({{"group_id", "g1"}, {"data_id", "k1"}}) +
                          Item({{"group_id", ""}, {"data_id", "k2"}}) +
                          Item({{"group_id", "g2"}, {"data_id", "k3"}}) +
                          Item({{"group_id", "g3"}, {"data_id", "k5"}});
  auto data = Load();
  EXPECT_EQ(data->descData.at("g1"), (std::vector<std::string>{"k1", "k2"}));
  EXPECT_EQ(data->descData.at("g2"), (std::vector<std::string>{"k3"}));
  // With one entry in the group, each draw must return k3; repeating it gives a wrong random index
  // more chances to show.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(data->GetDescGroup("g2"), "k3");
  EXPECT_THROW(data->GetDescGroup("nope"), std::out_of_range);

  // Naming g1 again later starts its list afresh: k1 and k2 are dropped and only k4 remains, and
  // the groups in between are unaffected.
  tables_["desc_group"] += Item({{"group_id", "g1"}, {"data_id", "k4"}});
  data = Load();
  EXPECT_EQ(data->descData.at("g1"), (std::vector<std::string>{"k4"}));
  EXPECT_EQ(data->descData.at("g3"), (std::vector<std::string>{"k5"}));
}

TEST_F(MiniData, DescGroupDrawIsUniformAndSeedable) {
  tables_["desc_group"] = Item({{"group_id", "g"}, {"data_id", "a"}}) + Item({{"group_id", ""}, {"data_id", "b"}}) +
                          Item({{"group_id", ""}, {"data_id", "c"}}) + Item({{"group_id", ""}, {"data_id", "d"}});
  auto data = Load();
  // The draws of the two objects alternate below, so they match only if each object has its own
  // generator. With a shared one, the second call would consume the next number of the same
  // sequence.
  auto other = Load();
  data->SeedRandom(7);
  other->SeedRandom(7);
  std::map<std::string, int> counts;
  for (int i = 0; i < 4000; ++i) {
    const std::string key = data->GetDescGroup("g");
    ASSERT_EQ(other->GetDescGroup("g"), key) << "same seed, same draws";
    ++counts[key];
  }
  // Checked first, because a key that was never drawn would be absent from the map and the loop
  // below would not notice it.
  ASSERT_EQ(counts.size(), 4u);
  for (const auto& [key, n] : counts) {
    // 1000 expected; +-200 is more than six standard deviations
    EXPECT_GT(n, 800) << key;
    EXPECT_LT(n, 1200) << key;
  }
}

TEST_F(MiniData, MapRowsPlaceZonesOnTheGrid) {
  tables_["Zone/1000/zone"] = Zone("3", "0", "1") + Zone("4") + Zone("5") + Zone("6");
  // The first row is a header holding the grid size and no cells. In the following rows the
  // position of an `id` is its x, and the row's place after the header is its y. So zone 3, second
  // in the first of these rows, lands on (1, 1), and an empty `id` skips a cell without shifting
  // the rest.
  tables_["Zone/1000/map"] = Item({{"row", "8"}, {"col", "8"}}) +
                             "<item><row/><id/><id>3</id><id>4</id></item>"
                             "<item><row></row><id>6</id><id></id><id>6</id></item>";
  tables_["Zone/2000/zone"] = Zone("1") + Zone("2");
  tables_["Zone/2000/map"] = "<item><row>1</row><col>2</col><id>1</id><id>2</id></item>";
  const auto data = Load();

  const auto& grid = data->GetMap(1000);
  // Four filled cells from three zones: 3 and 4 once each, and 6 twice.
  EXPECT_EQ(grid.size(), 4u);
  EXPECT_EQ(grid.at(Point(1, 1)), 3);
  EXPECT_EQ(grid.at(Point(2, 1)), 4);
  // An empty cell leaves no entry in the grid, so callers have to test for a point before using
  // `at`.
  EXPECT_FALSE(grid.contains(Point(0, 1)));
  EXPECT_EQ(grid.at(Point(0, 2)), 6);
  EXPECT_EQ(grid.at(Point(2, 2)), 6);
  EXPECT_EQ(data->GetZone(1000, 3).Coordinate, Point(1, 1));
  EXPECT_EQ(data->GetZone(1000, 4).Coordinate, Point(2, 1));
  EXPECT_EQ(data->GetZone(1000, 6).Coordinate, Point(2, 2)) << "the last cell wins";
  // Being in no cell looks the same as standing on (0, 0), so the coordinate alone does not show
  // whether a zone is placed.
  EXPECT_EQ(data->GetZone(1000, 5).Coordinate, Point(0, 0)) << "in no cell";
  EXPECT_FALSE(data->GetZone(1000, 3).Hide);
  EXPECT_TRUE(data->GetZone(1000, 3).Active);
  // The rows carry no group column; the number comes from the folder the table lies in.
  EXPECT_EQ(data->GetZone(1000, 3).Group, 1000);
  EXPECT_EQ(data->GetZone(1000, 3).NameAlias, "Z3");

  // a header with cells puts them on row 0
  EXPECT_EQ(data->GetMap(2000).at(Point(1, 0)), 2);
  EXPECT_EQ(data->GetZone(2000, 2).Coordinate, Point(1, 0));
  EXPECT_THROW(data->GetZone(2000, 9), std::out_of_range);
  EXPECT_THROW(data->GetMap(4000), std::out_of_range);
}

TEST_F(MiniData, CreatureDescriptionsAlwaysHaveEightParameters) {
  const auto data = Load();
  const auto& desc = data->GetNPCDesc("d");
  EXPECT_EQ(desc.Desc, "T");
  // An empty `data5` keeps its slot, so later parameters do not move up, and `1.5` stays text. A
  // missing element, by contrast, is a loading error.
  EXPECT_EQ(desc.Parameter, (std::array<std::string, 8>{"a", "b", "c", "d", "e", "", "1.5", "h"}));
  EXPECT_EQ(data->GetNPC(1).DescID, "d");
  EXPECT_EQ(data->GetClass(PlayerClassType::SNIPER).Value2, 30.0f);
  EXPECT_THROW(data->GetClass(PlayerClassType::MECHANIC), std::out_of_range);
}

TEST_F(MiniData, ChatFilter) {
  auto data = Load();
  // Words are gathered row by row, and empty language columns add nothing. An empty entry would
  // otherwise match any text.
  EXPECT_EQ(data->insultData, (std::vector<std::string>{"ab", "b"}));
  // Words are replaced in table order. Removing `ab` from `abcb` leaves `cb`, and removing `b`
  // then leaves `c`; with `b` first the result would be `ac`.
  EXPECT_EQ(data->ReplaceInsult("abcb", ""), "c");
  EXPECT_EQ(data->ReplaceInsult("xbabx", "*"), "x**x");
  EXPECT_TRUE(data->ContainInsult("xxbxx"));
  EXPECT_FALSE(data->ContainInsult("xyz"));

  // a replacement holding the word is not searched again
  tables_["insult"] = Item({{"korean", "나쁜"}, {"english", "a"}, {"japanse", "馬鹿"}, {"chinese", ""}});
  data = Load();
  EXPECT_EQ(data->insultData, (std::vector<std::string>{"나쁜", "a", "馬鹿"}));
  EXPECT_EQ(data->ReplaceInsult("xay", "aa"), "xaay");
  // Only the words themselves go. The spaces around them stay, which is why two remain at the end.
  EXPECT_EQ(data->ReplaceInsult("이 나쁜 馬鹿", ""), "이  ");
}

TEST_F(MiniData, LevelArithmetic) {
  const auto data = Load();
  // The thresholds are 0, 100 and 300 for levels 1 to 3, and a level is reached exactly at its
  // threshold: 99 is still level 1 and 100 is level 2.
  EXPECT_EQ(data->GetLevel(0), 1);
  EXPECT_EQ(data->GetLevel(99), 1);
  EXPECT_EQ(data->GetLevel(100), 2);
  EXPECT_EQ(data->GetLevel(5000), 3);
  // Below the first threshold the result is 0, a level that has no row; `GetExp` accepts that 0 as
  // well and returns 0.
  EXPECT_EQ(data->GetLevel(-1), 0);
  EXPECT_EQ(data->GetExp(2), 100);
  EXPECT_EQ(data->GetExp(0), 0);
  EXPECT_EQ(data->GetNextExp(2), 300);
  // The highest level has no next threshold, so its own is returned.
  EXPECT_EQ(data->GetNextExp(3), 300);
  // Progress runs within the current level: (200 - 100) / (300 - 100) = 0.5. At level 3 both ends
  // would be 300, so that division has no meaning there and the result is fixed at 1.
  EXPECT_FLOAT_EQ(data->GetExpProgress(200), 0.5f);
  EXPECT_FLOAT_EQ(data->GetExpProgress(100), 0.0f);
  EXPECT_FLOAT_EQ(data->GetExpProgress(300), 1.0f) << "highest level: the bar is full";
  EXPECT_FLOAT_EQ(data->GetExpProgress(5000), 1.0f);
  EXPECT_FLOAT_EQ(data->GetExpProgress(-5), 0.0f) << "below the first threshold";
}

TEST_F(MiniData, VersionAndSettings) {
  EXPECT_STREQ(DataGame::VERSION, "0.81");
  Write();
  EXPECT_TRUE(DataGame(dir_, true).IsTestMode);
  EXPECT_FALSE(DataGame(dir_).IsTestMode);
}

TEST_F(MiniData, DataDirectoryLookup) {
  Write();
  const fs::path source = fs::path(REDZONE_SOURCE_DIR) / "assets" / "Data";
  // An explicit directory is used as it stands, even though the binary folder given here does not
  // exist.
  EXPECT_EQ(Data::FindDataDir(dir_, "/nonexistent/bin"), dir_);
  EXPECT_THROW(Data::FindDataDir(dir_ / "nope", "/nonexistent/bin"), DataError) << "a setting is never skipped";

  // installed layout: <prefix>/bin and <prefix>/share/redzone/Data
  const fs::path prefix = dir_ / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "redzone");
  // The link leads back to the directory already written, so no second copy of the tables is
  // needed. The path found then differs in spelling from `dir_`, and `equivalent` compares the
  // directories behind the two paths.
  fs::create_directory_symlink(dir_, prefix / "share" / "redzone" / "Data");
  EXPECT_TRUE(fs::equivalent(Data::FindDataDir(std::nullopt, prefix / "bin"), dir_));
  // unpacked next to the binary
  const fs::path unpacked = dir_ / "unpacked";
  fs::create_directories(unpacked / "assets");
  fs::create_directory_symlink(dir_, unpacked / "assets" / "Data");
  EXPECT_TRUE(fs::equivalent(Data::FindDataDir(std::nullopt, unpacked), dir_));
#ifdef REDZONE_DEV_PATHS_ON
  // otherwise, in a development build, the source tree
  EXPECT_TRUE(fs::equivalent(Data::FindDataDir(std::nullopt, "/nonexistent/bin"), source));
  EXPECT_TRUE(fs::equivalent(Data::FindDataDir(std::nullopt, {}), source));
#else
  // Without the development paths compiled in, running out of candidates is an error, so a build
  // cannot silently depend on the source tree.
  EXPECT_THROW(Data::FindDataDir(std::nullopt, "/nonexistent/bin"), DataError) << "no build-tree path";
#endif
}

}  // namespace
