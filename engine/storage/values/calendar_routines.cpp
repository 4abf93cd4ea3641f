/*
 * Turns dates into whole day numbers for the day of the year and ISO weeks, and splits millisecond
 * intervals. The week functions build on each other: NewYearDayNumber gives 1 January,
 * FirstISOWeekStartDay moves from there to the Monday of week 1, and ISOWeekOfYear counts from
 * that Monday. DATE_DELTA converts between day numbers and date-time values.
 */
#include "engine/storage/values/calendar_routines.h"

namespace zeltim {

namespace {

using zplat::DATE_DELTA;
using zplat::MSECS_PER_DAY;

int32_t DayNumberOf(zplat::TDateTime Date) {
  int32_t dayNumber = 0, msecs = 0;
  zplat::DateTimeToDayAndMSecs(Date, dayNumber, msecs);
  return dayNumber;
}

// Day number of 1 January. Years 0 and 10000 lie just outside the calendar's range but are
// needed for the weeks around its ends; year 0 is a leap year in the proleptic calendar.
int32_t NewYearDayNumber(int32_t Year) {
  if (Year < 0) Year = 0;
  if (Year > 10000) Year = 10000;
  int32_t dayNumber = 0;
  if (Year == 0) {
    zplat::TryEncodeDayNumber(1, 1, 1, dayNumber);
    return dayNumber - 366;
  }
  if (Year == 10000) {
    zplat::TryEncodeDayNumber(9999, 1, 1, dayNumber);
    // 9999 is not a leap year, hence 365.
    return dayNumber + 365;
  }
  zplat::TryEncodeDayNumber(Year, 1, 1, dayNumber);
  return dayNumber;
}

int32_t FirstISOWeekStartDay(int32_t Year) {
  const int32_t newYear = NewYearDayNumber(Year);
  const int32_t weekday = MondayBasedDayOfWeek(newYear - DATE_DELTA);
  // Weekday 5 adds 3 days and gives 4 January, which is kept; weekday 4 adds 4 and gives 5
  // January, so week 1 began a week earlier.
  const int32_t firstMonday = newYear + (8 - weekday) % 7;
  // The week of 4 January: the first Monday when it is 4 January or earlier.
  return firstMonday - newYear <= 3 ? firstMonday : firstMonday - 7;
}

constexpr int64_t MSECS_PER_HOUR = 3600000;
constexpr int64_t MSECS_PER_MINUTE = 60000;
constexpr int64_t MSECS_PER_SECOND = 1000;

}  // namespace

// A Monday arrives as 2 and gives 7 % 7 + 1 = 1; a Sunday arrives as 1 and gives 6 + 1 = 7.
int32_t MondayBasedDayOfWeek(zplat::TDateTime Date) { return (zplat::DayOfWeek(Date) + 5) % 7 + 1; }

int32_t DayNumberInYear(zplat::TDateTime Date) {
  const int32_t dayNumber = DayNumberOf(Date);
  int32_t year = 0, month = 0, day = 0;
  zplat::DecodeDayNumber(dayNumber, year, month, day);
  return dayNumber - NewYearDayNumber(year) + 1;
}

zplat::TDateTime FirstISOWeekStart(int32_t Year) { return FirstISOWeekStartDay(Year) - DATE_DELTA; }

int32_t ISOWeekOfYear(zplat::TDateTime Date) {
  const int32_t dayNumber = DayNumberOf(Date);
  int32_t year = 0, month = 0, day = 0;
  zplat::DecodeDayNumber(dayNumber, year, month, day);
  // Next year's week 1 is tried first because it can begin in December: 31 December 2019 is in the
  // week from 30 December, week 1 of 2020.
  int32_t start = FirstISOWeekStartDay(year + 1);
  if (dayNumber < start) {
    start = FirstISOWeekStartDay(year);
    if (dayNumber < start) start = FirstISOWeekStartDay(year - 1);
  }
  const int32_t days = dayNumber - start + 1;
  // Rounds up to whole weeks: 1 January 2021 is day 369 from 30 December 2019, so 52 + 1 = 53.
  return days / 7 + (days % 7 != 0 ? 1 : 0);
}

// 90061001 gives 0 years and 1 for each smaller part; a negative count gives parts that are
// negative or 0.
int64_t MSecsWholeYears(int64_t MSecs) { return MSecs / MSECS_PER_YEAR; }
int64_t MSecsRemainingDays(int64_t MSecs) { return MSecs % MSECS_PER_YEAR / MSECS_PER_DAY; }
int64_t MSecsRemainingHours(int64_t MSecs) {
  return MSecs % MSECS_PER_YEAR % MSECS_PER_DAY / MSECS_PER_HOUR;
}
int64_t MSecsRemainingMinutes(int64_t MSecs) {
  return MSecs % MSECS_PER_YEAR % MSECS_PER_DAY % MSECS_PER_HOUR / MSECS_PER_MINUTE;
}
int64_t MSecsRemainingSeconds(int64_t MSecs) {
  return MSecs % MSECS_PER_YEAR % MSECS_PER_DAY % MSECS_PER_HOUR % MSECS_PER_MINUTE /
         MSECS_PER_SECOND;
}
int64_t MSecsRemainingMSecs(int64_t MSecs) {
  return MSecs % MSECS_PER_YEAR % MSECS_PER_DAY % MSECS_PER_HOUR % MSECS_PER_MINUTE %
         MSECS_PER_SECOND;
}

}  // namespace zeltim
