/*
 * Converts one native field value to another type inside a single buffer, as a matrix of source
 * and destination types. ConvertNativeValue first settles the cases that need no decoding (equal
 * types, raw bytes, sizes that are too small), then ConvertCell decodes the source and passes it
 * to the function for its type, which picks the cell by the destination type. The result is built
 * in a TDestination and copied over the buffer only once the cell has succeeded, because source
 * and result share the same bytes. A failed or throwing cell goes to WriteFailure instead. No
 * state is kept between calls, but Time to Timestamp depends on the current date.
 */
#include "engine/storage/values/native_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/storage/values/canonical_text.h"
#include "engine/storage/values/convert_error.h"
#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/fixed_data_size.h"
#include "engine/storage/values/native_value_bytes.h"
#include "engine/storage/values/number_text.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_format.h"

namespace zeltim {

namespace {

using zplat::DATE_DELTA;
using zplat::MSECS_PER_DAY;

// A BCD value is its native image, byte for byte.
static_assert(FixedDataSize(dtBCD) == sizeof(TNativeBCD));

// The largest whole number that can be multiplied by CURRENCY_SCALE without overflowing 64 bits;
// IntegerCell checks against it before it multiplies.
constexpr int64_t MAX_CURRENCY_UNITS = std::numeric_limits<int64_t>::max() / CURRENCY_SCALE;

bool IsBytesType(uint8_t Type) { return Type == dtBytes || Type == dtVarBytes; }

// A String destination always ends within its size: when none of the bytes that stay is a
// zero, one is put right after them (or on the last byte).
void KeepTerminator(uint8_t* Buffer, uint16_t SourceSize, uint16_t DestSize) {
  // Only bytes that come from the source and fit the destination are searched. With SourceSize 5
  // and DestSize 10 and no zero found, the terminator goes to index 5; with both sizes 10 it
  // replaces the character at index 9.
  size_t kept = std::min(SourceSize, DestSize);
  if (DestSize == 0 || std::memchr(Buffer, 0, kept) != nullptr) return;
  Buffer[SourceSize < DestSize ? SourceSize : DestSize - 1] = 0;
}

// The milliseconds of a Timestamp, checked: finite, not negative and within 32-bit days.
bool TryTimestampMSecs(double Value, int64_t& MSecs) {
  double rounded = std::round(Value);
  // The negated comparison also refuses NaN, for which every ordered comparison is false. The
  // upper bound keeps the later division by MSECS_PER_DAY within int32_t.
  if (!(rounded >= 0.0) || rounded >= double(std::numeric_limits<int32_t>::max()) * MSECS_PER_DAY)
    return false;
  MSecs = int64_t(rounded);
  return true;
}

// Truncation toward zero, refused outside the signed 64-bit range (and for NaN).
bool TryTruncateToLargeInt(double Value, int64_t& Result) {
  double truncated = std::trunc(Value);
  // Both limits are powers of two that a double holds exactly. The upper one is exclusive because
  // 2^63 itself does not fit in int64_t, and casting an out-of-range double would be undefined
  // behaviour.
  if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)) return false;
  Result = int64_t(truncated);
  return true;
}

// Supplies the day that a bare Time lacks when it becomes a Timestamp, so the same Time gives
// different results on different days.
int32_t TodayDayNumber() {
  int32_t dayNumber = 0, msecs = 0;
  zplat::DateTimeToDayAndMSecs(zplat::Today(), dayNumber, msecs);
  return dayNumber;
}

// The destination value being built. Fixed-size values go into Fixed, texts into Text.
class TDestination {
 public:
  TDestination(uint8_t Type, uint8_t Decimals) : FType(Type), FDecimals(Decimals) {}

  uint8_t Type() const { return FType; }

  // Integer families keep the low-order bits of the value.
  bool SetInteger(int64_t Value) {
    // SmallInt shares its case with Word, and the unsigned casts make the cut well defined: 70000
    // is stored as 4464 and -1 as 0xFFFF. False means the destination is not an integer type,
    // which IntegerCell turns into a failed cell.
    switch (FType) {
      case dtSmallInt:
      case dtWord:
        Put(uint16_t(uint64_t(Value)));
        return true;
      case dtInteger:
        Put(uint32_t(uint64_t(Value)));
        return true;
      case dtLargeInt:
        Put(Value);
        return true;
      default:
        return false;
    }
  }
  void SetBoolean(uint16_t Value) { Put(Value); }
  void SetFloat(double Value) { Put(Value); }
  void SetCurrency(TCurrency Value) {
    TNativeBCD bcd;
    // FDecimals is the destination's number of decimals and is used by this setter only.
    CurrencyToNativeBCD(FDecimals, bcd, Value);
    FFixedSize = sizeof(bcd);
    std::memcpy(FFixed, &bcd, sizeof(bcd));
  }
  void SetText(std::string Value) {
    FText = std::move(Value);
    FIsText = true;
  }
  void SetInt32(int32_t Value) { Put(Value); }

