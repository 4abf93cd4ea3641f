// Numbers written by a picture format ("#,###,##0.00"), as the program's exports and reports
// show them: digit placeholders, grouping, a decimal point, quoted literals and sections for
// positive, negative and zero values. Rounding is exact on the double's binary value, halves
// away from zero.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/currency.h"
#include "platform/rtl/format_settings.h"

namespace zplat {

// Format holds up to three sections separated by ";": for positive values, for negative ones
// (written without a sign of their own; when empty or missing the first section is used with
// a "-"), and for values that are written as zero (when empty or missing, the first section).
// In a section:
//   0  a digit, written even when it is a leading or trailing zero
//   #  a digit, written only when significant
//   .  the first one marks the decimal point (the settings' DecimalSeparator); the value is
//      rounded to as many decimals as placeholders follow it, trailing zeros beyond the last
//      "0" are dropped, and the point only appears when a decimal does
//   ,  anywhere before the point: the integer digits are grouped by three with the settings'
//      ThousandSeparator
//   'text' "text"  written as they are; every other character is copied
// Integer digits beyond the placeholders go before the first one. An empty format, NaN,
// infinities and magnitudes of 1E18 and more are written as FloatToStr writes them. Exponent
// notation is not supported: "E" is an ordinary character.
std::string FormatFloat(std::string_view Format, double Value,
                        const TFormatSettings& Settings = FormatSettings());
// The same for a currency value, rounded exactly from its four decimals (an empty format
// writes up to four decimals).
std::string FormatCurr(std::string_view Format, TCurrency Value,
                       const TFormatSettings& Settings = FormatSettings());

}  // namespace zplat
