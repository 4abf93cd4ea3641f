/*
 * Tests the conversions between calendar dates, day numbers and TDateTime values. Day number 1 is
 * 0001-01-01, while a TDateTime counts days from 1899-12-30 and keeps the time of day in its
 * fraction. A table pins known dates, a random sample is compared with Python, and a walk over all
 * day numbers checks that no step is skipped. The last test covers times of day, above all before
 * day zero, where the fraction runs against the sign.
 */
#include "platform/rtl/date_time.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/rtl/exceptions.h"
#include "tests/support/python_check.h"

namespace zplat {
namespace {

TEST(DateTime, DayNumbersMatchOrdinalDays) {
  // Day numbers equal Python's date.toordinal(): fixed points, leap-rule edges and a random
  // sample over years 1 to 9999.
  const struct {
    int32_t Y, M, D, Ordinal;
  } cases[] = {{1899, 12, 30, 693594},  {1970, 1, 1, 719163},
               {2024, 3, 1, 738946},    {1, 1, 1, 1},
               {4, 2, 29, 1155},        {100, 2, 28, 36218},
               {100, 3, 1, 36219},      {134, 11, 3, 48884},
               {194, 11, 7, 70803},     {400, 2, 29, 145791},
               {416, 6, 9, 151736},     {632, 1, 3, 230470},
               {1346, 1, 28, 491279},   {1582, 10, 15, 577736},
               {1691, 12, 11, 617605},  {1815, 7, 24, 662754},
               {1900, 3, 1, 693655},    {2000, 2, 29, 730179},
               {2100, 2, 28, 766703},   {2400, 11, 7, 876528},
               {2745, 1, 4, 1002229},   {2753, 10, 19, 1005439},
               {3223, 2, 3, 1176845},   {3883, 5, 10, 1418001},
               {4086, 3, 4, 1492079},   {4218, 11, 6, 1540537},
               {5356, 2, 25, 1955929},  {5987, 8, 9, 2186562},
               {7825, 5, 15, 2857792},  {7979, 7, 23, 2914108},
               {8133, 8, 19, 2970383},  {8452, 11, 4, 3086973},
               {9243, 11, 13, 3375888}, {9846, 5, 23, 3595955},
               {9999, 12, 31, 3652059}};
  for (const auto& c : cases) {
    int32_t n = 0;
    ASSERT_TRUE(TryEncodeDayNumber(c.Y, c.M, c.D, n));
    EXPECT_EQ(n, c.Ordinal);
    int32_t y, m, d;
    DecodeDayNumber(n, y, m, d);
    // Packing the parts into one number compares them in a single check: 2024-03-01 becomes
    // 20240301.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.Y * 10000 + c.M * 100 + c.D);
  }
  int32_t n = 0;
  EXPECT_FALSE(TryEncodeDayNumber(2023, 2, 29, n));
  EXPECT_FALSE(TryEncodeDayNumber(0, 1, 1, n));
  EXPECT_FALSE(TryEncodeDayNumber(10000, 1, 1, n));
}

TEST(DateTime, DayNumbersAgreeWithPython) {
  // Python's date.toordinal(), date.fromordinal() and isoweekday() over random dates of years
  // 1 to 9999, days 29 to 31 drawn often so that the month lengths are tried.
  if (zeltim::test::PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
  // The fixed seed makes each run draw the same dates, so a reported mismatch can be reproduced.
  std::mt19937 random(1224);
  std::string lines;
  for (int i = 0; i < 20000; ++i) {
    int32_t y = int32_t(random() % 9999) + 1, m = int32_t(random() % 12) + 1;
    int32_t d = random() % 2 == 0 ? int32_t(random() % 3) + 29 : int32_t(random() % 31) + 1;
    int32_t n = -1;
    // A refused date is sent as -1, the value the script expects when Python raises ValueError.
    if (!TryEncodeDayNumber(y, m, d, n)) n = -1;
    lines += "E " + std::to_string(y) + " " + std::to_string(m) + " " + std::to_string(d) + " " +
             std::to_string(n) + "\n";
    // 3652059 is the number of 9999-12-31, the last date Python can represent.
    n = int32_t(random() % 3652059) + 1;
    DecodeDayNumber(n, y, m, d);
    // DayOfWeek counts from Sunday as 1 to Saturday as 7. The script maps isoweekday() to this
    // with % 7 + 1: Sunday 7 gives 1, Saturday 6 gives 7.
    lines += "D " + std::to_string(n) + " " + std::to_string(y) + " " + std::to_string(m) + " " +
             std::to_string(d) + " " + std::to_string(DayOfWeek(DayAndMSecsToDateTime(n, 0))) +
             "\n";
  }
  const char* script = R"(
import sys, datetime
bad = []
for line in sys.stdin:
    kind, *v = line.split()
    v = [int(x) for x in v]
    if kind == "E":
        try:
            want = datetime.date(v[0], v[1], v[2]).toordinal()
        except ValueError:
            want = -1
        if want != v[3]:
            bad.append(line.strip() + " python: %d" % want)
    else:
        date = datetime.date.fromordinal(v[0])
        want = [date.year, date.month, date.day, date.isoweekday() % 7 + 1]
        if want != v[1:]:
            bad.append(line.strip() + " python: %s" % want)
print("\n".join(bad[:20]))
sys.exit(1 if bad else 0)
)";
  std::string output;
  EXPECT_TRUE(zeltim::test::RunPython(script, output, lines)) << output;
}

TEST(DateTime, EveryDayNumberRoundTrips) {
  // Consecutive day numbers decode to consecutive calendar days and encode back.
  int32_t py = 1, pm = 1, pd = 0;
  // The previous day starts as 0 January of year 1, so the first number must decode to 1 January
  // to pass.
  for (int32_t n = 1; n <= 3652059; ++n) {
    int32_t y, m, d, back = 0;
    DecodeDayNumber(n, y, m, d);
    // This accepts a new month after any day, so it cannot notice a month that ends early; the
    // fixed dates and the Python comparison cover the month lengths.
    bool next = (y == py && m == pm && d == pd + 1) || (y == py && m == pm + 1 && d == 1) ||
                (y == py + 1 && m == 1 && d == 1);
    // ASSERT ends the test at the first break, where EXPECT could report millions of days.
    ASSERT_TRUE(next) << n;
    ASSERT_TRUE(TryEncodeDayNumber(y, m, d, back));
    ASSERT_EQ(back, n);
    py = y, pm = m, pd = d;
  }
}

TEST(DateTime, DateTimeValues) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 12)), 7);  // a Saturday
  int32_t h, mi, s, ms;
  DecodeTime(EncodeDate(2020, 1, 1) + EncodeTime(13, 45, 30, 250), h, mi, s, ms);
  EXPECT_EQ(h * 10000000 + mi * 100000 + s * 1000 + ms, 134530250);
  int32_t day, msecs;
  // The whole part gives the day and the size of the fraction gives the time, so -1.25 is 06:00 on
  // the day before day zero. Rounding down would give day -2 and 18:00.
  DateTimeToDayAndMSecs(-1.25, day, msecs);
  EXPECT_EQ(day, DATE_DELTA - 1);
  EXPECT_EQ(msecs, 6 * 3600000);
  EXPECT_EQ(DayAndMSecsToDateTime(day, msecs), -1.25);
  // Before 1899-12-30 a time is combined by subtraction, so the day stays the same.
  EXPECT_EQ(CombineDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0)), -1.25);
  EXPECT_EQ(CombineDateTime(0, EncodeTime(6, 0, 0, 0)), 0.25);
  int32_t y, mo, d;
  // Simply adding 0.99999... to a negative day would move the value towards zero and decode as 2
  // January.
  DecodeDate(CombineDateTime(EncodeDate(999, 1, 1), EncodeTime(23, 59, 59, 999)), y, mo, d);
  EXPECT_EQ(y * 10000 + mo * 100 + d, 9990101);
  EXPECT_THROW((void)EncodeDate(2021, 13, 1), EConvertError);
}

}  // namespace
}  // namespace zplat