  // Writes the value over the first DestSize bytes: a text cut to DestSize - 1 characters
  // and zero-filled, a fixed value followed by zeros.
  void WriteTo(uint8_t* Buffer, uint16_t DestSize) const {
    // Clearing first supplies both the padding and the terminator of a text, as the copies below
    // add no zero of their own.
    std::memset(Buffer, 0, DestSize);
    if (FIsText) {
      // Leaves room for the terminator: "12345" into 5 bytes becomes "1234" and a zero. A DestSize
      // of 0 is handled apart so that the subtraction cannot turn into a huge count.
      size_t count = std::min<size_t>(FText.size(), DestSize > 0 ? DestSize - 1 : 0);
      std::memcpy(Buffer, FText.data(), count);
    } else {
      std::memcpy(Buffer, FFixed, std::min<size_t>(FFixedSize, DestSize));
    }
  }

 private:
  template <typename T>
  void Put(T Value) {
    // Goes through PutNativeValue so that the stored image is little-endian on every host.
    PutNativeValue(FFixed, Value);
    FFixedSize = sizeof(T);
  }

  uint8_t FType;
  uint8_t FDecimals;
  // One array serves every fixed-size result; FFixedSize tells how many of its bytes count, and
  // stays 0 until a setter has run.
  uint8_t FFixed[sizeof(TNativeBCD)] = {};
  size_t FFixedSize = 0;
  std::string FText;
  bool FIsText = false;
};

// The outcome of one cell of the conversion matrix.
enum class TCell { Converted, Failed, BytesStay };

// Must list the same types as TDestination::SetInteger, since FromFloat, FromBCD and FromBoolean
// use it to decide whether a number may go on to IntegerCell.
bool IsIntegerType(uint8_t Type) {
  return Type == dtSmallInt || Type == dtWord || Type == dtInteger || Type == dtLargeInt;
}

// Cells shared by the number sources: Boolean, the integer families, Float and BCD take an
// exact integer here (Float and BCD sources pass their truncation).
TCell IntegerCell(int64_t Value, TDestination& Dest) {
  switch (Dest.Type()) {
    case dtString:
      Dest.SetText(LargeIntToText(Value));
      return TCell::Converted;
    case dtBoolean:
      // A true result has all 16 bits set here, whereas FromString stores 1 for true; readers
      // should therefore test for nonzero.
      Dest.SetBoolean(Value != 0 ? 0xFFFF : 0);
      return TCell::Converted;
    case dtFloat:
      // Integers beyond 2^53 in magnitude may be rounded: 9007199254740993 becomes
      // 9007199254740992.
      Dest.SetFloat(double(Value));
      return TCell::Converted;
    case dtBCD:
      // The check has to precede the multiplication, because signed overflow is undefined and
      // could not be detected afterwards.
      if (Value > MAX_CURRENCY_UNITS || Value < -MAX_CURRENCY_UNITS) return TCell::Failed;
      Dest.SetCurrency(Value * CURRENCY_SCALE);
      return TCell::Converted;
    default:
      // Date, Time, Timestamp and the raw byte types end here too and fail, because SetInteger
      // refuses them.
      return Dest.SetInteger(Value) ? TCell::Converted : TCell::Failed;
  }
}

