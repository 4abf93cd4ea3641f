/*
 * Checks the reading and writing of dates, times and numbers under a caller's format or decimal
 * character. The parsing tests compare the returned value or the message of the exception raised.
 * The native tests work on one value buffer that is converted in place, so the text is overwritten
 * by the native value and the other way round. There a rejected text gives false and a default
 * value, though one writer case still raises an exception.
 */
#include "engine/storage/values/formatted_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <span>
#include <string>

#include "engine/storage/values/convert_error.h"
#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_text_conversion.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/rtl/format_settings.h"
#include "tests/engine/storage/values/convert_error_text.h"
#include "tests/support/decimal_separator.h"

namespace zeltim {
namespace {

using zplat::EncodeDate;
using zplat::EncodeTime;
using zplat::TDateTime;

using test::TDecimalSeparator;

TEST(ParseFormattedDate, FormatsAndCenturyWindow) {
  // The year of two digits lands in the hundred years starting at this year − window.
  const int32_t start = CurrentYearNumber() - zplat::FormatSettings().TwoDigitYearCenturyWindow;
  // Takes the first year from start on that ends in 24. If start is 1976, then (24 - 76 + 100) %
  // 100 is 48 and the year is 2024; for 80 the offset is 4, giving 1980. Deriving both from the
  // current year keeps the test valid as time passes.
  const int32_t year24 = start + (24 - start % 100 + 100) % 100;
  const int32_t year80 = start + (80 - start % 100 + 100) % 100;
  const struct {
    const char* Text;
    const char* Format;
    TDateTime Expected;
    const char* Error;
  } cases[] = {
      {"5/7/24", "m/d/yy", EncodeDate(year24, 5, 7), nullptr},
      {"5/7/80", "m/d/yy", EncodeDate(year80, 5, 7), nullptr},
      {"5/7/0024", "m/d/yyyy", EncodeDate(24, 5, 7), nullptr},  // four characters: no window
      {"2024-5-7", "yyyy-mm-dd", EncodeDate(2024, 5, 7), nullptr},
      {"07.05.2024", "dd.mm.yyyy", EncodeDate(2024, 5, 7), nullptr},
      {"07 05 2024", "dd mm yyyy", 0, "'07 05 2024' is not a valid date"},  // blanks: no separator
      {"2024-13-01", "yyyy-mm-dd", 0, "'2024-13-01' is not a valid date"},
      {"20240507", "yyyymmdd", 0, "'20240507' is not a valid date"},
      {"2024-01-65537", "yyyy-mm-dd", 0, "'2024-01-65537' is not a valid date"},
      {"2024-01-", "yyyy-mm-dd", 0, "'2024-01-' is not a valid date"},
      {"5/7", "m/d", 0, "'5/7' is not a valid date"},  // no year in the format
  };
  for (const auto& c : cases) {
    TDateTime value = -1;
    EXPECT_EQ(test::ConvertErrorOf([&] { value = ParseFormattedDate(c.Text, c.Format); }),
              c.Error ? c.Error : "no error")
        << c.Text;
    if (!c.Error) {
      EXPECT_EQ(value, c.Expected) << c.Text;
    }
  }
}

TEST(ParseFormattedTime, TwelveAndTwentyFourHours) {
  const char* importFormat = "hh:mm:ss.zzz ampm";
  // The format decides how the parts are read. An hour of 12 becomes 0 with AM and stays 12 with
  // PM, and 13 with PM is rejected. A part the format asks for must be there, while a surplus one
  // is dropped.
  const struct {
    const char* Text;
    const char* Format;
    int32_t H, M, S, Ms;  // H -1: rejected
  } cases[] = {
      {"12:05:00.000 AM", importFormat, 0, 5, 0, 0},
      {"12:05:00.000 PM", importFormat, 12, 5, 0, 0},
      {"03:15:20.500 PM", importFormat, 15, 15, 20, 500},
      {"03:15:20.500 pm", importFormat, 15, 15, 20, 500},
      {"12:30", "hh:mm am/pm", 0, 30, 0, 0},  // 12-hour reading without AM or PM: morning
      {"13:30", "hh:mm", 13, 30, 0, 0},
      {"10:30:15.5", "hh:mm:ss.zzz", 10, 30, 15, 5},
      {"10:30:15.5", "hh:mm:ss", 10, 30, 15, 0},  // the fourth part has no slot
      {"13:30 PM", "hh:mm ampm", -1, 0, 0, 0},
      {"10:30", "hh:mm:ss", -1, 0, 0, 0},
      {"25:00", "hh:mm", -1, 0, 0, 0},
      {" 10:30", "hh:mm", -1, 0, 0, 0},  // 24-hour parts are not trimmed
      {"65546:00", "hh:mm", -1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TDateTime value = -1;
    std::string error = test::ConvertErrorOf([&] { value = ParseFormattedTime(c.Text, c.Format); });
    if (c.H < 0) {
      EXPECT_EQ(error, "'" + std::string(c.Text) + "' is not a valid time");
    } else {
      EXPECT_EQ(error, "no error") << c.Text;
      EXPECT_EQ(value, EncodeTime(c.H, c.M, c.S, c.Ms)) << c.Text;
    }
  }
}

TEST(ParseFormattedDateTime, SplitsAtTheFirstBlank) {
  // The time has a blank of its own before PM, so splitting at the last blank would tear it apart.
  EXPECT_EQ(ParseFormattedDateTime("2024-01-02 03:15:20.500 PM", "yyyy-mm-dd", "hh:mm:ss.zzz ampm"),
            EncodeDate(2024, 1, 2) + EncodeTime(15, 15, 20, 500));
  // Without a blank there is no time part, and with an empty time format there is nothing to read
  // it by. Both cases are reported with the whole text.
  EXPECT_EQ(
      test::ConvertErrorOf([] { ParseFormattedDateTime("2024-01-02", "yyyy-mm-dd", "hh:mm"); }),
      "'2024-01-02' is not a valid date and time");
  EXPECT_EQ(
      test::ConvertErrorOf([] { ParseFormattedDateTime("2024-01-02 10:00", "yyyy-mm-dd", ""); }),
      "'2024-01-02 10:00' is not a valid date and time");
  // The readers' own errors pass through with the part they read.
  EXPECT_EQ(test::ConvertErrorOf(
                [] { ParseFormattedDateTime("2024-13-02 10:00", "yyyy-mm-dd", "hh:mm"); }),
            "'2024-13-02' is not a valid date");
  EXPECT_EQ(test::ConvertErrorOf(
                [] { ParseFormattedDateTime("2024-12-02 10:61", "yyyy-mm-dd", "hh:mm"); }),
            "'10:61' is not a valid time");
}

TEST(FormattedNumbers, DecimalCharacter) {
  for (char separator : {'.', ','}) {
    // The decimal character passed in decides, whichever separator the settings hold, so both
    // passes expect the same results.
    TDecimalSeparator guard(separator);
    EXPECT_EQ(FormattedTextToFloat("1,5", ','), 1.5);
    EXPECT_EQ(FormattedTextToFloat("1.5", '.'), 1.5);
    EXPECT_EQ(FormattedTextToCurrency("-12,3456", ','), -123456);
    EXPECT_EQ(FloatToFormattedText(12.5, ','), "12,5");
    // This text has no fraction, so the decimal character does not appear in it.
    EXPECT_EQ(FloatToFormattedText(1e30, ','), "1E30");
    EXPECT_EQ(CurrencyToFormattedText(125000, ','), "12,5");
    EXPECT_EQ(CurrencyToFormattedText(125000, '.'), "12.5");
  }
  EXPECT_EQ(test::ConvertErrorOf([] { FormattedTextToFloat("1;5", ','); }),
            "'1;5' is not a valid floating point value");
}

// A 513-byte value buffer holding a text or a native value.
struct TValue {
  // The zero fill ends the text, because the constructor copies no terminator. A text may
  // therefore have at most 512 characters, or Text() would read past the array.
  std::array<uint8_t, 513> Bytes{};
  explicit TValue(std::string_view Text = "") {
    std::memcpy(Bytes.data(), Text.data(), Text.size());
  }
  std::string Text() const { return reinterpret_cast<const char*>(Bytes.data()); }
};

TEST(NativeText, DateTimeValues) {
  const char* dateFormat = "dd.mm.yyyy";
  const char* timeFormat = "hh:mm:ss.zzz ampm";
  // Native dates count days with 0001-01-01 as day 1, times count milliseconds since midnight, and
  // a timestamp is both in milliseconds. 15:15:20.500 is 54920 seconds and 500 ms. The sum is far
  // below 2^53, so the double holds it exactly.
  const double stamp = 738887.0 * zplat::MSECS_PER_DAY + 54920500;  // 2024-01-02 15:15:20.500
  const struct {
    uint8_t Type;
    const char* Canonical;
    const char* Formatted;
    double Native;
  } cases[] = {
      {dtDate, "2024-01-02", "02.01.2024", 738887},
      {dtDate, "0001-01-01", "01.01.0001", 1},
      {dtTime, "15:15:20.500", "03:15:20.500 PM", 54920500},
      {dtTime, "00:00", "12:00:00.000 AM", 0},
      {dtTimestamp, "2024-01-02 15:15:20.500", "02.01.2024 03:15:20.500 PM", stamp},
  };
  for (const auto& c : cases) {
    // Dates and times are stored as 32-bit integers and timestamps as doubles, so the type decides
    // how many bytes are read.
    auto native = [&](const TValue& v) {
      return c.Type == dtTimestamp ? GetNativeValue<double>(v.Bytes.data())
                                   : GetNativeValue<int32_t>(v.Bytes.data());
    };
    TValue canonical(c.Canonical);
    ASSERT_TRUE(CanonicalTextToNativeDateTime(canonical.Bytes, c.Type)) << c.Canonical;
    EXPECT_EQ(native(canonical), c.Native) << c.Canonical;
    TValue formatted(c.Formatted);
    ASSERT_TRUE(FormattedTextToNativeDateTime(formatted.Bytes, c.Type, dateFormat, timeFormat))
        << c.Formatted;
    EXPECT_EQ(native(formatted), c.Native) << c.Formatted;
    // The buffer now holds the native value from the step above, so this completes the round trip
    // back to the same text.
    ASSERT_TRUE(NativeDateTimeToFormattedText(formatted.Bytes, c.Type, dateFormat, timeFormat));
    EXPECT_EQ(formatted.Text(), c.Formatted);
  }

  // A rejected date leaves day DATE_DELTA in the buffer, not 0, which would be no valid day. A
  // rejected timestamp leaves the same day in milliseconds; this one fails because it has no time
  // part.
  TValue bad("2024-02-30");
  EXPECT_FALSE(CanonicalTextToNativeDateTime(bad.Bytes, dtDate));
  EXPECT_EQ(GetNativeValue<int32_t>(bad.Bytes.data()), zplat::DATE_DELTA);
  TValue badStamp("02.01.2024");
  EXPECT_FALSE(FormattedTextToNativeDateTime(badStamp.Bytes, dtTimestamp, dateFormat, timeFormat));
  EXPECT_EQ(GetNativeValue<double>(badStamp.Bytes.data()),
            double(zplat::DATE_DELTA) * zplat::MSECS_PER_DAY);
  // Types other than date, time and timestamp count as success and leave the buffer as it was, so
  // a caller can pass these fields through.
  TValue untouched("text");
  EXPECT_TRUE(CanonicalTextToNativeDateTime(untouched.Bytes, dtInteger));
  EXPECT_TRUE(NativeDateTimeToFormattedText(untouched.Bytes, dtString, dateFormat, timeFormat));
  EXPECT_EQ(untouched.Text(), "text");

  // Day 0 comes before 0001-01-01, so it has no text: the result is false and the buffer reads as
  // empty.
  TValue dayZero;
  EXPECT_FALSE(NativeDateTimeToFormattedText(dayZero.Bytes, dtDate, dateFormat, timeFormat));
  EXPECT_EQ(dayZero.Text(), "");
  // A zero timestamp raises an exception where the zero date above returned false, so callers have
  // to handle both.
  TValue zeroStamp;
  EXPECT_EQ(test::ConvertErrorOf([&] {
              NativeDateTimeToFormattedText(zeroStamp.Bytes, dtTimestamp, dateFormat, timeFormat);
            }),
            "'0.0' is not a valid timestamp");
}

TEST(NativeText, Numbers) {
  TValue f("-1,5");
  ASSERT_TRUE(FormattedTextToNativeNumber(f.Bytes, dtFloat, 0, ','));
  EXPECT_EQ(GetNativeValue<double>(f.Bytes.data()), -1.5);
  ASSERT_TRUE(NativeNumberToFormattedText(f.Bytes, dtFloat, ','));
  EXPECT_EQ(f.Text(), "-1,5");

  TValue b("12,345");
  ASSERT_TRUE(FormattedTextToNativeNumber(b.Bytes, dtBCD, 2, ','));
  TNativeBCD bcd;
  // Copying the bytes avoids reading the structure through a pointer into a byte array that may
  // not be aligned for it.
  std::memcpy(&bcd, b.Bytes.data(), sizeof(bcd));
  EXPECT_EQ(NativeBCDToCurrency(bcd), 123500);  // two decimals kept, half away from zero
  // The writer puts in whatever character it is given, even one that is no usual separator.
  ASSERT_TRUE(NativeNumberToFormattedText(b.Bytes, dtBCD, ';'));
  EXPECT_EQ(b.Text(), "12;35");

  TValue bad("1;5");
  // On failure the text is replaced by a zero of the field's type, so the buffer does not keep
  // text bytes that would read as a number.
  EXPECT_FALSE(FormattedTextToNativeNumber(bad.Bytes, dtFloat, 0, ','));
  EXPECT_EQ(GetNativeValue<double>(bad.Bytes.data()), 0.0);
  TValue badBCD("x");
  EXPECT_FALSE(FormattedTextToNativeNumber(badBCD.Bytes, dtBCD, 2, ','));
  std::memcpy(&bcd, badBCD.Bytes.data(), sizeof(bcd));
  EXPECT_EQ(NativeBCDToCurrency(bcd), 0);

  TValue other("12,5");
  // An integer field is not converted here, yet the call still reports success.
  EXPECT_TRUE(FormattedTextToNativeNumber(other.Bytes, dtInteger, 0, ','));
  EXPECT_EQ(other.Text(), "12,5");
}

}  // namespace
}  // namespace zeltim
