#include "platform/rtl/bcd.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/storage/values/rounding.h"
#include "platform/rtl/exceptions.h"
#include "tests/support/python_check.h"

namespace zplat {
namespace {

// Digits as they stand in the image: Text's characters from the first nibble on.
TNativeBCD ImageOf(uint8_t Precision, uint8_t SignSpecialPlaces, const char* Digits) {
  TNativeBCD image;
  image.Precision = Precision;
  image.SignSpecialPlaces = SignSpecialPlaces;
  for (int i = 0; Digits[i] != 0; ++i) {
    uint8_t digit = uint8_t(Digits[i] <= '9' ? Digits[i] - '0' : Digits[i] - 'A' + 10);
    image.Fraction[size_t(i / 2)] |= i % 2 == 0 ? uint8_t(digit << 4) : digit;
  }
  return image;
}

TEST(NativeBCD, ByteImage) {
  TNativeBCD image;
  image.Fraction.fill(0xFF);
  CurrencyToNativeBCD(2, image, 125000);  // 12.5 with two decimals
  EXPECT_EQ(image, ImageOf(32, 2, "00000000000000000000000000001250"));
  EXPECT_EQ(image.Fraction[14], 0x12);
  EXPECT_EQ(image.Fraction[15], 0x50);
  EXPECT_EQ(image.Fraction[16], 0x00);  // zero-filled past the precision

  CurrencyToNativeBCD(4, image, -500);  // -0.05
  EXPECT_EQ(image, ImageOf(32, 0x84, "00000000000000000000000000000500"));

  CurrencyToNativeBCD(0, image, 0);
  EXPECT_EQ(image, ImageOf(32, 0, ""));

  // A negative value that rounds to zero carries no sign.
  CurrencyToNativeBCD(2, image, -10);  // -0.001
  EXPECT_EQ(image.SignSpecialPlaces, 2);
}

TEST(NativeBCD, StoringRoundsToTheDecimalsAndReadingGivesTheValueBack) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 2000; ++i) {
    TCurrency value = TCurrency(random()) >> (random() % 64);
    uint8_t decimals = uint8_t(random() % 40);
    TNativeBCD image;
    CurrencyToNativeBCD(decimals, image, value);
    ASSERT_EQ(image.SignSpecialPlaces & BCD_PLACES_MASK, decimals < 32 ? decimals : 32);
    if (decimals >= 4) {
      ASSERT_EQ(NativeBCDToCurrency(image), value) << value << " " << int(decimals);
    } else if (value > INT64_MIN + 10000 && value < INT64_MAX - 10000) {
      ASSERT_EQ(NativeBCDToCurrency(image), zeltim::RoundCurrencyDecimals(decimals, value))
          << value << " " << int(decimals);
    }
  }
  for (TCurrency value : {INT64_MIN, INT64_MAX}) {
    TNativeBCD image;
    CurrencyToNativeBCD(4, image, value);
    EXPECT_EQ(NativeBCDToCurrency(image), value);
    CurrencyToNativeBCD(32, image, value);  // 15 integer digits and 32 decimals: 47 digits
    EXPECT_EQ(image.Precision, 47);
    EXPECT_EQ(NativeBCDToCurrency(image), value);
  }
}

TEST(NativeBCD, ReadsImagesOfOtherLayouts) {
  struct TCase {
    TNativeBCD Image;
    TCurrency Value;
  };
  const TCase cases[] = {
      {ImageOf(0, 0x82, "99"), 0},        // empty value
      {ImageOf(5, 2, "12345"), 1234500},  // 123.45, digits left-aligned
      {ImageOf(5, 0x82, "12345"), -1234500}, {ImageOf(3, 0, "007"), 70000},
      {ImageOf(5, 5, "12345"), 1234},  // 0.12345: half to even
      {ImageOf(5, 5, "12355"), 1236},        {ImageOf(6, 6, "123451"), 1235},
      {ImageOf(64, 60, "1"), 10000000},  // 1000 with 60 zero decimals
      {ImageOf(2, 0x42, "25"), 2500},    // the reserved bit is ignored
  };
  for (const auto& c : cases) EXPECT_EQ(NativeBCDToCurrency(c.Image), c.Value);
}

// The image's value as a decimal text: "-12.50" for sign, digits and places.
std::string DecimalTextOf(const TNativeBCD& Image) {
  const int precision = Image.Precision;
  const int places = Image.SignSpecialPlaces & BCD_PLACES_MASK;
  std::string digits;
  for (int i = 0; i < precision; ++i) {
    uint8_t b = Image.Fraction[size_t(i / 2)];
    digits += char('0' + (i % 2 == 0 ? b >> 4 : b & 0x0F));
  }
  std::string text = (Image.SignSpecialPlaces & BCD_SIGN_BIT) ? "-0" : "0";
  text += digits.substr(0, size_t(precision - places));
  if (places > 0) text += "." + digits.substr(size_t(precision - places));
  return text;
}

