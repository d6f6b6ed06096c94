/*
 * Exercises Item as a plain data holder and as the owner of a Deconstructor callback that runs
 * when the item is destroyed. Recorder supplies a callback that notes the item's Index, so the
 * tests can check both how often it ran and for which item. Ownership is what varies: shared
 * owners, a callback that throws, and copies against moves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "model/Item.h"

using namespace GameStruct;

namespace {

struct Calls {
  std::vector<int32_t> indexes;  // Index of the item at each call
};

// The callback keeps a reference to calls, so the Calls object has to be declared before the items
// that use it and outlive them.
std::function<void(Item&)> Recorder(Calls& calls) {
  return [&calls](Item& item) { calls.indexes.push_back(item.Index); };
}

}  // namespace

TEST(ItemTest, NewItemIsAllZero) {
  const Item item;
  EXPECT_EQ(item.Index, 0);
  EXPECT_EQ(item.Type, ItemType::NPC);
  EXPECT_EQ(item.ConsumType, ConsumableType::NONE);
  EXPECT_EQ(item.Count, 0);
  EXPECT_EQ(item.Durability, 0.0f);
  EXPECT_FALSE(item.IsSupply);
  EXPECT_FALSE(item.Deconstructor);
}

TEST(ItemTest, DeconstructorRunsOnceWithTheItemWhenTheLastOwnerLetsGo) {
  Calls calls;
  auto item = std::make_shared<Item>();
  item->Index = 42;
  item->Deconstructor = Recorder(calls);
  auto second = item;
  item.reset();
  EXPECT_TRUE(calls.indexes.empty());
  second.reset();
  EXPECT_EQ(calls.indexes, std::vector<int32_t>{42});
}

TEST(ItemTest, ThrowingDeconstructorDoesNotStopTheTeardown) {
  auto alive = std::make_shared<int>(1);
  std::weak_ptr<int> watch = alive;
  {
    auto item = std::make_unique<Item>();
    // The callback takes over the only strong reference, so watch can expire only once the
    // callback itself is destroyed.
    item->Deconstructor = [keep = std::move(alive)](Item&) { throw std::runtime_error("boom"); };
    EXPECT_NO_THROW(item.reset());
  }
  // The callback (and what it captured) was destroyed with the item.
  EXPECT_TRUE(watch.expired());
}

TEST(ItemTest, CopiesCarryTheDataAndMovesCarryTheCallback) {
  Calls calls;
  {
    Item original;
    original.Index = 5;
    original.Count = 3;
    original.Deconstructor = Recorder(calls);

    Item copy = original;
    EXPECT_EQ(copy.Index, 5);
    EXPECT_EQ(copy.Count, 3);
    EXPECT_FALSE(copy.Deconstructor);

    Item moved = std::move(original);
    EXPECT_TRUE(moved.Deconstructor);
    EXPECT_FALSE(original.Deconstructor);  // NOLINT(bugprone-use-after-move)

    Item assigned;
    // Move assignment has to discard this callback uncalled; running it would fail the test.
    assigned.Deconstructor = [](Item&) { FAIL() << "replaced callback must not run"; };
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Index, 5);
    EXPECT_FALSE(moved.Deconstructor);  // NOLINT(bugprone-use-after-move)
  }
  // Only the object that ended up with the callback called it.
  EXPECT_EQ(calls.indexes, std::vector<int32_t>{5});
}
