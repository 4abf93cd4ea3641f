/*
 * Checks ConvertNativeValue, which rewrites a field value in place, from one field type to
 * another, and answers whether that worked. Small builders put a text, a native number or a BCD
 * into an oversized buffer, Convert passes it on, and the buffer's accessors read the result back.
 * Most tests walk a table of values and expected results. The others pin down what the bytes hold
 * after a refusal, which results depend on the decimal separator or the current day, and the one
 * case that ends in an exception.
 */
#include "engine/storage/values/native_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "engine/storage/values/convert_error.h"
#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "tests/support/decimal_separator.h"

namespace zeltim {
namespace {

constexpr int64_t MSECS_PER_DAY = zplat::MSECS_PER_DAY;

// A value buffer as the callers use it: 513 bytes, filled with 0xAA so that bytes a
// conversion leaves alone are told from bytes it writes.
struct TNativeValue {
  std::array<uint8_t, 513> Bytes;
  TNativeValue() { Bytes.fill(0xAA); }

  // Reads up to the first zero byte, so a conversion that forgot to end its text would show up as
  // trailing 0xAA characters.
  std::string Text() const { return std::string(reinterpret_cast<const char*>(Bytes.data())); }
  template <typename T>
  T Get() const {
    return GetNativeValue<T>(Bytes.data());
  }
  // A TCurrency is a whole number of ten-thousandths, so 12.5 reads back as 125000.
  TCurrency Currency() const {
    TNativeBCD bcd;
    std::memcpy(&bcd, Bytes.data(), sizeof(bcd));
    return NativeBCDToCurrency(bcd);
  }
  bool AllZero(size_t Count) const {
    for (size_t i = 0; i < Count; ++i)
      if (Bytes[i] != 0) return false;
    return true;
  }
};

TNativeValue Text(std::string_view Text) {
  TNativeValue v;
  std::memcpy(v.Bytes.data(), Text.data(), Text.size());
  // Only one zero byte follows the text and the rest stays 0xAA. The text may be at most 512 bytes
  // long.
  v.Bytes[Text.size()] = 0;
  return v;
}

template <typename T>
TNativeValue Native(T Value) {
  TNativeValue v;
  PutNativeValue(v.Bytes.data(), Value);
  return v;
}

TNativeValue BCD(TCurrency Value, uint8_t Decimals) {
  TNativeValue v;
  TNativeBCD bcd;
  // Value is in ten-thousandths: BCD(125000, 2) holds 12.5 with two decimals.
  CurrencyToNativeBCD(Decimals, bcd, Value);
  std::memcpy(v.Bytes.data(), &bcd, sizeof(bcd));
  return v;
}

// Converts in place; the sizes of fixed types are their native sizes.
bool Convert(TNativeValue& Value, uint8_t From, uint16_t FromSize, uint8_t To, uint16_t ToSize,
             uint8_t FromDecimals = 0, uint8_t ToDecimals = 4) {
  // The whole 513-byte array is passed whatever sizes are given, so the check for a buffer that is
  // too small needs a direct call with a smaller array.
  return ConvertNativeValue(From, FromSize, FromDecimals, To, ToSize, ToDecimals, Value.Bytes);
}

using test::TDecimalSeparator;

TEST(ConvertNativeValue, SameTypeAndByteCells) {
  TNativeValue s = Text("abc");
  // A String size counts the ending zero, so size 3 leaves room for two characters even though the
  // type stays the same.
  ASSERT_TRUE(Convert(s, dtString, 4, dtString, 3));
  EXPECT_EQ(s.Text(), "ab");

  TNativeValue b = Text("0123456789");
  ASSERT_TRUE(Convert(b, dtBytes, 10, dtBytes, 4));
  EXPECT_EQ(b.Text(), "0123456789");  // same type: untouched
  ASSERT_TRUE(Convert(b, dtBytes, 10, dtVarBytes, 4));
  EXPECT_EQ(b.Text(), "012");  // the fourth byte is zeroed

  // Bytes without a zero byte become a String that still ends inside its size.
  TNativeValue raw;
  // No zero byte follows "xyz"; the next byte is 0xAA, so the source size of 3 has to mark the
  // end.
  std::memcpy(raw.Bytes.data(), "xyz", 3);
  ASSERT_TRUE(Convert(raw, dtBytes, 3, dtString, 10));
  EXPECT_EQ(raw.Text(), "xyz");
  TNativeValue raw2;
  std::memcpy(raw2.Bytes.data(), "0123456789", 10);
  // Ten source bytes meet a String of size 10, so the last one gives way to the ending zero.
  ASSERT_TRUE(Convert(raw2, dtVarBytes, 10, dtString, 10));
  EXPECT_EQ(raw2.Text(), "012345678");
  TNativeValue unterminated;
  std::memcpy(unterminated.Bytes.data(), "abc", 3);
  // String to String is not simply skipped: a source that fills its size without a zero byte gets
  // one.
  ASSERT_TRUE(Convert(unterminated, dtString, 3, dtString, 10));
  EXPECT_EQ(unterminated.Text(), "abc");

  TNativeValue blob = Text("abc");
  // Bytes to Blob is refused, and the zeros cover the destination size of 8, not just the source's
  // 4 bytes.
  EXPECT_FALSE(Convert(blob, dtBytes, 4, dtBlob, 8));
  EXPECT_TRUE(blob.AllZero(8));
  // Integer into Bytes: the value's own bytes stay.
  TNativeValue copy = Native<int32_t>(0x01020304);
  ASSERT_TRUE(Convert(copy, dtInteger, 4, dtBytes, 4));
  EXPECT_EQ(copy.Get<int32_t>(), 0x01020304);
}

TEST(ConvertNativeValue, IntegersAndBooleans) {
  // Narrowing keeps the low bits: 70000 - 65536 = 4464 for both SmallInt and Word. Fractions are
  // cut toward zero before that, so -70000.9 becomes -70000 and then -4464.
  const struct {
    TNativeValue Value;
    uint8_t From;
    uint16_t FromSize;
    uint8_t To;
    int64_t Expected;  // read back by the destination's width and sign
  } cases[] = {
      {Text("TRUE"), dtString, 5, dtBoolean, 1},
      {Text("false"), dtString, 6, dtBoolean, 0},
      {Native<int32_t>(5), dtInteger, 4, dtBoolean, 0xFFFF},
      {Native<int16_t>(-3), dtSmallInt, 2, dtBoolean, 0xFFFF},
      {Native<double>(0.5), dtFloat, 8, dtBoolean, 0xFFFF},
      {Native<double>(0.0), dtFloat, 8, dtBoolean, 0},
      {Native<uint16_t>(2), dtBoolean, 2, dtInteger, 1},
      {Native<uint16_t>(0), dtBoolean, 2, dtLargeInt, 0},
      {Text("70000"), dtString, 6, dtSmallInt, 4464},
      {Text("70000"), dtString, 6, dtWord, 4464},
      {Text("70000"), dtString, 6, dtInteger, 70000},
      {Text("-9999999999"), dtString, 12, dtLargeInt, -9999999999},
      {Native<int32_t>(70000), dtInteger, 4, dtSmallInt, 4464},
      {Native<int16_t>(-1), dtSmallInt, 2, dtWord, 65535},
      {Native<int16_t>(-1), dtSmallInt, 2, dtLargeInt, -1},
      {Native<uint16_t>(65535), dtWord, 2, dtSmallInt, -1},
      {Native<uint16_t>(65535), dtWord, 2, dtInteger, 65535},
      {Native<int64_t>(0x123456789), dtLargeInt, 8, dtInteger, 0x23456789},
      {Native<double>(2.5), dtFloat, 8, dtInteger, 2},
      {Native<double>(-2.5), dtFloat, 8, dtInteger, -2},
      {Native<double>(1e10), dtFloat, 8, dtInteger, 1410065408},  // low 32 bits
      {Native<double>(-70000.9), dtFloat, 8, dtSmallInt, -4464},
      {Native<double>(-9.2e18), dtFloat, 8, dtLargeInt, -9200000000000000000},
      {BCD(125000, 2), dtBCD, 34, dtInteger, 12},
      {BCD(-125000, 2), dtBCD, 34, dtSmallInt, -12},
      {BCD(1, 4), dtBCD, 34, dtBoolean, 0xFFFF},
      {BCD(0, 2), dtBCD, 34, dtBoolean, 0},
  };
  for (const auto& c : cases) {
    TNativeValue v = c.Value;
    // A destination size of 8 is accepted for the two- and four-byte types too; the size only has
    // to be large enough.
    ASSERT_TRUE(Convert(v, c.From, c.FromSize, c.To, 8)) << int(c.From) << "->" << int(c.To);
    // Word and Boolean are read unsigned. A true made from a number therefore compares as 65535,
    // while one made from text is 1.
    int64_t got = c.To == dtSmallInt   ? v.Get<int16_t>()
                  : c.To == dtInteger  ? v.Get<int32_t>()
                  : c.To == dtLargeInt ? v.Get<int64_t>()
                                       : v.Get<uint16_t>();
    EXPECT_EQ(got, c.Expected) << int(c.From) << "->" << int(c.To);
  }
  // Any nonzero Boolean counts as 1, as in the table row that turns a stored 2 into the Integer 1.
  EXPECT_EQ(NormalizeBoolean(0), 0);
  EXPECT_EQ(NormalizeBoolean(1), 1);
  EXPECT_EQ(NormalizeBoolean(0xFFFF), 1);
  EXPECT_EQ(SignOf(-7), -1);
  EXPECT_EQ(SignOf(0), 0);
  EXPECT_EQ(SignOf(std::numeric_limits<int32_t>::max()), 1);
}

TEST(ConvertNativeValue, FailuresLeaveZeros) {
  // The rows mix values out of range, unreadable texts and pairs of types with no conversion. For
  // example, 2^62 fits a LargeInt but not a BCD, since the value times 10,000 overflows 64 bits; a
  // Time of 86400000 is one millisecond past the end of the day.
  const struct {
    TNativeValue Value;
    uint8_t From;
    uint16_t FromSize;
    uint8_t To;
    uint16_t ToSize;
  } cases[] = {
      {Native<double>(1e30), dtFloat, 8, dtInteger, 4},
      {Native<double>(9.3e18), dtFloat, 8, dtLargeInt, 8},
      {Native<double>(std::nan("")), dtFloat, 8, dtLargeInt, 8},
      {Native<double>(1e30), dtFloat, 8, dtBCD, 34},
      {Native<double>(-std::numeric_limits<double>::infinity()), dtFloat, 8, dtBCD, 34},
      {Native<int64_t>(int64_t(1) << 62), dtLargeInt, 8, dtBCD, 34},
      {Text("9999999999"), dtString, 11, dtInteger, 4},
      {Text("12x"), dtString, 4, dtSmallInt, 2},
      {Text("yes"), dtString, 4, dtBoolean, 2},
      {Native<int32_t>(0), dtDate, 4, dtString, 20},
      {Native<int32_t>(0), dtDate, 4, dtTimestamp, 8},
      {Native<int32_t>(738000), dtDate, 4, dtInteger, 4},
      {Native<int32_t>(86400000), dtTime, 4, dtString, 20},
      {Native<int32_t>(-1), dtTime, 4, dtTimestamp, 8},
      {Native<double>(std::nan("")), dtTimestamp, 8, dtDate, 4},
      {Native<double>(1.0), dtTimestamp, 8, dtInteger, 4},
      {Native<int32_t>(5), dtInteger, 4, dtBlob, 8},
      {Native<int32_t>(5), dtInteger, 4, 13, 8},  // no field type
  };
  for (const auto& c : cases) {
    TNativeValue v = c.Value;
    EXPECT_FALSE(Convert(v, c.From, c.FromSize, c.To, c.ToSize))
        << int(c.From) << "->" << int(c.To);
    // Checking the full destination size matters for a source that is already zero, such as Date 0
    // to a String of 20: the bytes behind it started as 0xAA.
    EXPECT_TRUE(v.AllZero(c.ToSize)) << int(c.From) << "->" << int(c.To);
  }
  // A text that is no date, time or timestamp leaves the value of 1899-12-30 00:00.
  TNativeValue date = Text("bad");
  EXPECT_FALSE(Convert(date, dtString, 4, dtDate, 4));
  EXPECT_EQ(date.Get<int32_t>(), zplat::DATE_DELTA);
  TNativeValue time = Text("bad");
  EXPECT_FALSE(Convert(time, dtString, 4, dtTime, 4));
  EXPECT_EQ(time.Get<int32_t>(), 0);
  TNativeValue stamp = Text("bad");
  EXPECT_FALSE(Convert(stamp, dtString, 4, dtTimestamp, 8));
  // A Timestamp is the day number times the milliseconds in a day, plus the time of day, so
  // midnight is a plain product.
  EXPECT_EQ(stamp.Get<double>(), double(zplat::DATE_DELTA) * MSECS_PER_DAY);
}

TEST(ConvertNativeValue, NothingToDoOrNoRoom) {
  TNativeValue blob = Native<int64_t>(42);
  // A Blob source is answered with true and its bytes are kept, although nothing was converted to
  // text.
  EXPECT_TRUE(Convert(blob, dtBlob, 8, dtString, 20));
  EXPECT_EQ(blob.Get<int64_t>(), 42);
  TNativeValue unknown = Native<int64_t>(42);
  // A source type of 16 is passed over in the same way, unlike the unknown destination type 13
  // above, which fails and zeroes.
  EXPECT_TRUE(Convert(unknown, 16, 8, dtInteger, 4));
  EXPECT_EQ(unknown.Get<int64_t>(), 42);
  // A buffer smaller than both values, or sizes below a type's own size, change nothing.
  std::array<uint8_t, 4> small{1, 2, 3, 4};
  // The source fits in four bytes but the LargeInt result does not. This refusal comes before
  // anything is written, so no zeros appear.
  EXPECT_FALSE(ConvertNativeValue(dtInteger, 4, 0, dtLargeInt, 8, 0, small));
  EXPECT_EQ(small, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  TNativeValue narrow = Native<int32_t>(5);
  // A source size of 2 is less than an Integer's four bytes, so the value is refused unread.
  EXPECT_FALSE(Convert(narrow, dtInteger, 2, dtLargeInt, 8));
  EXPECT_EQ(narrow.Get<int32_t>(), 5);
}

TEST(ConvertNativeValue, NumbersAndCurrency) {
  // Float to BCD rounds value × 10,000 halves to even (Python decimal, ROUND_HALF_EVEN).
  const struct {
    // 0.03125 scales to 312.5 and goes down to the even 312, while 0.09375 scales to 937.5 and
    // goes up to 938. 5e-05 gives 1 and not 0 because the nearest double lies slightly above it.
    double Value;
    TCurrency Currency;
  } toBCD[] = {{0.03125, 312}, {0.09375, 938}, {-0.03125, -312}, {5e-05, 1}, {2.00005, 20000}};
  for (const auto& c : toBCD) {
    TNativeValue v = Native(c.Value);
    ASSERT_TRUE(Convert(v, dtFloat, 8, dtBCD, 34));
    EXPECT_EQ(v.Currency(), c.Currency) << c.Value;
  }
  const struct {
    TNativeValue Value;
    uint8_t From;
    uint16_t FromSize;
    // 922337203685477 is the largest whole number that fits: times 10,000 it stays below the
    // 64-bit maximum, and one more would pass it.
    TCurrency Currency;
  } others[] = {
      {Native<uint16_t>(1), dtBoolean, 2, 10000},
      {Native<int16_t>(-5), dtSmallInt, 2, -50000},
      {Native<int64_t>(922337203685477), dtLargeInt, 8, 9223372036854770000},
  };
  for (const auto& c : others) {
    TNativeValue v = c.Value;
    ASSERT_TRUE(Convert(v, c.From, c.FromSize, dtBCD, 34));
    EXPECT_EQ(v.Currency(), c.Currency);
  }
  TNativeValue f = BCD(-125000, 2);
  ASSERT_TRUE(Convert(f, dtBCD, 34, dtFloat, 8, 2));
  EXPECT_EQ(f.Get<double>(), -12.5);
  TNativeValue big = Native<int64_t>(std::numeric_limits<int64_t>::max());
  ASSERT_TRUE(Convert(big, dtLargeInt, 8, dtFloat, 8));
  // The 64-bit maximum has no exact double. Both the conversion and this literal round to 2^63, so
  // they compare equal.
  EXPECT_EQ(big.Get<double>(), 9223372036854775807.0);

  for (char separator : {'.', ','}) {
    // Sets the separator for one pass of the loop. The check after the loop relies on '.' being in
    // force again.
    TDecimalSeparator guard(separator);
    std::string point = separator == '.' ? "12.50" : "12,50";
    TNativeValue b = BCD(125000, 2);
    // The source decimals decide how many digits are written: 2 gives "12.50" with its trailing
    // zero, and 0 below gives "-5" with no separator.
    ASSERT_TRUE(Convert(b, dtBCD, 34, dtString, 30, 2));
    EXPECT_EQ(b.Text(), point);
    TNativeValue z = BCD(-50000, 0);
    ASSERT_TRUE(Convert(z, dtBCD, 34, dtString, 30, 0));
    EXPECT_EQ(z.Text(), "-5");
    TNativeValue fl = Native(12.5);
    ASSERT_TRUE(Convert(fl, dtFloat, 8, dtString, 30));
    // Float text keeps the point under both separators, whereas the BCD text above follows the
    // setting.
    EXPECT_EQ(fl.Text(), "12.5");
    // Text to Float reads the canonical "."; text to BCD the process's own separator.
    TNativeValue tf = Text("12.5");
    ASSERT_TRUE(Convert(tf, dtString, 5, dtFloat, 8));
    EXPECT_EQ(tf.Get<double>(), 12.5);
    TNativeValue tb = Text(separator == '.' ? "12.5" : "12,5");
    ASSERT_TRUE(Convert(tb, dtString, 5, dtBCD, 34, 0, 2));
    EXPECT_EQ(tb.Currency(), 125000);
  }
  TNativeValue comma = Text("12,5");
  EXPECT_FALSE(Convert(comma, dtString, 5, dtBCD, 34));  // '.' is the separator here
}

TEST(ConvertNativeValue, TextCells) {
  // 3723004 ms is 1 h, 2 min, 3 s and 4 ms, and the milliseconds are written without leading
  // zeros. Size 11 is just enough for a ten-character date and its zero, while size 4 cuts -123456
  // to "-12".
  const struct {
    TNativeValue Value;
    uint8_t From;
    uint16_t FromSize;
    uint16_t ToSize;
    const char* Text;
  } cases[] = {
      {Native<int32_t>(738000), dtDate, 4, 11, "2021-07-29"},
      {Native<int32_t>(3723004), dtTime, 4, 20, "01:02:03.4"},
      {Native<double>(738000.0 * MSECS_PER_DAY + 3600000), dtTimestamp, 8, 30, "2021-07-29 01:00"},
      {Native<uint16_t>(7), dtBoolean, 2, 6, "True"},
      {Native<uint16_t>(0), dtBoolean, 2, 6, "False"},
      {Native<int16_t>(-32768), dtSmallInt, 2, 7, "-32768"},
      {Native<uint16_t>(65535), dtWord, 2, 6, "65535"},
      {Native<int64_t>(std::numeric_limits<int64_t>::min()), dtLargeInt, 8, 21,
       "-9223372036854775808"},
      {Native<double>(-1.5e-7), dtFloat, 8, 20, "-1.5E-7"},
      {Native<int32_t>(-123456), dtInteger, 4, 4, "-12"},  // cut to the destination
  };
  for (const auto& c : cases) {
    TNativeValue v = c.Value;
    ASSERT_TRUE(Convert(v, c.From, c.FromSize, dtString, c.ToSize)) << c.Text;
    EXPECT_EQ(v.Text(), c.Text);
    // The rest of the destination is filled with zeros, not just the one byte that ends the text.
    for (size_t i = v.Text().size(); i < c.ToSize; ++i) EXPECT_EQ(v.Bytes[i], 0) << c.Text;
  }
}

TEST(ConvertNativeValue, DatesTimesAndTimestamps) {
  TNativeValue d = Native<int32_t>(738000);
  ASSERT_TRUE(Convert(d, dtDate, 4, dtTimestamp, 8));
  EXPECT_EQ(d.Get<double>(), 738000.0 * MSECS_PER_DAY);

  int32_t before = 0, after = 0, msecs = 0;
  // A Time has no day, so the conversion supplies the current one. The clock is read before and
  // after because midnight may pass in between; either day is then right.
  zplat::DateTimeToDayAndMSecs(zplat::Now(), before, msecs);
  TNativeValue t = Native<int32_t>(3600000);
  ASSERT_TRUE(Convert(t, dtTime, 4, dtTimestamp, 8));
  zplat::DateTimeToDayAndMSecs(zplat::Now(), after, msecs);
  double stamp = t.Get<double>();
  EXPECT_EQ(std::fmod(stamp, double(MSECS_PER_DAY)), 3600000.0);
  int64_t day = int64_t(stamp) / MSECS_PER_DAY;
  EXPECT_TRUE(day == before || day == after);

  // 15 h, 15 min and 20.5 s are 54000000 + 900000 + 20500 = 54920500 ms.
  const double at = 738887.0 * MSECS_PER_DAY + 54920500;  // 2024-01-02 15:15:20.500
  TNativeValue td = Native(at);
  ASSERT_TRUE(Convert(td, dtTimestamp, 8, dtDate, 4));
  EXPECT_EQ(td.Get<int32_t>(), 738887);
  TNativeValue tt = Native(at + 0.4);  // milliseconds are rounded first
  ASSERT_TRUE(Convert(tt, dtTimestamp, 8, dtTime, 4));
  EXPECT_EQ(tt.Get<int32_t>(), 54920500);

  const struct {
    const char* Text;
    uint8_t To;
    double Expected;  // day number, milliseconds, or timestamp
  } fromText[] = {
      {"2024-01-02", dtDate, 738887},
      {"0001-01-01", dtDate, 1},
      {"15:15:20.500", dtTime, 54920500},
      {"2024-01-02 03:15:20.500 PM", dtTimestamp, at},
  };
  for (const auto& c : fromText) {
    TNativeValue v = Text(c.Text);
    // The size of 30 is larger than the texts; the zero byte ends them, so the 0xAA bytes behind
    // it are not read.
    ASSERT_TRUE(Convert(v, dtString, 30, c.To, c.To == dtTimestamp ? 8 : 4)) << c.Text;
    // Both branches share the type double, so a day number or millisecond count is widened,
    // without loss, before the comparison.
    EXPECT_EQ(c.To == dtTimestamp ? v.Get<double>() : v.Get<int32_t>(), c.Expected) << c.Text;
  }

  // A Timestamp of no milliseconds is reported as an exception to the caller.
  for (uint8_t to : {dtString, dtDate, dtTime}) {
    // 0.3 rounds to 0 milliseconds, so it is refused like an exact zero, and the message shows the
    // rounded value.
    TNativeValue zero = Native(0.3);
    try {
      Convert(zero, dtTimestamp, 8, to, 20);
      // ADD_FAILURE does not leave the test, so the remaining destination types are still tried.
      ADD_FAILURE() << "no exception for " << int(to);
    } catch (const EZELTIMConvertError& e) {
      EXPECT_STREQ(e.what(), "'0.0' is not a valid timestamp");
    }
  }
  TNativeValue zeroBytes = Native(0.0);
  // Bytes take the value as it is without reading it as a timestamp, so zero raises nothing here.
  EXPECT_TRUE(Convert(zeroBytes, dtTimestamp, 8, dtBytes, 8));
}

}  // namespace
}  // namespace zeltim
