// The comparisons = <> > < >= <=: NULL rules, then the values by their type pair, numbers of
// different kinds compared exactly.
#include <algorithm>
#include <cstring>

#include "engine/expr/eval/operator_steps.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/expr/eval/operators.h"
#include "platform/rtl/date_time.h"

namespace zeltim {
namespace {

// Translates the result of a comparison made with its operands swapped. Equal and unordered mean
// the same from both sides and pass through.
TOrdering Reversed(TOrdering Ordering) {
  return Ordering == orLess ? orGreater : (Ordering == orGreater ? orLess : Ordering);
}

// The shorter value counts as padded with zero bytes; bytes compare unsigned.
TOrdering CompareByteValues(const TExpToken& Left, const TExpToken& Right) {
  // A negative size becomes 0 here; cast directly to size_t it would turn into a huge length.
  const size_t leftSize = size_t(std::max(Left.DataSize(), 0));
  const size_t rightSize = size_t(std::max(Right.DataSize(), 0));
  const uint8_t* left = ValueBytes(Left);
  const uint8_t* right = ValueBytes(Right);
  const size_t common = std::min(leftSize, rightSize);
  if (common > 0) {
    const int order = std::memcmp(left, right, common);
    if (order != 0) return order < 0 ? orLess : orGreater;
  }
  // Past the common part a nonzero byte decides: 01 00 equals 01, while 01 00 02 is greater than
  // 01. At most one of the two loops runs, the one for the longer value.
  for (size_t i = common; i < leftSize; ++i) {
    if (left[i] != 0) return orGreater;
  }
  for (size_t i = common; i < rightSize; ++i) {
    if (right[i] != 0) return orLess;
  }
  return orEqual;
}

// Integer × 10,000 against a currency count, in 128 bits so no LargeInt overflows.
TOrdering CompareIntegerWithCount(int64_t Integer, TCurrency Count) {
  // The integer is raised to the scale of the count, so 3 becomes 30,000 and equals the count of
  // 3.0000. Dividing the count instead would lose its decimals.
  return CompareOrdered<TInt128>(TInt128(Integer) * CURRENCY_SCALE, Count);
}

// Left is an integer type.
TOrdering CompareInteger(const TExpToken& Left, const TExpToken& Right, bool Ordering) {
  const int64_t left = IntegerValue(Left);
  const uint8_t type = Right.DataType();
  if (IsIntegerType(type)) return CompareOrdered(left, IntegerValue(Right));
  switch (type) {
    case dtFloat:
      return CompareIntegerWithDouble(left, DoubleValue(Right));
    case dtBCD:
      return CompareIntegerWithCount(left, CurrencyValue(Right));
    case dtBoolean:
      // An integer matches a BOOLEAN by being zero or not, so 5 equals TRUE. A mismatch is
      // reported as unordered, not less or greater, which is enough for <> to hold.
      if (Ordering) return orUnordered;
      return ValueIsZero(Left) == ValueIsZero(Right) ? orEqual : orUnordered;
    default:
      return orUnordered;
  }
}

TOrdering CompareFloat(const TExpToken& Left, const TExpToken& Right) {
  const double left = DoubleValue(Left);
  const uint8_t type = Right.DataType();
  if (IsIntegerType(type)) return Reversed(CompareIntegerWithDouble(IntegerValue(Right), left));
  if (type == dtFloat) return CompareOrdered(left, DoubleValue(Right));
  if (type == dtBCD) return Reversed(CompareCountWithDouble(CurrencyValue(Right), left));
  return orUnordered;
}

TOrdering CompareBCD(const TExpToken& Left, const TExpToken& Right) {
  const uint8_t type = Right.DataType();
  if (IsIntegerType(type)) {
    return Reversed(CompareIntegerWithCount(IntegerValue(Right), CurrencyValue(Left)));
  }
  if (type == dtFloat) return CompareCountWithDouble(CurrencyValue(Left), DoubleValue(Right));
  // Both counts have the same scale, so they compare directly as integers.
  if (type == dtBCD) return CompareOrdered(CurrencyValue(Left), CurrencyValue(Right));
  return orUnordered;
}

// Widened before multiplying, because the milliseconds of day 25 already exceed 32 bits.
int64_t DayMSecs(const TExpToken& Date) { return int64_t(Int32Value(Date)) * zplat::MSECS_PER_DAY; }

// Against a timestamp a date stands for its midnight, so it equals only a timestamp at exactly
// 00:00 of that day and is less than one at 00:01.
TOrdering CompareDate(const TExpToken& Left, const TExpToken& Right) {
  if (Right.DataType() == dtDate) return CompareOrdered(Int32Value(Left), Int32Value(Right));
  if (Right.DataType() == dtTimestamp) {
    return CompareIntegerWithDouble(DayMSecs(Left), DoubleValue(Right));
  }
  return orUnordered;
}

TOrdering CompareTimestamp(const TExpToken& Left, const TExpToken& Right) {
  if (Right.DataType() == dtTimestamp) return CompareOrdered(DoubleValue(Left), DoubleValue(Right));
  if (Right.DataType() == dtDate) {
    return Reversed(CompareIntegerWithDouble(DayMSecs(Right), DoubleValue(Left)));
  }
  return orUnordered;
}

}  // namespace

// The left type picks the rule and the right type is checked inside it; pairs without a common
// meaning come back as orUnordered. NULL is not looked at here, so callers that need the NULL
// rules must apply them first. Ordering affects BOOLEAN operands alone, which can be equal or
// unequal but have no order.
TOrdering CompareOperandValues(const TExpToken& Left, const TExpToken& Right, int32_t LocaleID,
                               bool Ordering) {
  switch (Left.DataType()) {
    case dtString:
    case dtBlob:
      if (!IsTextType(Right.DataType())) return orUnordered;
      return CompareOperandTexts(Left, Right, LocaleID, 0, false);
    case dtBytes:
    case dtVarBytes:
      return IsBytesType(Right.DataType()) ? CompareByteValues(Left, Right) : orUnordered;
    case dtBoolean:
      if (Ordering || (Right.DataType() != dtBoolean && !IsIntegerType(Right.DataType()))) {
        return orUnordered;
      }
      return ValueIsZero(Left) == ValueIsZero(Right) ? orEqual : orUnordered;
    case dtSmallInt:
    case dtInteger:
    case dtWord:
    case dtLargeInt:
      return CompareInteger(Left, Right, Ordering);
    case dtFloat:
      return CompareFloat(Left, Right);
    case dtBCD:
      return CompareBCD(Left, Right);
    case dtDate:
      return CompareDate(Left, Right);
    case dtTimestamp:
      return CompareTimestamp(Left, Right);
    case dtTime:
      // A time of day has no date, so it is not compared with a timestamp.
      if (Right.DataType() != dtTime) return orUnordered;
      return CompareOrdered(Int32Value(Left), Int32Value(Right));
    default:
      return orUnordered;
  }
}

bool OrderingSatisfies(TExpOperator Operator, TOrdering Ordering) {
  switch (Operator) {
    case eoEQ:
      return Ordering == orEqual;
    case eoNE:
      // Unordered satisfies <> and none of the other operators: a date compared with a number is
      // unequal, yet neither less nor greater.
      return Ordering != orEqual;
    case eoGT:
      return Ordering == orGreater;
    case eoLT:
      return Ordering == orLess;
    case eoGE:
      return Ordering == orGreater || Ordering == orEqual;
    case eoLE:
      return Ordering == orLess || Ordering == orEqual;
    default:
      return false;
  }
}

// Answers the ordering itself instead of writing a Boolean result. It passes false for Ordering,
// so two BOOLEAN values can still come out equal, and it applies no NULL rule.
TOrdering CompareValues(const TExpToken& Left, const TExpToken& Right, int32_t LocaleID) {
  if (IsTextType(Left.DataType()) && IsTextType(Right.DataType())) {
    return CompareOperandTexts(Left, Right, LocaleID, 0, false);
  }
  return CompareOperandValues(Left, Right, LocaleID, false);
}

// Settles NULL operands first, then obtains one ordering and lets OrderingSatisfies turn it into
// the operator's answer. Both paths write a Boolean result, so a comparison with NULL gives true
// or false.
void EvaluateComparison(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                        TExpToken& Result, int32_t LocaleID, int32_t PartialLength,
                        bool CaseInsensitive) {
  const bool ordering = Operator != eoEQ && Operator != eoNE;
  const bool texts = IsTextType(Left.DataType()) && IsTextType(Right.DataType());
  // Texts order even when NULL: a NULL text reads as the empty text.
  if ((Left.IsNull() || Right.IsNull()) && !(ordering && texts)) {
    // Under = and <> two NULLs are equal and one NULL is unequal; orderings are false.
    const bool equal = Left.IsNull() && Right.IsNull();
    // With one NULL, equal is false: = gives (true == false), so false, and <> gives (false ==
    // false), so true. With two NULLs both answers flip.
    WriteBooleanResult(Result, !ordering && (Operator == eoEQ) == equal);
    return;
  }
  // PartialLength and CaseInsensitive matter to texts only; other types are compared whole.
  const TOrdering order =
      texts ? CompareOperandTexts(Left, Right, LocaleID, PartialLength, CaseInsensitive)
            : CompareOperandValues(Left, Right, LocaleID, ordering);
  WriteBooleanResult(Result, OrderingSatisfies(Operator, order));
}

}  // namespace zeltim
