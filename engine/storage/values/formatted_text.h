// Dates, times and numbers as text in formats the user gives (delimited import and export,
// the dataset components): readers driven by a date or time format, and number texts with
// a chosen decimal character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/storage/values/currency_values.h"
#include "platform/rtl/date_time.h"

namespace zeltim {

// Reads three numbers split at the format's separator (its first character other than a
// blank and the letters d, m, y) in the order of the format's d, m and y runs. A year of at
// most two characters goes through the century window. Throws EZELTIMConvertError
// "'%s' is not a valid date", also for a format without a day, month or year.
zplat::TDateTime ParseFormattedDate(std::string_view Text, std::string_view DateFormat);
// Reads up to four numbers (h, m, s, z runs of the format) split at the format's separator,
// then at ".". An "am" or "pm" element in the format ("ampm", "am/pm") switches to 12-hour
// reading, where AM or PM may stand in any part and a text without either is morning.
// Returns the fraction of a day; throws "'%s' is not a valid time".
zplat::TDateTime ParseFormattedTime(std::string_view Text, std::string_view TimeFormat);
// The date before the first blank, the time after it; throws "'%s' is not a valid date and
// time" when a part or a format is missing, and passes on the errors of the two readers.
zplat::TDateTime ParseFormattedDateTime(std::string_view Text, std::string_view DateFormat,
                                        std::string_view TimeFormat);

// A number written with DecimalChar as its decimal separator; throws
// "'%s' is not a valid floating point value".
double FormattedTextToFloat(std::string_view Text, char DecimalChar);
TCurrency FormattedTextToCurrency(std::string_view Text, char DecimalChar);
// At most 15 significant digits, exponent form for very large or small magnitudes.
std::string FloatToFormattedText(double Value, char DecimalChar);
// Up to four decimals, no trailing zeros.
std::string CurrencyToFormattedText(TCurrency Value, char DecimalChar);

// The year of the local date.
int32_t CurrentYearNumber();

}  // namespace zeltim
