/*
 * Writes date-time values by a pattern and reads dates and times typed in the regional form. The
 * writer splits the value once, then walks the pattern from left to right, remembering the last
 * letter element because the meaning of "m" depends on it. The readers pass one TScanner by
 * reference through ScanDate and ScanTime, each of which continues where the previous step
 * stopped. The public Try functions also require the text to be used up, and set their result only
 * on success.
 */
#include "platform/rtl/date_time_format.h"

#include <cmath>

#include "platform/rtl/ascii_text.h"
#include "platform/rtl/exceptions.h"
#include "platform/win/locale_text.h"

namespace zplat {

namespace {

bool StartsWithNoCase(std::string_view Text, size_t Pos, std::string_view Word) {
  // Pos must not exceed the text length, or the unsigned subtraction would wrap and let the loop
  // read past the end.
  if (Text.size() - Pos < Word.size()) return false;
  for (size_t i = 0; i < Word.size(); ++i)
    if (UpperAscii(Text[Pos + i]) != UpperAscii(Word[i])) return false;
  return true;
}

void AppendNumber(std::string& Out, int32_t Value, int Width) {
  // Widening to 64 bits first lets the smallest 32-bit value be negated. The sign does not count
  // toward Width, so -5 at width 2 becomes "-05".
  std::string digits = std::to_string(Value < 0 ? -int64_t(Value) : int64_t(Value));
  if (Value < 0) Out += '-';
  if (int(digits.size()) < Width) Out.append(Width - digits.size(), '0');
  Out += digits;
}

// Length of the AM/PM element at Pos, 0 when there is none.
size_t AmPmElementLength(std::string_view Format, size_t Pos) {
  // The three spellings differ in length, and FormatDateTime uses the returned length to tell them
  // apart.
  if (StartsWithNoCase(Format, Pos, "AMPM")) return 4;
  if (StartsWithNoCase(Format, Pos, "AM/PM")) return 5;
  if (StartsWithNoCase(Format, Pos, "A/P")) return 3;
  return 0;
}

size_t SkipQuoted(std::string_view Format, size_t Pos) {
  // Pos must stand on the opening quote, whose own character is searched for, so the other kind of
  // quote may appear inside. An unclosed quote extends to the end of the pattern.
  size_t close = Format.find(Format[Pos], Pos + 1);
  return close == std::string_view::npos ? Format.size() : close + 1;
}

// A separate pass is needed because the hour usually stands before the designator that makes it a
// 12-hour one. Quoted text is skipped, so a literal "ampm" has no such effect.
bool HasAmPmElement(std::string_view Format) {
  for (size_t i = 0; i < Format.size();) {
    if (Format[i] == '"' || Format[i] == '\'') {
      i = SkipQuoted(Format, i);
    } else if (AmPmElementLength(Format, i) > 0) {
      return true;
    } else {
      ++i;
    }
  }
  return false;
}

}  // namespace

std::string FormatDateTime(std::string_view Format, TDateTime Value,
                           const TFormatSettings& Settings) {
  int32_t dayNumber = 0, msecs = 0;
  // All parts come from this one rounded split, so a time that rounds up to midnight shows the
  // next day together with 00:00.
  DateTimeToDayAndMSecs(Value, dayNumber, msecs);
  int32_t year = 0, month = 0, day = 0;
  DecodeDayNumber(dayNumber, year, month, day);
  int32_t hour = msecs / 3600000, minute = msecs / 60000 % 60, second = msecs / 1000 % 60,
          msec = msecs % 1000;
  int32_t weekDay = DayOfWeek(Value);
  bool twelveHour = HasAmPmElement(Format);

  std::string out;
  char lastElement = 0;
  size_t i = 0;
  while (i < Format.size()) {
    char c = Format[i];
    if (c == '"' || c == '\'') {
      size_t end = SkipQuoted(Format, i);
      // Drops the closing quote from the copied text. If the quote is unclosed, the last character
      // is kept; the length test stops a lone quote at the end from being taken as its own
      // partner.
      size_t close = (end > i + 1 && Format[end - 1] == c) ? end - 1 : end;
      out.append(Format.substr(i + 1, close - i - 1));
      i = end;
      continue;
    }
    // Must come before the letter runs, where the "M" of "AM" would be written as a month.
    if (size_t len = AmPmElementLength(Format, i); len > 0) {
      if (len == 4) {
        out += hour < 12 ? Settings.TimeAMString : Settings.TimePMString;
      } else if (len == 5) {
        // Offset 3 steps over "AM/" to the afternoon letters, as offset 2 does over "A/" below, so
        // "am/pm" gives "pm" in lower case.
        out.append(Format.substr(hour < 12 ? i : i + 3, 2));
      } else {
        out += Format[hour < 12 ? i : i + 2];
      }
      i += len;
      continue;
    }
    char u = UpperAscii(c);
    size_t run = 1;
    while (i + run < Format.size() && UpperAscii(Format[i + run]) == u) ++run;
    switch (u) {
      case 'Y':
        if (run <= 2)
          AppendNumber(out, year % 100, 2);
        else
          AppendNumber(out, year, 4);
        break;
      case 'M':
        // In "hh:mm" the colon leaves lastElement at H, so "mm" means minutes. Three or more
        // letters give a month name even after an hour.
        if (lastElement == 'H' && run <= 2) {
          AppendNumber(out, minute, int(run));
        } else if (run <= 2) {
          AppendNumber(out, month, int(run));
        } else if (month >= 1 && month <= 12) {
          out +=
              run == 3 ? Settings.ShortMonthNames[month - 1] : Settings.LongMonthNames[month - 1];
        }
        break;
      case 'D':
        if (run <= 2)
          AppendNumber(out, day, int(run));
        else
          out +=
              run == 3 ? Settings.ShortDayNames[weekDay - 1] : Settings.LongDayNames[weekDay - 1];
        break;
      case 'H': {
        int32_t shown = hour;
        if (twelveHour) {
          // Hour 0 shows as 12, 12 stays 12 and 13 shows as 1.
          shown = hour % 12;
          if (shown == 0) shown = 12;
        }
        AppendNumber(out, shown, run >= 2 ? 2 : 1);
        break;
      }
      case 'N':
        AppendNumber(out, minute, run >= 2 ? 2 : 1);
        break;
      case 'S':
        AppendNumber(out, second, run >= 2 ? 2 : 1);
        break;
      case 'Z':
        // Width is a minimum: 7 ms is "7" for "z" or "zz" and "007" for "zzz", while 123 ms is
        // written in full by each of them.
        AppendNumber(out, msec, run >= 3 ? 3 : 1);
        break;
      case '/':
        out.append(run, Settings.DateSeparator);
        break;
      case ':':
        out.append(run, Settings.TimeSeparator);
        break;
      default:
        out.append(Format.substr(i, run));
        break;
    }
    // Separators, quoted text and AM/PM elements leave the last letter in place, so they may stand
    // between an hour and its minutes.
    if (u >= 'A' && u <= 'Z') lastElement = u;
    i += run;
  }
  return out;
}

namespace {

// A cursor over the text of the regional readers.
struct TScanner {
  std::string_view Text;
  size_t Pos = 0;

