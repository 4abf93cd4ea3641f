/*
 * Checks the component's conversions between values and SQL literal text, in both directions.
 * Fixed examples pin down the exact spelling and the error messages, then random values are
 * written and read back to show that nothing is lost beyond a small tolerance for floating point
 * numbers. The helpers are called through a const reference, so the tests change no setting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "components/engine/components_unit.h"
#include "components/engine/zeltim_engine.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"

namespace zeltim {
namespace {

using zplat::EncodeDate;
using zplat::EncodeTime;

TEST(LiteralHelpers, Examples) {
  const TZELTIMEngine& e = *EngineComponent();
  // Control characters leave the quotes as #code joined with a plus sign. Text that starts with
  // one still opens with an empty literal, but text that ends with one gets no empty literal after
  // it.
  struct {
    std::string Text, Quoted;
  } quoted[] = {
      {"a\nb", "'a'+#10+'b'"},
      {"\na", "''+#10+'a'"},
      {"a\n", "'a'+#10"},
      {"", "''"},
      {"O'Neil", "'O''Neil'"},
      {"first\r\nsecond", "'first'+#13+#10+'second'"},
      {"Şükrü İğdır", "'Şükrü İğdır'"},  // UTF-8 in and out
  };
  for (const auto& c : quoted) EXPECT_EQ(e.QuotedSQLStr(c.Text), c.Quoted) << c.Text;

  // The flag chooses the 24-hour form; without it, five past midnight reads 12:05 AM. Seconds are
  // left out when they are zero.
  EXPECT_EQ(e.TimeToAnsiStr(EncodeTime(0, 5, 0, 0), false), "12:05 AM");
  EXPECT_EQ(e.TimeToAnsiStr(EncodeTime(13, 30, 15, 250), true), "13:30:15.250");
  EXPECT_EQ(e.TimeToAnsiStr(EncodeTime(13, 30, 0, 0), true), "13:30");
  EXPECT_EQ(e.TimeToAnsiStr(EncodeTime(13, 30, 0, 0), false), "01:30 PM");
  EXPECT_EQ(e.DateToAnsiStr(EncodeDate(999, 2, 9)), "0999-02-09");
  EXPECT_EQ(e.DateTimeToAnsiStr(EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 1, 0), true),
            "2024-12-31 23:59:01");
  EXPECT_EQ(e.BooleanToAnsiStr(true), "True");
  EXPECT_TRUE(e.AnsiStrToBoolean("tRuE"));
  EXPECT_FALSE(e.AnsiStrToBoolean("FALSE"));
  EXPECT_EQ(e.FloatToAnsiStr(2.5), "2.5");
  // Currency is an integer count of ten-thousandths, so 12345 is 1.2345 and -7.25 reads back as
  // -72500.
  EXPECT_EQ(e.CurrToAnsiStr(12345), "1.2345");
  EXPECT_EQ(e.AnsiStrToCurr("-7.25"), -72500);

  struct {
    std::function<void()> Read;
    const char* Message;
  } errors[] = {
      {[&] { e.AnsiStrToBoolean("evet"); }, "'evet' is not a valid boolean"},
      {[&] { e.AnsiStrToDate("2024-13-01"); }, "'2024-13-01' is not a valid date"},
      {[&] { e.AnsiStrToTime("25:00"); }, "'25:00' is not a valid time"},
      {[&] { e.AnsiStrToDateTime("x y"); }, "'x y' is not a valid date and time"},
      {[&] { e.AnsiStrToFloat("1,5x"); }, "'1,5x' is not a valid floating point value"},
  };
  for (const auto& c : errors) {
    try {
      c.Read();
      // Reached only when the call returned without throwing, which would otherwise pass
      // unnoticed.
      ADD_FAILURE() << c.Message;
    } catch (const zplat::Exception& x) {
      EXPECT_STREQ(x.what(), c.Message);
    }
  }
}

TEST(LiteralHelpers, RandomValuesReadBackEqual) {
  const TZELTIMEngine& e = *EngineComponent();
  // The fixed seed repeats the same sequence of values, so a failure can be reproduced.
  std::mt19937_64 random(20261212);
  auto pick = [&](int64_t Low, int64_t High) {
    return std::uniform_int_distribution<int64_t>(Low, High)(random);
  };
  for (int i = 0; i < 2000; ++i) {
    int32_t year = int32_t(pick(1, 9999)), month = int32_t(pick(1, 12));
    // The upper limit depends on year and month, so 29 February comes up only in leap years.
    int32_t day = int32_t(pick(1, zplat::DaysInMonth(year, month)));
    int32_t hour = int32_t(pick(0, 23)), minute = int32_t(pick(0, 59));
    int32_t second = int32_t(pick(0, 59));
    // Milliseconds are written only beside seconds that are not 0.
    int32_t msec = second == 0 ? 0 : int32_t(pick(0, 999));
    zplat::TDateTime date = EncodeDate(year, month, day);
    zplat::TDateTime time = EncodeTime(hour, minute, second, msec);
    bool military = pick(0, 1) == 1;
    // Before 1899-12-30 the fraction is negative too.
    zplat::TDateTime moment = date >= 0 ? date + time : date - time;
    SCOPED_TRACE(e.DateTimeToAnsiStr(moment, military));

    EXPECT_EQ(e.AnsiStrToDate(e.DateToAnsiStr(date)), date);
    // Times are compared as 24-hour text, not as doubles, whose last bits may differ after
    // parsing.
    EXPECT_EQ(e.TimeToAnsiStr(e.AnsiStrToTime(e.TimeToAnsiStr(time, military)), true),
              e.TimeToAnsiStr(time, true));
    // Decoding must undo the sign rule as well: day -1 at 06:00 is stored as -1.25, and has to
    // come back as 1899-12-29 06:00.
    zplat::TDateTime both = e.AnsiStrToDateTime(e.DateTimeToAnsiStr(moment, military));
    int32_t y, mo, d, h, mi, s, ms;
    zplat::DecodeDate(both, y, mo, d);
    zplat::DecodeTime(both, h, mi, s, ms);
    EXPECT_EQ((std::vector<int32_t>{y, mo, d, h, mi, s, ms}),
              (std::vector<int32_t>{year, month, day, hour, minute, second, msec}));

    // In ten-thousandths, this reaches up to 9,999,999,999.9999 on either side of zero.
    TCurrency money = pick(-99'999'999'999'999, 99'999'999'999'999);
    EXPECT_EQ(e.AnsiStrToCurr(e.CurrToAnsiStr(money)), money);

    double mantissa = std::uniform_real_distribution<double>(-10, 10)(random);
    // Scaling by a power of two spreads the values over very small and very large magnitudes, up
    // to 10 times 2 to the 300th.
    double value = std::ldexp(mantissa, int(pick(-300, 300)));
    double back = e.AnsiStrToFloat(e.FloatToAnsiStr(value));
    // The tolerance is relative to the value, because a fixed one would be meaningless across such
    // a range.
    EXPECT_LE(std::fabs(back - value), std::fabs(value) * 1e-14) << e.FloatToAnsiStr(value);
  }
}

}  // namespace
}  // namespace zeltim
