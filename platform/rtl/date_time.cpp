/*
 * Converts date-time values to and from calendar and clock parts, with a day number and the
 * milliseconds of the day as the form in between. Decoding and the weekday go through
 * DateTimeToDayAndMSecs, so they share its rounding to whole milliseconds. The Try functions check
 * ranges and leave their output alone on failure; EncodeDate and EncodeTime turn that failure into
 * an exception. Now builds its value from the same day number and milliseconds.
 */
#include "platform/rtl/date_time.h"

#include <cmath>
#include <ctime>

#include "platform/rtl/exceptions.h"

namespace zplat {

bool IsLeapYear(int32_t Year) { return (Year % 4 == 0) && (Year % 100 != 0 || Year % 400 == 0); }

int32_t DaysInMonth(int32_t Year, int32_t Month) {
  static const int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Guards the table index, and makes each day of an invalid month fail the range check in
  // TryEncodeDayNumber.
  if (Month < 1 || Month > 12) return 0;
  return days[Month - 1] + (Month == 2 && IsLeapYear(Year) ? 1 : 0);
}

// Days from civil (Howard Hinnant's algorithm), shifted so 0001-01-01 is day 1.
bool TryEncodeDayNumber(int32_t Year, int32_t Month, int32_t Day, int32_t& DayNumber) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
      Day > DaysInMonth(Year, Month)) {
    return false;
  }
  // Years are counted from March here, so the leap day falls at the end of a year and January and
  // February belong to the previous one.
  int64_t y = Year - (Month <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (Month + 9) % 12;
  // Days before the month, with March as 0: mp 1 gives 155 / 5 = 31 for April, mp 2 gives 308 / 5
  // = 61 for May.
  int64_t doy = (153 * mp + 2) / 5 + Day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days. For 0001-01-01, y is 0 and doy is 306, so this gives 306 -
  // 719468 = -719162, and the next line makes it day 1.
  int64_t daysFromEpoch = era * 146097 + doe - 719468;       // days since 1970-01-01
  DayNumber = static_cast<int32_t>(daysFromEpoch + 719163);  // 1970-01-01 is day 719163
  return true;
}

void DecodeDayNumber(int32_t DayNumber, int32_t& Year, int32_t& Month, int32_t& Day) {
  int64_t z = int64_t(DayNumber) - 719163 + 719468;
  // Division truncates toward zero, so a negative z is shifted first to round down. That keeps doe
  // within 0 to 146096 for day numbers below -305 too.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term keeps the final day of an era,
  // 146096, in year 399 instead of 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  Year = static_cast<int32_t>(y + (m <= 2 ? 1 : 0));
  Month = static_cast<int32_t>(m);
  Day = static_cast<int32_t>(d);
}

bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, TDateTime& Date) {
  int32_t dayNumber = 0;
  if (!TryEncodeDayNumber(Year, Month, Day, dayNumber)) return false;
  // DATE_DELTA is the day number of 1899-12-30, so that date becomes 0 and earlier dates become
  // negative.
  Date = dayNumber - DATE_DELTA;
  return true;
}

TDateTime EncodeDate(int32_t Year, int32_t Month, int32_t Day) {
  TDateTime result = 0;
  if (!TryEncodeDate(Year, Month, Day, result))
    throw EConvertError("Invalid argument to date encode");
  return result;
}

void DecodeDate(TDateTime Date, int32_t& Year, int32_t& Month, int32_t& Day) {
  int32_t dayNumber = 0, msecs = 0;
  // The split rounds to milliseconds, so a time less than half a millisecond before midnight can
  // yield the neighbouring day.
  DateTimeToDayAndMSecs(Date, dayNumber, msecs);
  DecodeDayNumber(dayNumber, Year, Month, Day);
}

bool TryEncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec, TDateTime& Time) {
  // Hour 24 and second 60 are refused, which keeps the result at 0 or more and below 1; 06:00
  // gives 0.25.
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 ||
      MSec > 999) {
    return false;
  }
  Time = (Hour * 3600000.0 + Min * 60000.0 + Sec * 1000.0 + MSec) / MSECS_PER_DAY;
  return true;
}

TDateTime EncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec) {
  TDateTime result = 0;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, result))
    throw EConvertError("Invalid argument to time encode");
  return result;
}

void DecodeTime(TDateTime Time, int32_t& Hour, int32_t& Min, int32_t& Sec, int32_t& MSec) {
  int32_t dayNumber = 0, msecs = 0;
  DateTimeToDayAndMSecs(Time, dayNumber, msecs);
  Hour = msecs / 3600000;
  Min = msecs / 60000 % 60;
  Sec = msecs / 1000 % 60;
  MSec = msecs % 1000;
}

int32_t DayOfWeek(TDateTime Date) {
  int32_t dayNumber = 0, msecs = 0;
  DateTimeToDayAndMSecs(Date, dayNumber, msecs);
  // Day 1 (0001-01-01) was a Monday.
  int32_t r = dayNumber % 7;
  // The remainder takes the sign of the day number, so days before day 1 need lifting into 0 to 6.
  // Day 693594 leaves 6, which returns 7, a Saturday.
  if (r < 0) r += 7;
  return r + 1;
}

void DateTimeToDayAndMSecs(TDateTime Value, int32_t& DayNumber, int32_t& MSecs) {
  // The fraction of a negative date-time value is still a time of day forward from its
  // day (-1.25 is 1899-12-29 06:00), so the day is the integral part and the time its
  // absolute fraction.
  double day = std::trunc(Value);
  double ms = std::round(std::fabs(Value - day) * MSECS_PER_DAY);
  int64_t msecs = static_cast<int64_t>(ms);
  int64_t days = static_cast<int64_t>(day);
  // Rounding can fill up the whole day: 1.9999999999 gives 86400000 ms and becomes day 2 at 0 ms.
  // Without the carry, DecodeTime would report hour 24.
  if (msecs >= MSECS_PER_DAY) {
    days += Value < 0 ? -1 : 1;
    msecs -= MSECS_PER_DAY;
  }
  DayNumber = static_cast<int32_t>(days + DATE_DELTA);
  MSecs = static_cast<int32_t>(msecs);
}

TDateTime DayAndMSecsToDateTime(int32_t DayNumber, int32_t MSecs) {
  double day = double(DayNumber) - DATE_DELTA;
  double fraction = double(MSecs) / MSECS_PER_DAY;
  // Mirrors the split above: day -1 with 21600000 ms becomes -1.25, not -0.75.
  return day < 0 ? day - fraction : day + fraction;
}

TDateTime CombineDateTime(TDateTime Date, TDateTime Time) {
  return Date < 0 ? Date - Time : Date + Time;
}

TDateTime Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  int32_t dayNumber = 0;
  TryEncodeDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, dayNumber);
  // A leap second (tm_sec 60) is counted as the last second of its minute.
  int32_t sec = local.tm_sec > 59 ? 59 : local.tm_sec;
  int32_t msecs = ((local.tm_hour * 60 + local.tm_min) * 60 + sec) * 1000 +
                  static_cast<int32_t>(now.tv_nsec / 1000000);
  return DayAndMSecsToDateTime(dayNumber, msecs);
}

TDateTime Today() { return std::floor(Now()); }

}  // namespace zplat
