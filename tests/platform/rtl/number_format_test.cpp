#include "platform/rtl/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zplat {
namespace {

constexpr int64_t NO = std::numeric_limits<int64_t>::min() + 1;  // marks a rejected case

TEST(FloatToCurr, RoundsTheExactBinaryValueHalfToEven) {
  // Expected values from Python: (Decimal(v) * 10000).quantize(1, ROUND_HALF_EVEN). Several
  // differ from rounding the double product v * 10000 (5e-05, 2.00005, 0.00015...).
  const struct {
    double Value;
    int64_t Currency;
  } cases[] = {
      {0.03125, 312},
      {0.09375, 938},
      {-0.03125, -312},
      {5e-05, 1},
      {0.00015, 1},
      {-5e-05, -1},
      {1.00005, 10001},
      {2.00005, 20000},
      {0.00015000000000000001, 2},
      {12.34565, 123456},
      {123456789.12345, 1234567891234},
      {-987654321.98765, -9876543219877},
      {1e-300, 0},
      {5e-324, 0},
      {922337203685477.5, 9223372036854775000},
      {-922337203685477.5, -9223372036854775000},
      {0.1, 1000},
      {1.15, 11500},
      {2.675, 26750},
      {922337203685477.625, NO},
      {-922337203685477.625, NO},
      {1e30, NO},
      {std::numeric_limits<double>::quiet_NaN(), NO},
      {-std::numeric_limits<double>::infinity(), NO},
  };
  for (const auto& c : cases) {
    int64_t currency = 7;
    bool ok = TryFloatToCurr(c.Value, currency);
    EXPECT_EQ(ok, c.Currency != NO) << c.Value;
    EXPECT_EQ(currency, ok ? c.Currency : 7) << c.Value;
  }
}

TEST(StrToCurr, ReadsExactlyWithHalvesToEven) {
  const struct {
    const char* Text;
    char Separator;
    int64_t Currency;
  } cases[] = {
      {"12.5", '.', 125000},
      {" -0.00005 ", '.', 0},
      {"0.00015", '.', 2},
      {"0.000250001", '.', 3},
      {"1e3", '.', 10000000},
      {"1.5E-4", '.', 2},
      {"2.5e-4", '.', 2},
      {"+.5", '.', 5000},
      {"5.", '.', 50000},
      {"0e30", '.', 0},
      {"1,5", ',', 15000},
      {"922337203685477.5807", '.', std::numeric_limits<int64_t>::max()},
      {"-922337203685477.5808", '.', std::numeric_limits<int64_t>::min()},
      {"922337203685477.5808", '.', NO},
      {"1e20", '.', NO},
      {"1,5", '.', NO},
      {".", '.', NO},
      {"", '.', NO},
      {"1.2.3", '.', NO},
      {"1e", '.', NO},
      {"1 5", '.', NO},
  };
  for (const auto& c : cases) {
    int64_t value = 7;
    bool ok = TryStrToCurr(c.Text, value, c.Separator);
    EXPECT_EQ(ok, c.Currency != NO) << c.Text;
    EXPECT_EQ(value, ok ? c.Currency : 7) << c.Text;
  }
}

TEST(StrToFloat, Grammar) {
  const struct {
    const char* Text;
    char Separator;
    bool Ok;
    double Value;
  } cases[] = {
      {"12.5", '.', true, 12.5},
      {" 1.5E+3 ", '.', true, 1500},
      {"1,5", ',', true, 1.5},
      {"-0.1", '.', true, -0.1},
      {"1e308", '.', true, 1e308},
      {"1e-400", '.', true, 0.0},
      {"0.000000000000000000000000000000000000000000000000001e-300", '.', true, 0.0},
      {"1e309", '.', false, 0},
      {"1,5", '.', false, 0},
      {"abc", '.', false, 0},
      {"1 5", '.', false, 0},
      {"", '.', false, 0},
      {"-", '.', false, 0},
  };
  for (const auto& c : cases) {
    double value = 7;
    EXPECT_EQ(TryStrToFloat(c.Text, value, c.Separator), c.Ok) << c.Text;
    EXPECT_EQ(value, c.Ok ? c.Value : 7) << c.Text;
  }
  double value = 0;
  ASSERT_TRUE(TryStrToFloat("-1e-400", value, '.'));
  EXPECT_TRUE(std::signbit(value));
  ASSERT_TRUE(TryStrToFloat("-inf", value, '.'));
  EXPECT_EQ(value, -std::numeric_limits<double>::infinity());
  ASSERT_TRUE(TryStrToFloat("NAN", value, '.'));
  EXPECT_TRUE(std::isnan(value));
}

TEST(CurrToStr, GeneralAndFixed) {
  EXPECT_EQ(CurrToStr(125000, '.'), "12.5");
  EXPECT_EQ(CurrToStr(125000, ','), "12,5");
  EXPECT_EQ(CurrToStr(-1, '.'), "-0.0001");
  EXPECT_EQ(CurrToStr(1000000, '.'), "100");
  EXPECT_EQ(CurrToStr(std::numeric_limits<int64_t>::min(), '.'), "-922337203685477.5808");
  const struct {
    int64_t Value;
    uint8_t Decimals;
    const char* Text;
  } fixed[] = {
      {125000, 2, "12.50"},  {125000, 0, "13"},        {-125000, 0, "-13"},
      {-1, 2, "0.00"},       {125000, 6, "12.500000"}, {123456, 3, "12.346"},
      {123455, 3, "12.346"}, {-123455, 3, "-12.346"},  {0, 1, "0.0"},
  };
  for (const auto& f : fixed) EXPECT_EQ(CurrToStrFixed(f.Value, f.Decimals, '.'), f.Text);
  EXPECT_EQ(CurrToStrFixed(125000, 2, ','), "12,50");
}

}  // namespace
}  // namespace zplat
