/*
 * Checks rounding and truncating to a number of decimals, for floats and for currency held as a
 * whole number of ten-thousandths. Halves go away from zero in both, and truncation goes toward
 * zero. The float cases dwell on decimals that binary cannot hold exactly, the currency cases on
 * exact steps and the ends of the 64-bit range.
 */
#include "engine/storage/values/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/exceptions.h"

namespace zeltim {
namespace {

TEST(Rounding, FloatHalvesGoAwayFromZero) {
  // The result follows the decimal as written, not its binary neighbour: 1.005 is stored slightly
  // below itself yet rounds to 1.01, and 4.35 truncated to two decimals stays 4.35 instead of
  // dropping to 4.34.
  struct TCase {
    uint8_t Decimals;
    double Value;
    double Rounded;
    double Truncated;
  };
  const TCase cases[] = {
      {0, 2.5, 3, 2},
      {0, -2.5, -3, -2},
      {0, 2.4, 2, 2},
      {0, -2.6, -3, -2},
      {1, 1.57, 1.6, 1.5},
      {1, -1.57, -1.6, -1.5},
      {2, 0.125, 0.13, 0.12},
      {2, -0.125, -0.13, -0.12},
      {3, 1234.5678, 1234.568, 1234.567},
      {0, 1e18 + 1024, 1e18 + 1024, 1e18 + 1024},
      // Decimals held as the nearest double, slightly below the decimal written.
      {1, 0.3, 0.3, 0.3},
      {1, 0.15, 0.2, 0.1},
      {2, 1.005, 1.01, 1.0},
      {1, 2.675, 2.7, 2.6},
      {2, 4.35, 4.35, 4.35},
      // Twenty decimals is the cap: asking for more changes nothing further.
      {200, 0.1, 0.1, 0.1},
  };
  for (const auto& c : cases) {
    // The result is narrowed to double first, since the expected values are doubles and extra long
    // double digits would make equal decimals differ.
    EXPECT_EQ(double(RoundFloatDecimals(c.Decimals, c.Value)), c.Rounded)
        << "round " << c.Value << " to " << int(c.Decimals);
    EXPECT_EQ(double(TruncateFloatDecimals(c.Decimals, c.Value)), c.Truncated)
        << "truncate " << c.Value << " to " << int(c.Decimals);
  }
}

TEST(Rounding, FloatZeroAndSpecialValues) {
  for (double v : {0.0, -0.0, -0.3, 0.3}) {
    long double r = RoundFloatDecimals(0, v);
    long double t = TruncateFloatDecimals(0, v);
    // -0.3 becomes zero and must lose its sign, as must -0.0; otherwise a text made from it could
    // show "-0".
    EXPECT_FALSE(std::signbit(r)) << v;
    EXPECT_FALSE(std::signbit(t)) << v;
  }
  const long double inf = std::numeric_limits<long double>::infinity();
  EXPECT_EQ(RoundFloatDecimals(2, -inf), -inf);
  EXPECT_TRUE(std::isnan(TruncateFloatDecimals(2, std::nanl(""))));
  // Values whose scale leaves no fraction come back as they are.
  EXPECT_EQ(RoundFloatDecimals(20, 1e300L), 1e300L);
}

TEST(Rounding, CurrencyIsExactOnTheScaledInteger) {
  // With two decimals the step is 100, so 1250 lies halfway between 1200 and 1300 and rounds to
  // 1300. Four decimals or more leave the value alone, because the step is then a single unit.
  struct TCase {
    uint8_t Decimals;
    TCurrency Value;
    TCurrency Rounded;
    TCurrency Truncated;
  };
  const TCase cases[] = {
      {2, 1250, 1300, 1200},        // 0.125
      {2, -1250, -1300, -1200},     // -0.125
      {2, 15799, 15800, 15700},     // 1.5799
      {0, 25000, 30000, 20000},     // 2.5
      {0, -25000, -30000, -20000},  // -2.5
      {0, -4999, 0, 0},             // -0.4999
      {3, 12345, 12350, 12340},     // 1.2345
      {4, 12345, 12345, 12345},
      {6, 15799, 15799, 15799},
      {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundCurrencyDecimals(c.Decimals, c.Value), c.Rounded)
        << c.Value << " to " << int(c.Decimals);
    EXPECT_EQ(TruncateCurrencyDecimals(c.Decimals, c.Value), c.Truncated)
        << c.Value << " to " << int(c.Decimals);
  }
}

TEST(Rounding, CurrencyRoundingBeyondTheRangeThrows) {
  // The maximum ends in 5807, past half of the 10,000 step, so rounding up would leave the 64-bit
  // range. The minimum, ending in 5808, does the same downward.
  EXPECT_THROW(RoundCurrencyDecimals(0, INT64_MAX), zplat::EConvertError);
  EXPECT_THROW(RoundCurrencyDecimals(0, INT64_MIN), zplat::EConvertError);
  // With a step of 100 the remainder is 7, which rounds down and stays in range.
  EXPECT_EQ(RoundCurrencyDecimals(2, INT64_MAX), INT64_MAX - 7);
  // Truncation moves toward zero, so even the extremes give a result: the last four digits, 5807
  // and 5808, are dropped.
  EXPECT_EQ(TruncateCurrencyDecimals(0, INT64_MAX), INT64_MAX - 5807);
  EXPECT_EQ(TruncateCurrencyDecimals(0, INT64_MIN), INT64_MIN + 5808);
}

}  // namespace
}  // namespace zeltim
