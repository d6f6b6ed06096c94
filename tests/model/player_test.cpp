/*
 * Checks how Player spreads damage over armour, vehicle and health, and how its inventory and
 * active items come and go. Equipped builds a named user with the wanted gear, and the damage
 * table then states the gear and health left after one hit. The remaining tests cover odd slots,
 * extreme numbers, both constructors, disposal and the text form. A default-constructed Player
 * stands for a creature without an inventory.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "ModelTestItems.h"
#include "model/Player.h"

using namespace GameStruct;
using ModelTestItems::Consum;
using ModelTestItems::Make;

namespace {

constexpr int32_t kArmor = 1;
constexpr int32_t kVehicle = 2;

// A user with optional armour and vehicle of the given durabilities.
std::shared_ptr<Player> Equipped(std::optional<float> armor, std::optional<float> vehicle) {
  auto p = std::make_shared<Player>("Alpha", 7);
  // The tests rely on the true argument to put the item into its slot as well as the list:
  // ArmorItem and VehicleItem must find it afterwards.
  if (armor) p->Inventory->AddItem(Make(kArmor, ItemType::ARMOR, 1, 1, *armor), true);
  if (vehicle) p->Inventory->AddItem(Make(kVehicle, ItemType::VEHICLE, 1, 1, *vehicle, 60.0f), true);
  return p;
}

}  // namespace

// Each row hits a fresh player once and checks the return value, the health and both slots. A hit
// that breaks armour or a vehicle passes on half of what is left over, in whole numbers, while a
// hit that finds no usable gear reaches health in full.
TEST(PlayerTest, DamageAppliesArmourThenVehicleThenHealth) {
  struct Case {
    const char* name;
    std::optional<float> armor, vehicle;
    int32_t damage;
    bool direct;
    int32_t vehicleArmor;
    bool wrecked;
    std::optional<float> armorAfter;  // nullopt: the armour was removed (or never there)
    std::optional<float> vehicleAfter;
    float health;
  };
  // With armour 10 and a hit of 30, 20 is left over and 10 goes on: health drops to 90, or the
  // vehicle to 90 if there is one. A vehicle at 5 hit for 20 leaves 15, which halves to 7, so
  // health is 93. Mind the rounding of vehicle armour: 20 takes 1 off a hit of 10, not 2, while 50
  // takes a full 2 off a hit of 4.
  const Case cases[] = {
      {"armour absorbs", 50.0f, {}, 30, false, 0, false, 20.0f, {}, 100.0f},
      {"armour breaks, half the overflow", 10.0f, {}, 30, false, 0, false, {}, {}, 90.0f},
      {"armour breaks exactly", 30.0f, {}, 30, false, 0, false, {}, {}, 100.0f},
      {"overflow of 1 halves to nothing", 10.0f, 100.0f, 11, false, 0, false, {}, 100.0f, 100.0f},
      {"armour then vehicle", 10.0f, 100.0f, 30, false, 0, false, {}, 90.0f, 100.0f},
      {"20 % of 10 reduces by 1", {}, 100.0f, 10, false, 20, false, {}, 91.0f, 100.0f},
      {"50 % of 4 reduces by 2", {}, 100.0f, 4, false, 50, false, {}, 98.0f, 100.0f},
      {"100 % absorbs all", {}, 100.0f, 10, false, 100, false, {}, 100.0f, 100.0f},
      {"vehicle wrecked", {}, 5.0f, 20, false, 0, true, {}, 0.0f, 93.0f},
      {"vehicle wrecked exactly", {}, 10.0f, 10, false, 0, true, {}, 0.0f, 100.0f},
      {"wrecked vehicle is skipped", {}, 0.0f, 20, false, 0, false, {}, 0.0f, 80.0f},
      {"direct skips everything", 50.0f, 100.0f, 30, true, 20, false, 50.0f, 100.0f, 70.0f},
      {"health is not clamped", {}, {}, 150, false, 0, false, {}, {}, -50.0f},
      {"zero damage", {}, 100.0f, 0, false, 0, false, {}, 100.0f, 100.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Equipped(c.armor, c.vehicle);
    const auto armor = p->Inventory->GetItem(kArmor);
    // Damage returns true just for the hit that brings the vehicle to zero; a vehicle that was
    // already at zero gives false.
    EXPECT_EQ(p->Damage(c.damage, c.direct, c.vehicleArmor), c.wrecked);
    EXPECT_EQ(p->Health, c.health);
    if (c.armorAfter) {
      // ASSERT rather than EXPECT, because the next line dereferences the pointer.
      ASSERT_NE(p->Inventory->ArmorItem(), nullptr);
      EXPECT_EQ(p->Inventory->ArmorItem()->Durability, *c.armorAfter);
    } else {
      // Broken armour has to leave the item list as well as the slot, unlike a wrecked vehicle,
      // which stays in both.
      EXPECT_EQ(p->Inventory->ArmorIdx, 0);
      EXPECT_EQ(p->Inventory->GetItem(kArmor), nullptr);
    }
    if (c.vehicleAfter) {
      // A wrecked vehicle keeps its slot until it is removed.
      ASSERT_NE(p->Inventory->VehicleItem(), nullptr);
      EXPECT_EQ(p->Inventory->VehicleItem()->Durability, *c.vehicleAfter);
    }
  }
}

// The first hit takes the vehicle's 5 and passes on 7. The second ignores the wreck and lands
// whole, without halving: 93 - 20 = 73.
TEST(PlayerTest, AWreckedVehicleLetsTheNextHitThrough) {
  auto p = Equipped({}, 5.0f);
  EXPECT_TRUE(p->Damage(20, false, 0));
  EXPECT_EQ(p->Health, 93.0f);
  EXPECT_FALSE(p->Damage(20, false, 0));  // only the wrecking hit reports it
  EXPECT_EQ(p->Health, 73.0f);
  EXPECT_EQ(p->Inventory->VehicleIdx, kVehicle);
}

TEST(PlayerTest, SlotsNamingNoItemCountAsEmpty) {
  auto p = Equipped({}, {});
  // The inventory holds no items 50 and 51, so both lookups come back empty while the indexes are
  // not zero.
  p->Inventory->ArmorIdx = 50;
  p->Inventory->VehicleIdx = 51;
  EXPECT_EQ(p->GetTotalHealth(), 100.0f);
  EXPECT_FALSE(p->Damage(30, false, 0));
  EXPECT_EQ(p->Health, 70.0f);
  EXPECT_EQ(p->Inventory->ArmorIdx, 50);  // left alone
}

TEST(PlayerTest, HugeHitsDoNotOverflow) {
  auto p = Equipped(1.0f, 1.0f);
  // Multiplying this damage by this percentage goes far beyond 32 bits. The exact health doesn't
  // matter here, just that the armour breaks, the vehicle is wrecked and health ends up negative
  // instead of wrapping round.
  EXPECT_TRUE(p->Damage(2147483647, false, -2147483647));
  EXPECT_EQ(p->Inventory->ArmorIdx, 0);
  EXPECT_LT(p->Health, 0.0f);
}

TEST(PlayerTest, TotalHealthSumsVehicleArmourAndHealth) {
  auto p = Equipped(25.5f, 40.0f);
  p->Health = 80.0f;
  // 40 + 25.5 + 80 = 145.5. The creature below has no inventory, so its own health is the whole
  // sum.
  EXPECT_EQ(p->GetTotalHealth(), 145.5f);
  Player creature;
  creature.Health = 12.0f;
  EXPECT_EQ(creature.GetTotalHealth(), 12.0f);
}

TEST(PlayerTest, ConstructorsAndTheirState) {
  const Player creature;
  EXPECT_EQ(creature.Inventory, nullptr);
  EXPECT_FALSE(creature.ActiveItem.has_value());
  EXPECT_EQ(creature.State, PlayerState::INTRO);
  EXPECT_EQ(creature.TeamType, TeamType::RED);
  EXPECT_EQ(creature.Health, 0.0f);

  Player creatureHit;
  EXPECT_FALSE(creatureHit.Damage(10, true, 0));  // no inventory: nothing changes
  EXPECT_EQ(creatureHit.Health, 0.0f);

  const Player user("Alpha", 7);
  EXPECT_EQ(user.Health, 100.0f);
  EXPECT_EQ(user.MaxHealth, 100.0f);
  ASSERT_NE(user.Inventory, nullptr);
  EXPECT_TRUE(user.Inventory->ItemList.empty());
  ASSERT_TRUE(user.ActiveItem.has_value());
  EXPECT_EQ(user.ActiveItem->size(), EnumValues<ConsumableType>().size());
  // Every kind has its entry from the start, so at() can be used on the map without inserting
  // first.
  for (const auto& [kind, active] : *user.ActiveItem) EXPECT_EQ(active, 0) << EnumName(kind);
}

TEST(PlayerTest, DisposeDropsAndDisposeInitRenews) {
  auto p = Equipped(10.0f, 10.0f);
  p->Inventory->AddItem(Consum(3, ConsumableType::GRENADE), true);
  (*p->ActiveItem)[ConsumableType::LARGE_BOX] = 1;
  p->Health = 40.0f;
  // This second owner keeps the old inventory alive past Dispose, which shows that its contents
  // are cleared and not merely released.
  const auto oldInventory = p->Inventory;  // someone still holding it sees it emptied

  p->Dispose();
  EXPECT_EQ(p->Inventory, nullptr);
  EXPECT_FALSE(p->ActiveItem.has_value());
  EXPECT_TRUE(oldInventory->ItemList.empty());
  EXPECT_EQ(oldInventory->ConsumeIdx, (std::array<int32_t, 2>{0, 0}));
  p->Dispose();  // twice is harmless

  p->DisposeInit();
  ASSERT_NE(p->Inventory, nullptr);
  // DisposeInit must build a new inventory; reusing the old one would share it with whoever still
  // holds it.
  EXPECT_NE(p->Inventory, oldInventory);
  EXPECT_EQ(p->Inventory->WeaponIdx + p->Inventory->ArmorIdx + p->Inventory->VehicleIdx, 0);
  EXPECT_EQ(p->ActiveItem->at(ConsumableType::LARGE_BOX), 0);
  EXPECT_EQ(p->Health, 40.0f);  // reset by the caller, not here
}

TEST(PlayerTest, TextForm) {
  Player p("Alpha", 7);
  p.ZoneID = 12;
  EXPECT_EQ(p.ToString(), "Alpha(7)[12]");
  std::ostringstream out;
  out << p;
  EXPECT_EQ(out.str(), "Alpha(7)[12]");
}
