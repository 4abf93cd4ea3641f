/*
 * Checks the conversions between numbers and text: whole numbers both ways, the range tests that
 * say whether a text fits a type, and floats to text. Parsing is strict, and its throwing, trying
 * and testing forms have to agree on what they accept. Float text comes either with a separator
 * given by the caller or with the one in the process-wide format settings, which the last test
 * changes and puts back.
 */
#include "engine/storage/values/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace zeltim {
namespace {

TEST(NumberText, IntegerTexts) {
  EXPECT_EQ(IntegerToText(0), "0");
  EXPECT_EQ(IntegerToText(-42), "-42");
  // The minimum has no positive counterpart in its type, so writing it by negating first would
  // overflow.
  EXPECT_EQ(IntegerToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(LargeIntToText(INT64_MAX), "9223372036854775807");
  EXPECT_EQ(LargeIntToText(INT64_MIN), "-9223372036854775808");
}

TEST(NumberText, TextToIntegerTakesASignAndDigitsOnly) {
  EXPECT_EQ(TextToInteger("123"), 123);
  EXPECT_EQ(TextToInteger("+7"), 7);
  EXPECT_EQ(TextToInteger("-2147483648"), INT32_MIN);
  EXPECT_EQ(TextToInteger("007"), 7);
  EXPECT_EQ(TextToLargeInt("-9223372036854775808"), INT64_MIN);
  // Blanks, a second sign, fractions, exponents and hex are refused. 2147483648 is well formed but
  // one above the 32-bit maximum.
  for (const char* bad :
       {"", "-", "+", "+-5", "-+5", " 5", "5 ", "1.0", "1e3", "0x10", "abc", "2147483648", "--1"}) {
    EXPECT_THROW(TextToInteger(bad), zplat::EConvertError) << bad;
    EXPECT_FALSE(IsIntegerText(bad)) << bad;
  }
  EXPECT_THROW(TextToLargeInt("9223372036854775808"), zplat::EConvertError);
  try {
    TextToInteger("12x");
    FAIL();
  } catch (const zplat::EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12x' is not a valid integer value");
  }
  int32_t value = 99;
  // On failure the output variable keeps its earlier value, so a caller can set a default
  // beforehand.
  EXPECT_FALSE(TryTextToInteger("x", value));
  EXPECT_EQ(value, 99);
}

TEST(NumberText, RangeTests) {
  struct TCase {
    const char* Text;
    // The flags are independent, as the ranges overlap without nesting: 65535 is a Word but no
    // SmallInt, and -1 is the reverse.
    bool Integer, LargeInt, SmallInt, Word;
  };
  const TCase cases[] = {
      {"65535", true, true, false, true},
      {"65536", true, true, false, false},
      {"-1", true, true, true, false},
      {"0", true, true, true, true},
      {"-32768", true, true, true, false},
      {"-32769", true, true, false, false},
      {"32767", true, true, true, true},
      {"32768", true, true, false, true},
      {"2147483647", true, true, false, false},
      {"2147483648", false, true, false, false},
      {"9223372036854775807", false, true, false, false},
      {"9223372036854775808", false, false, false, false},
      {"1.5", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsIntegerText(c.Text), c.Integer) << c.Text;
    EXPECT_EQ(IsLargeIntText(c.Text), c.LargeInt) << c.Text;
    EXPECT_EQ(IsSmallIntText(c.Text), c.SmallInt) << c.Text;
    EXPECT_EQ(IsWordText(c.Text), c.Word) << c.Text;
  }
}

TEST(NumberText, GeneralFloatText) {
  struct TCase {
    // Texts carry at most 15 significant digits, so 0.1 + 0.2 comes out as "0.3". Exponent form
    // starts at 1E15, where 15 digits no longer reach the units, and for small values below
    // 0.00001.
    long double Value;
    const char* Text;
  };
  const TCase cases[] = {
      {0.0L, "0"},
      {-0.0L, "0"},
      {12.5L, "12.5"},
      {-12.5L, "-12.5"},
      {0.1, "0.1"},  // the double 0.1, shown at 15 digits
      {0.1 + 0.2, "0.3"},
      {1.0L / 3, "0.333333333333333"},
      {2.0L / 3, "0.666666666666667"},
      {100.0L, "100"},
      {999999999999999.0L, "999999999999999"},
      {1e15L, "1E15"},
      {-1.5e20L, "-1.5E20"},
      {123456789012345678.0L, "1.23456789012346E17"},
      {0.00001L, "0.00001"},
      {0.0000123L, "0.0000123"},
      {0.000001L, "1E-6"},
      {1.25e-7L, "1.25E-7"},
      {std::numeric_limits<long double>::infinity(), "INF"},
      {-std::numeric_limits<long double>::infinity(), "-INF"},
      {std::nanl(""), "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToGeneralText(c.Value, '.'), c.Text) << c.Text;
  EXPECT_EQ(FloatToGeneralText(-1.5e-7L, ','), "-1,5E-7");
}

TEST(NumberText, DisplayTextUsesTheUsersSeparatorNotTheCLocale) {
  // A full copy, because the settings are shared by the whole process and later tests would see
  // the change.
  zplat::TFormatSettings saved = zplat::FormatSettings();
  // A C library locale with a comma must not leak into the text.
  const char* oldLocale = std::setlocale(LC_NUMERIC, nullptr);
  // Copied into a string because a later setlocale call may overwrite the text the pointer refers
  // to.
  std::string restoreLocale = oldLocale ? oldLocale : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  zplat::FormatSettings().DecimalSeparator = '.';
  EXPECT_EQ(FloatToDisplayText(12.5L), "12.5");
  zplat::FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(FloatToDisplayText(12.5L), "12,5");
  EXPECT_EQ(FloatToDisplayText(-0.25L), "-0,25");
  // The EXPECT checks above do not leave the test when they fail, so both settings are still
  // restored.
  std::setlocale(LC_NUMERIC, restoreLocale.c_str());
  zplat::FormatSettings() = saved;
}

}  // namespace
}  // namespace zeltim
