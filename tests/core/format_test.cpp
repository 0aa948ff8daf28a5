#include "core/format.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct FormatCase {
  double value;
  const char* f0;
  const char* f2;
};

TEST(FormatTest, RoundsTheExactValueWithHalvesAwayFromZero) {
  const FormatCase cases[] = {
      {0, "0", "0.00"},
      {0.5, "1", "0.50"},  // exact halves go away from zero, not to even
      {2.5, "3", "2.50"},
      {-2.5, "-3", "-2.50"},
      {0.125, "0", "0.13"},
      {0.375, "0", "0.38"},
      {-0.625, "-1", "-0.63"},
      // Not halves: the nearest double lies just below, so these round down.
      {1.005, "1", "1.00"},
      {0.015, "0", "0.01"},
      {0.285, "0", "0.28"},
      {2.675, "3", "2.67"},
      {1.4999999999999998, "1", "1.50"},
      // The lock timers are floats.
      {21.408333f, "21", "21.41"},
      {33.816666f, "34", "33.82"},
      {3.0666666f, "3", "3.07"},
      {59.5f, "60", "59.50"},
      {2147483647.5, "2147483648", "2147483647.50"},
      {1e20, "100000000000000000000", "100000000000000000000.00"},
      {9.5, "10", "9.50"},  // the carry runs into a new digit
      {-99.875, "-100", "-99.88"},
      {99.995, "100", "100.00"},  // just above the half, carrying through
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatF0(c.value), c.f0) << c.value;
    EXPECT_EQ(FormatF2(c.value), c.f2) << c.value;
  }
}

TEST(FormatTest, ZeroShowsNoSign) {
  for (double v : {-0.0, -0.4, -0.001}) EXPECT_EQ(FormatF0(v), "0") << v;
  for (double v : {-0.0, -0.004, -0.00001}) EXPECT_EQ(FormatF2(v), "0.00") << v;
  EXPECT_EQ(FormatF2(-0.005), "-0.01");  // just above the half in magnitude
}

}  // namespace

TEST(FormatTest, ACounterNeverShowsMoreThanItsBalance) {
  struct Case {
    float value;
    int balance;
    const char* shown;
  };
  const Case cases[] = {
      {2147483648.0f, 2147483647, "2147483647"},  // 2^31 - 1 as a float
      {1073741952.0f, 1073741893, "1073741893"},
      {41.6f, 50, "42"},  // on its way
      {50.0f, 50, "50"},
      {-3e9f, -2147483647 - 1, "-2147483648"},
      {std::numeric_limits<float>::quiet_NaN(), 7, "7"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatCounter(c.value, c.balance), c.shown) << c.value;
}
