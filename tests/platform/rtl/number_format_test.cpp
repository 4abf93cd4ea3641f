/*
 * Tests the conversions between text, doubles, 32-bit integers and currency, which is a 64-bit
 * count of ten-thousandths. Reading into currency rounds halves to even, whereas writing with
 * fixed decimals rounds them away from zero. Table tests load the output with 7 or 99 before each
 * call, which shows that a refused input leaves it unchanged. The two random tests turn their
 * results into lines of text for one shared Python script, which works them out again with decimal
 * arithmetic.
 */
#include "platform/rtl/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "tests/support/python_check.h"

namespace zplat {
namespace {

// The minimum itself cannot serve as the mark, because it is the proper result for
// "-922337203685477.5808".
constexpr int64_t NO = std::numeric_limits<int64_t>::min() + 1;  // marks a rejected case

TEST(FloatToCurr, RoundsTheExactBinaryValueHalfToEven) {
  // Expected values from Python: (Decimal(v) * 10000).quantize(1, ROUND_HALF_EVEN). Several
  // differ from rounding the double product v * 10000 (5e-05, 2.00005, 0.00015...).
  const struct {
    // 0.03125 is exactly 312.5 ten-thousandths and goes to the even 312, while 0.09375 is 937.5
    // and goes to 938. The double written 5e-05 lies just above its half, so it gives 1. Near the
    // limit doubles are 0.125 apart: 922337203685477.5 is the last that fits and .625 is already
    // too large.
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
    // Text is rounded by its decimal digits, so "0.00015" is a true half and gives 2, where the
    // double 0.00015 gives 1 above. Any digit beyond the half counts: "0.000250001" is 2.50001 and
    // gives 3, but "2.5e-4" is 2.5 and gives 2. The range has one more negative value than
    // positive ones.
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

// Compares what the engine read, one "text result" line each ("NO" for a refused value), with
// Python's decimal: (Decimal(text) * 10000).quantize(1, ROUND_HALF_EVEN), refused outside the
// 64-bit range. Float values are passed as exact hexadecimal texts.
const char* CURRENCY_CHECK_SCRIPT = R"(
import sys, decimal
from decimal import Decimal, ROUND_HALF_EVEN
decimal.getcontext().prec = 1200
decimal.getcontext().Emax = 999999
decimal.getcontext().Emin = -999999
bad = []
for line in sys.stdin:
    text, got = line.split()
    value = Decimal(float.fromhex(text)) if text.startswith(("0x", "-0x")) else Decimal(text)
    want = (value * 10000).quantize(1, rounding=ROUND_HALF_EVEN)
    want = str(int(want)) if -2**63 <= want < 2**63 else "NO"
    if want != got:
        bad.append("%s: %s, python %s" % (text, got, want))
print("\n".join(bad[:20]))
sys.exit(1 if bad else 0)
)";

// The script compares texts, so the number must look just as Python's str(int(want)) writes it.
std::string CurrencyResult(bool Ok, int64_t Currency) {
  return Ok ? std::to_string(Currency) : "NO";
}

TEST(FloatToCurr, AgreesWithPythonDecimal) {
  if (zeltim::test::PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
  // Binary fractions n / 2^k give many exact halves of a ten-thousandth (0.03125 is 312.5);
  // random bit patterns cover every magnitude up to beyond the currency range.
  std::mt19937_64 random(1225);
  std::string lines;
  for (int i = 0; i < 20000; ++i) {
    double value = 0;
    if (i % 2 == 0) {
      // 10000 is 16 times 625, so an odd n over 2^5 always lands on a half: 3/32 is 937.5
      // ten-thousandths.
      value = std::ldexp(double(random() >> (random() % 64)), -int(random() % 24));
    } else {
      // 1023 is the exponent bias of a double, so the powers run from 2^-40 to 2^49. Values with
      // the top exponent reach from about 5.6e14 to 1.1e15 and so cross the currency limit of
      // about 9.2e14.
      uint64_t exponent = 1023 - 40 + random() % 90;  // about 1e-12 to 1e15
      // The shift by 12 leaves 52 random bits for the fraction. The exponent stays far below 2047,
      // so no infinity or NaN comes up, and the sign bit stays clear until the next step sets the
      // sign.
      value = std::bit_cast<double>((exponent << 52) | (random() >> 12));
    }
    if (random() % 2) value = -value;
    char hex[64];
    // The script knows a float by its leading 0x or -0x and reads it back without loss.
    std::snprintf(hex, sizeof hex, "%a", value);
    int64_t currency = 0;
    bool ok = TryFloatToCurr(value, currency);
    lines += std::string(hex) + " " + CurrencyResult(ok, currency) + "\n";
  }
  std::string output;
  EXPECT_TRUE(zeltim::test::RunPython(CURRENCY_CHECK_SCRIPT, output, lines)) << output;
}

TEST(StrToCurr, AgreesWithPythonDecimal) {
  if (zeltim::test::PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
  std::mt19937_64 random(1226);
  auto digits = [&](size_t Count) {
    std::string text;
    for (size_t k = 0; k < Count; ++k) text += char('0' + random() % 10);
    return text;
  };
  std::string lines;
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 3 == 0 ? "-" : "";
    // Up to 16 digits are drawn while the largest currency value has 15 before the point, so some
    // texts must be refused.
    text += digits(random() % 17);
    // Fractions ending in 5 put many values exactly halfway.
    std::string fraction = digits(random() % 8) + (random() % 2 ? "5" : "");
    // Without integer digits a fraction is always added, if only ".0", because the script needs a
    // number in each line. The closing zero after a 5 must not disturb a half.
    if (!fraction.empty() || text.empty() || text == "-") text += "." + fraction + "0";
    if (random() % 4 == 0) text += "e" + std::to_string(int(random() % 21) - 10);
    int64_t currency = 0;
    bool ok = TryStrToCurr(text, currency, '.');
    lines += text + " " + CurrencyResult(ok, currency) + "\n";
  }
  std::string output;
  EXPECT_TRUE(zeltim::test::RunPython(CURRENCY_CHECK_SCRIPT, output, lines)) << output;
}

TEST(StrToFloat, Grammar) {
  const struct {
    // Values too small for a double are accepted as zero, even when only digits and exponent
    // together make them so, but "1e309" is too large and refused.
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
  // -0.0 compares equal to 0.0, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(value));
  ASSERT_TRUE(TryStrToFloat("-inf", value, '.'));
  EXPECT_EQ(value, -std::numeric_limits<double>::infinity());
  ASSERT_TRUE(TryStrToFloat("NAN", value, '.'));
  EXPECT_TRUE(std::isnan(value));
}

TEST(StrToInt, WholeDecimalNumbersIn32Bits) {
  // Unlike the float and currency readers, this one refuses surrounding blanks. The smallest value
  // is written as -2147483647 - 1 because 2147483648 does not fit an int.
  const struct {
    const char* Text;
    bool Ok;
    int32_t Value;
  } cases[] = {
      {"0", true, 0},
      {"+5", true, 5},
      {"-3", true, -3},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"+-1", false, 0},
      {"--1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"2a", false, 0},
      {"1.0", false, 0},
      {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    int32_t value = 99;
    EXPECT_EQ(TryStrToInt(c.Text, value), c.Ok) << c.Text;
    EXPECT_EQ(value, c.Ok ? c.Value : 99) << c.Text;
  }
}

TEST(CurrToStr, GeneralAndFixed) {
  EXPECT_EQ(CurrToStr(125000, '.'), "12.5");
  EXPECT_EQ(CurrToStr(125000, ','), "12,5");
  EXPECT_EQ(CurrToStr(-1, '.'), "-0.0001");
  EXPECT_EQ(CurrToStr(1000000, '.'), "100");
  // The negated minimum does not fit 64 signed bits, so this value would expose a conversion that
  // just flips the sign.
  EXPECT_EQ(CurrToStr(std::numeric_limits<int64_t>::min(), '.'), "-922337203685477.5808");
  const struct {
    // 12.5 without decimals gives 13, where half to even would give 12. A value that rounds to
    // zero loses its sign, as -0.0001 does with two decimals, and decimals beyond the fourth are
    // filled with zeros.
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
