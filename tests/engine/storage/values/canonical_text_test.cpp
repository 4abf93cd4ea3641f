/*
 * Checks the fixed text form of dates, times, booleans, floats and currency, which does not follow
 * the local format settings. Writers are compared with literal texts, readers with encoded values,
 * and some results go through both to show what survives the trip. Rejected texts are checked by
 * the message of the exception they raise, and the validity tests by a plain yes or no. The number
 * tests change the decimal separator through a guard object to show when it matters.
 */
#include "engine/storage/values/canonical_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/storage/values/convert_error.h"
#include "engine/storage/values/text_checks.h"
#include "platform/rtl/format_settings.h"
#include "tests/engine/storage/values/convert_error_text.h"
#include "tests/support/decimal_separator.h"

namespace zeltim {
namespace {

using zplat::EncodeDate;
using zplat::EncodeTime;
using zplat::TDateTime;

using test::TDecimalSeparator;

// Gives a point in time as whole milliseconds, so that two values built by different floating
// point sums compare equal. It also makes times before day zero run forward, which the raw value
// with its negative fraction does not. The day is widened first because a present-day day number
// times 86400000 does not fit 32 bits.
int64_t MSecsOf(TDateTime Value) {
  int32_t day = 0, msecs = 0;
  zplat::DateTimeToDayAndMSecs(Value, day, msecs);
  return int64_t(day) * zplat::MSECS_PER_DAY + msecs;
}

TEST(CanonicalText, TimeWriters) {
  // Seconds are written only when they are not zero, and milliseconds only after seconds. On the
  // twelve-hour clock hour 0 becomes 12 AM, hour 12 stays 12 PM and hour 13 becomes 01 PM.
  const struct {
    int32_t H, M, S, Ms;
    const char* Military;
    const char* TwelveHour;
  } cases[] = {
      {9, 5, 0, 0, "09:05", "09:05 AM"},
      {9, 5, 30, 250, "09:05:30.250", "09:05:30.250 AM"},
      {9, 5, 30, 5, "09:05:30.5", "09:05:30.5 AM"},  // milliseconds unpadded
      {10, 0, 0, 500, "10:00", "10:00 AM"},          // no seconds, so no milliseconds
      {10, 0, 5, 50, "10:00:05.50", "10:00:05.50 AM"},
      {0, 30, 0, 0, "00:30", "12:30 AM"},
      {12, 30, 0, 0, "12:30", "12:30 PM"},
      {13, 30, 15, 0, "13:30:15", "01:30:15 PM"},
      {23, 15, 0, 0, "23:15", "11:15 PM"},
  };
  for (const auto& c : cases) {
    TDateTime time = EncodeTime(c.H, c.M, c.S, c.Ms);
    EXPECT_EQ(TimeToCanonicalText(true, time), c.Military);
    EXPECT_EQ(TimeToCanonicalText(false, time), c.TwelveHour);
  }
  // What the writer drops is gone: 10:00:00.500 reads back as 10:00:00.000, and the written
  // 50 ms come back as 50 ms.
  EXPECT_EQ(CanonicalTextToTime(TimeToCanonicalText(true, EncodeTime(10, 0, 0, 500))),
            EncodeTime(10, 0, 0, 0));
  EXPECT_EQ(MSecsOf(CanonicalTextToTime("10:00:05.50")), MSecsOf(EncodeTime(10, 0, 5, 50)));
}

TEST(CanonicalText, DateWriters) {
  EXPECT_EQ(DateToCanonicalText(EncodeDate(2024, 3, 7)), "2024-03-07");
  // Years are padded to four digits, and the reader takes the padded year back as 999.
  EXPECT_EQ(DateToCanonicalText(EncodeDate(999, 1, 1)), "0999-01-01");
  EXPECT_EQ(CanonicalTextToDate("0999-01-01"), EncodeDate(999, 1, 1));
  EXPECT_EQ(DateToCanonicalText(EncodeDate(1, 1, 1)), "0001-01-01");
  TDateTime stamp = EncodeDate(2024, 3, 7) + EncodeTime(9, 5, 30, 0);
  EXPECT_EQ(DateTimeToCanonicalText(true, stamp), "2024-03-07 09:05:30");
  EXPECT_EQ(DateTimeToCanonicalText(false, stamp), "2024-03-07 09:05:30 AM");
  // Plain addition would be wrong before 1899-12-30. With day -5, adding 0.75 gives -4.25, which
  // means 06:00 on day -4, whereas 18:00 on day -5 is -5.75.
  TDateTime old = zplat::CombineDateTime(EncodeDate(1000, 1, 1), EncodeTime(18, 0, 0, 0));
  EXPECT_EQ(DateTimeToCanonicalText(true, old), "1000-01-01 18:00");
}

TEST(CanonicalText, DateAndTimeReaders) {
  enum TKind { Date, Time, Stamp };
  // A stamp may be a date, a time or both, and a fault in either part is reported with the whole
  // text. The large numbers would look valid if cut to 16 bits: 65546 would become hour 10 and
  // 65537 day 1.
  const struct {
    TKind Kind;
    const char* Text;
    TDateTime Expected;
    const char* Error;  // nullptr when the text reads
  } cases[] = {
      {Date, "2024-2-3", EncodeDate(2024, 2, 3), nullptr},
      {Date, "24-01-02", EncodeDate(24, 1, 2), nullptr},  // no century window
      {Date, "2024/02/03", 0, "'2024/02/03' is not a valid date"},
      {Date, "2024-01-65537", 0, "'2024-01-65537' is not a valid date"},  // no 16-bit wrap
      {Date, "2024-02-30", 0, "'2024-02-30' is not a valid date"},
      {Date, "0-01-01", 0, "'0-01-01' is not a valid date"},
      {Date, "10000-01-01", 0, "'10000-01-01' is not a valid date"},
      {Date, "2024-01-", 0, "'2024-01-' is not a valid date"},
      {Time, "12:30 am", EncodeTime(0, 30, 0, 0), nullptr},
      {Time, "12:30 PM", EncodeTime(12, 30, 0, 0), nullptr},
      {Time, "1:30 pm", EncodeTime(13, 30, 0, 0), nullptr},
      {Time, "10:30", EncodeTime(10, 30, 0, 0), nullptr},
      {Time, " 10:30:15 ", EncodeTime(10, 30, 15, 0), nullptr},
      {Time, "10:00:05.5", EncodeTime(10, 0, 5, 5), nullptr},  // 5 ms, not 500
      {Time, "24:00", 0, "'24:00' is not a valid time"},
      {Time, "10:60", 0, "'10:60' is not a valid time"},
      {Time, "10", 0, "'10' is not a valid time"},
      {Time, "13:00 PM", 0, "'13:00 PM' is not a valid time"},
      {Time, "10:00:00.1000", 0, "'10:00:00.1000' is not a valid time"},
      {Time, "65546:00", 0, "'65546:00' is not a valid time"},
      {Stamp, "2024-01-02 10:30", EncodeDate(2024, 1, 2) + EncodeTime(10, 30, 0, 0), nullptr},
      {Stamp, "2024-01-02 10:30 PM", EncodeDate(2024, 1, 2) + EncodeTime(22, 30, 0, 0), nullptr},
      {Stamp, "10:30", EncodeTime(10, 30, 0, 0), nullptr},
      {Stamp, "2024-01-02", EncodeDate(2024, 1, 2), nullptr},
      {Stamp, "2024-01-02 25:00", 0, "'2024-01-02 25:00' is not a valid date and time"},
      {Stamp, "2024-13-02", 0, "'2024-13-02' is not a valid date and time"},
      {Stamp, "", 0, "'' is not a valid date and time"},
  };
  for (const auto& c : cases) {
    // The start value matches no expected result, so a reader that returned nothing would be
    // noticed.
    TDateTime value = -1;
    auto read = [&] {
      value = c.Kind == Date   ? CanonicalTextToDate(c.Text)
              : c.Kind == Time ? CanonicalTextToTime(c.Text)
                               : CanonicalTextToDateTime(c.Text);
    };
    EXPECT_EQ(test::ConvertErrorOf(read), c.Error ? c.Error : "no error") << c.Text;
    if (!c.Error) {
      EXPECT_EQ(MSecsOf(value), MSecsOf(c.Expected)) << c.Text;
    }
  }
  // Before 1899-12-30 the time is combined without moving the day.
  TDateTime old = CanonicalTextToDateTime("1000-01-01 06:00");
  // Six hours must count forward from the start of that day. Adding 0.25 to the negative day value
  // would give 18:00 on the following day instead.
  EXPECT_EQ(MSecsOf(old), MSecsOf(EncodeDate(1000, 1, 1)) + 6 * 3600000);
}

TEST(CanonicalText, Booleans) {
  EXPECT_EQ(BooleanToText(true), "True");
  EXPECT_EQ(BooleanToText(false), "False");
  for (const char* text : {"true", "TRUE", "True"}) EXPECT_TRUE(TextToBoolean(text));
  EXPECT_FALSE(TextToBoolean("fAlSe"));
  EXPECT_EQ(test::ConvertErrorOf([] { TextToBoolean("yes"); }), "'yes' is not a valid boolean");
  // The message is UTF-8; the text read is 8-bit (Windows-1254: 0xFE is "ş").
  EXPECT_EQ(test::ConvertErrorOf([] { TextToBoolean("\xFE"); }),
            "'\xC5\x9F' is not a valid boolean");
}

TEST(CanonicalText, NumbersUseAPointWhateverTheSeparator) {
  for (char separator : {'.', ','}) {
    TDecimalSeparator guard(separator);
    EXPECT_EQ(FloatToCanonicalText(12.5), "12.5");
    EXPECT_EQ(FloatToCanonicalText(-1.5e-7), "-1.5E-7");
    // Currency is an integer count of ten-thousandths, so 125000 is 12.5 and -1 is the smallest
    // negative amount.
    EXPECT_EQ(CurrencyToCanonicalText(125000), "12.5");
    EXPECT_EQ(CurrencyToCanonicalText(-1), "-0.0001");
    EXPECT_EQ(CanonicalTextToFloat("12.5"), 12.5);
    EXPECT_EQ(CanonicalTextToCurrency("12.5"), 125000);
    // The comparison is exact, so the written text must carry enough digits to give back the same
    // double.
    for (double value : {0.1, 1e30, -1.5e-7, 123456789012345.0, 0.0}) {
      EXPECT_EQ(CanonicalTextToFloat(FloatToCanonicalText(value)), value);
    }
  }
  {
    // With a comma as the separator the reader takes "12,5" as well as the "12.5" tested above.
    // With a point as the separator, the comma is an error.
    TDecimalSeparator guard(',');
    EXPECT_EQ(CanonicalTextToFloat("12,5"), 12.5);
    EXPECT_EQ(CanonicalTextToCurrency("12,5"), 125000);
  }
  TDecimalSeparator guard('.');
  EXPECT_EQ(test::ConvertErrorOf([] { CanonicalTextToFloat("12,5"); }),
            "'12,5' is not a valid floating point value");
  // The amount is far above the currency limit, and the message is the one for floating point
  // values.
  EXPECT_EQ(test::ConvertErrorOf([] { CanonicalTextToCurrency("1e30"); }),
            "'1e30' is not a valid floating point value");
}

TEST(CanonicalText, ValidityTests) {
  // The currency limit is INT64_MAX ten-thousandths, so 922337203685477.5807 fits and one more
  // unit does not. The rows for local texts depend on the default format settings, so a test that
  // changes those settings has to restore them.
  const struct {
    bool (*Test)(std::string_view);
    const char* Text;
    bool Valid;
  } cases[] = {
      {IsBooleanText, "tRuE", true},
      {IsBooleanText, "1", false},
      {IsCanonicalFloatText, "-1.5E-7", true},
      {IsCanonicalFloatText, "1.5.2", false},
      {IsCanonicalCurrencyText, "922337203685477.5807", true},
      {IsCanonicalCurrencyText, "922337203685477.5808", false},
      {IsCanonicalDateText, "2024-02-29", true},
      {IsCanonicalDateText, "2023-02-29", false},
      {IsCanonicalTimeText, "11:59:59.999 PM", true},
      {IsCanonicalTimeText, "11:59:60", false},
      {IsCanonicalDateTimeText, "2024-02-29 23:59", true},
      {IsCanonicalDateTimeText, "2024-02-29T23:59", false},
      {IsLocalDateText, "2/29/2024", true},  // the default settings: M/d/yyyy
      {IsLocalDateText, "2024-02-29", false},
      {IsLocalTimeText, "11:59 PM", true},
      {IsLocalTimeText, "11:59 QM", false},
      {IsLocalDateTimeText, "2/29/2024 23:59", true},
      {IsLocalDateTimeText, "2/29/2024 24:00", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Test(c.Text), c.Valid) << c.Text;
}

TEST(ConvertError, FormatsItsPlaceholdersInOrder) {
  // The two arguments fill the two placeholders on either side of the point.
  EXPECT_EQ(test::ConvertErrorOf([] {
              RaiseConvertError(SInvalidTimestamp, {"0", "0"});
            }),
            "'0.0' is not a valid timestamp");
  // A doubled percent sign becomes a single one and uses up no argument.
  EXPECT_EQ(test::ConvertErrorOf([] { RaiseConvertError("100%% of '%s'", {"x"}); }), "100% of 'x'");
}

}  // namespace
}  // namespace zeltim