// The readers called here may throw on text they cannot read; nothing is caught at this level, and
// ConvertNativeValue turns the exception into a failed cell.
TCell FromString(std::string_view Text, TDestination& Dest) {
  int32_t dayNumber = 0, msecs = 0;
  switch (Dest.Type()) {
    case dtDate:
      zplat::DateTimeToDayAndMSecs(CanonicalTextToDate(Text), dayNumber, msecs);
      // Only the day part is kept, just as the Time case below keeps only the milliseconds.
      Dest.SetInt32(dayNumber);
      return TCell::Converted;
    case dtTime:
      zplat::DateTimeToDayAndMSecs(CanonicalTextToTime(Text), dayNumber, msecs);
      Dest.SetInt32(msecs);
      return TCell::Converted;
    case dtTimestamp:
      zplat::DateTimeToDayAndMSecs(CanonicalTextToDateTime(Text), dayNumber, msecs);
      // A Timestamp counts milliseconds with the day number as its high part: day 2 and 500 ms
      // give 2 * 86400000 + 500 = 172800500.
      Dest.SetFloat(double(dayNumber) * MSECS_PER_DAY + msecs);
      return TCell::Converted;
    case dtBoolean:
      Dest.SetBoolean(NormalizeBoolean(TextToBoolean(Text) ? 1 : 0));
      return TCell::Converted;
    case dtSmallInt:
    case dtWord:
    case dtInteger:
      // The text is read as an Integer for the narrower types as well, so 70000 read for a Word is
      // stored as 4464 and not reported as a failure.
      Dest.SetInteger(TextToInteger(Text));
      return TCell::Converted;
    case dtLargeInt:
      Dest.SetInteger(TextToLargeInt(Text));
      return TCell::Converted;
    case dtFloat:
      Dest.SetFloat(CanonicalTextToFloat(Text));
      return TCell::Converted;
    case dtBCD: {
      // Read with the process's decimal separator, as the user typed it, not the canonical ".".
      int64_t currency = 0;
      if (!zplat::TryStrToCurr(Text, currency)) return TCell::Failed;
      Dest.SetCurrency(currency);
      return TCell::Converted;
    }
    case dtBytes:
    case dtVarBytes:
      return TCell::BytesStay;
    default:
      return TCell::Failed;
  }
}

TCell FromDate(int32_t DayNumber, TDestination& Dest) {
  switch (Dest.Type()) {
    case dtString:
      // Day numbers start at 1, so a zeroed or negative Date has no text and no Timestamp.
      if (DayNumber < 1) return TCell::Failed;
      Dest.SetText(DateToCanonicalText(zplat::DayAndMSecsToDateTime(DayNumber, 0)));
      return TCell::Converted;
    case dtTimestamp:
      if (DayNumber < 1) return TCell::Failed;
      Dest.SetFloat(double(DayNumber) * MSECS_PER_DAY);
      return TCell::Converted;
    case dtBytes:
    case dtVarBytes:
      return TCell::BytesStay;
    default:
      return TCell::Failed;
  }
}

TCell FromTime(int32_t MSecs, TDestination& Dest) {
  // Computed up front but tested only in the cells that interpret the value; a copy to raw bytes
  // accepts any content.
  bool valid = MSecs >= 0 && MSecs < MSECS_PER_DAY;
  switch (Dest.Type()) {
    case dtString:
      if (!valid) return TCell::Failed;
      // DATE_DELTA is the day number of date-time value 0, so the resulting date-time consists of
      // the time of day alone.
      Dest.SetText(TimeToCanonicalText(true, zplat::DayAndMSecsToDateTime(DATE_DELTA, MSecs)));
      return TCell::Converted;
    case dtTimestamp:
      if (!valid) return TCell::Failed;
      Dest.SetFloat(double(TodayDayNumber()) * MSECS_PER_DAY + MSecs);
      return TCell::Converted;
    case dtBytes:
    case dtVarBytes:
      return TCell::BytesStay;
    default:
      return TCell::Failed;
  }
}

TCell FromTimestamp(double Value, TDestination& Dest) {
  // Comes before the range check, so that even a NaN or negative Timestamp can be kept as raw
  // bytes.
  if (IsBytesType(Dest.Type())) return TCell::BytesStay;
  if (Dest.Type() != dtString && Dest.Type() != dtDate && Dest.Type() != dtTime)
    return TCell::Failed;
  int64_t msecs = 0;
  if (!TryTimestampMSecs(Value, msecs)) return TCell::Failed;
  // Splits the count into day and time of day: 172800500 gives day 2 and 500 ms. TryTimestampMSecs
  // has already ensured that the quotient fits in 32 bits.
  int32_t dayNumber = int32_t(msecs / MSECS_PER_DAY);
  int32_t time = int32_t(msecs % MSECS_PER_DAY);
  if (Dest.Type() == dtDate) {
    Dest.SetInt32(dayNumber);
  } else if (Dest.Type() == dtTime) {
    Dest.SetInt32(time);
  } else {
    // Only the text needs a real day. A value of 3600000 ms has day 0, so it fails as a String but
    // still gives Date 0 and Time 3600000.
    if (dayNumber < 1) return TCell::Failed;
    Dest.SetText(DateTimeToCanonicalText(true, zplat::DayAndMSecsToDateTime(dayNumber, time)));
  }
  return TCell::Converted;
}

