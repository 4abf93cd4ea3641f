/*
 * Converts one native value between types by picking a converter for the destination type. Each
 * converter decides by source type, answers false before writing when it has no rule, and
 * otherwise works in a wider type (TInt128 or long double) and narrows only after a range check.
 * The Invalid flag is passed by reference down to the helpers, which only raise it, so one inexact
 * step marks the whole result. ConvertConstantValue clears the flag first, and an inexact value is
 * still written.
 */
#include "engine/expr/fold/constant_conversion.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/expr/eval/operator_values.h"
#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/rtl/date_time.h"

namespace zeltim {
namespace {

// Both limits are inclusive.
struct TRange {
  int64_t Low, High;
};

// Leaves Range untouched when it answers false. ToInteger ignores the answer because its caller
// passes only the four types listed here.
bool IntegerRange(uint8_t DataType, TRange& Range) {
  switch (DataType) {
    case dtSmallInt:
      Range = {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
      return true;
    case dtInteger:
      Range = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
      return true;
    case dtWord:
      Range = {0, std::numeric_limits<uint16_t>::max()};
      return true;
    case dtLargeInt:
      Range = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
      return true;
    default:
      return false;
  }
}

// Any type not named is read as eight bytes, so callers check IsIntegerType first.
int64_t ReadInteger(uint8_t DataType, const uint8_t* Value) {
  switch (DataType) {
    case dtSmallInt:
      return GetNativeValue<int16_t>(Value);
    case dtInteger:
      return GetNativeValue<int32_t>(Value);
    case dtWord:
      return GetNativeValue<uint16_t>(Value);
    default:
      return GetNativeValue<int64_t>(Value);
  }
}

// The narrowing casts lose nothing, because the value was already clamped to this same type's
// range or is 0 or 1.
void WriteInteger(uint8_t DataType, uint8_t* Dest, int64_t Value) {
  switch (DataType) {
    case dtSmallInt:
      PutNativeValue<int16_t>(Dest, int16_t(Value));
      return;
    case dtInteger:
      PutNativeValue<int32_t>(Dest, int32_t(Value));
      return;
    case dtWord:
      PutNativeValue<uint16_t>(Dest, uint16_t(Value));
      return;
    default:
      PutNativeValue<int64_t>(Dest, Value);
      return;
  }
}

// The currency count of a BCD image; a malformed image reads as 0 and is not exact.
TCurrency ReadCount(const uint8_t* Value, bool& Invalid) {
  // Copied out rather than cast in place, so the value needs no alignment.
  TNativeBCD image;
  std::memcpy(&image, Value, sizeof(image));
  TCurrency count = 0;
  if (!TryNativeBCDToCurrency(image, count)) {
    Invalid = true;
    return 0;
  }
  return count;
}

// A value clamped into the range; the limits are compared before any narrowing.
int64_t Clamp(TInt128 Value, const TRange& Range, bool& Invalid) {
  // For example, 70,000 into a dtSmallInt gives 32,767 and -5 into a dtWord gives 0, both flagged.
  if (Value < Range.Low || Value > Range.High) {
    Invalid = true;
    return Value < Range.Low ? Range.Low : Range.High;
  }
  return int64_t(Value);
}

// A double truncated toward zero and clamped; a value that is not a number gives 0.
int64_t TruncateDouble(long double Value, const TRange& Range, bool& Invalid) {
  // Must come first: a NaN compares false with both limits and would reach the integer cast, which
  // is undefined for it.
  if (std::isnan(Value)) {
    Invalid = true;
    return 0;
  }
  const long double whole = std::trunc(Value);
  // Both 2.7 and -2.7 lose their fraction, giving 2 and -2, and are flagged even though they are
  // in range.
  if (whole != Value) Invalid = true;
  if (whole < static_cast<long double>(Range.Low)) {
    Invalid = true;
    return Range.Low;
  }
  if (whole > static_cast<long double>(Range.High)) {
    Invalid = true;
    return Range.High;
  }
  return static_cast<int64_t>(whole);
}

bool ToInteger(uint8_t SourceType, const uint8_t* Source, uint8_t DestType, bool& Invalid,
               uint8_t* Dest) {
  TRange range{};
  IntegerRange(DestType, range);
  int64_t value = 0;
  if (SourceType == dtBoolean) {
    value = GetNativeValue<uint16_t>(Source) != 0 ? 1 : 0;
    // Raised for FALSE as well as TRUE.
    Invalid = true;
  } else if (IsIntegerType(SourceType)) {
    value = Clamp(ReadInteger(SourceType, Source), range, Invalid);
  } else if (SourceType == dtFloat) {
    value = TruncateDouble(GetNativeValue<double>(Source), range, Invalid);
  } else if (SourceType == dtBCD) {
    const TCurrency count = ReadCount(Source, Invalid);
    // A count holds CURRENCY_SCALE units per whole, so 2.5 is 25,000: the remainder 5,000 raises
    // the flag and the quotient 2 is kept.
    if (count % CURRENCY_SCALE != 0) Invalid = true;
    value = Clamp(count / CURRENCY_SCALE, range, Invalid);
  } else {
    return false;
  }
  WriteInteger(DestType, Dest, value);
  return true;
}

bool ToFloat(uint8_t SourceType, const uint8_t* Source, bool& Invalid, uint8_t* Dest) {
  double value = 0;
  if (IsIntegerType(SourceType)) {
    const int64_t integer = ReadInteger(SourceType, Source);
    value = static_cast<double>(integer);
    // Compared in long double, because comparing as doubles would round the integer the same way
    // and hide the loss: 9,007,199,254,740,993 becomes 9,007,199,254,740,992.
    if (static_cast<long double>(value) != static_cast<long double>(integer)) Invalid = true;
  } else if (SourceType == dtBCD) {
    const TCurrency count = ReadCount(Source, Invalid);
    value = static_cast<double>(static_cast<long double>(count) / CURRENCY_SCALE);
    // Comparisons weigh a count against a double exactly, so only a double that is the
    // decimal itself keeps their answers (0.5 is, 0.1 is not).
    if (static_cast<long double>(value) * CURRENCY_SCALE != static_cast<long double>(count)) {
      Invalid = true;
    }
  } else {
    return false;
  }
  PutNativeValue<double>(Dest, value);
  return true;
}

// BCD to BCD has no rule here; the folding code returns before asking when the types already
// match.
bool ToBCD(uint8_t SourceType, const uint8_t* Source, bool& Invalid, uint8_t* Dest,
           uint8_t DestDecimals) {
  static constexpr TRange COUNTS{std::numeric_limits<int64_t>::min(),
                                 std::numeric_limits<int64_t>::max()};
  TCurrency count = 0;
  double given = 0;
  const bool fromFloat = SourceType == dtFloat;
  if (IsIntegerType(SourceType)) {
    // Multiplied as TInt128 so that scaling cannot overflow before the clamp: 10^15 scales to
    // 10^19, past the 64-bit limit of about 9.22 * 10^18.
    count = Clamp(TInt128(ReadInteger(SourceType, Source)) * CURRENCY_SCALE, COUNTS, Invalid);
  } else if (fromFloat) {
    // Rounding to a whole count raises no flag by itself; the comparison with this value after
    // storing decides that.
    given = GetNativeValue<double>(Source);
    // The product is exact in a long double; halves round to even.
    count = std::isnan(given)
                ? (Invalid = true, 0)
                : TruncateDouble(std::nearbyint(static_cast<long double>(given) * CURRENCY_SCALE),
                                 COUNTS, Invalid);
  } else {
    return false;
  }
  TNativeBCD image;
  CurrencyToNativeBCD(DestDecimals, image, count);
  std::memcpy(Dest, &image, sizeof(image));
  // What the field would hold: the count after the destination's places.
  bool unreadable = false;
  const TCurrency stored = ReadCount(Dest, unreadable);
  if (unreadable) {
    Invalid = true;
  } else if (fromFloat) {
    // A decimal literal means the decimal it spells: 19.99 is the count 199,900 although
    // the double lies a little below it.
    if (static_cast<double>(static_cast<long double>(stored) / CURRENCY_SCALE) != given) {
      Invalid = true;
    }
  } else if (stored != count) {
    Invalid = true;
  }
  return true;
}

// Day numbers below 1 are no dates, so neither direction takes them as exact.
bool ToDate(uint8_t SourceType, const uint8_t* Source, bool& Invalid, uint8_t* Dest) {
  if (SourceType != dtTimestamp) return false;
  // A timestamp counts milliseconds and a date counts days. Day 2 at 01:00 is 176,400,000, which
  // leaves a remainder of 3,600,000, so day 2 is written and flagged.
  const long double msecs = GetNativeValue<double>(Source);
  static constexpr TRange DAYS{1, std::numeric_limits<int32_t>::max()};
  int32_t day = 0;
  // A NaN writes day 0, while a number below day 1 is clamped to 1.
  if (std::isnan(msecs)) {
    Invalid = true;
  } else {
    const long double whole = std::nearbyint(msecs);
    if (whole != msecs || std::fmod(whole, zplat::MSECS_PER_DAY) != 0) Invalid = true;
    day = int32_t(TruncateDouble(std::trunc(whole / zplat::MSECS_PER_DAY), DAYS, Invalid));
  }
  PutNativeValue<int32_t>(Dest, day);
  return true;
}

bool ToTimestamp(uint8_t SourceType, const uint8_t* Source, bool& Invalid, uint8_t* Dest) {
  if (SourceType != dtDate) return false;
  const int32_t day = GetNativeValue<int32_t>(Source);
  // The day is flagged but not clamped, so the timestamp written still matches it.
  if (day < 1) Invalid = true;
  // Multiplied as a double, since a 32-bit product would overflow from day 25 on.
  PutNativeValue<double>(Dest, double(day) * zplat::MSECS_PER_DAY);
  return true;
}

}  // namespace

// The folding code keeps the constant in its own type when this answers false or sets Invalid, so
// a clamped or rounded value never replaces the constant there.
bool ConvertConstantValue(uint8_t SourceType, const uint8_t* SourceValue, uint8_t DestType,
                          bool& Invalid, uint8_t* DestValue, uint8_t DestDecimals) {
  Invalid = false;
  bool converted = false;
  switch (DestType) {
    case dtBoolean:
      if (IsIntegerType(SourceType)) {
        // Any non-zero integer becomes 1 and Invalid stays clear: 5 turns into TRUE and counts as
        // exact.
        PutNativeValue<uint16_t>(DestValue, ReadInteger(SourceType, SourceValue) != 0 ? 1 : 0);
        converted = true;
      }
      break;
    case dtSmallInt:
    case dtInteger:
    case dtWord:
    case dtLargeInt:
      converted = ToInteger(SourceType, SourceValue, DestType, Invalid, DestValue);
      break;
    case dtFloat:
      converted = ToFloat(SourceType, SourceValue, Invalid, DestValue);
      break;
    case dtBCD:
      converted = ToBCD(SourceType, SourceValue, Invalid, DestValue, DestDecimals);
      break;
    case dtDate:
      converted = ToDate(SourceType, SourceValue, Invalid, DestValue);
      break;
    case dtTimestamp:
      converted = ToTimestamp(SourceType, SourceValue, Invalid, DestValue);
      break;
    default:
      break;
  }
  // Keeps the promise that a false answer comes with a clear flag, whatever a converter did before
  // giving up.
  if (!converted) Invalid = false;
  return converted;
}

}  // namespace zeltim
