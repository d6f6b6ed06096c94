// The shipped tables as a whole: they load, every id one table names exists in
// the other, the grids are sound, and the values fit how the game uses them.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "data/DataGame.h"

namespace {

namespace fs = std::filesystem;
using Data::DataGame;
using namespace GameStruct;

// Loads the shipped tables once for the whole suite, as the tests just read them. The pointer is
// static because the suite's set-up and tear-down run without a fixture object; a test must not
// change the tables, or those after it would see the change.
class ShippedData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { data_ = new DataGame(fs::path(REDZONE_SOURCE_DIR) / "assets" / "Data"); }
  static void TearDownTestSuite() {
    delete data_;
    data_ = nullptr;
  }
  static DataGame* data_;
};
DataGame* ShippedData::data_ = nullptr;

TEST_F(ShippedData, ItemTablesAreCompleteAndSensible) {
  const DataGame& d = *data_;
  EXPECT_GE(d.weaponData.size(), 30u);
  EXPECT_GE(d.bulletData.size(), 6u);
  EXPECT_GE(d.armorData.size(), 8u);
  EXPECT_GE(d.vestData.size(), 6u);
  EXPECT_GE(d.vehicleData.size(), 8u);

  ASSERT_NE(d.FindWeapon(0), nullptr) << "bare hands";
  EXPECT_EQ(d.GetWeapon(0).BulletID, 0);
  int scoped = 0;
  // Gathers the ammunition named by the weapons for the check after the loop. The loop finds a
  // weapon whose ammunition is missing; the later check finds ammunition that no weapon names.
  std::set<int32_t> firedBullets;
  for (const auto& [id, w] : d.weaponData) {
    SCOPED_TRACE("weapon " + std::to_string(id));
    EXPECT_FALSE(w.NameAlias.empty());
    EXPECT_FALSE(w.Icon.empty());
    EXPECT_TRUE(w.BulletID == 0 || d.FindBullet(w.BulletID)) << "unknown ammunition " << w.BulletID;
    firedBullets.insert(w.BulletID);
    for (const std::string* group : {&w.NormalAlias, &w.CriticalAlias, &w.MissAlias, &w.SmashMissAlias}) {
      const auto it = d.descData.find(*group);
      // Has to be an ASSERT, since the next line reads through the iterator; a missing group
      // therefore ends the test without looking at the remaining weapons.
      ASSERT_NE(it, d.descData.end()) << "no description group " << *group;
      EXPECT_GE(it->second.size(), 4u) << *group;
    }
    EXPECT_FALSE(w.SmashAlias.empty());
    EXPECT_FALSE(w.AttackAlias.empty());
    EXPECT_GT(w.Speed, 0.0f);
    EXPECT_GT(w.NonSpeed, 0.0f);
    EXPECT_LE(w.MinDamage, w.MaxDamage);
    EXPECT_LE(w.NonMinDamage, w.NonMaxDamage);
    EXPECT_GT(w.MinDamage, 0);
    // Accuracy must be above 0, while a critical chance of 0 is allowed: a weapon may have no
    // critical hits but has to be able to hit.
    for (const float pct : {w.Accuracy, w.NonAccuracy}) EXPECT_TRUE(pct > 0 && pct <= 100) << pct;
    for (const float pct : {w.Critical, w.NonCritical}) EXPECT_TRUE(pct >= 0 && pct <= 100) << pct;
    // Bullet 0 stands for no ammunition, so such weapons have no loaded and empty damage to
    // compare. For the others equal values fail too, as firing has to be strictly better.
    if (w.BulletID != 0) {
      EXPECT_LT(w.NoneDPS(), w.DPS()) << "ammunition must be worth carrying";
    }
    if (w.Scope > 0) {
      ++scoped;
      EXPECT_NE(w.BulletID, 0) << "a sniper search needs ammunition";
    }
  }
  EXPECT_GE(scoped, 3);
  for (const auto& [id, b] : d.bulletData) EXPECT_TRUE(firedBullets.contains(id)) << "no weapon fires " << id;

  const Vehicle foot = d.GetVehicle(0);
  EXPECT_GT(foot.Mobility, 0.0f) << "walking time per zone";
  EXPECT_FALSE(foot.Engine);
  EXPECT_FLOAT_EQ(foot.Capacity, 35.0f) << "the carrying limit without a vehicle";
  int engines = 0;
  for (const auto& [id, v] : d.vehicleData) {
    SCOPED_TRACE("vehicle " + std::to_string(id));
    EXPECT_GT(v.Mobility, 0.0f);
    EXPECT_TRUE(v.Dodge >= 0 && v.Dodge < 100);
    // Entry 0 is going on foot, which needs no durability.
    if (id != 0) {
      EXPECT_GT(v.Durability, 0);
    }
    engines += v.Engine;
  }
  EXPECT_GE(engines, 3);
  for (const auto& [id, v] : d.vestData) EXPECT_TRUE(v.Value > 0 && v.Value < 100) << "vest " << id;
  for (const auto& [id, a] : d.armorData) EXPECT_GT(a.Durability, 0.0f) << "armour " << id;
}

