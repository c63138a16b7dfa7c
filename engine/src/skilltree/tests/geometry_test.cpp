/*
 * Tests the numeric helpers that have to match JavaScript behaviour. These are snapping to the
 * 40-unit grid with Math.round-style rounding and no negative zero, jsNumber formatting as
 * Number's toString does, route keys, the collation order of keys, and the direction helpers
 * around a centre.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "skilltree/geometry.hpp"
#include "skilltree/textkeys.hpp"

namespace vellam::skilltree {
namespace {

TEST(Snap, RoundsHalvesUpwardsLikeMathRound) {
  // Each input is divided by 40, rounded with halves going upwards, and multiplied back: -20 gives
  // -0.5, which rounds to 0; 20 gives 0.5, which rounds to 40; 99 gives 2.475, which rounds to 80.
  const struct { double in, out; } cases[] = {
      {-20, 0}, {20, 40}, {-60, -40}, {60, 80}, {-19.9, 0}, {-20.1, -40}, {0, 0}, {-0.0, 0}, {99, 80}, {101, 120}};
  for (const auto& c : cases) {
    const double s = snap(c.in);
    EXPECT_EQ(s, c.out) << c.in;
    if (s == 0) {
      EXPECT_FALSE(std::signbit(s)) << "snap(" << c.in << ") is -0";
    }
  }
  // This is the largest double below 0.5; adding 0.5 to it and flooring would wrongly give 1.
  EXPECT_EQ(jsRound(0.49999999999999994), 0);
  // Halves round towards positive infinity, so -2.5 becomes -2, not -3.
  EXPECT_EQ(jsRound(-2.5), -2);
}

TEST(JsNumber, FormatsLikeNumberToString) {
  const struct { double in; const char* out; } cases[] = {
      {0, "0"}, {-0.0, "0"}, {40, "40"}, {-120, "-120"}, {0.5, "0.5"}, {-17, "-17"},
      {0.1 + 0.2, "0.30000000000000004"}, {1e21, "1e+21"}, {123456789012345680000.0, "123456789012345680000"},
      {1e-7, "1e-7"}, {0.000001, "0.000001"}, {1.5e300, "1.5e+300"}, {-2.5e-8, "-2.5e-8"}};
  for (const auto& c : cases) EXPECT_EQ(jsNumber(c.in), c.out);
  // Points are joined by '|' and each point's coordinates by ',', and a -0 prints as 0.
  EXPECT_EQ(routeKey({{-0.0, 40}, {80, -0.0}}), "0,40|80,0");
}

TEST(Collation, OrdersKeysByTheChineseLocaleCharacterOrder) {
  EXPECT_LT(collateKeys("-40,0", "40,0"), 0);   // '-' before digits
  EXPECT_LT(collateKeys("1,2", "1,2|3"), 0);    // prefix first
  EXPECT_LT(collateKeys("10", "9"), 0);         // character by character, not numeric
  EXPECT_LT(collateKeys("1-2", "1,2"), 0);
  EXPECT_LT(collateKeys("1,2", "1|2"), 0);
  EXPECT_EQ(collateKeys("0,40|80,0", "0,40|80,0"), 0);
}

TEST(Directions, FromTheCentre) {
  // An offset within one unit of the centre counts as Up. On a diagonal, where |dx| equals |dy|,
  // the horizontal direction wins.
  EXPECT_EQ(directionFrom({0, 0}, {0.5, 0.5}), Dir::Up);  // within one unit
  EXPECT_EQ(directionFrom({0, 0}, {40, 40}), Dir::Right);  // |dx| >= |dy|
  EXPECT_EQ(directionFrom({0, 0}, {-40, 40}), Dir::Left);
  EXPECT_EQ(directionFrom({0, 0}, {0, 80}), Dir::Down);
  // A node above the centre faces the centre with its bottom side.
  EXPECT_EQ(inwardSide(Dir::Up), Side::Bottom);
  EXPECT_EQ(outwardSide(Dir::Left), Side::Left);
}

}  // namespace
}  // namespace vellam::skilltree
