/*
 * Pins down how an inventory stacks, equips and gives up items. ItemList holds the items, while
 * the slot fields refer to them by Index, with 0 for an empty slot, so the tests look at both
 * sides after a change. AddItem may grow an existing stack instead of appending, and its flag
 * decides whether slots are considered at all. Taking the last unit or removing an item drops the
 * list entry and clears the slots that hold its Index.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ModelTestItems.h"
#include "model/Inventory.h"

using namespace GameStruct;
using ModelTestItems::Consum;
using ModelTestItems::Make;

TEST(InventoryTest, SingleSlotsKeepTheFirstItem) {
  for (ItemType type : {ItemType::WEAPON, ItemType::VEHICLE}) {
    Inventory inv;
    inv.AddItem(Make(1, type), true);
    // Both items have the default ID 1, yet stay separate entries. The second is carried in the
    // list but does not take over the filled slot.
    inv.AddItem(Make(2, type), true);
    const int32_t slot = type == ItemType::WEAPON ? inv.WeaponIdx : inv.VehicleIdx;
    EXPECT_EQ(slot, 1) << EnumName(type);
    ASSERT_EQ(inv.ItemList.size(), 2u);  // never merged
    EXPECT_EQ(inv.ItemList[1]->Index, 2);
  }
}

TEST(InventoryTest, WithoutEquipNoSlotIsTouched) {
  Inventory inv;
  for (ItemType type : {ItemType::WEAPON, ItemType::VEHICLE, ItemType::VEST, ItemType::ARMOR})
    inv.AddItem(Make(static_cast<int32_t>(type), type, 1, 1, 10.0f), false);
  inv.AddItem(Consum(9, ConsumableType::BANDAGE), false);
  // The indexes of the first four items are enumerator numbers, none negative, so a zero sum means
  // that all four slots are zero.
  EXPECT_EQ(inv.WeaponIdx + inv.VehicleIdx + inv.VestIdx + inv.ArmorIdx, 0);
  EXPECT_EQ(inv.ConsumeIdx, (std::array<int32_t, 2>{0, 0}));
  EXPECT_EQ(inv.ItemList.size(), 5u);
}

TEST(InventoryTest, VestAndArmourAreReplacedOnlyByStrictlyMoreDurability) {
  struct Case {
    float worn, added;
    bool replaced;
  };
  // A tie keeps the worn piece. The 0.0 pair shows that a worn piece without durability still
  // occupies its slot, so durability alone cannot tell whether a slot is free.
  const Case cases[] = {{50.0f, 50.0f, false}, {50.0f, 50.1f, true}, {50.0f, 20.0f, false},
                        {0.0f, 0.0f, false}};
  for (ItemType type : {ItemType::VEST, ItemType::ARMOR}) {
    for (const auto& c : cases) {
      Inventory inv;
      inv.AddItem(Make(1, type, 1, 1, c.worn), true);
      inv.AddItem(Make(2, type, 1, 1, c.added), true);
      const int32_t slot = type == ItemType::VEST ? inv.VestIdx : inv.ArmorIdx;
      EXPECT_EQ(slot, c.replaced ? 2 : 1) << EnumName(type) << " " << c.worn << "->" << c.added;
      EXPECT_EQ(inv.ItemList.size(), 2u);
    }
  }
  // A slot naming no item counts as empty.
  Inventory inv;
  inv.VestIdx = 77;
  // With no worn piece to compare against, even 0.0 durability is enough, unlike the 0.0 pair
  // above.
  inv.AddItem(Make(3, ItemType::VEST, 1, 1, 0.0f), true);
  EXPECT_EQ(inv.VestIdx, 3);
}

TEST(InventoryTest, ConsumableSlotsFillInOrderWithoutDuplicateKinds) {
  struct Step {
    enum { Add, Remove } op;
    int32_t index;
    // Read for Add steps; Remove goes by index alone, so those rows carry NONE.
    ConsumableType kind;
    std::array<int32_t, 2> slots;  // after the step
  };
  using CT = ConsumableType;
  // The steps run on one inventory, so each row depends on those before it and cannot be reordered
  // alone. For example, removing 1 takes both grenades, since item 4 had merged into it, and item
  // 3 stays in the list without a slot until item 7 joins it.
  const std::vector<Step> steps = {
      {Step::Add, 1, CT::GRENADE, {1, 0}},
      {Step::Add, 2, CT::BANDAGE, {1, 2}},
      {Step::Add, 3, CT::SMOKE_BOMB, {1, 2}},  // both full
      {Step::Add, 4, CT::GRENADE, {1, 2}},     // merges into 1
      {Step::Remove, 1, CT::NONE, {0, 2}},
      {Step::Add, 5, CT::BANDAGE, {0, 2}},     // same kind as slot 1: no slot
      {Step::Add, 6, CT::FIRST_AID, {6, 2}},
      {Step::Remove, 6, CT::NONE, {0, 2}},
      {Step::Remove, 2, CT::NONE, {0, 0}},
      {Step::Add, 7, CT::SMOKE_BOMB, {7, 0}},  // merges into 3, keeps its own Index in the slot
      {Step::Add, 8, CT::SMOKE_BOMB, {7, 0}},  // slot 0 names no item: slot 1 stays free
  };
  Inventory inv;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    // A failed removal ends the test, because later steps build on the state it should leave.
    if (s.op == Step::Add)
      inv.AddItem(Consum(s.index, s.kind), true);
    else
      ASSERT_NE(inv.RemoveItem(s.index), nullptr) << "step " << i;
    EXPECT_EQ(inv.ConsumeIdx, s.slots) << "step " << i;
  }
  // Slot 0 holds the Index of a merged item: lookups find nothing.
  EXPECT_EQ(inv.GetItem(7), nullptr);
  // Lookup by kind still reaches the stack, under its first Index. Items 3, 7 and 8 brought one
  // unit each, 1 + 1 + 1 = 3.
  ASSERT_NE(inv.GetConsum(CT::SMOKE_BOMB), nullptr);
  EXPECT_EQ(inv.GetConsum(CT::SMOKE_BOMB)->Index, 3);
  EXPECT_EQ(inv.GetConsum(CT::SMOKE_BOMB)->Count, 3);
}

TEST(InventoryTest, SlotOneHoldingTheSameKindKeepsSlotZeroFree) {
  Inventory inv;
  inv.AddItem(Consum(1, ConsumableType::BANDAGE), true);
  inv.AddItem(Consum(2, ConsumableType::GRENADE), true);
  // Removal empties slot 0 without moving slot 1 down, which gives a free slot beside an equipped
  // grenade stack. The four grenades added next join item 2, 1 + 4 = 5, and slot 0 stays free
  // because slot 1 already shows that kind.
  inv.RemoveItem(1);
  ASSERT_EQ(inv.ConsumeIdx, (std::array<int32_t, 2>{0, 2}));
  inv.AddItem(Consum(3, ConsumableType::GRENADE, 4), true);
  EXPECT_EQ(inv.ConsumeIdx, (std::array<int32_t, 2>{0, 2}));
  ASSERT_EQ(inv.ItemList.size(), 1u);
  EXPECT_EQ(inv.ItemList[0]->Count, 5);
}

TEST(InventoryTest, BulletsAndConsumablesStackIntoTheFirstStack) {
  Inventory inv;
  auto first = Make(1, ItemType::BULLET, 10, 30);
  inv.AddItem(first, true);
  inv.AddItem(Make(2, ItemType::BULLET, 10, 20), true);
  inv.AddItem(Make(3, ItemType::BULLET, 11, 5), true);  // another ammunition
  ASSERT_EQ(inv.ItemList.size(), 2u);
  // Compares pointers: the list holds the very object passed in, so its count can be read through
  // first, 30 + 20 = 50. Item 2 leaves no entry of its own, while ID 11 starts a second stack.
  EXPECT_EQ(inv.ItemList[0], first);
  EXPECT_EQ(first->Count, 50);
  EXPECT_EQ(inv.GetBullet(11)->Count, 5);

  // Two stacks of a kind (not built by AddItem): the first one grows.
  auto older = Consum(4, ConsumableType::BANDAGE, 1);
  auto newer = Consum(5, ConsumableType::BANDAGE, 1);
  inv.ItemList.push_back(older);
  inv.ItemList.push_back(newer);
  // Stacking does not depend on the equip flag. The older stack goes from 1 to 3 and the newer one
  // is left alone.
  inv.AddItem(Consum(6, ConsumableType::BANDAGE, 2), false);
  EXPECT_EQ(older->Count, 3);
  EXPECT_EQ(newer->Count, 1);

  // Only the type decides stacking: a weapon with a bullet's id is appended.
  inv.AddItem(Make(7, ItemType::WEAPON, 10), false);
  EXPECT_EQ(inv.GetItem(7)->Type, ItemType::WEAPON);
  EXPECT_EQ(first->Count, 50);
}

TEST(InventoryTest, RemoveItemClearsEverySlotHoldingItsIndex) {
  Inventory inv;
  inv.AddItem(Make(1, ItemType::WEAPON), true);
  inv.AddItem(Make(2, ItemType::ARMOR, 1, 1, 10.0f), true);
  inv.AddItem(Consum(3, ConsumableType::GRENADE), true);
  // A slot can only hold another slot's index through outside writes; all go.
  inv.ConsumeIdx[1] = 1;
  inv.VestIdx = 1;

  EXPECT_EQ(inv.RemoveItem(99), nullptr);
  // Index 1 now stands in the weapon, vest and second consumable slots, and one call clears all
  // three while 2 and 3 stay where they are. The item itself is handed back, so it can still be
  // read after leaving the list.
  const auto removed = inv.RemoveItem(1);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->Index, 1);
  EXPECT_EQ(inv.WeaponIdx, 0);
  EXPECT_EQ(inv.VestIdx, 0);
  EXPECT_EQ(inv.ConsumeIdx, (std::array<int32_t, 2>{3, 0}));
  EXPECT_EQ(inv.ArmorIdx, 2);
  EXPECT_EQ(inv.ItemList.size(), 2u);
  EXPECT_EQ(inv.RemoveItem(1), nullptr);
}

TEST(InventoryTest, UsingUpUnits) {
  struct Case {
    int32_t stack, take;
    bool ok;
    int32_t left;  // -1: the stack is gone
  };
  // Taking units is all or nothing: 6 from 5 is refused and the stack keeps 5, rather than giving
  // what it has. Taking 0 succeeds and changes nothing, and taking 1 from 1 deletes the stack.
  const Case cases[] = {
      {1, 2, false, 1}, {1, 1, true, -1}, {5, 1, true, 4}, {5, 0, true, 5}, {5, 6, false, 5},
      {5, -2147483647 - 1, false, 5},  // would overflow a 32-bit sum
  };
  for (const auto& c : cases) {
    Inventory inv;
    inv.AddItem(Consum(1, ConsumableType::BANDAGE, c.stack), true);
    // The same case runs on a bullet stack too. The list is empty at the end only if both stacks
    // have been dropped.
    inv.AddItem(Make(2, ItemType::BULLET, 7, c.stack), true);
    ASSERT_EQ(inv.ConsumeIdx[0], 1);

    EXPECT_EQ(inv.RemoveConsum(ConsumableType::BANDAGE, c.take), c.ok) << c.stack << "-" << c.take;
    EXPECT_EQ(inv.RemoveBullet(7, c.take), c.ok) << c.stack << "-" << c.take;
    if (c.left < 0) {
      EXPECT_EQ(inv.GetConsum(ConsumableType::BANDAGE), nullptr);
      EXPECT_EQ(inv.GetBullet(7), nullptr);
      EXPECT_EQ(inv.ConsumeIdx[0], 0);
      EXPECT_TRUE(inv.ItemList.empty());
    } else {
      EXPECT_EQ(inv.GetConsum(ConsumableType::BANDAGE)->Count, c.left);
      EXPECT_EQ(inv.GetBullet(7)->Count, c.left);
      EXPECT_EQ(inv.ConsumeIdx[0], 1);
    }
  }
  Inventory empty;
  EXPECT_FALSE(empty.RemoveConsum(ConsumableType::GRENADE, 1));
  EXPECT_FALSE(empty.RemoveBullet(1, 1));
}

TEST(InventoryTest, WeightLeavesOutTheVehicleWhichSetsTheCapacity) {
  Inventory inv;
  EXPECT_EQ(inv.GetMaxWeight(), 35.0f);
  inv.AddItem(Make(1, ItemType::BULLET, 7, 30, 0.0f, 0.05f), true);
  inv.AddItem(Make(2, ItemType::WEAPON, 1, 1, 0.0f, 4.0f), true);
  // Added without equipping, so VehicleIdx stays 0 although the vehicle is in the list.
  inv.AddItem(Make(3, ItemType::VEHICLE, 1, 1, 100.0f, 80.0f), false);
  // Unit weight counts once per unit: 30 * 0.05 + 4 = 5.5, with the vehicle's 80 left out. The
  // comparison allows for rounding, as 0.05 has no exact binary form.
  EXPECT_FLOAT_EQ(inv.GetWeight(), 30 * 0.05f + 4.0f);
  EXPECT_EQ(inv.GetMaxWeight(), 35.0f);  // carried, not in use
  // Once the slot names the vehicle, its Weight of 80 is read as the capacity in place of the
  // default 35.
  inv.VehicleIdx = 3;
  EXPECT_EQ(inv.GetMaxWeight(), 80.0f);
  inv.VehicleIdx = 99;  // names no item
  EXPECT_EQ(inv.GetMaxWeight(), 35.0f);
}

TEST(InventoryTest, NullItemIsIgnored) {
  Inventory inv;
  // A null pointer is dropped rather than stored, so AddItem puts no empty entry into the list.
  inv.AddItem(nullptr, true);
  EXPECT_TRUE(inv.ItemList.empty());
}
