// Numbers as text under a decimal separator: the reader of float and currency texts, the
// currency writers, and the exact rounding of a double to a currency value. A currency value
// is a signed 64-bit count of ten-thousandths (1.0 is 10,000).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/format_settings.h"

namespace zplat {

// Reads blanks, an optional sign, decimal digits with at most one DecimalSeparator among or
// around them (at least one digit), an optional exponent ("E" or "e", optional sign,
// digits) and blanks. The float reader also takes INF, -INF and NAN in any case, the texts
// the general float writer gives for those values. False, Value untouched, for any other
// text or one outside the double range (a magnitude too small for a double reads as zero).
bool TryStrToFloat(std::string_view Text, double& Value,
                   char DecimalSeparator = FormatSettings().DecimalSeparator);
// The same grammar, exactly rounded to ten-thousandths with halves to even; false outside
// the currency range.
bool TryStrToCurr(std::string_view Text, int64_t& Value,
                  char DecimalSeparator = FormatSettings().DecimalSeparator);

// A whole decimal number in 32 bits: an optional "+" or "-" and at least one digit, nothing
// else (no blanks). False, Value untouched, for any other text or one out of range.
bool TryStrToInt(std::string_view Text, int32_t& Value);

// Up to four decimals, no trailing zeros, no group separators: 12.5, -0.0001, 100.
std::string CurrToStr(int64_t Value, char DecimalSeparator = FormatSettings().DecimalSeparator);
// Exactly Decimals digits after the separator (none and no separator for 0); fewer than four
// round halves away from zero. "-" only when the written value is not zero.
std::string CurrToStrFixed(int64_t Value, uint8_t Decimals,
                           char DecimalSeparator = FormatSettings().DecimalSeparator);

// Value × 10,000 rounded to the nearest whole number, halves to even, computed exactly from
// the double's binary value; false for NaN, infinities and results outside the currency
// range.
bool TryFloatToCurr(double Value, int64_t& Currency);

}  // namespace zplat
