/*
 * Compares the ISO week, Monday-based weekday and day-of-year routines with answers from Python,
 * first through a fixed table and then through a script run during the test. A walk over two
 * centuries needs no outside answers, because it checks rules that hold from one day to the next.
 * The other tests cover the Monday that opens week 1 and the split of a millisecond count into
 * units.
 */
#include "engine/storage/values/calendar_routines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/python_check.h"

namespace zeltim {
namespace {

// Checked with Python's datetime on this machine: date.isocalendar() for the week and the
// weekday, timetuple().tm_yday for the day of the year.
TEST(CalendarRoutines, AgreeWithPythonDatetime) {
  struct TCase {
    int32_t Year, Month, Day, Week, Weekday, DayOfYear;
  };
  // The rows sit on both sides of a change of ISO year. 2010-01-03 is a Sunday still in week 53 of
  // 2009 and the next day opens week 1, while 2018-12-31 is a Monday already in week 1 of 2019.
  const TCase cases[] = {
      {2004, 1, 1, 1, 4, 1},      {2004, 12, 31, 53, 5, 366}, {2009, 12, 28, 53, 1, 362},
      {2009, 12, 31, 53, 4, 365}, {2010, 1, 1, 53, 5, 1},     {2010, 1, 3, 53, 7, 3},
      {2010, 1, 4, 1, 1, 4},      {2010, 12, 31, 52, 5, 365}, {2015, 12, 31, 53, 4, 365},
      {2016, 1, 1, 53, 5, 1},     {2016, 1, 4, 1, 1, 4},      {2016, 12, 31, 52, 6, 366},
      {2018, 1, 1, 1, 1, 1},      {2018, 12, 29, 52, 6, 363}, {2018, 12, 31, 1, 1, 365},
      {2019, 12, 29, 52, 7, 363}, {2019, 12, 31, 1, 2, 365},  {2020, 1, 1, 1, 3, 1},
      {2020, 12, 31, 53, 4, 366}, {2021, 1, 1, 53, 5, 1},     {2021, 1, 3, 53, 7, 3},
      {2021, 1, 4, 1, 1, 4},      {2021, 12, 31, 52, 5, 365}, {2026, 12, 31, 53, 4, 365},
      {2027, 1, 1, 53, 5, 1},     {2027, 1, 4, 1, 1, 4},      {1, 1, 1, 1, 1, 1},
      {1, 1, 7, 1, 7, 7},         {9999, 12, 27, 52, 1, 361}, {9999, 12, 31, 52, 5, 365},
      {1899, 12, 29, 52, 5, 363}, {1899, 12, 30, 52, 6, 364}, {1900, 3, 1, 9, 4, 60},
      {2000, 2, 29, 9, 2, 60},    {2000, 12, 31, 52, 7, 366}, {1600, 12, 31, 52, 7, 366},
      {1752, 9, 14, 37, 4, 258},
  };
  for (const auto& c : cases) {
    zplat::TDateTime date = zplat::EncodeDate(c.Year, c.Month, c.Day);
    // Midnight and 18:00 must give the same answers, so the time has to be cut off, not rounded.
    // 1899-12-29 has the value -1 and its 18:00 is -1.75, which rounding down would move to the
    // day before.
    for (double time : {0.0, 0.75}) {
      // A negative date-time value carries its time of day as a negative fraction.
      zplat::TDateTime value = date < 0 ? date - time : date + time;
      EXPECT_EQ(ISOWeekOfYear(value), c.Week) << c.Year << "-" << c.Month << "-" << c.Day;
      EXPECT_EQ(MondayBasedDayOfWeek(value), c.Weekday) << c.Year << "-" << c.Month;
      EXPECT_EQ(DayNumberInYear(value), c.DayOfYear) << c.Year << "-" << c.Month << "-" << c.Day;
    }
  }
}

// The weeks around every new year of the calendar, where ISO weeks change year, against
// Python's datetime run now: date.isocalendar() and timetuple().tm_yday.
TEST(CalendarRoutines, EveryNewYearAgreesWithPythonDatetime) {
  if (test::PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
  std::string output;
  ASSERT_TRUE(test::RunPython(
      "import datetime, sys\n"
      "out = []\n"
      "for y in range(1, 10000):\n"
      "  for m, days in ((1, range(1, 8)), (12, range(25, 32))):\n"
      "    for d in days:\n"
      "      x = datetime.date(y, m, d)\n"
      "      c = x.isocalendar()\n"
      "      out.append(\"%d %d %d %d %d %d\" % (y, m, d, c[1], c[2], x.timetuple().tm_yday))\n"
      "sys.stdout.write(\"\\n\".join(out))\n",
      output))
      << output.substr(0, 500);
  std::istringstream lines(output);
  int32_t year, month, day, week, weekday, dayOfYear;
  int checked = 0;
  while (lines >> year >> month >> day >> week >> weekday >> dayOfYear) {
    const zplat::TDateTime date = zplat::EncodeDate(year, month, day);
    ASSERT_EQ(ISOWeekOfYear(date), week) << year << "-" << month << "-" << day;
    ASSERT_EQ(MondayBasedDayOfWeek(date), weekday) << year << "-" << month << "-" << day;
    ASSERT_EQ(DayNumberInYear(date), dayOfYear) << year << "-" << month << "-" << day;
    ++checked;
  }
  // The loop also ends quietly at a token that is not a number, so the count has to prove that the
  // output was complete: 14 days in each of 9999 years, 139986 rows.
  EXPECT_EQ(checked, 9999 * 14);
}

TEST(CalendarRoutines, FirstISOWeekStart) {
  // date.fromisocalendar(year, 1, 1)
  struct TCase {
    int32_t Year, Month, Day, StartYear;
  };
  // Week 1 can start in the old year: 1 January 2015 is a Thursday, so its week starts on
  // 2014-12-29. 1 January 2021 is a Friday, so week 1 waits for 4 January.
  const TCase cases[] = {
      {1, 1, 1, 1},         {2010, 1, 4, 2010}, {2014, 12, 29, 2015}, {2018, 1, 1, 2018},
      {2019, 12, 30, 2020}, {2021, 1, 4, 2021}, {9999, 1, 4, 9999},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FirstISOWeekStart(c.StartYear), zplat::EncodeDate(c.Year, c.Month, c.Day))
        << c.StartYear;
  // The neighbours of the calendar's range: 0000-01-03 and 10000-01-03 are Mondays.
  EXPECT_EQ(FirstISOWeekStart(0), zplat::EncodeDate(1, 1, 1) - 366 + 2);
  // 9999-12-31 is a Friday, so the Monday comes three days later. For year 0 the count goes back
  // the 366 days of that leap year to a Saturday, then forward two.
  EXPECT_EQ(FirstISOWeekStart(10000), zplat::EncodeDate(9999, 12, 31) + 3);
}

// Every day of two centuries: the week goes up by one on Mondays only, starts again at 1 in
// the week of 4 January, and never passes 53.
TEST(CalendarRoutines, WeeksAdvanceOnMondays) {
  zplat::TDateTime first = zplat::EncodeDate(1900, 1, 1);
  zplat::TDateTime last = zplat::EncodeDate(2100, 12, 31);
  int32_t previous = ISOWeekOfYear(first);
  for (zplat::TDateTime date = first + 1; date <= last; date += 1) {
    int32_t week = ISOWeekOfYear(date);
    int32_t y = 0, m = 0, d = 0;
    zplat::DecodeDate(date, y, m, d);
    ASSERT_GE(week, 1);
    ASSERT_LE(week, 53);
    if (MondayBasedDayOfWeek(date) != 1) {
      ASSERT_EQ(week, previous) << y << "-" << m << "-" << d;
    } else {
      ASSERT_TRUE(week == previous + 1 || (week == 1 && previous >= 52)) << y << "-" << m;
    }
    // This pins the place of the restart, which the Monday rule leaves open. Going from 52 to 1 a
    // week too early would pass above, but 4 January would then fall in week 2.
    if (m == 1 && d == 4) {
      ASSERT_EQ(week, 1) << y;
    }
    previous = week;
  }
}

TEST(CalendarRoutines, MillisecondSplit) {
  struct TCase {
    int64_t MSecs, Years, Days, Hours, Minutes, Seconds, Rest;
  };
  // A year counts as 365 days, 31536000000 ms, so 366 days split into one year and one day, and
  // one millisecond less than a year leaves 364 days 23:59:59.999. The INT64_MAX row needs integer
  // arithmetic throughout, as a double would round its last digits from 807 to 808.
  const TCase cases[] = {
      {31536000000, 1, 0, 0, 0, 0, 0},
      {31622400000, 1, 1, 0, 0, 0, 0},  // 366 days
      {0, 0, 0, 0, 0, 0, 0},
      {999, 0, 0, 0, 0, 0, 999},
      {90061001, 0, 1, 1, 1, 1, 1},  // 1 day 1 h 1 min 1 s 1 ms
      {31535999999, 0, 364, 23, 59, 59, 999},
      {-90061001, 0, -1, -1, -1, -1, -1},  // divisions cut toward zero
      {INT64_MAX, 292471208, 247, 7, 12, 55, 807},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MSecsWholeYears(c.MSecs), c.Years) << c.MSecs;
    EXPECT_EQ(MSecsRemainingDays(c.MSecs), c.Days) << c.MSecs;
    EXPECT_EQ(MSecsRemainingHours(c.MSecs), c.Hours) << c.MSecs;
    EXPECT_EQ(MSecsRemainingMinutes(c.MSecs), c.Minutes) << c.MSecs;
    EXPECT_EQ(MSecsRemainingSeconds(c.MSecs), c.Seconds) << c.MSecs;
    EXPECT_EQ(MSecsRemainingMSecs(c.MSecs), c.Rest) << c.MSecs;
  }
}

}  // namespace
}  // namespace zeltim
