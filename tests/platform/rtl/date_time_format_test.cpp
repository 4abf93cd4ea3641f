/*
 * Tests how dates and times are written through a pattern and read from typed text, with tables of
 * inputs and written-out results. In the readers' tables a year of 0 or a count of -1 marks a text
 * that must be refused. Settings objects supply the separators and the order of day, month and
 * year; calls without one rely on the defaults.
 */
#include "platform/rtl/date_time_format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zplat {
namespace {

TDateTime At(int32_t Y, int32_t Mo, int32_t D, int32_t H, int32_t Mi, int32_t S, int32_t Ms) {
  return EncodeDate(Y, Mo, D) + EncodeTime(H, Mi, S, Ms);
}

TEST(FormatDateTime, PatternElements) {
  TFormatSettings us;
  TFormatSettings dotted;
  // In a pattern / and : stand for the separators of the settings, so "dd/mm/yyyy hh:nn" comes out
  // as 07.03.2024 15.04 here.
  dotted.DateSeparator = '.';
  dotted.TimeSeparator = '.';
  const TDateTime afternoon = At(2024, 3, 7, 15, 4, 5, 6);
  const struct {
    const TFormatSettings& Settings;
    const char* Format;
    TDateTime Value;
    const char* Text;
  } cases[] = {
      {us, "yyyy-mm-dd hh:nn:ss.zzz", afternoon, "2024-03-07 15:04:05.006"},
      {us, "m/d/yy h:n:s.z", afternoon, "3/7/24 15:4:5.6"},
      {us, "hh:mm:ss", afternoon, "15:04:05"},  // mm after an hour is minutes
      {us, "hh:mm:ss.zzz ampm", afternoon, "03:04:05.006 PM"},
      {us, "h:mm am/pm", afternoon, "3:04 pm"},
      {us, "HH:NN A/P", At(2024, 3, 7, 0, 30, 0, 0), "12:30 A"},
      {us, "hh:nn AMPM", At(2024, 3, 7, 12, 0, 0, 0), "12:00 PM"},
      {us, "dddd, mmmm d (ddd mmm)", afternoon, "Thursday, March 7 (Thu Mar)"},
      {us, "'yyyy' \"hh\" yyyy", afternoon, "yyyy hh 2024"},
      {us, "yyyy-mm-dd", At(999, 1, 1, 0, 0, 0, 0), "0999-01-01"},
      {us, "yy/mm/dd", At(1, 1, 1, 0, 0, 0, 0), "01/01/01"},
      {dotted, "dd/mm/yyyy hh:nn", afternoon, "07.03.2024 15.04"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.Format, c.Value, c.Settings), c.Text);
}

TEST(ApplyCenturyWindow, PlacesTwoDigitYears) {
  // The hundred years start at the current year less the window: 2026 - 50 gives 1976 to 2075, so
  // 30 becomes 2030 and 80 becomes 1980.
  EXPECT_EQ(ApplyCenturyWindow(30, 2026, 50), 2030);
  EXPECT_EQ(ApplyCenturyWindow(80, 2026, 50), 1980);
  EXPECT_EQ(ApplyCenturyWindow(24, 2026, 50), 2024);
  EXPECT_EQ(ApplyCenturyWindow(50, 2000, 50), 1950);
  EXPECT_EQ(ApplyCenturyWindow(49, 2000, 50), 2049);
  EXPECT_EQ(ApplyCenturyWindow(80, 2026, 0), 2080);  // no window: the current century
}

TEST(RegionalReaders, Dates) {
  TFormatSettings us;  // M/d/yyyy
  TFormatSettings german;
  german.ShortDateFormat = "dd.MM.yyyy";
  german.DateSeparator = '.';
  TFormatSettings iso;
  iso.ShortDateFormat = "yyyy-MM-dd";
  iso.DateSeparator = '-';
  const int32_t window = us.TwoDigitYearCenturyWindow;
  // Expected years are derived from the clock so that the table stays valid as years pass. For
  // 2026 and a window of 50 the start is 1976, and 1976 + (24 - 76 + 100) % 100 gives 2024.
  const int32_t thisYear = CurrentYear();
  // The year of two digits lands in [thisYear - window, thisYear - window + 99].
  const int32_t expected24 = thisYear - window + (24 - (thisYear - window) % 100 + 100) % 100;
  const struct {
    const TFormatSettings& Settings;
    const char* Text;
    int32_t Y, M, D;  // Y 0: rejected
  } cases[] = {
      {us, "3/7/2024", 2024, 3, 7},
      {us, " 3 / 7 / 2024 ", 2024, 3, 7},
      {us, "3/7/24", expected24, 3, 7},
      {us, "3/7", thisYear, 3, 7},
      {us, "2/29/2023", 0, 0, 0},
      {us, "13/7/2024", 0, 0, 0},
      {us, "3-7-2024", 0, 0, 0},
      {us, "3/7/2024x", 0, 0, 0},
      {us, "", 0, 0, 0},
      {german, "07.03.2024", 2024, 3, 7},
      {iso, "2024-03-07", 2024, 3, 7},
  };
  for (const auto& c : cases) {
    TDateTime value = -1;
    bool ok = TryStrToDate(c.Text, value, c.Settings);
    ASSERT_EQ(ok, c.Y != 0) << c.Text;
    if (ok) {
      EXPECT_EQ(value, EncodeDate(c.Y, c.M, c.D)) << c.Text;
    }
  }
}

TEST(RegionalReaders, TimesAndDateTimes) {
  // Counts are milliseconds since midnight: 15:04 is 904 minutes, or 54240000. The digits after
  // the point are a millisecond count, not a fraction, so "05.6" adds 5006. An hour alone is
  // accepted only with an AM or PM mark.
  const struct {
    const char* Text;
    int32_t MSecs;  // -1: rejected
  } times[] = {
      {"15:04", 54240000},
      {"15:04:05.6", 54245006},
      {"3:04 PM", 54240000},
      {"12:30 am", 1800000},
      {"PM 12:30", 45000000},
      {"10 AM", 36000000},
      {"10", -1},
      {"13:00 PM", -1},
      {"25:00", -1},
      {"10:60", -1},
      {"10:30 XM", -1},
  };
  for (const auto& t : times) {
    TDateTime value = 0;
    bool ok = TryStrToTime(t.Text, value);
    ASSERT_EQ(ok, t.MSecs >= 0) << t.Text;
    if (ok) {
      // The value is a fraction of a day held in a double, so scaling it back may miss the whole
      // millisecond by a little.
      EXPECT_EQ(std::lround(value * MSECS_PER_DAY), t.MSecs) << t.Text;
    }
  }
  TDateTime value = 0;
  ASSERT_TRUE(TryStrToDateTime("3/7/2024 15:04", value));
  EXPECT_EQ(value, At(2024, 3, 7, 15, 4, 0, 0));
  ASSERT_TRUE(TryStrToDateTime("3/7/2024", value));
  EXPECT_EQ(value, EncodeDate(2024, 3, 7));
  // Without a date the result is the bare time fraction, which lies on day zero, 1899-12-30.
  ASSERT_TRUE(TryStrToDateTime("15:04", value));
  EXPECT_EQ(value, EncodeTime(15, 4, 0, 0));
  EXPECT_FALSE(TryStrToDateTime("3/7/2024 x", value));
}

}  // namespace
}  // namespace zplat
