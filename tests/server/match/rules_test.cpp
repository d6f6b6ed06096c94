// The rules as tables of cases.

#include <gtest/gtest.h>

#include "server/match/Rules.h"

namespace RedzoneMatch {
namespace {

using GameStruct::BattleEffect;
using GameStruct::Item;
using GameStruct::ItemType;
using GameStruct::Point;

// ID and Index get the same number, so items made with different indexes also differ in ID.
std::shared_ptr<Item> MakeItem(int32_t index, ItemType type, float weight, int32_t count) {
  auto item = std::make_shared<Item>();
  item->Index = index;
  item->Type = type;
  item->Weight = weight;
  item->Count = count;
  item->ID = index;
  return item;
}

// Mobility is the travel time in seconds before any bonus, so a lower figure is faster. The
// racer's 20 per cent comes off only while driving: 4 x 0.8 = 3.2. moveScale then multiplies the
// result, 4 x 0.5 = 2.
TEST(MatchRules, TravelTimeFollowsTheVehicleAndTheRacer) {
  GameStruct::Vehicle walk;
  walk.Mobility = 10.0f;
  GameStruct::Vehicle car;
  car.Mobility = 4.0f;
  MatchSettings s;
  struct Case {
    const GameStruct::Vehicle* vehicle;
    bool driving, racer;
    double expected;
  } cases[] = {
      {&walk, false, false, 10.0},
      {&walk, false, true, 10.0},  // the racer's bonus needs a vehicle
      {&car, true, false, 4.0},
      {&car, true, true, 3.2},     // 20 per cent off
  };
  for (const auto& c : cases) EXPECT_NEAR(TravelSeconds(*c.vehicle, c.driving, c.racer, 20.0f, s), c.expected, 1e-6);
  s.moveScale = 0.5;
  EXPECT_NEAR(TravelSeconds(car, true, false, 20.0f, s), 2.0, 1e-6);
}

TEST(MatchRules, BlowsHitWithinRangeAndShrinkByVestAndPainkiller) {
  MatchSettings s;
  s.smashChance = 0.0;
  Random rng(3);
  BlowInput in;
  in.figures = {10, 20, 1.0f, 100.0f, 0.0f};
  // Accuracy is capped at 98: count the rare misses instead of hoping.
  int misses = 0;
  // At 98 per cent about 40 of the 2000 blows miss, so the limit of 100 below leaves a wide
  // margin.
  for (int i = 0; i < 2000; ++i) {
    const Blow b = ResolveBlow(rng, in, s);
    if (b.effect == BattleEffect::MISS) {
      ++misses;
      EXPECT_EQ(b.damage, 0);
      continue;
    }
    ASSERT_EQ(b.effect, BattleEffect::NORMAL);
    EXPECT_GE(b.damage, 10);
    EXPECT_LE(b.damage, 20);
  }
  EXPECT_LT(misses, 100);

  // The limits are the ends of the 10 to 20 range after both cuts, with fractions dropped. Vest 50
  // and taken 50 leave a quarter: 2.5 becomes 2, and 20 becomes 5. Even a vest of 100 lets 1 to 2
  // points through.
  struct Case {
    float vest, taken;
    int32_t low, high;
  } cases[] = {{50.0f, 100.0f, 5, 10}, {0.0f, 50.0f, 5, 10}, {50.0f, 50.0f, 2, 5}, {100.0f, 100.0f, 1, 2}};
  for (const auto& c : cases) {
    in.vestPercent = c.vest;
    in.damagePercent = c.taken;
    for (int i = 0; i < 200; ++i) {
      const Blow b = ResolveBlow(rng, in, s);
      if (b.effect == BattleEffect::MISS) continue;
      EXPECT_GE(b.damage, c.low);
      EXPECT_LE(b.damage, c.high);
    }
  }
}

TEST(MatchRules, CriticalsSmashesAndDodges) {
  Random rng(5);
  BlowInput in;
  in.figures = {10, 10, 1.0f, 100.0f, 100.0f};
  in.vestPercent = 50.0f;
  MatchSettings s;
  s.smashChance = 0.0;
  s.criticalFactor = 1.5;
  // Always critical: 10 x 1.5 = 15, then the vest halves it to 7.
  int crits = 0;
  for (int i = 0; i < 200; ++i) {
    const Blow b = ResolveBlow(rng, in, s);
    if (b.effect == BattleEffect::CRITICAL) {
      ++crits;
      EXPECT_EQ(b.damage, 7);
    }
  }
  // About 196 of the 200 blows land at the 98 per cent cap, so 180 leaves room for unlucky rolls.
  EXPECT_GT(crits, 180);
  // Always a smash: twice the top damage, through the vest.
  s.smashChance = 100.0;
  // The hit chance is 0.6 x 98 = 58.8 per cent, so about 294 of the 500 land and 206 miss; the
  // limits below sit well under both.
  int smashes = 0, smashMisses = 0;
  for (int i = 0; i < 500; ++i) {
    const Blow b = ResolveBlow(rng, in, s);
    if (b.effect == BattleEffect::SMASH) {
      ++smashes;
      EXPECT_EQ(b.damage, 20);
    } else if (b.effect == BattleEffect::SMASHMISS) {
      ++smashMisses;
      EXPECT_EQ(b.damage, 0);
    } else {
      // The critical chance is still 100 here, yet no plain or critical blow may appear: the smash
      // roll takes precedence.
      ADD_FAILURE() << "not a smash";
    }
  }
  EXPECT_GT(smashMisses, 100);  // a smash lands at 60 per cent of the hit chance
  EXPECT_GT(smashes, 200);
  // Dodge takes points off the hit chance, never below 5 per cent.
  s.smashChance = 0.0;
  in.figures.critical = 0.0f;
  // 200 points would push the chance far below zero. The floor of 5 per cent gives about 200 hits
  // in 4000, between the limits of 100 and 350.
  in.dodge = 200.0f;
  int hits = 0;
  for (int i = 0; i < 4000; ++i) hits += ResolveBlow(rng, in, s).effect != BattleEffect::MISS;
  EXPECT_GT(hits, 100);
  EXPECT_LT(hits, 350);
}

// Dodge counts only for a player who runs: 30 without it leaves the chance at 55, while 20 with it
// gives 75. 55 + 60 would be 115 and is capped at 90. Whoever lacks it also drops everything.
TEST(MatchRules, Escapes) {
  MatchSettings s;
  s.escapeChance = 55.0;
  struct Case {
    float dodge;
    bool runs;
    double chance;
    bool dropsAll;
  } cases[] = {{0.0f, false, 55.0, true}, {30.0f, false, 55.0, true}, {20.0f, true, 75.0, false}, {60.0f, true, 90.0, false}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(EscapeChance(s, c.dodge, c.runs), c.chance);
    EXPECT_EQ(EscapeDropsAll(c.runs), c.dropsAll);
  }
}

TEST(MatchRules, WeightsFollowTheClientsPickupRule) {
  struct Case {
    float carried;  // weight of what is already carried
    float weight;
    int32_t count;
    int32_t fits;
  } cases[] = {
      {30.0f, 3.0f, 1, 1},   // 5 free / 3 truncates to 1
      {33.0f, 3.0f, 1, 0},   // 2 free
      {30.0f, 0.5f, 30, 10}, // only part of the stack
      {35.0f, 0.0f, 5, 0},   // weightless, but no room at all
      {34.0f, 0.0f, 5, 5},
  };
  // A fresh inventory for each case; the armour is there only as a load against the 35 that can be
  // carried without a vehicle.
  for (const auto& c : cases) {
    GameStruct::Inventory inv;
    inv.AddItem(MakeItem(1, ItemType::ARMOR, c.carried, 1), false);
    EXPECT_EQ(UnitsThatFit(inv, *MakeItem(2, ItemType::BULLET, c.weight, c.count)), c.fits) << c.carried;
  }
  // A vehicle must carry the current load: equal capacity is refused.
  GameStruct::Inventory inv;
  inv.AddItem(MakeItem(1, ItemType::ARMOR, 20.0f, 1), false);
  EXPECT_FALSE(VehicleCarries(inv, 20.0f));
  EXPECT_TRUE(VehicleCarries(inv, 21.0f));
  // The vehicle's own capacity does not count as load.
  inv.AddItem(MakeItem(3, ItemType::VEHICLE, 60.0f, 1), true);
  // The vehicle's Weight of 60 acts as the capacity: 60 less the 20 of armour leaves 40 of the 100
  // bullets. Counted as load, it would leave no room at all.
  EXPECT_EQ(UnitsThatFit(inv, *MakeItem(4, ItemType::BULLET, 1.0f, 100)), 40);
}

TEST(MatchRules, TheRedZoneClosesRingByRingOnTheFinalCell) {
  const SafeArea start{0, 6, 0, 5};  // a 7 x 6 grid
  const Point final{4, 2};
  // The farthest edge decides the count. From (4, 2) the edges lie 4, 2, 2 and 3 cells away, so it
  // takes 4 rings.
  ASSERT_EQ(RingsToClose(start, final), 4);
  // Each edge moves one cell a step and stops at the final cell. The right edge goes 5, 4, 4, 4
  // while the left one is still on its way.
  const SafeArea expected[] = {{1, 5, 1, 4}, {2, 4, 2, 3}, {3, 4, 2, 2}, {4, 4, 2, 2}};
  SafeArea area = start;
  for (const auto& step : expected) {
    area = ShrinkTowards(area, final);
    EXPECT_EQ(area, step);
  }
  EXPECT_TRUE(area.Contains(final));
  // An area of one cell stays as it is, so further steps cannot turn it inside out.
  EXPECT_EQ(ShrinkTowards(area, final), area);

  MatchSettings s;
  s.redZoneStart = 300.0;
  s.redZoneAllRed = 1020.0;
  const double times[] = {300.0, 480.0, 660.0, 840.0, 1020.0};
  // Four rings split the 720 seconds between start and all red into steps of 180. Step 5 comes
  // after the last ring and falls on redZoneAllRed itself.
  for (int step = 1; step <= 5; ++step) EXPECT_DOUBLE_EQ(RingTime(s, step, 4), times[step - 1]);
  s.redZoneDamageBase = 3.0f;
  s.redZoneDamageStep = 2.0f;
  // The base applies to step 1 and each later step adds 2: step 4 gives 3 + 3 x 2 = 9.
  EXPECT_FLOAT_EQ(RedZoneDamage(s, 1), 3.0f);
  EXPECT_FLOAT_EQ(RedZoneDamage(s, 4), 9.0f);
}

// The board is 15 cells wide, 0 to 14. An area from 2 to 4 across has depth 2 on the left and 14 -
// 4 = 10 on the right. The shift is added first and the offset taken away: 3 to 5 with offset 1
// counts as 2 to 4.
TEST(MatchRules, MinimapBoundsAreDepthsFromEachEdge) {
  struct Case {
    SafeArea area;
    Point shift, offset;
    MinimapBounds expected;
  } cases[] = {
      {{0, 14, 0, 14}, {0, 0}, {0, 0}, {0, 0, 0, 0}},
      {{2, 4, 1, 3}, {0, 0}, {0, 0}, {2, 10, 1, 11}},
      {{0, 8, 0, 8}, {3, 3}, {0, 0}, {3, 3, 3, 3}},  // the zombie board inside its border
      {{1, 7, 1, 7}, {3, 3}, {0, 0}, {4, 4, 4, 4}},
      {{3, 5, 3, 5}, {0, 0}, {1, 1}, {2, 10, 2, 10}},
  };
  for (const auto& c : cases) {
    const auto b = ToMinimap(c.area, c.shift, c.offset);
    EXPECT_EQ(b.left, c.expected.left);
    EXPECT_EQ(b.right, c.expected.right);
    EXPECT_EQ(b.top, c.expected.top);
    EXPECT_EQ(b.down, c.expected.down);
  }
  // A default area holds no cell, so the depth covers the full width of 15 instead of stopping at
  // 14.
  EXPECT_EQ(ToMinimap(SafeArea{}, {0, 0}, {0, 0}).left, 15);  // all red
}

// With the default settings a win gives 100, a kill 20 and a full minute 5. Part minutes are
// dropped: 59 seconds earn nothing, and 125 seconds count as two minutes, 10 points.
TEST(MatchRules, Experience) {
  MatchSettings s;
  EXPECT_EQ(MatchExperience(s, true, 3, 600.0), 100 + 60 + 50);
  EXPECT_EQ(MatchExperience(s, false, 0, 59.0), 0);
  EXPECT_EQ(MatchExperience(s, false, 1, 125.0), 20 + 10);
}

}  // namespace
}  // namespace RedzoneMatch