TCell FromBoolean(uint16_t Value, TDestination& Dest) {
  bool truth = Value != 0;
  switch (Dest.Type()) {
    case dtString:
      Dest.SetText(BooleanToText(truth));
      return TCell::Converted;
    case dtBytes:
    case dtVarBytes:
      return TCell::BytesStay;
    default:
      // Numbers take 1 for true, unlike a number's truth stored in a Boolean (-1).
      return IsIntegerType(Dest.Type()) || Dest.Type() == dtFloat || Dest.Type() == dtBCD
                 ? IntegerCell(truth ? 1 : 0, Dest)
                 : TCell::Failed;
  }
}

TCell FromInteger(int64_t Value, TDestination& Dest) {
  // IntegerCell would answer Failed for the raw types, so they have to be sorted out first.
  if (IsBytesType(Dest.Type())) return TCell::BytesStay;
  return IntegerCell(Value, Dest);
}

TCell FromFloat(double Value, TDestination& Dest) {
  switch (Dest.Type()) {
    case dtString:
      Dest.SetText(FloatToCanonicalText(Value));
      return TCell::Converted;
    case dtBoolean:
      // The value is tested without truncation, so 0.25 counts as true, and so does NaN because it
      // differs from 0.0.
      Dest.SetBoolean(Value != 0.0 ? 0xFFFF : 0);
      return TCell::Converted;
    case dtBCD: {
      int64_t currency = 0;
      if (!zplat::TryFloatToCurr(Value, currency)) return TCell::Failed;
      Dest.SetCurrency(currency);
      return TCell::Converted;
    }
    case dtBytes:
    case dtVarBytes:
      return TCell::BytesStay;
    default: {
      if (!IsIntegerType(Dest.Type())) return TCell::Failed;
      int64_t truncated = 0;
      // The fraction is dropped before the width is cut: -2.9 becomes -2, and 70000.9 for a Word
      // becomes 70000 and is then stored as 4464.
      if (!TryTruncateToLargeInt(Value, truncated)) return TCell::Failed;
      return IntegerCell(truncated, Dest);
    }
  }
}

TCell FromBCD(const TNativeBCD& Value, uint8_t SourceDecimals, TDestination& Dest) {
  if (IsBytesType(Dest.Type())) return TCell::BytesStay;
  TCurrency currency = NativeBCDToCurrency(Value);
  switch (Dest.Type()) {
    case dtString:
      // The number of digits after the separator follows the source field's decimals, not those of
      // the destination.
      Dest.SetText(zplat::CurrToStrFixed(currency, SourceDecimals));
      return TCell::Converted;
    case dtBoolean:
      Dest.SetBoolean(currency != 0 ? 0xFFFF : 0);
      return TCell::Converted;
    case dtFloat: {
      // Exact for every count below 2^53; larger ones go through the wider type once.
      bool exact = currency > -(int64_t(1) << 53) && currency < (int64_t(1) << 53);
      // Converting a larger count straight to double would round it once before the division
      // rounds it again.
      Dest.SetFloat(exact ? double(currency) / CURRENCY_SCALE
                          : double((long double)currency / CURRENCY_SCALE));
      return TCell::Converted;
    }
    default:
      // Integer division drops the fraction toward zero, so 2.75 gives 2 and -2.75 gives -2.
      return IsIntegerType(Dest.Type()) ? IntegerCell(currency / CURRENCY_SCALE, Dest)
                                        : TCell::Failed;
  }
}

TCell ConvertCell(uint8_t SourceType, uint16_t SourceSize, uint8_t SourceDecimals,
                  const uint8_t* Buffer, TDestination& Dest) {
  switch (SourceType) {
    case dtString: {
      // A text may fill its field without a terminator, in which case all SourceSize bytes belong
      // to it.
      const void* end = std::memchr(Buffer, 0, SourceSize);
      size_t length = end ? size_t(static_cast<const uint8_t*>(end) - Buffer) : SourceSize;
      std::string text(reinterpret_cast<const char*>(Buffer), length);
      return FromString(text, Dest);
    }
    case dtDate:
      return FromDate(GetNativeValue<int32_t>(Buffer), Dest);
    case dtTime:
      return FromTime(GetNativeValue<int32_t>(Buffer), Dest);
    case dtTimestamp:
      return FromTimestamp(GetNativeValue<double>(Buffer), Dest);
    case dtBoolean:
      return FromBoolean(GetNativeValue<uint16_t>(Buffer), Dest);
    case dtSmallInt:
      // The signed type matters here: the bytes FF FF mean -1 for a SmallInt but 65535 for a Word.
      return FromInteger(GetNativeValue<int16_t>(Buffer), Dest);
    case dtWord:
      return FromInteger(GetNativeValue<uint16_t>(Buffer), Dest);
    case dtInteger:
      return FromInteger(GetNativeValue<int32_t>(Buffer), Dest);
    case dtLargeInt:
      return FromInteger(GetNativeValue<int64_t>(Buffer), Dest);
    case dtFloat:
      return FromFloat(GetNativeValue<double>(Buffer), Dest);
    case dtBCD: {
      TNativeBCD bcd;
      // Copied rather than cast, since the buffer need not be aligned for the structure.
      std::memcpy(&bcd, Buffer, sizeof(bcd));
      return FromBCD(bcd, SourceDecimals, Dest);
    }
    default:
      return TCell::Failed;
  }
}

