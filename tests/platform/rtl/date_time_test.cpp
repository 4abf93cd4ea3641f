#include "platform/rtl/date_time.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace zplat {
namespace {

TEST(DateTime, DayNumbersMatchOrdinalDays) {
  // Day numbers equal Python's date.toordinal().
  const struct {
    int32_t Y, M, D, Ordinal;
  } cases[] = {{1, 1, 1, 1},          {1899, 12, 30, 693594}, {1970, 1, 1, 719163},
               {2000, 2, 29, 730179}, {2024, 3, 1, 738946},   {9999, 12, 31, 3652059}};
  for (const auto& c : cases) {
    int32_t n = 0;
    ASSERT_TRUE(TryEncodeDayNumber(c.Y, c.M, c.D, n));
    EXPECT_EQ(n, c.Ordinal);
    int32_t y, m, d;
    DecodeDayNumber(n, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.Y * 10000 + c.M * 100 + c.D);
  }
  int32_t n = 0;
  EXPECT_FALSE(TryEncodeDayNumber(2023, 2, 29, n));
  EXPECT_FALSE(TryEncodeDayNumber(0, 1, 1, n));
  EXPECT_FALSE(TryEncodeDayNumber(10000, 1, 1, n));
}

TEST(DateTime, DateTimeValues) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 12)), 7);  // a Saturday
  int32_t h, mi, s, ms;
  DecodeTime(EncodeDate(2020, 1, 1) + EncodeTime(13, 45, 30, 250), h, mi, s, ms);
  EXPECT_EQ(h * 10000000 + mi * 100000 + s * 1000 + ms, 134530250);
  int32_t day, msecs;
  DateTimeToDayAndMSecs(-1.25, day, msecs);
  EXPECT_EQ(day, DATE_DELTA - 1);
  EXPECT_EQ(msecs, 6 * 3600000);
  EXPECT_EQ(DayAndMSecsToDateTime(day, msecs), -1.25);
  EXPECT_THROW((void)EncodeDate(2021, 13, 1), EConvertError);
}

}  // namespace
}  // namespace zplat
