/*
 * Writes values as fixed-form text and reads that text back, independent of the process's locale
 * settings. The writers decode a value into parts and join them. For dates and times, TryDate and
 * TryTime do the reading and report failure by returning false, so that the public readers can
 * choose the error message; CanonicalTextToDateTime combines both and names the whole text in its
 * own error. Numbers go through the platform readers after their decimal point has been adapted.
 */
#include "engine/storage/values/canonical_text.h"

#include <algorithm>

#include "engine/storage/values/convert_error.h"
#include "engine/storage/values/date_part_text.h"
#include "engine/storage/values/number_text.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_format.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// Width is a minimum: 7 at width 2 gives "07", while a longer number is written in full.
void AppendPadded(std::string& Out, int32_t Value, size_t Width) {
  std::string digits = IntegerToText(Value);
  if (digits.size() < Width) Out.append(Width - digits.size(), '0');
  Out += digits;
}

bool TryDate(std::string_view Text, zplat::TDateTime& Value) {
  size_t first = Text.find('-');
  if (first == std::string_view::npos) return false;
  // The search for the second "-" runs in rest, so its position counts from there and not from the
  // start of Text.
  std::string_view rest = Text.substr(first + 1);
  size_t second = rest.find('-');
  if (second == std::string_view::npos) return false;
  int32_t year = 0, month = 0, day = 0;
  return TryTextToDatePart(Text.substr(0, first), year) &&
         TryTextToDatePart(rest.substr(0, second), month) &&
         TryTextToDatePart(rest.substr(second + 1), day) &&
         zplat::TryEncodeDate(year, month, day, Value);
}

bool TryTime(std::string_view Text, zplat::TDateTime& Value) {
  std::string text(Text);
  std::string upper = text;
  // Only ASCII letters change and the length stays the same, so a position found in upper is also
  // valid in text.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; });
  // -1 means no marker was found, 0 stands for AM and 12 for PM.
  int32_t offset = -1;  // 24-hour reading
  if (size_t at = upper.find("AM"); at != std::string::npos) {
    text.erase(at, 2);
    offset = 0;
  } else if (size_t at = upper.find("PM"); at != std::string::npos) {
    text.erase(at, 2);
    offset = 12;
  }
  // Cutting out the marker can leave a blank behind, as in "09:05 PM", which would otherwise end
  // up in the minutes.
  std::string_view rest = TrimText(text);
  size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  int32_t hour = 0, minute = 0, second = 0, msec = 0;
  if (!TryTextToDatePart(rest.substr(0, colon), hour)) return false;
  rest = rest.substr(colon + 1);
  colon = rest.find(':');
  if (colon == std::string_view::npos) {
    if (!TryTextToDatePart(rest, minute)) return false;
  } else {
    if (!TryTextToDatePart(rest.substr(0, colon), minute)) return false;
    rest = rest.substr(colon + 1);
    size_t dot = rest.find('.');
    // Without a dot, substr(0, npos) takes the whole rest as seconds and msec stays 0.
    if (!TryTextToDatePart(rest.substr(0, dot), second)) return false;
    if (dot != std::string_view::npos && !TryTextToDatePart(rest.substr(dot + 1), msec))
      return false;
  }
  // Hour 12 is the exception on the 12-hour clock: 12 AM becomes 0, 12 PM stays 12, and 1 PM
  // becomes 13.
  if (offset >= 0) hour = hour == 12 ? (offset == 0 ? 0 : 12) : hour + offset;
  return zplat::TryEncodeTime(hour, minute, second, msec, Value);
}

// The number reader takes the process's decimal separator; a "." stands for it.
std::string WithProcessSeparator(std::string_view Text) {
  std::string text(Text);
  // With "," as the process's separator "1.5" becomes "1,5", and a text that already has ","
  // passes unchanged.
  std::replace(text.begin(), text.end(), '.', zplat::FormatSettings().DecimalSeparator);
  return text;
}

}  // namespace

std::string DateToCanonicalText(zplat::TDateTime Value) {
  int32_t year = 0, month = 0, day = 0;
  zplat::DecodeDate(Value, year, month, day);
  std::string text;
  AppendPadded(text, year, 4);
  text += '-';
  AppendPadded(text, month, 2);
  text += '-';
  AppendPadded(text, day, 2);
  return text;
}

