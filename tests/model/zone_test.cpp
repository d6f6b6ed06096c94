/*
 * Checks what ZoneData gives up on Dispose and how NearZone stores its neighbours. Disposal is
 * watched from outside: a counter in an item's callback and a second owner of the creature show
 * what happened to the contents of the two lists.
 */
#include <gtest/gtest.h>

#include "ModelTestItems.h"
#include "model/Zone.h"

using namespace GameStruct;

TEST(ZoneDataTest, DisposeDropsBothListsAndDisposesTheCreatures) {
  ZoneData zone;
  ASSERT_TRUE(zone.ItemList.has_value());
  ASSERT_TRUE(zone.NPCList.has_value());
  EXPECT_TRUE(zone.ItemList->empty());

  int destroyed = 0;
  auto item = ModelTestItems::Make(1, ItemType::WEAPON);
  item->Deconstructor = [&destroyed](Item&) { ++destroyed; };
  // Moving leaves the list as the owner, so dropping the list destroys the item and raises
  // destroyed to 1.
  zone.ItemList->push_back(std::move(item));
  auto creature = std::make_shared<Player>("CODE_NPC_ZOMBIE", 0);
  zone.NPCList->push_back(creature);
  // Dispose has to step over empty entries in the creature list.
  zone.NPCList->push_back(nullptr);

  zone.Dispose();
  EXPECT_FALSE(zone.ItemList.has_value());
  EXPECT_FALSE(zone.NPCList.has_value());
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(creature->Inventory, nullptr);
  EXPECT_FALSE(creature->ActiveItem.has_value());

  zone.Dispose();  // lists already absent: nothing to do
  EXPECT_FALSE(zone.ItemList.has_value());
}

TEST(ZoneDataTest, NearZoneListsOnlyExistingNeighbours) {
  NearZone near;
  near.Near[Direction::DOWN] = 12;
  near.Near[Direction::LEFT] = 3;
  EXPECT_EQ(near.Near.count(Direction::UP), 0u);
  EXPECT_EQ(near.Near.begin()->first, Direction::LEFT);  // ordered by direction
}
