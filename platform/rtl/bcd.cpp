/*
 * Moves currency amounts between three forms: the 64-bit count of ten-thousandths, the packed
 * decimal image, and integers whose last digit gives their decimal places. Writing goes through a
 * decimal string that is padded and then packed two digits to a byte. Both readers build an
 * unsigned 128-bit magnitude, round it to four decimals, and leave the sign and the range check to
 * one shared helper at the end.
 */
#include "platform/rtl/bcd.h"

#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/magnitude.h"

namespace zplat {

namespace {

using uint128_t = unsigned __int128;

constexpr uint128_t CURRENCY_MAGNITUDE_LIMIT = uint128_t(1) << 63;  // |INT64_MIN|

uint64_t PowerOfTen(int Exponent) {
  uint64_t result = 1;
  for (int i = 0; i < Exponent; ++i) result *= 10;
  return result;
}

// The signed currency value of a magnitude, or false when it lies outside the range.
bool ToCurrency(uint128_t Magnitude, bool Negative, TCurrency& Value) {
  // The negative side reaches one further than the positive, so a magnitude of exactly 2^63 passes
  // with a minus sign and fails without one.
  if (Magnitude > CURRENCY_MAGNITUDE_LIMIT) return false;
  if (!Negative && Magnitude == CURRENCY_MAGNITUDE_LIMIT) return false;
  // Subtracting in unsigned arithmetic wraps modulo 2^64, so 2^63 becomes INT64_MIN without
  // negating a signed value that has no positive counterpart.
  Value = Negative ? TCurrency(0 - uint64_t(Magnitude)) : TCurrency(uint64_t(Magnitude));
  return true;
}

// Rounds Magnitude / 10^Exponent half to even.
uint128_t DivideRoundingHalfToEven(uint128_t Magnitude, int Exponent) {
  uint128_t divisor = PowerOfTen(Exponent);
  uint128_t quotient = Magnitude / divisor;
  uint128_t rest = Magnitude % divisor;
  // A tie moves to the even neighbour: 25 / 10 stays 2, while 35 / 10 becomes 4.
  if (rest * 2 > divisor || (rest * 2 == divisor && (quotient & 1) != 0)) ++quotient;
  return quotient;
}

int Digit(const TNativeBCD& Source, int Index) {
  uint8_t b = Source.Fraction[size_t(Index / 2)];
  return Index % 2 == 0 ? b >> 4 : b & 0x0F;
}

}  // namespace

void CurrencyToNativeBCD(uint8_t Decimals, TNativeBCD& Target, TCurrency Value) {
  // The digits are OR-ed into Fraction below, so leftover bits would corrupt them.
  Target = TNativeBCD{};
  const int places = Decimals < BCD_PRECISION ? Decimals : BCD_PRECISION;

  // The value's digits with `places` decimals, no leading zeros.
  uint64_t magnitude = Magnitude(Value);
  std::string digits;
  if (places <= CURRENCY_DECIMALS) {
    // For 1.2345 with two places, step is 100 and 12345 becomes 123 with rest 45, which rounds
    // down to 1.23. With four places step is 1, and the zero rest adds nothing.
    uint64_t step = PowerOfTen(CURRENCY_DECIMALS - places);
    uint64_t whole = magnitude / step;
    if ((magnitude % step) * 2 >= step) ++whole;  // half away from zero
    digits = std::to_string(whole);
  } else {
    digits = std::to_string(magnitude);
    digits.append(size_t(places - CURRENCY_DECIMALS), '0');
  }
  // Tested after rounding, so that -0.004 at two places is stored as plain zero without a sign
  // bit.
  const bool zero = digits.find_first_not_of('0') == std::string::npos;

  int integerDigits = int(digits.size()) - places;
  if (integerDigits < 0) integerDigits = 0;
  // 1.5 at 32 places needs 33 digits. A currency value has at most 15 integer digits, so the
  // precision stays at 47 or less and fits the 64 nibbles.
  int precision = integerDigits + places > BCD_PRECISION ? integerDigits + places : BCD_PRECISION;
  digits.insert(0, size_t(precision) - digits.size(), '0');

  Target.Precision = uint8_t(precision);
  Target.SignSpecialPlaces = uint8_t(places) | (Value < 0 && !zero ? BCD_SIGN_BIT : 0);
  for (int i = 0; i < precision; ++i) {
    uint8_t digit = uint8_t(digits[size_t(i)] - '0');
    Target.Fraction[size_t(i / 2)] |= i % 2 == 0 ? uint8_t(digit << 4) : digit;
  }
}

bool TryNativeBCDToCurrency(const TNativeBCD& Source, TCurrency& Value) {
  const int precision = Source.Precision;
  if (precision == 0) {
    Value = 0;
    return true;
  }
  const int places = Source.SignSpecialPlaces & BCD_PLACES_MASK;
  if (precision > BCD_MAX_DIGITS || places > precision) return false;

  // The digits down to the fourth decimal as ten-thousandths; the digits below decide the
  // rounding. Once the magnitude passes the currency range it can only grow, so it stops.
  const int keptDigits =
      precision - places + (places < CURRENCY_DECIMALS ? places : CURRENCY_DECIMALS);
  // The loop runs on after the magnitude is too large, because a later nibble above 9 must still
  // reject the image. Stopping the growth there also keeps the product far inside 128 bits.
  uint128_t magnitude = 0;
  for (int i = 0; i < precision; ++i) {
    int digit = Digit(Source, i);
    if (digit > 9) return false;
    if (i < keptDigits && magnitude <= CURRENCY_MAGNITUDE_LIMIT)
      magnitude = magnitude * 10 + uint128_t(digit);
  }
  if (places < CURRENCY_DECIMALS) {
    for (int i = places; i < CURRENCY_DECIMALS && magnitude <= CURRENCY_MAGNITUDE_LIMIT; ++i)
      magnitude *= 10;
  } else if (places > CURRENCY_DECIMALS && magnitude <= CURRENCY_MAGNITUDE_LIMIT) {
    // The first dropped digit and whether any digit after it is set decide the rounding.
    const int first = keptDigits;
    // With more than four places, keptDigits is below precision, so this digit exists. For 1.23455
    // the kept digits give 12345, the dropped 5 is an exact half, and the odd magnitude goes up to
    // 12346.
    const int leading = Digit(Source, first);
    bool restNonZero = false;
    for (int i = first + 1; i < precision; ++i) restNonZero |= Digit(Source, i) != 0;
    const bool above = leading > 5 || (leading == 5 && restNonZero);
    const bool half = leading == 5 && !restNonZero;
    if (above || (half && (magnitude & 1) != 0)) ++magnitude;
  }
  return ToCurrency(magnitude, (Source.SignSpecialPlaces & BCD_SIGN_BIT) != 0, Value);
}

TCurrency NativeBCDToCurrency(const TNativeBCD& Source) {
  TCurrency value = 0;
  if (!TryNativeBCDToCurrency(Source, value))
    throw EConvertError("Invalid BCD value or BCD overflow");
  return value;
}

TCurrency DecodeScaledNumber(int64_t Value) {
  const uint64_t magnitude = Magnitude(Value);
  const int places = int(magnitude % 10);
  const uint64_t digits = magnitude / 10;
  // The product can exceed 64 bits, hence the wide type. 123452 gives 12345 × 100 = 1234500, which
  // is 123.45; 1234506 gives 123450 / 100, a tie that stays at the even 1234.
  uint128_t scaled = places <= CURRENCY_DECIMALS
                         ? uint128_t(digits) * PowerOfTen(CURRENCY_DECIMALS - places)
                         : DivideRoundingHalfToEven(digits, places - CURRENCY_DECIMALS);
  TCurrency result = 0;
  if (!ToCurrency(scaled, Value < 0, result)) {
    // The text the number stands for, as it would have been read.
    std::string text = digits == 0 ? "" : std::to_string(digits);
    if (text.size() < size_t(places)) text.insert(0, size_t(places) - text.size(), '0');
    std::string integerPart = text.substr(0, text.size() - size_t(places));
    text = (integerPart.empty() ? "0" : integerPart) +
           (places > 0 ? FormatSettings().DecimalSeparator + text.substr(integerPart.size()) : "");
    if (Value < 0) text.insert(0, 1, '-');
    throw EConvertError("'" + text + "' is not a valid floating point value");
  }
  return result;
}

}  // namespace zplat
