/*
 * Checks that TruncateToInt drops the fraction toward zero, holds values beyond int at the nearer
 * end and turns NaN into 0.
 */
#include "engine/util/saturate.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(TruncateToInt, TruncatesWithinTheRangeAndHoldsToItsEnds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    // The lowest int is written as -2147483647 - 1 because 2147483648 itself does not fit an int.
    int expected;
  } cases[] = {
      {0.0, 0},
      {2.9, 2},
      {-2.9, -2},
      {2147483647.0, 2147483647},
      {2147483647.9, 2147483647},
      {8.88889e26, 2147483647},
      {inf, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {-2147483648.9, -2147483647 - 1},
      {-2.46681e9, -2147483647 - 1},
      {-inf, -2147483647 - 1},
      {nan, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TruncateToInt(c.value), c.expected) << c.value;
}

}  // namespace