  void SkipBlanks() {
    while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
  }
  bool AtEnd() const { return Pos >= Text.size(); }
  bool Char(char C) {
    if (Pos < Text.size() && Text[Pos] == C) {
      ++Pos;
      return true;
    }
    return false;
  }
  // Unsigned decimal number of at most nine digits; Digits receives how many there were.
  bool Number(int32_t& Value, int32_t& Digits) {
    Value = 0;
    Digits = 0;
    while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9') {
      // Nine digits reach at most 999999999, so Value cannot overflow 32 bits; a tenth digit fails
      // the read.
      if (++Digits > 9) return false;
      Value = Value * 10 + (Text[Pos] - '0');
      ++Pos;
    }
    return Digits > 0;
  }
  bool Word(std::string_view W) {
    // An empty word would match anywhere, so settings without a designator would make each time
    // look like a morning one.
    if (W.empty() || Text.size() - Pos < W.size()) return false;
    if (CompareNoCase(Text.substr(Pos, W.size()), W) != 0) return false;
    Pos += W.size();
    return true;
  }
};

enum class TDateOrder { MDY, DMY, YMD };

// The first day, month or year letter decides: "dd.MM.yyyy" gives DMY and "yyyy-MM-dd" gives YMD.
// A format with none of them falls back to MDY.
TDateOrder DateOrderOf(std::string_view ShortDateFormat) {
  for (char c : ShortDateFormat) {
    switch (UpperAscii(c)) {
      case 'D':
        return TDateOrder::DMY;
      case 'Y':
        return TDateOrder::YMD;
      case 'M':
        return TDateOrder::MDY;
      default:
        break;
    }
  }
  return TDateOrder::MDY;
}

bool ScanDate(TScanner& S, TDateTime& Value, const TFormatSettings& Settings) {
  int32_t n[3] = {0, 0, 0}, digits[3] = {0, 0, 0};
  S.SkipBlanks();
  if (!S.Number(n[0], digits[0])) return false;
  S.SkipBlanks();
  if (!S.Char(Settings.DateSeparator)) return false;
  S.SkipBlanks();
  if (!S.Number(n[1], digits[1])) return false;
  size_t afterTwo = S.Pos;
  S.SkipBlanks();
  int count = 2;
  if (S.Char(Settings.DateSeparator)) {
    S.SkipBlanks();
    if (!S.Number(n[2], digits[2])) return false;
    count = 3;
  } else {
    // Hands back the blanks skipped in search of a second separator, leaving the scanner right
    // behind the second number.
    S.Pos = afterTwo;
  }
  int32_t year = 0, month = 0, day = 0, yearDigits = 4;
  TDateOrder order = DateOrderOf(Settings.ShortDateFormat);
  // Without a year, the YMD order reads month before day, as MDY does. yearDigits keeps its 4, so
  // the current year is not sent through the century window.
  if (count == 2) {
    year = CurrentYear();
    if (order == TDateOrder::DMY) {
      day = n[0], month = n[1];
    } else {
      month = n[0], day = n[1];
    }
  } else if (order == TDateOrder::DMY) {
    day = n[0], month = n[1], year = n[2], yearDigits = digits[2];
  } else if (order == TDateOrder::YMD) {
    year = n[0], month = n[1], day = n[2], yearDigits = digits[0];
  } else {
    month = n[0], day = n[1], year = n[2], yearDigits = digits[2];
  }
  // The number of typed digits counts, not the value: "24" is placed in a century, but "0024"
  // stays the year 24.
  if (yearDigits <= 2)
    year = ApplyCenturyWindow(year, CurrentYear(), Settings.TwoDigitYearCenturyWindow);
  return TryEncodeDate(year, month, day, Value);
}

// 0 none, 1 morning, 2 afternoon.
int ScanAmPm(TScanner& S, const TFormatSettings& Settings) {
  // The regional designators are tried first, and the plain English ones are accepted under any
  // settings.
  if (S.Word(Settings.TimeAMString) || S.Word("AM")) return 1;
  if (S.Word(Settings.TimePMString) || S.Word("PM")) return 2;
  return 0;
}

bool ScanTime(TScanner& S, TDateTime& Value, const TFormatSettings& Settings) {
  S.SkipBlanks();
  // The designator may stand before the hour or after the time; the second look is made only when
  // the first found none.
  int ampm = ScanAmPm(S, Settings);
  S.SkipBlanks();
  int32_t hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
  if (!S.Number(hour, digits)) return false;
  bool hasMinute = false;
  if (S.Char(Settings.TimeSeparator)) {
    if (!S.Number(minute, digits)) return false;
    hasMinute = true;
    if (S.Char(Settings.TimeSeparator)) {
      if (!S.Number(second, digits)) return false;
      // The digits after the decimal separator are a count of milliseconds, not a fraction: ".5"
      // is 5 ms.
      if (S.Char(Settings.DecimalSeparator) && !S.Number(msec, digits)) return false;
    }
  }
  S.SkipBlanks();
  if (ampm == 0) {
    ampm = ScanAmPm(S, Settings);
    S.SkipBlanks();
  }
  // A bare number is no time: "7" fails, while "7 PM" is accepted.
  if (!hasMinute && ampm == 0) return false;
  if (ampm != 0) {
    // 12 AM becomes 0, 12 PM becomes 12 and 7 PM becomes 19, while 13 PM is refused. Minutes,
    // seconds and milliseconds are checked by TryEncodeTime.
    if (hour > 12) return false;
    if (hour == 12) hour = 0;
    if (ampm == 2) hour += 12;
  }
  return TryEncodeTime(hour, minute, second, msec, Value);
}

}  // namespace