// What a failed cell leaves: zeros, or for a text read as a date, time or timestamp the
// native form of the date-time value 0 (1899-12-30 00:00).
void WriteFailure(uint8_t SourceType, uint8_t DestType, uint8_t* Buffer, uint16_t DestSize) {
  std::memset(Buffer, 0, DestSize);
  // Time needs no line of its own below, because the time part of date-time value 0 is 0 and the
  // zeros already say so.
  if (SourceType != dtString) return;
  if (DestType == dtDate) PutNativeValue<int32_t>(Buffer, DATE_DELTA);
  if (DestType == dtTimestamp) PutNativeValue<double>(Buffer, double(DATE_DELTA) * MSECS_PER_DAY);
}

}  // namespace

bool ConvertNativeValue(uint8_t SourceType, uint16_t SourceSize, uint8_t SourceDecimals,
                        uint8_t DestType, uint16_t DestSize, uint8_t DestDecimals,
                        std::span<uint8_t> Buffer) {
  // A Blob or an unknown source type counts as success and leaves the buffer alone.
  if (!IsFieldType(SourceType) || SourceType == dtBlob) return true;
  // All later reads and writes rely on these size checks. A refusal here comes before any write,
  // so the buffer keeps its content.
  if (Buffer.size() < std::max(SourceSize, DestSize) || SourceSize < FixedDataSize(SourceType) ||
      (IsFieldType(DestType) && DestSize < FixedDataSize(DestType))) {
    return false;
  }
  uint8_t* buffer = Buffer.data();
  // Fixed-size values of equal type are left exactly as they are; only a String may need cutting
  // or terminating for its new size.
  if (SourceType == DestType) {
    if (SourceType == dtString) {
      if (SourceSize > DestSize && DestSize > 0) buffer[DestSize - 1] = 0;
      KeepTerminator(buffer, SourceSize, DestSize);
    }
    return true;
  }
  // Raw bytes are taken as the destination's native image without any check of their meaning: 01
  // 00 00 00 becomes the Integer 1.
  if (IsBytesType(SourceType) && IsFieldType(DestType) && DestType != dtBlob) {
    if (SourceSize > DestSize && DestSize > 0) buffer[DestSize - 1] = 0;
    if (DestType == dtString) KeepTerminator(buffer, SourceSize, DestSize);
    return true;
  }
  // A Timestamp of no milliseconds is reported to the caller rather than answered False.
  if (SourceType == dtTimestamp &&
      (DestType == dtString || DestType == dtDate || DestType == dtTime) &&
      std::round(GetNativeValue<double>(buffer)) == 0.0) {
    // Raised outside the try block below, whose catch-all would otherwise swallow it. Rounding
    // comes first, so 0.4 ms counts as 0 too.
    RaiseConvertError(SInvalidTimestamp, {"0", "0"});
  }
  TDestination dest(DestType, DestDecimals);
  TCell cell = TCell::Failed;
  // A String of size 0 has no room even for a terminator and fails, as does a destination that is
  // not a field type; cell then keeps its initial Failed.
  if (IsFieldType(DestType) && (DestType != dtString || DestSize > 0)) {
    try {
      cell = ConvertCell(SourceType, SourceSize, SourceDecimals, buffer, dest);
    } catch (...) {
      cell = TCell::Failed;
    }
  }
  switch (cell) {
    case TCell::Converted:
      // By now dest holds the complete result, so overwriting the source bytes loses nothing.
      dest.WriteTo(buffer, DestSize);
      return true;
    case TCell::BytesStay:
      return true;
    case TCell::Failed:
      break;
  }
  WriteFailure(SourceType, DestType, buffer, DestSize);
  return false;
}

// Turns the 0xFFFF that number cells store for true into 1.
uint16_t NormalizeBoolean(uint16_t Value) { return Value <= 1 ? Value : 1; }

// Uses comparisons only, so the smallest int32_t gives -1 without any overflow.
int32_t SignOf(int32_t Value) { return Value > 0 ? 1 : (Value < 0 ? -1 : 0); }

}  // namespace zeltim
