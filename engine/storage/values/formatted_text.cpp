/*
 * Turns text into dates, times and numbers under a format or decimal character supplied by the
 * caller, and numbers back into text. For dates and times, ScanFormat first reduces the format to
 * a layout, NextPart then cuts the text by that layout, and the n-th part is read as the n-th
 * slot. The Try functions report failure by returning false; the public readers turn that into a
 * conversion error quoting the caller's text. The process's format settings supply the century
 * window and the decimal separator used while reading numbers.
 */
#include "engine/storage/values/formatted_text.h"

#include <algorithm>

#include "engine/storage/values/convert_error.h"
#include "engine/storage/values/date_part_text.h"
#include "engine/storage/values/number_text.h"
#include "platform/rtl/date_time_format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_format.h"

namespace zeltim {

namespace {

char UpperAscii(char C) { return (C >= 'a' && C <= 'z') ? char(C - 'a' + 'A') : C; }

// What a date or time format tells the readers: the letters of its parts in order (one per
// run of a letter), its separator and whether it reads 12-hour times.
struct TFormatLayout {
  // Enough for the time reader's h, m, s and z; the date reader passes a limit of 3.
  static constexpr size_t MAX_SLOTS = 4;
  char Slots[MAX_SLOTS] = {0, 0, 0, 0};
  size_t SlotCount = 0;
  char Separator = 0;
  bool HasSeparator = false;
  bool TwelveHour = false;
};

// "dd.mm.yyyy" gives the slots D, M, Y and the separator "."; "hh:mm ampm" gives H, M, the
// separator ":" and 12-hour reading. Slots hold upper-case letters whatever the case of the
// format.
TFormatLayout ScanFormat(std::string_view Format, std::string_view PartLetters, size_t MaxSlots,
                         bool ReadsAmPm) {
  TFormatLayout layout;
  // Separators and blanks do not reset this, so "dd/dd" still fills a single slot.
  char current = 0;
  for (size_t i = 0; i < Format.size(); ++i) {
    char c = Format[i];
    char u = UpperAscii(c);
    if (c == ' ') continue;
    if (ReadsAmPm && (u == 'A' || u == 'P')) {
      // "am" and "pm" switch to 12-hour reading; their M names no part.
      if (i + 1 < Format.size() && UpperAscii(Format[i + 1]) == 'M') {
        layout.TwelveHour = true;
        ++i;
      }
      // A lone A or P is dropped here, before it could be taken for the separator.
      continue;
    }
    if (PartLetters.find(u) != std::string_view::npos) {
      // A run of one letter fills one slot; runs beyond the last slot are ignored.
      if (u != current) {
        current = u;
        if (layout.SlotCount < MaxSlots) layout.Slots[layout.SlotCount++] = u;
      }
      continue;
    }
    // Only the first such character counts; the "." of "hh:mm:ss.zzz" comes too late, which is why
    // NextPart can look for a point by itself.
    if (!layout.HasSeparator) {
      layout.Separator = c;
      layout.HasSeparator = true;
    }
  }
  return layout;
}

// The next part of Text: up to the separator, else (when AlsoAtPoint) up to the first ".",
// else the whole rest.
std::string_view NextPart(std::string_view& Rest, const TFormatLayout& Layout, bool AlsoAtPoint) {
  // With the separator ":" and AlsoAtPoint, "10:20:30.250" yields 10, 20, 30 and 250: the point is
  // tried only once no ":" is left. After the last part Rest is empty, and further calls return
  // empty parts.
  size_t at = Layout.HasSeparator ? Rest.find(Layout.Separator) : std::string_view::npos;
  if (at == std::string_view::npos && AlsoAtPoint) at = Rest.find('.');
  std::string_view part = Rest.substr(0, at);
  Rest = at == std::string_view::npos ? std::string_view() : Rest.substr(at + 1);
  return part;
}

bool TryFormattedDate(std::string_view Text, std::string_view Format, zplat::TDateTime& Value) {
  TFormatLayout layout = ScanFormat(Format, "DMY", 3, false);
  std::string_view rest = Text;
  std::string_view parts[3];
  for (auto& part : parts) part = NextPart(rest, layout, false);
  int32_t year = 0, month = 0, day = 0;
  size_t yearChars = 0;
  bool hasYear = false;
  // Slots and parts match by position, so "5/6/2024" is 5 June under "dd/mm/yyyy" and 6 May under
  // "mm/dd/yyyy". Parts without a slot are not read.
  for (size_t k = 0; k < layout.SlotCount; ++k) {
    int32_t value = 0;
    if (!TryTextToDatePart(parts[k], value)) return false;
    switch (layout.Slots[k]) {
      case 'D':
        day = value;
        break;
      case 'M':
        month = value;
        break;
      default:
        year = value;
        // The length of the text decides about the century, not the value: "24" goes through the
        // window, "0024" stays the year 24.
        yearChars = parts[k].size();
        hasYear = true;
        break;
    }
  }
  // A format without a year reads no date (rather than one in a guessed century).
  if (!hasYear) return false;
  if (yearChars <= 2) {
    year = zplat::ApplyCenturyWindow(year, CurrentYearNumber(),
                                     zplat::FormatSettings().TwoDigitYearCenturyWindow);
  }
  return zplat::TryEncodeDate(year, month, day, Value);
}

bool TryFormattedTime(std::string_view Text, std::string_view Format, zplat::TDateTime& Value) {
  TFormatLayout layout = ScanFormat(Format, "HMSZ", 4, true);
  std::string_view rest = Text;
  // Strings rather than views, because the AM or PM marker is erased from the part it stands in.
  std::string parts[4];
  int32_t offset = 0;  // a 12-hour text without AM or PM is morning
  for (auto& part : parts) {
    part = std::string(NextPart(rest, layout, true));
    if (!layout.TwelveHour) continue;
    std::string upper = part;
    // The upper-case copy serves only the search; it has the same length, so a position found in
    // it also fits the part.
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
    if (size_t at = upper.find("AM"); at != std::string::npos) {
      part.erase(at, 2);
      offset = 0;
    } else if (size_t at = upper.find("PM"); at != std::string::npos) {
      part.erase(at, 2);
      // Kept until all parts are split, because the marker usually follows the minutes or seconds
      // while the offset belongs to the hour.
      offset = 12;
    }
    // Erasing the marker from "30 PM" leaves "30 ", so the blank goes before the number is read.
    part = std::string(TrimText(part));
  }
  int32_t hms[4] = {0, 0, 0, 0};  // hour, minute, second, millisecond
  for (size_t k = 0; k < layout.SlotCount; ++k) {
    int32_t value = 0;
    if (!TryTextToDatePart(parts[k], value)) return false;
    // The slot's letter picks the place, so the format may order its parts freely, and a part the
    // format lacks stays 0.
    hms[std::string_view("HMSZ").find(layout.Slots[k])] = value;
  }
  // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
  if (layout.TwelveHour) hms[0] = hms[0] == 12 ? (offset == 0 ? 0 : 12) : hms[0] + offset;
  return zplat::TryEncodeTime(hms[0], hms[1], hms[2], hms[3], Value);
}

// The number reader takes the process's decimal separator in place of DecimalChar.
std::string WithProcessSeparator(std::string_view Text, char DecimalChar) {
  std::string text(Text);
  std::replace(text.begin(), text.end(), DecimalChar, zplat::FormatSettings().DecimalSeparator);
  return text;
}

}  // namespace

zplat::TDateTime ParseFormattedDate(std::string_view Text, std::string_view DateFormat) {
  zplat::TDateTime value = 0;
  if (!TryFormattedDate(Text, DateFormat, value)) RaiseConvertError(SInvalidDate, {Text});
  return value;
}

zplat::TDateTime ParseFormattedTime(std::string_view Text, std::string_view TimeFormat) {
  zplat::TDateTime value = 0;
  if (!TryFormattedTime(Text, TimeFormat, value)) RaiseConvertError(SInvalidTime, {Text});
  return value;
}

zplat::TDateTime ParseFormattedDateTime(std::string_view Text, std::string_view DateFormat,
                                        std::string_view TimeFormat) {
  // Only the first blank splits, so "2024-01-05 03:15 PM" passes "03:15 PM" whole to the time
  // reader.
  size_t blank = Text.find(' ');
  if (blank == std::string_view::npos || blank == 0 || blank + 1 == Text.size() ||
      DateFormat.empty() || TimeFormat.empty()) {
    RaiseConvertError(SInvalidDateTime, {Text});
  }
  zplat::TDateTime date = ParseFormattedDate(Text.substr(0, blank), DateFormat);
  zplat::TDateTime time = ParseFormattedTime(Text.substr(blank + 1), TimeFormat);
  return zplat::CombineDateTime(date, time);
}

double FormattedTextToFloat(std::string_view Text, char DecimalChar) {
  double value = 0;
  // The converted copy is only for the reader; the error quotes Text as the caller wrote it.
  if (!zplat::TryStrToFloat(WithProcessSeparator(Text, DecimalChar), value,
                            zplat::FormatSettings().DecimalSeparator)) {
    RaiseConvertError(SInvalidFloat, {Text});
  }
  return value;
}

TCurrency FormattedTextToCurrency(std::string_view Text, char DecimalChar) {
  // Counted in ten-thousandths: "1,5" read with a decimal comma gives 15000.
  int64_t value = 0;
  if (!zplat::TryStrToCurr(WithProcessSeparator(Text, DecimalChar), value,
                           zplat::FormatSettings().DecimalSeparator)) {
    RaiseConvertError(SInvalidFloat, {Text});
  }
  return value;
}

std::string FloatToFormattedText(double Value, char DecimalChar) {
  return FloatToGeneralText(Value, DecimalChar);
}

std::string CurrencyToFormattedText(TCurrency Value, char DecimalChar) {
  return zplat::CurrToStr(Value, DecimalChar);
}

int32_t CurrentYearNumber() { return zplat::CurrentYear(); }

}  // namespace zeltim
