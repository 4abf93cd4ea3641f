/*
 * Converts, accumulates and finishes the values of aggregate columns in the engine's native
 * formats. Arithmetic goes through TAggregateNumber, which holds an integer, a count of currency
 * units or a double: ReadAggregateNumber picks the kind from the type, and WriteAggregateNumber
 * refuses what the target type cannot hold. AccumulateValue reads both its operands as the result
 * type, so a new value has to go through ConvertAggregateValue first. AVG accumulates as a plain
 * sum that AverageOf divides at the end. Deviations instead carry a count, a mean and a sum of
 * squares, which MergeDeviationSums combines and SampleDeviation finishes.
 */
#include "engine/sql/exec/aggregate_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/win/locale_compare.h"

namespace zeltim {

namespace {

// The stored form is the precision byte, the byte with sign and places, then the packed digits.
// WriteBCD has to keep the same layout.
TNativeBCD ReadBCD(const uint8_t* Value) {
  TNativeBCD bcd;
  bcd.Precision = Value[0];
  bcd.SignSpecialPlaces = Value[1];
  std::memcpy(bcd.Fraction.data(), Value + 2, bcd.Fraction.size());
  return bcd;
}

void WriteBCD(const TNativeBCD& Bcd, uint8_t* Value) {
  Value[0] = Bcd.Precision;
  Value[1] = Bcd.SignSpecialPlaces;
  std::memcpy(Value + 2, Bcd.Fraction.data(), Bcd.Fraction.size());
}

// Date and Time count as integers because they are stored as 32-bit numbers. Timestamp does not:
// it is stored as a double.
bool IsIntegerKind(uint8_t DataType) {
  switch (DataType) {
    case dtSmallInt:
    case dtWord:
    case dtInteger:
    case dtDate:
    case dtTime:
    case dtLargeInt:
    case dtBoolean:
      return true;
    default:
      return false;
  }
}

bool HoldsNumber(uint8_t DataType) {
  return IsIntegerKind(DataType) || DataType == dtFloat || DataType == dtTimestamp ||
         DataType == dtBCD;
}

// A floating value rounded to the nearest integer that a 64-bit integer holds.
bool FloatToInt64(double Value, int64_t& Result) {
  // The upper bound is 2^63, which a double holds exactly while the largest 64-bit integer does
  // not, hence >= there. -2^63 itself is in range, hence the strict < below. Casting a value
  // outside these bounds would be undefined.
  if (!std::isfinite(Value) || Value >= 9223372036854775808.0 || Value < -9223372036854775808.0) {
    return false;
  }
  // The cast drops any fraction, so the caller decides the rounding beforehand: ToCurrency rounds,
  // ToInteger truncates.
  Result = static_cast<int64_t>(Value);
  return true;
}

bool ToCurrency(const TAggregateNumber& Number, int64_t& Count) {
  switch (Number.Kind) {
    case TAggregateNumber::nkCurrency:
      Count = Number.Integer;
      return true;
    case TAggregateNumber::nkInteger:
      return !__builtin_mul_overflow(Number.Integer, CURRENCY_SCALE, &Count);
    case TAggregateNumber::nkFloat:
      return FloatToInt64(std::round(Number.Float * CURRENCY_SCALE), Count);
  }
  return false;
}

bool ToInteger(const TAggregateNumber& Number, int64_t& Integer) {
  switch (Number.Kind) {
    case TAggregateNumber::nkInteger:
      Integer = Number.Integer;
      return true;
    case TAggregateNumber::nkCurrency:
      // Integer division drops the fraction towards zero, in line with the truncation of floats
      // below: 1.75 becomes 1 and -1.75 becomes -1.
      Integer = Number.Integer / CURRENCY_SCALE;
      return true;
    case TAggregateNumber::nkFloat:
      return FloatToInt64(std::trunc(Number.Float), Integer);
  }
  return false;
}

// -1, 0 or 1 for two non-NULL values of one type.
int CompareValues(uint8_t DataType, const uint8_t* Left, const uint8_t* Right, uint16_t Size,
                  int32_t LocaleID) {
  if (DataType == dtString) {
    const char* left = reinterpret_cast<const char*>(Left);
    const char* right = reinterpret_cast<const char*>(Right);
    const int order = zplat::CompareLocaleText(LocaleID, left, right, 0, false);
    // A result of -2 is no order, so the texts are then compared by their bytes. Both must end in
    // a zero byte.
    if (order != -2) return order;
    const int bytes = std::strcmp(left, right);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
  }
  TAggregateNumber left;
  TAggregateNumber right;
  // Types with no numeric reading, and BCD values that do not fit a currency count, are ordered by
  // their raw bytes over Size.
  if (!ReadAggregateNumber(DataType, Left, left) || !ReadAggregateNumber(DataType, Right, right)) {
    const int bytes = std::memcmp(Left, Right, Size);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
  }
  // Both sides were read as the same type and so have the same kind; testing one is enough. A NaN
  // is neither below nor above anything and compares as 0.
  if (left.Kind == TAggregateNumber::nkFloat) {
    return left.Float < right.Float ? -1 : (left.Float > right.Float ? 1 : 0);
  }
  return left.Integer < right.Integer ? -1 : (left.Integer > right.Integer ? 1 : 0);
}

TAccumulateResult AddValues(uint8_t ResultType, uint8_t ResultDecimals, const uint8_t* NewValue,
                            uint8_t* GroupValue) {
  TAggregateNumber left;
  TAggregateNumber right;
  if (!ReadAggregateNumber(ResultType, GroupValue, left) ||
      !ReadAggregateNumber(ResultType, NewValue, right)) {
    return TAccumulateResult::arUnchanged;
  }
  TAggregateNumber sum = left;
  if (left.Kind == TAggregateNumber::nkFloat) {
    // Overflow can show in two places: in the 64-bit addition, or when the sum is written back to
    // a narrower type. For SmallInt, 32000 + 1000 adds up to 33000 without trouble, but the write
    // refuses it. In both cases the group value is left as it was.
    sum.Float = left.Float + right.Float;
  } else if (__builtin_add_overflow(left.Integer, right.Integer, &sum.Integer)) {
    return TAccumulateResult::arOverflow;
  }
  if (!WriteAggregateNumber(sum, ResultType, ResultDecimals, GroupValue)) {
    return TAccumulateResult::arOverflow;
  }
  return TAccumulateResult::arChanged;
}

}  // namespace

bool ReadAggregateNumber(uint8_t DataType, const uint8_t* Value, TAggregateNumber& Number) {
  // The integer cases below set no kind and rely on this reset for it.
  Number = TAggregateNumber();
  switch (DataType) {
    case dtSmallInt:
      Number.Integer = GetNativeValue<int16_t>(Value);
      return true;
    case dtWord:
      Number.Integer = GetNativeValue<uint16_t>(Value);
      return true;
    case dtBoolean:
      // Any nonzero pattern reads as 1, so that two true values compare equal.
      Number.Integer = GetNativeValue<uint16_t>(Value) != 0 ? 1 : 0;
      return true;
    case dtInteger:
    case dtDate:
    case dtTime:
      Number.Integer = GetNativeValue<int32_t>(Value);
      return true;
    case dtLargeInt:
      Number.Integer = GetNativeValue<int64_t>(Value);
      return true;
    case dtFloat:
    case dtTimestamp:
      Number.Kind = TAggregateNumber::nkFloat;
      Number.Float = GetNativeValue<double>(Value);
      return true;
    case dtBCD: {
      Number.Kind = TAggregateNumber::nkCurrency;
      TCurrency count = 0;
      if (!TryNativeBCDToCurrency(ReadBCD(Value), count)) return false;
      // The number is now a count of currency units, so BCD sums are added as integers without
      // binary rounding.
      Number.Integer = count;
      return true;
    }
    default:
      return false;
  }
}

bool WriteAggregateNumber(const TAggregateNumber& Number, uint8_t DataType, uint8_t Decimals,
                          uint8_t* Value) {
  if (DataType == dtFloat || DataType == dtTimestamp) {
    // A sum past the largest finite value has left the type, as an integer sum past its range.
    const double value = AggregateNumberAsFloat(Number);
    if (!std::isfinite(value)) return false;
    PutNativeValue<double>(Value, value);
    return true;
  }
  if (DataType == dtBCD) {
    int64_t count = 0;
    // Fails when the number scaled to currency units leaves 64 bits. Decimals matters for this
    // type alone.
    if (!ToCurrency(Number, count)) return false;
    TNativeBCD bcd;
    CurrencyToNativeBCD(Decimals, bcd, count);
    WriteBCD(bcd, Value);
    return true;
  }
  if (!IsIntegerKind(DataType)) return false;
  int64_t integer = 0;
  if (!ToInteger(Number, integer)) return false;
  switch (DataType) {
    case dtSmallInt:
      if (integer < INT16_MIN || integer > INT16_MAX) return false;
      PutNativeValue<int16_t>(Value, static_cast<int16_t>(integer));
      return true;
    case dtWord:
      if (integer < 0 || integer > UINT16_MAX) return false;
      PutNativeValue<uint16_t>(Value, static_cast<uint16_t>(integer));
      return true;
    case dtBoolean:
      // Any nonzero number is stored as 1, so this type has no range to exceed.
      PutNativeValue<uint16_t>(Value, integer != 0 ? 1 : 0);
      return true;
    case dtLargeInt:
      PutNativeValue<int64_t>(Value, integer);
      return true;
    default:
      // Integer, Date and Time remain here, all stored in 32 bits; other types were turned away
      // before the switch.
      if (integer < INT32_MIN || integer > INT32_MAX) return false;
      PutNativeValue<int32_t>(Value, static_cast<int32_t>(integer));
      return true;
  }
}

double AggregateNumberAsFloat(const TAggregateNumber& Number) {
  switch (Number.Kind) {
    case TAggregateNumber::nkFloat:
      return Number.Float;
    case TAggregateNumber::nkCurrency:
      return static_cast<double>(Number.Integer) / CURRENCY_SCALE;
    case TAggregateNumber::nkInteger:
      break;
  }
  return static_cast<double>(Number.Integer);
}

bool ConvertAggregateValue(TResultCalculation Calculation, uint8_t SourceType,
                           const uint8_t* Source, uint16_t Size, uint8_t ResultType,
                           uint8_t ResultDecimals, uint8_t* Target) {
  TAggregateNumber number;
  switch (Calculation) {
    case TResultCalculation::rcCount:
      // The source is not read: each value counts as 1, and AccumulateValue adds these up as it
      // does for a sum.
      number.Integer = 1;
      return WriteAggregateNumber(number, dtInteger, 0, Target);
    case TResultCalculation::rcStdDev:
    case TResultCalculation::rcStdDevSum:
      if (!ReadAggregateNumber(SourceType, Source, number)) return false;
      // Deviation input is written as a double whatever ResultType says, so Target needs room for
      // eight bytes.
      PutNativeValue<double>(Target, AggregateNumberAsFloat(number));
      return true;
    case TResultCalculation::rcSum:
    case TResultCalculation::rcRunSum:
    case TResultCalculation::rcAvg:
      if (SourceType != ResultType && ReadAggregateNumber(SourceType, Source, number)) {
        return WriteAggregateNumber(number, ResultType, ResultDecimals, Target);
      }
      break;
    default:
      // A plain column or expression of another type than its column's (an expression's
      // node type may differ from the column's numeric type).
      if (SourceType != ResultType && HoldsNumber(ResultType) &&
          ReadAggregateNumber(SourceType, Source, number)) {
        return WriteAggregateNumber(number, ResultType, ResultDecimals, Target);
      }
      break;
  }
  // Values that need no conversion are copied byte for byte, which keeps a BCD's digits from
  // passing through currency. memmove allows the two buffers to overlap.
  if (Source != Target) std::memmove(Target, Source, Size);
  return true;
}

TAccumulateResult AccumulateValue(TResultCalculation Calculation, uint8_t ResultType,
                                  uint8_t ResultDecimals, bool First, const uint8_t* NewValue,
                                  uint8_t* GroupValue, uint16_t Size, int32_t LocaleID) {
  // The first value is taken over whole, so the group's buffer need not hold anything meaningful
  // before it.
  if (First) {
    std::memmove(GroupValue, NewValue, Size);
    return TAccumulateResult::arChanged;
  }
  switch (Calculation) {
    case TResultCalculation::rcSum:
    case TResultCalculation::rcRunSum:
    case TResultCalculation::rcAvg:
    case TResultCalculation::rcCount:
    case TResultCalculation::rcStdDevSum:
      return AddValues(ResultType, ResultDecimals, NewValue, GroupValue);
    case TResultCalculation::rcMin:
    case TResultCalculation::rcMax: {
      const int order = CompareValues(ResultType, NewValue, GroupValue, Size, LocaleID);
      // The comparison is strict, so among equal values the one met first stays, which shows when
      // texts differ in bytes but compare equal in the locale.
      const bool take = Calculation == TResultCalculation::rcMin ? order < 0 : order > 0;
      if (!take) return TAccumulateResult::arUnchanged;
      std::memmove(GroupValue, NewValue, Size);
      return TAccumulateResult::arChanged;
    }
    // Any other calculation keeps the value its group started with. rcStdDev lands here too, since
    // its running state lives in MergeDeviationSums.
    default:
      return TAccumulateResult::arUnchanged;
  }
}

// Combines two partial results without going back to the values; a single value x is merged as
// count 1, mean x and sum 0. Merging 2 with 4 gives delta 2, mean 2 + 2 * 1 / 2 = 3 and M2 = 4 * 1
// * 1 / 2 = 2, from which SampleDeviation returns the square root of 2.
void MergeDeviationSums(int64_t& Count, double& Mean, double& M2, int64_t OtherCount,
                        double OtherMean, double OtherM2) {
  if (OtherCount <= 0) return;
  if (Count <= 0) {
    Count = OtherCount;
    Mean = OtherMean;
    M2 = OtherM2;
    return;
  }
  const double total = static_cast<double>(Count + OtherCount);
  // Taken before Mean moves, because both updates need the distance between the old means. Count
  // is likewise raised last, as the M2 term uses its old value.
  const double delta = OtherMean - Mean;
  Mean += delta * static_cast<double>(OtherCount) / total;
  M2 += OtherM2 +
        delta * delta * static_cast<double>(Count) * static_cast<double>(OtherCount) / total;
  Count += OtherCount;
}

double SampleDeviation(int64_t Count, double M2) {
  // The divisor is Count - 1, so fewer than two values have no deviation and yield 0 instead of a
  // division by zero.
  if (Count < 2) return 0;
  // Rounding never makes a sum of squares negative by more than a hair; none is below 0.
  return std::sqrt(std::max(M2, 0.0) / static_cast<double>(Count - 1));
}

TAggregateNumber AverageOf(const TAggregateNumber& Sum, int64_t Count, uint8_t ResultType) {
  TAggregateNumber average;
  if (ResultType == dtFloat || ResultType == dtTimestamp) {
    average.Kind = TAggregateNumber::nkFloat;
    average.Float = Count == 0 ? 0 : AggregateNumberAsFloat(Sum) / static_cast<double>(Count);
    return average;
  }
  if (Count == 0) {
    // An empty group averages to zero in the kind that fits the result type.
    average.Kind = ResultType == dtBCD ? TAggregateNumber::nkCurrency : TAggregateNumber::nkInteger;
    return average;
  }
  if (Sum.Kind == TAggregateNumber::nkFloat) {
    average.Kind = TAggregateNumber::nkFloat;
    average.Float = Sum.Float / static_cast<double>(Count);
    return average;
  }
  average.Kind = Sum.Kind;
  // Plain integers keep this truncated quotient: 7 over 2 gives 3. Currency is rounded on its last
  // unit: 7 units over 2 leave remainder 1, twice that reaches 2, and the result is 4, or -4 for
  // -7.
  average.Integer = Sum.Integer / Count;
  if (Sum.Kind == TAggregateNumber::nkCurrency) {
    // Half a unit of the last place and more rounds away from zero.
    const int64_t remainder = Sum.Integer % Count;
    // The remainder can be almost as large as Count, so doubling it in 64 bits could overflow.
    const __int128 twice = static_cast<__int128>(remainder < 0 ? -remainder : remainder) * 2;
    if (twice >= Count) average.Integer += Sum.Integer < 0 ? -1 : 1;
  }
  return average;
}

}  // namespace zeltim
