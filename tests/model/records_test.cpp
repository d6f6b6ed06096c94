/*
 * Checks the arithmetic of the small value types: Point as a grid coordinate and map key, and the
 * damage rates of Weapon. Expected values are worked out by hand, with the integer limits included
 * to show where 32-bit sums would overflow.
 */
#include <gtest/gtest.h>

#include <climits>
#include <unordered_map>

#include "model/Point.h"
#include "model/Records.h"

using namespace GameStruct;

// The length is |X| + |Y|, so (-3, 2) gives 5. For INT_MIN twice it is 2^31 + 2^31 = 2^32, which a
// float holds exactly.
TEST(PointTest, LengthIsTheGridDistance) {
  struct Case {
    Point p;
    float length;
  };
  const Case cases[] = {
      {{-3, 2}, 5.0f},
      {{0, 0}, 0.0f},
      {{4, -7}, 11.0f},
      {{INT_MIN, INT_MIN}, 4294967296.0f},  // no overflow of |INT_MIN|
  };
  for (const auto& c : cases) EXPECT_EQ(c.p.Length(), c.length) << c.p.X << "," << c.p.Y;
}

TEST(PointTest, ArithmeticEqualityAndHashAgree) {
  EXPECT_EQ(Point(1, 2) + Point(3, -5), Point(4, -3));
  EXPECT_EQ(Point(1, 2) - Point(3, -5), Point(-2, 7));
  EXPECT_NE(Point(1, 2), Point(2, 1));
  EXPECT_EQ(Point(INT_MAX, 0) + Point(1, 0), Point(INT_MIN, 0));  // wraps, no UB

  std::unordered_map<Point, int> cells;
  // The two keys have swapped coordinates and must stay separate entries.
  cells[Point(1, 2)] = 7;
  cells[Point(2, 1)] = 8;
  EXPECT_EQ(cells.at(Point(0, 0) + Point(1, 2)), 7);
  EXPECT_EQ(cells.at(Point(2, 1)), 8);
  EXPECT_EQ(cells.count(Point(-1, 2)), 0u);
}

// The base x is the mean of the two damages plus the minimum, divided by speed. Critical adds its
// percentage of x, and accuracy scales the result.
TEST(WeaponTest, DamageRatesUseTheirOwnFigures) {
  Weapon w;
  w.MinDamage = 10;
  w.MaxDamage = 20;
  w.Speed = 2.0f;
  w.Accuracy = 80.0f;
  w.Critical = 10.0f;
  // x = (15 + 10) / 2 = 12.5; 80 * (12.5 + 1.25) * 0.01
  EXPECT_FLOAT_EQ(w.DPS(), 11.0f);

  // An odd sum keeps its half: x = (1.5 + 1) / 1 = 2.5.
  w.NonMinDamage = 1;
  w.NonMaxDamage = 2;
  w.NonSpeed = 1.0f;
  w.NonAccuracy = 100.0f;
  w.NonCritical = 0.0f;
  EXPECT_FLOAT_EQ(w.NoneDPS(), 2.5f);
  EXPECT_FLOAT_EQ(w.DPS(), 11.0f);

  // The integer sum is formed before converting, without overflowing.
  w.MinDamage = INT_MAX;
  w.MaxDamage = INT_MAX;
  w.Speed = 1.0f;
  w.Accuracy = 100.0f;
  w.Critical = 0.0f;
  // Mean and minimum are both about 2.147e9, so the rate is about 4.29e9; a wrapped sum would fall
  // far below the bound.
  EXPECT_GT(w.DPS(), 4.0e9f);
}
