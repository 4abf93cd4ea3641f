// Date-time values as text under the format settings: the pattern writer (`FormatDateTime`),
// the readers of the user's regional date and time forms (`TryStrToDate` and its siblings)
// and the two-digit-year century window they share with the engine's own date readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace zplat {

// Writes Value by a pattern. Letters are read in any case, a run of one letter is one element:
//   y, yy: two-digit year; yyy and longer: the year with at least four digits
//   m, mm: month without or with a leading zero, or minutes right after an hour element;
//   mmm, mmmm: the short or long month name
//   d, dd: day; ddd, dddd: the short or long day name
//   h, hh: hour, 1 to 12 when the pattern holds an AM/PM element, else 0 to 23
//   n, nn: minutes; s, ss: seconds; z, zzz: milliseconds without or with leading zeros
//   ampm: the settings' morning or afternoon designator; am/pm and a/p: those letters in the
//   pattern's own case
//   "/" the date separator, ":" the time separator; text in single or double quotes as it is.
// Every other character is copied.
std::string FormatDateTime(std::string_view Format, TDateTime Value,
                           const TFormatSettings& Settings = FormatSettings());

// Readers of the regional forms: numbers separated by the date separator in the order of
// ShortDateFormat (a missing year is the current one; a year of one or two digits goes
// through the century window), and hour[:minute[:second[<decimal separator>milliseconds]]]
// with an optional AM or PM designator. Blanks around the parts are allowed. False when the
// text is no valid date or time.
bool TryStrToDate(std::string_view Text, TDateTime& Value,
                  const TFormatSettings& Settings = FormatSettings());
bool TryStrToTime(std::string_view Text, TDateTime& Value,
                  const TFormatSettings& Settings = FormatSettings());
// A date, a date followed by a time, or a time alone.
bool TryStrToDateTime(std::string_view Text, TDateTime& Value,
                      const TFormatSettings& Settings = FormatSettings());

// The one way a date typed by the user is read (a date field's text, the date boxes): as
// TryStrToDate reads it, or EConvertError "'%s' is not a valid date".
TDateTime StrToDate(std::string_view Text, const TFormatSettings& Settings = FormatSettings());
// A date as the user sees it: the ShortDateFormat.
std::string DateToStr(TDateTime Value, const TFormatSettings& Settings = FormatSettings());

// The year of the local date.
int32_t CurrentYear();

// Places a year written with at most two digits in the hundred years that start at
// CurrentYear − Window: the century of that start is added, and one more century when
// Window > 0 and the result lies before the start.
int32_t ApplyCenturyWindow(int32_t Year, int32_t CurrentYear, int32_t Window);

}  // namespace zplat
