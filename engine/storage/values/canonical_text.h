// The engine's one locale-independent text form of dates ("yyyy-mm-dd"), times ("hh:mm",
// seconds and milliseconds only when set), timestamps, booleans ("True", "False") and
// numbers ("." as decimal point), with the readers of that form. Dates and times are
// date-time values (days since 1899-12-30, the time of day as the fraction).
#pragma once

#include <string>
#include <string_view>

#include "engine/storage/values/currency_values.h"
#include "platform/rtl/date_time.h"

namespace zeltim {

// The year padded to four digits: 0999-01-01.
std::string DateToCanonicalText(zplat::TDateTime Value);
// 24-hour style (MilitaryTime) "09:05", or 12-hour style "09:05 AM". Seconds are written
// only when not 0, and only then the milliseconds when not 0, unpadded: 09:05:30.5 is 5 ms.
// So 10:00:00.500 is written 10:00.
std::string TimeToCanonicalText(bool MilitaryTime, zplat::TDateTime Value);
std::string DateTimeToCanonicalText(bool MilitaryTime, zplat::TDateTime Value);

// year-month-day, each an integer; no century window (24-1-2 is in the year 24). Throws
// EZELTIMConvertError "'%s' is not a valid date".
zplat::TDateTime CanonicalTextToDate(std::string_view Text);
// hour:minute[:second[.milliseconds]], 24-hour, or 12-hour with "AM" or "PM" anywhere in
// the text (any case); milliseconds are a plain integer. Returns the fraction of a day.
// Throws "'%s' is not a valid time".
zplat::TDateTime CanonicalTextToTime(std::string_view Text);
// "date time" split at the first blank; without a blank a text with ":" is a time on day 0,
// any other a date at 00:00. Throws "'%s' is not a valid date and time".
zplat::TDateTime CanonicalTextToDateTime(std::string_view Text);

std::string BooleanToText(bool Value);
// "TRUE" or "FALSE" in any letter case; throws "'%s' is not a valid boolean".
bool TextToBoolean(std::string_view Text);

// At most 15 significant digits, exponent form for very large or small magnitudes.
std::string FloatToCanonicalText(double Value);
// "." is the decimal point; the process's decimal separator is read as one too. Throws
// "'%s' is not a valid floating point value".
double CanonicalTextToFloat(std::string_view Text);
// Up to four decimals, no trailing zeros.
std::string CurrencyToCanonicalText(TCurrency Value);
// As CanonicalTextToFloat, rounded to ten-thousandths (halves to even).
TCurrency CanonicalTextToCurrency(std::string_view Text);

}  // namespace zeltim