bool TryStrToDate(std::string_view Text, TDateTime& Value, const TFormatSettings& Settings) {
  TScanner s{Text};
  TDateTime date = 0;
  if (!ScanDate(s, date, Settings)) return false;
  s.SkipBlanks();
  if (!s.AtEnd()) return false;
  Value = date;
  return true;
}

bool TryStrToTime(std::string_view Text, TDateTime& Value, const TFormatSettings& Settings) {
  TScanner s{Text};
  TDateTime time = 0;
  // ScanTime has already skipped trailing blanks, so what remains here is an error.
  if (!ScanTime(s, time, Settings) || !s.AtEnd()) return false;
  Value = time;
  return true;
}

bool TryStrToDateTime(std::string_view Text, TDateTime& Value, const TFormatSettings& Settings) {
  TScanner s{Text};
  TDateTime date = 0, time = 0;
  if (ScanDate(s, date, Settings)) {
    s.SkipBlanks();
    // Once a date has been read, bad text behind it fails the whole call. The time-only reading
    // below is tried when no date could be read, and starts again from the beginning of the text.
    if (!s.AtEnd() && (!ScanTime(s, time, Settings) || !s.AtEnd())) return false;
    Value = CombineDateTime(date, time);
    return true;
  }
  return TryStrToTime(Text, Value, Settings);
}

TDateTime StrToDate(std::string_view Text, const TFormatSettings& Settings) {
  TDateTime value = 0;
  if (!TryStrToDate(Text, value, Settings))
    throw EConvertError("'" + std::string(Text) + "' is not a valid date");
  return value;
}

std::string DateToStr(TDateTime Value, const TFormatSettings& Settings) {
  return FormatDateTime(Settings.ShortDateFormat, Value, Settings);
}

int32_t CurrentYear() {
  int32_t year = 0, month = 0, day = 0;
  DecodeDate(Now(), year, month, day);
  return year;
}

int32_t ApplyCenturyWindow(int32_t Year, int32_t CurrentYear, int32_t Window) {
  // With 2024 and a window of 50, the start is 1974 and 1900 is added: 80 gives 1980, while 30
  // gives 1930, which lies before the start and becomes 2030. With a window of 0, 2000 is added
  // and 30 gives 2030 directly.
  int32_t start = CurrentYear - Window;
  Year += start / 100 * 100;
  if (Window > 0 && Year < start) Year += 100;
  return Year;
}

}  // namespace zplat