std::string TimeToCanonicalText(bool MilitaryTime, zplat::TDateTime Value) {
  int32_t hour = 0, minute = 0, second = 0, msec = 0;
  zplat::DecodeTime(Value, hour, minute, second, msec);
  // Taken before hour is reduced, since the AM or PM at the end still depends on it.
  bool afternoon = hour >= 12;
  if (!MilitaryTime) {
    if (afternoon) hour -= 12;
    // Covers midnight and noon alike: 0 and 12 are both 0 at this point and are written as 12,
    // while 13 has become 1.
    if (hour == 0) hour = 12;
  }
  std::string text;
  AppendPadded(text, hour, 2);
  text += ':';
  AppendPadded(text, minute, 2);
  if (second != 0) {
    text += ':';
    AppendPadded(text, second, 2);
    // Written without leading zeros because TryTime reads these digits as a plain count of
    // milliseconds; 5 ms gives ".5" and is read back as 5.
    if (msec != 0) text += '.' + IntegerToText(msec);
  }
  if (!MilitaryTime) text += afternoon ? " PM" : " AM";
  return text;
}

std::string DateTimeToCanonicalText(bool MilitaryTime, zplat::TDateTime Value) {
  return DateToCanonicalText(Value) + ' ' + TimeToCanonicalText(MilitaryTime, Value);
}

zplat::TDateTime CanonicalTextToDate(std::string_view Text) {
  zplat::TDateTime value = 0;
  if (!TryDate(Text, value)) RaiseConvertError(SInvalidDate, {Text});
  return value;
}

zplat::TDateTime CanonicalTextToTime(std::string_view Text) {
  zplat::TDateTime value = 0;
  if (!TryTime(Text, value)) RaiseConvertError(SInvalidTime, {Text});
  return value;
}

zplat::TDateTime CanonicalTextToDateTime(std::string_view Text) {
  // Both start at 0, so a part the text does not contain counts as day 0 or 00:00.
  zplat::TDateTime date = 0, time = 0;
  bool ok = false;
  // Only the first blank splits, so the one before AM or PM in "2024-01-02 09:05 PM" stays with
  // the time, where TryTime trims it.
  if (size_t blank = Text.find(' '); blank != std::string_view::npos) {
    ok = TryDate(Text.substr(0, blank), date) && TryTime(Text.substr(blank + 1), time);
  } else if (Text.find(':') != std::string_view::npos) {
    ok = TryTime(Text, time);
  } else {
    ok = TryDate(Text, date);
  }
  if (!ok) RaiseConvertError(SInvalidDateTime, {Text});
  return zplat::CombineDateTime(date, time);
}

std::string BooleanToText(bool Value) { return Value ? "True" : "False"; }

bool TextToBoolean(std::string_view Text) {
  if (zplat::CompareNoCase(Text, "TRUE") == 0) return true;
  if (zplat::CompareNoCase(Text, "FALSE") == 0) return false;
  // RaiseConvertError is declared noreturn, so no return value is needed after it.
  RaiseConvertError(SInvalidBoolean, {Text});
}

// The fixed "." keeps the process's decimal separator out of the written text.
std::string FloatToCanonicalText(double Value) { return FloatToGeneralText(Value, '.'); }

double CanonicalTextToFloat(std::string_view Text) {
  double value = 0;
  if (!zplat::TryStrToFloat(WithProcessSeparator(Text), value,
                            zplat::FormatSettings().DecimalSeparator)) {
    // The message quotes Text as it was passed in, not the copy with the replaced separator.
    RaiseConvertError(SInvalidFloat, {Text});
  }
  return value;
}

std::string CurrencyToCanonicalText(TCurrency Value) { return zplat::CurrToStr(Value, '.'); }

TCurrency CanonicalTextToCurrency(std::string_view Text) {
  int64_t value = 0;
  // Read straight into an integer, without passing through a double. A failure shares the floating
  // point message.
  if (!zplat::TryStrToCurr(WithProcessSeparator(Text), value,
                           zplat::FormatSettings().DecimalSeparator)) {
    RaiseConvertError(SInvalidFloat, {Text});
  }
  return value;
}

}  // namespace zeltim