TEST(NativeBCD, AgreesWithPythonDecimal) {
  // Reading rounds to ten-thousandths half to even; storing with fewer than four decimals
  // rounds half away from zero (Python's ROUND_HALF_UP).
  if (zeltim::test::PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
  std::mt19937_64 random(1227);
  std::string lines;
  for (int i = 0; i < 10000; ++i) {
    // Up to 18 significant integer digits, so that values near and past the currency range
    // come up; decimals that often continue a 5 with zeros, so that many lie halfway.
    TNativeBCD image;
    const int precision = int(random() % 64) + 1;
    const int places = int(random() % uint64_t(precision + 1));
    const int integers = precision - places;
    const int significant = int(random() % 19);
    const int fiveAt = int(random() % 8);
    std::string digits;
    for (int k = 0; k < precision; ++k) {
      int digit = int(random() % 10);
      if (k < integers - significant) digit = 0;
      if (k >= integers && random() % 3 == 0) digit = k - integers == fiveAt ? 5 : 0;
      digits += char('0' + digit);
    }
    image = ImageOf(uint8_t(precision), uint8_t(places | (random() % 2 ? BCD_SIGN_BIT : 0)),
                    digits.c_str());
    TCurrency value = 0;
    bool ok = TryNativeBCDToCurrency(image, value);
    lines += "R " + DecimalTextOf(image) + " " + (ok ? std::to_string(value) : "NO") + "\n";

    const TCurrency currency = TCurrency(random()) >> (random() % 64);
    const uint8_t decimals = uint8_t(random() % 9);
    CurrencyToNativeBCD(decimals, image, currency);
    lines += "W " + std::to_string(currency) + " " + std::to_string(decimals) + " " +
             DecimalTextOf(image) + " " + std::to_string(image.Precision) + "\n";
  }
  const char* script = R"(
import sys, decimal
from decimal import Decimal, ROUND_HALF_EVEN, ROUND_HALF_UP
decimal.getcontext().prec = 200
bad = []
for line in sys.stdin:
    kind, *v = line.split()
    if kind == "R":
        want = (Decimal(v[0]) * 10000).quantize(1, rounding=ROUND_HALF_EVEN)
        want = str(int(want)) if -2**63 <= want < 2**63 else "NO"
        ok = want == v[1]
    else:
        decimals = int(v[1])
        want = Decimal(v[0]).scaleb(-4).quantize(Decimal(1).scaleb(-decimals), ROUND_HALF_UP)
        stored = Decimal(v[2])
        ok = stored == want and stored.as_tuple().exponent == -decimals and int(v[3]) >= 32
    if not ok:
        bad.append(line.strip() + " python: %s" % want)
print("\n".join(bad[:20]))
sys.exit(1 if bad else 0)
)";
  std::string output;
  EXPECT_TRUE(zeltim::test::RunPython(script, output, lines)) << output;
}

TEST(NativeBCD, MalformedImagesAreRejected) {
  const TNativeBCD bad[] = {
      ImageOf(3, 0, "1A3"),                   // not a digit
      ImageOf(65, 0, "1"),                    // more digits than the image holds
      ImageOf(3, 4, "123"),                   // more places than digits
      ImageOf(16, 0, "9223372036854776"),     // beyond the currency range
      ImageOf(19, 4, "9223372036854775808"),  // one past the most negative value...
  };
  for (const auto& image : bad) {
    TCurrency value = 77;
    EXPECT_FALSE(TryNativeBCDToCurrency(image, value));
    EXPECT_EQ(value, 77);
    EXPECT_THROW(NativeBCDToCurrency(image), EConvertError);
  }
  // ...which fits when negative.
  EXPECT_EQ(NativeBCDToCurrency(ImageOf(19, 0x84, "9223372036854775808")), INT64_MIN);
}

TEST(NativeBCD, DecodeScaledNumber) {
  struct TCase {
    int64_t Value;
    TCurrency Currency;
  };
  const TCase cases[] = {
      {123452, 1234500},    // 123.45
      {-123452, -1234500},  // -123.45
      {52, 500},            // 0.05
      {-52, -500},
      {10, 10000},  // 1
      {0, 0},
      {7, 0},                                  // no digits left
      {123455, 1234},                          // 0.12345, half to even
      {123465, 1235},                          // 0.12346
      {9223372036854775807, 922337203685478},  // 92233720368.5477580 rounded
      {INT64_MIN, -92233720368548},            // -9223372036.85477580
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeScaledNumber(c.Value), c.Currency) << c.Value;
  EXPECT_THROW(DecodeScaledNumber(99999999999999990), EConvertError);
  try {
    DecodeScaledNumber(-9223372036854775802);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'-9223372036854775.80' is not a valid floating point value");
  }
}

}  // namespace
}  // namespace zplat