TEST_F(ShippedData, EveryConsumableTypeWithTheValuesItsEffectUses) {
  const DataGame& d = *data_;
  for (const ConsumableType t : EnumValues<ConsumableType>()) {
    // NONE needs no row. Walking the enum rather than the table means that a type added to the
    // enum without a row fails here.
    if (t == ConsumableType::NONE) continue;
    ASSERT_TRUE(d.consumData.contains(t)) << EnumName(t);
  }
  for (const auto t : {ConsumableType::MEDICAL_KIT, ConsumableType::FIRST_AID, ConsumableType::BANDAGE}) {
    const float heal = d.GetConsumable(t).Value1;
    EXPECT_TRUE(heal > 0 && heal <= 100) << EnumName(t) << " heals " << heal << "%";
  }
  EXPECT_GT(d.GetConsumable(ConsumableType::MEDICAL_KIT).Value1, d.GetConsumable(ConsumableType::BANDAGE).Value1);
  const Consumable welder = d.GetConsumable(ConsumableType::WELDER);
  EXPECT_TRUE(welder.Value1 > 0 && welder.Value1 <= 100) << "repair per cent";
  EXPECT_GT(welder.Value2, 0.0f) << "repair time";
  EXPECT_GT(d.GetConsumable(ConsumableType::VACCINE).Value1, 0.0f) << "vaccine timer";
  EXPECT_GT(d.GetConsumable(ConsumableType::GRENADE).Value1, 0.0f) << "grenade damage";
}

TEST_F(ShippedData, ClassesFitTheirSkills) {
  const DataGame& d = *data_;
  for (const PlayerClassType t : EnumValues<PlayerClassType>()) {
    ASSERT_TRUE(d.classData.contains(t)) << EnumName(t);
    EXPECT_GE(d.GetClass(t).CoolTime, 0.0f);
  }
  // The meaning of Value1 to Value3 depends on the class, so each one is checked by hand. Here
  // both ends are excluded: 0 would make the skill useless and 100 would take away the whole
  // travel time.
  const float racer = d.GetClass(PlayerClassType::CAR_RACER).Value3;
  EXPECT_TRUE(racer > 0 && racer < 100) << "travel reduction " << racer;
  const float sniper = d.GetClass(PlayerClassType::SNIPER).Value2;
  EXPECT_TRUE(sniper > 0 && sniper < 100) << "search speed-up " << sniper;
  const PlayerClass mechanic = d.GetClass(PlayerClassType::MECHANIC);
  EXPECT_TRUE(mechanic.Value1 > 0 && mechanic.Value1 <= 100) << "repair per cent";
  EXPECT_GT(mechanic.Value2, 0.0f) << "repair time";
  // Unlike the repair values, the armour may be 0.
  EXPECT_TRUE(mechanic.Value3 >= 0 && mechanic.Value3 < 100) << "vehicle armour";
}

TEST_F(ShippedData, CreaturesNameExistingEquipmentAndDescriptions) {
  const DataGame& d = *data_;
  EXPECT_GE(d.npcData.size(), 15u);
  int zombies = 0;
  for (const auto& [id, n] : d.npcData) {
    SCOPED_TRACE("creature " + std::to_string(id));
    const Weapon* w = d.FindWeapon(n.WeaponID);
    // The pointer is read further down, so an unknown weapon has to stop the test here.
    ASSERT_NE(w, nullptr) << "weapon " << n.WeaponID;
    EXPECT_TRUE(n.VehicleID == 0 || d.FindVehicle(n.VehicleID)) << "vehicle " << n.VehicleID;
    EXPECT_TRUE(n.ArmorID == 0 || d.FindArmor(n.ArmorID)) << "armour " << n.ArmorID;
    EXPECT_TRUE(n.EquipID == 0 || d.FindVest(n.EquipID)) << "vest " << n.EquipID;
    // With ammunition the creature must carry the kind its weapon fires: a count of 30 and a
    // weapon with bullet 3 require bullet 3. With a count of 0 the value is compared with itself
    // and passes, leaving the next line to check that the id exists or is 0.
    EXPECT_EQ(n.BulletID, n.BulletCount > 0 ? w->BulletID : n.BulletID);
    EXPECT_TRUE(n.BulletID == 0 || d.FindBullet(n.BulletID)) << "bullet " << n.BulletID;
    if (w->BulletID != 0) {
      EXPECT_GT(n.BulletCount, 0) << "a gun without ammunition";
    }
    EXPECT_FALSE(n.SpawnGroupId.empty());
    ASSERT_TRUE(d.npcDescData.contains(n.DescID)) << n.DescID;
    const NPCDesc& desc = d.GetNPCDesc(n.DescID);
    EXPECT_FALSE(desc.Desc.empty());
    EXPECT_EQ(desc.Parameter[0], n.NameAlias) << "the panel opens with the creature's name";
    zombies += n.SpawnGroupId == "ZOMBIE";
  }
  EXPECT_GE(zombies, 3);
}

