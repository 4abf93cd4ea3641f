// The 34-byte decimal image that BCD fields store in records, its conversions to and from
// currency values, and the reader of the scaled numbers of an older table format.
#pragma once

#include <array>
#include <cstdint>

#include "platform/rtl/currency.h"

namespace zplat {

// Byte 0 is the precision (the number of digits held, 1 to 64; 0 marks an empty value).
// Byte 1 holds the sign in bit 7 (set for a negative value), bit 6 is reserved and ignored,
// and bits 0 to 5 give the number of decimal places among the digits. Bytes 2 to 33 hold
// the digits as packed nibbles, most significant digit first in the high nibble of byte 2;
// the last `Places` of the `Precision` digits are the decimals. Every member is a byte, so
// the struct is its own byte image.
struct TNativeBCD {
  uint8_t Precision = 0;
  uint8_t SignSpecialPlaces = 0;
  std::array<uint8_t, 32> Fraction{};

  bool operator==(const TNativeBCD&) const = default;
};
static_assert(sizeof(TNativeBCD) == 34);

constexpr uint8_t BCD_PRECISION = 32;
constexpr uint8_t BCD_MAX_DIGITS = 64;
constexpr uint8_t BCD_SIGN_BIT = 0x80;
constexpr uint8_t BCD_PLACES_MASK = 0x3F;

// Zero-fills the image, then stores Value with precision 32 and Decimals decimal places
// (32 - Decimals integer digits, zero-padded on the left). A value with more decimals than
// Decimals is rounded half away from zero to that many. Decimals is capped at 32; when the
// integer digits of the value do not fit in 32 - Decimals, the precision grows to hold
// them, so no digit is ever lost.
void CurrencyToNativeBCD(uint8_t Decimals, TNativeBCD& Target, TCurrency Value);

// 0 for an empty image (precision 0); otherwise the value, rounded half to even to four
// decimals. Throws EConvertError when the image is malformed (a digit above 9, a
// precision above 64, more places than digits) or its value lies outside the currency range.
TCurrency NativeBCDToCurrency(const TNativeBCD& Source);
// As NativeBCDToCurrency, answering false instead of throwing.
bool TryNativeBCDToCurrency(const TNativeBCD& Source, TCurrency& Value);

// Reads a number of an older table format whose last decimal digit d tells how many
// decimal places the other digits hold: 123452 is 123.45, 52 is 0.05, -123452 is -123.45.
// Decimals beyond four are rounded half to even, as reading the decimal text would.
// Throws EConvertError when the value lies outside the currency range.
TCurrency DecodeScaledNumber(int64_t Value);

}  // namespace zplat
