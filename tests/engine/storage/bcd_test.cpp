/*
 * Checks the conversion between currency values, held as 64-bit counts of ten-thousandths, and
 * packed BCD images with one decimal digit per nibble. The write side is compared with images
 * built by hand through ImageOf, then read back for random and extreme values. The read side gets
 * hand-built images of other precisions as well as malformed ones. The last test covers a separate
 * integer encoding that carries its own number of decimals.
 */
#include "engine/storage/bcd.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/storage/rounding.h"
#include "platform/rtl/exceptions.h"

namespace zeltim {
namespace {

// Digits as they stand in the image: Text's characters from the first nibble on.
TNativeBCD ImageOf(uint8_t Precision, uint8_t SignSpecialPlaces, const char* Digits) {
  TNativeBCD image;
  image.Precision = Precision;
  image.SignSpecialPlaces = SignSpecialPlaces;
  for (int i = 0; Digits[i] != 0; ++i) {
    // Letters give nibbles of 10 and up, so "1A3" can put a non-digit into an image.
    uint8_t digit = uint8_t(Digits[i] <= '9' ? Digits[i] - '0' : Digits[i] - 'A' + 10);
    // Even positions fill the high nibble and odd ones the low. The nibbles are ORed in, which
    // needs Fraction to start zeroed.
    image.Fraction[size_t(i / 2)] |= i % 2 == 0 ? uint8_t(digit << 4) : digit;
  }
  return image;
}

TEST(NativeBCD, ByteImage) {
  TNativeBCD image;
  // Stale bytes in the target would make the comparison fail if the conversion left any of them in
  // place.
  image.Fraction.fill(0xFF);
  CurrencyToNativeBCD(2, image, 125000);  // 12.5 with two decimals
  EXPECT_EQ(image, ImageOf(32, 2, "00000000000000000000000000001250"));
  EXPECT_EQ(image.Fraction[14], 0x12);
  EXPECT_EQ(image.Fraction[15], 0x50);
  EXPECT_EQ(image.Fraction[16], 0x00);  // zero-filled past the precision

  // 0x84 is the sign bit 0x80 plus 4 places; the last four digits, 0500, are the decimals.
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
    // The random shift spreads the values over all magnitudes, from the full 64 bits down to 0 or
    // -1.
    TCurrency value = TCurrency(random()) >> (random() % 64);
    uint8_t decimals = uint8_t(random() % 40);
    TNativeBCD image;
    CurrencyToNativeBCD(decimals, image, value);
    ASSERT_EQ(image.SignSpecialPlaces & BCD_PLACES_MASK, decimals < 32 ? decimals : 32);
    // Four or more decimals hold every currency digit, so the value must come back exactly. With
    // fewer, values within one unit (10000) of the limits are left out, as rounding could carry
    // them out of range.
    if (decimals >= 4) {
      ASSERT_EQ(NativeBCDToCurrency(image), value) << value << " " << int(decimals);
    } else if (value > INT64_MIN + 10000 && value < INT64_MAX - 10000) {
      ASSERT_EQ(NativeBCDToCurrency(image), RoundCurrencyDecimals(decimals, value))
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
  // Digits past the fourth decimal are rounded: 0.12345 is 1234.5 ten-thousandths, a tie that goes
  // to the even 1234, while 0.123451 lies past the half and gives 1235.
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

TEST(NativeBCD, MalformedImagesAreRejected) {
  const TNativeBCD bad[] = {
      ImageOf(3, 0, "1A3"),                   // not a digit
      ImageOf(65, 0, "1"),                    // more digits than the image holds
      ImageOf(3, 4, "123"),                   // more places than digits
      ImageOf(16, 0, "9223372036854776"),     // beyond the currency range
      ImageOf(19, 4, "9223372036854775808"),  // one past the most negative value...
  };
  for (const auto& image : bad) {
    // A marker value: a failed conversion must leave its output untouched.
    TCurrency value = 77;
    EXPECT_FALSE(TryNativeBCDToCurrency(image, value));
    EXPECT_EQ(value, 77);
    EXPECT_THROW(NativeBCDToCurrency(image), zplat::EConvertError);
  }
  // ...which fits when negative.
  EXPECT_EQ(NativeBCDToCurrency(ImageOf(19, 0x84, "9223372036854775808")), INT64_MIN);
}

// The last decimal digit of the number counts the decimals and the digits before it are the value:
// 123452 is 12345 with 2 decimals, so 123.45.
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
  // The final 0 means no decimals, and 9999999999999999 times 10000 does not fit in 64 bits.
  EXPECT_THROW(DecodeScaledNumber(99999999999999990), zplat::EConvertError);
  try {
    DecodeScaledNumber(-9223372036854775802);
    FAIL();
  } catch (const zplat::EConvertError& e) {
    // The message shows the number with its decimal point placed and the count digit, 2, dropped.
    EXPECT_STREQ(e.what(), "'-9223372036854775.80' is not a valid floating point value");
  }
}

}  // namespace
}  // namespace zeltim