TEST_F(ShippedData, LevelsAscendAndInsultsExist) {
  const DataGame& d = *data_;
  EXPECT_GE(d.levelData.size(), 50u);
  // Starting values that make the first level 1 and let it need 0 experience. Levels must then
  // follow without a gap: 1, 2, 4 fails at 4, where 3 is expected.
  int32_t prevLevel = 0, prevExp = -1;
  for (const auto& [level, exp] : d.levelData) {
    EXPECT_EQ(level, prevLevel + 1);
    EXPECT_GT(exp, prevExp);
    prevLevel = level;
    prevExp = exp;
  }
  EXPECT_EQ(d.GetLevel(0), 1);
  // After the loop prevExp is the last level's threshold. No level follows it, so the progress has
  // to read as full.
  EXPECT_FLOAT_EQ(d.GetExpProgress(prevExp), 1.0f);
  EXPECT_GE(d.insultData.size(), 20u);
  EXPECT_TRUE(d.ContainInsult("you fuck"));
  EXPECT_EQ(d.ReplaceInsult("hello", ""), "hello");
}

// What a zone group must satisfy: both coordinates lie in 0 to maxSide - 1, and there are at least
// minZones zones.
struct GroupLimits {
  int32_t group;
  int32_t maxSide;
  std::size_t minZones;
};

TEST_F(ShippedData, GridsPlaceEveryZoneOnceAndAreConnected) {
  const DataGame& d = *data_;
  // Seoul and Tokyo fit the 15 x 15 minimap; New York its inner 9 x 9 (zombie mode).
  const GroupLimits groups[] = {{0, 15, 6}, {1000, 15, 30}, {2000, 15, 30}, {3000, 9, 20}};
  for (const GroupLimits& g : groups) {
    SCOPED_TRACE("group " + std::to_string(g.group));
    const auto& zones = d.zoneData.at(g.group);
    const auto& grid = d.GetMap(g.group);
    EXPECT_GE(zones.size(), g.minZones);
    std::map<int32_t, int> cellsOf;
    for (const auto& [p, id] : grid) {
      EXPECT_TRUE(p.X >= 0 && p.Y >= 0 && p.X < g.maxSide && p.Y < g.maxSide) << p.X << "," << p.Y;
      ++cellsOf[id];
      ASSERT_NE(d.FindZone(g.group, id), nullptr);
      // The grid and the zone table hold the position separately, so they have to agree cell by
      // cell.
      EXPECT_EQ(d.GetZone(g.group, id).Coordinate, p);
    }
    for (const auto& [id, z] : zones) {
      // A zone without a cell is not in cellsOf, and operator[] then gives 0, so it fails just
      // like a zone with two cells.
      EXPECT_EQ(cellsOf[id], 1) << "zone " << id << " must have exactly one cell";
      EXPECT_EQ(z.Group, g.group);
      EXPECT_FALSE(z.NameAlias.empty());
      EXPECT_FALSE(z.DescAlias.empty());
      EXPECT_FALSE(z.Background.empty());
      EXPECT_NE(z.Background.find("/Black/"), std::string::npos) << "the theme swaps Black for White";
    }
    // every zone reachable from any other through neighbouring cells
    std::set<Point, decltype([](Point a, Point b) { return a.X != b.X ? a.X < b.X : a.Y < b.Y; })> seen;
    // A breadth-first walk from one cell is enough: steps work in both directions, so if this cell
    // reaches all others, any two cells reach each other.
    std::deque<Point> todo{grid.begin()->first};
    // The start is marked before the loop so that it counts and is not queued again by a
    // neighbour.
    seen.insert(todo.front());
    while (!todo.empty()) {
      const Point p = todo.front();
      todo.pop_front();
      // Diagonals are no neighbours. The insert succeeds just once per cell, so no cell is queued
      // twice and the walk ends.
      for (const Point step : {Point(1, 0), Point(-1, 0), Point(0, 1), Point(0, -1)})
        if (grid.contains(p + step) && seen.insert(p + step).second) todo.push_back(p + step);
    }
    // The walk enters grid cells only, so equal sizes mean all were reached; 30 cells split into
    // 20 and 10 would give 20 or 10.
    EXPECT_EQ(seen.size(), grid.size()) << "the grid falls apart";
  }
}

TEST_F(ShippedData, TutorialPathRunsZoneByZone) {
  const DataGame& d = *data_;
  const int32_t path[] = {101, 201, 301, 401, 501, 601};
  // Six zones make five steps, hence the bound on i + 1.
  for (std::size_t i = 0; i + 1 < std::size(path); ++i) {
    ASSERT_NE(d.FindZone(0, path[i]), nullptr) << path[i];
    ASSERT_NE(d.FindZone(0, path[i + 1]), nullptr) << path[i + 1];
    const Point step = d.GetZone(0, path[i + 1]).Coordinate - d.GetZone(0, path[i]).Coordinate;
    // A length of 1 means the next zone is a direct neighbour; a diagonal step would measure about
    // 1.41 and a skipped cell 2.
    EXPECT_FLOAT_EQ(step.Length(), 1.0f) << path[i] << " -> " << path[i + 1];
  }
}

}  // namespace
