// The operand classes and result types of the binary operators, conditional results and CAST.
#include "engine/expr/verify/type_rules.h"

#include <algorithm>

#include "engine/expr/tree/exp_token.h"

namespace zeltim {

namespace {

// Holds the typing rules as functions of operator, type and subtype codes, with no shared state.
// The class functions fill Class and answer true, or answer false with Class untouched when no
// rule applies. A binary node is judged in steps: the left class, then the right class chosen by
// the left type, then the result type and subtype. The class and result tables must change
// together, because a pair that is admitted but unknown to PairResult ends up with type 0.
bool IsInteger(uint8_t Type) { return INTEGER_TYPES.Contains(Type); }
bool IsNumeric(uint8_t Type) { return NUMERIC_TYPES.Contains(Type); }
bool IsDateTime(uint8_t Type) { return DATE_TIME_TYPES.Contains(Type); }

// The right classes shared by comparisons and interchangeable values, for the types that
// are not text.
bool ValueRightClass(uint8_t LeftType, bool AllowBoolean, TTypeClass& Class) {
  switch (LeftType) {
    case dtDate:
    case dtTimestamp:
      // Date and Timestamp may stand for each other, while Time pairs with Time alone.
      Class = {{dtDate, dtTimestamp}, NO_SUBTYPE};
      return true;
    case dtTime:
      Class = {{dtTime}, NO_SUBTYPE};
      return true;
    case dtBoolean:
      Class = {TDataTypeSet{dtBoolean} + INTEGER_TYPES, INTEGER_SUBTYPES};
      return true;
    case dtSmallInt:
    case dtInteger:
    case dtWord:
    case dtLargeInt:
      // Equality and interchangeable values set AllowBoolean, so 1 = TRUE passes and 1 < TRUE
      // raises.
      Class = {AllowBoolean ? TDataTypeSet{dtBoolean} + NUMERIC_TYPES : NUMERIC_TYPES,
               NUMERIC_SUBTYPES};
      return true;
    case dtFloat:
    case dtBCD:
      // AllowBoolean has no effect here: a Float or BCD never takes a Boolean.
      Class = {NUMERIC_TYPES, NUMERIC_SUBTYPES};
      return true;
    case dtBytes:
    case dtVarBytes:
      Class = {{dtBytes, dtVarBytes}, NO_SUBTYPE};
      return true;
    default:
      return false;
  }
}

// The result of two numeric operands under +, - and *.
uint8_t NumericResult(uint8_t Left, uint8_t Right) {
  if (!IsNumeric(Left) || !IsNumeric(Right)) return 0;
  // The order of these tests is the precedence: Float beats BCD, and BCD beats LargeInt. Smaller
  // integers widen, so SmallInt times Word is typed Integer.
  if (Left == dtFloat || Right == dtFloat) return dtFloat;
  if (Left == dtBCD || Right == dtBCD) return dtBCD;
  if (Left == dtLargeInt || Right == dtLargeInt) return dtLargeInt;
  return dtInteger;
}

uint8_t PairResult(TExpOperator Operator, uint8_t Left, uint8_t Right) {
  switch (Operator) {
    case eoADD:
      if (Left == dtString && Right == dtString) return dtString;
      // Two Strings have already returned, so at least one side is a Blob here and the joined text
      // becomes a Blob.
      if ((Left == dtString || Left == dtBlob) && (Right == dtString || Right == dtBlob)) {
        return dtBlob;
      }
      // Handles the date-time value on the left; ResultDataType covers Integer + Date by swapping
      // the operands.
      if (IsDateTime(Left) && IsInteger(Right)) return Left;
      return NumericResult(Left, Right);
    case eoSUB:
      if (IsDateTime(Left) && IsInteger(Right)) return Left;
      // The difference of two Dates or two Times is an Integer, whereas a Timestamp minus any
      // date-time value is a Float.
      if ((Left == dtDate && Right == dtDate) || (Left == dtTime && Right == dtTime)) {
        return dtInteger;
      }
      if (Left == dtTimestamp && IsDateTime(Right)) return dtFloat;
      return NumericResult(Left, Right);
    case eoMUL:
      return NumericResult(Left, Right);
    case eoDIV:
      if (!IsNumeric(Left) || !IsNumeric(Right)) return 0;
      if (Left == dtFloat || Right == dtFloat) return dtFloat;
      if (Left == dtBCD || Right == dtBCD) return dtBCD;
      // What remains is two integers, and their quotient is Float: 7 / 2 is not typed as an
      // Integer.
      return dtFloat;
    case eoMOD:
      if (!IsInteger(Left) || !IsInteger(Right)) return 0;
      return Left == dtLargeInt || Right == dtLargeInt ? dtLargeInt : dtInteger;
    default:
      return 0;
  }
}

}  // namespace

bool BinaryLeftClass(TExpOperator Operator, TTypeClass& Class) {
  switch (Operator) {
    case eoEQ:
    case eoNE:
      Class = {ALL_TYPES, ALL_SUBTYPES};
      return true;
    case eoGT:
    case eoLT:
    case eoGE:
    case eoLE: {
      TDataTypeSet types;
      // Boolean is absent from the ordered types, so TRUE > FALSE already raises on its left
      // operand although TRUE = FALSE is accepted.
      for (uint8_t type : {dtString, dtDate, dtBlob, dtSmallInt, dtInteger, dtFloat, dtBCD, dtBytes,
                           dtTime, dtTimestamp, dtWord, dtVarBytes, dtLargeInt}) {
        types = types + TDataTypeSet{type};
      }
      Class = {types, {stNone, stCurrency, stMemo, stAutoInc, stFixedChar, stGUID}};
      return true;
    }
    case eoAND:
    case eoOR:
      // Integers are refused here; a bare integer condition has to arrive already rewritten as a
      // comparison.
      Class = {{dtBoolean}, NO_SUBTYPE};
      return true;
    case eoADD:
      Class = {TDataTypeSet{dtString, dtDate, dtBlob, dtTime, dtTimestamp} + NUMERIC_TYPES,
               {stNone, stCurrency, stMemo, stAutoInc, stFixedChar, stGUID}};
      return true;
    case eoSUB:
      Class = {DATE_TIME_TYPES + NUMERIC_TYPES, NUMERIC_SUBTYPES};
      return true;
    case eoMUL:
    case eoDIV:
      Class = {NUMERIC_TYPES, NUMERIC_SUBTYPES};
      return true;
    case eoMOD:
      Class = {INTEGER_TYPES, INTEGER_SUBTYPES};
      return true;
    default:
      return false;
  }
}

bool BinaryRightClass(TExpOperator Operator, uint8_t LeftType, uint8_t LeftSubType,
                      uint8_t RightType, TTypeClass& Class) {
  const bool memo = LeftType == dtBlob && LeftSubType == stMemo;
  switch (Operator) {
    case eoEQ:
    case eoNE:
    case eoGT:
    case eoLT:
    case eoGE:
    case eoLE:
      if (LeftType == dtString || memo) {
        // When the right side is not a String, the dtString in the second class cannot match; it
        // serves the list of expected types in the error.
        Class = RightType == dtString
                    ? TTypeClass{{dtString}, STRING_SUBTYPES}
                    : TTypeClass{{dtString, dtBlob}, {stNone, stMemo, stFixedChar, stGUID}};
        return true;
      }
      if (LeftType == dtBlob) {
        // Answering true with an empty class makes the check refuse every typed right operand of a
        // non-memo Blob. Answering false would skip the check instead.
        Class = {};
        return true;
      }
      return ValueRightClass(LeftType, Operator == eoEQ || Operator == eoNE, Class);
    case eoAND:
    case eoOR:
      Class = {{dtBoolean}, NO_SUBTYPE};
      return true;
    case eoADD:
      if (LeftType == dtString) {
        Class = RightType == dtString ? TTypeClass{{dtString}, STRING_SUBTYPES}
                                      : TTypeClass{{dtBlob}, {stNone, stMemo}};
        return true;
      }
      if (LeftType == dtBlob) {
        Class = memo ? TTypeClass{{dtString, dtBlob}, {stNone, stMemo, stFixedChar, stGUID}}
                     : TTypeClass{};
        return true;
      }
      if (IsDateTime(LeftType)) {
        // A date-time value can be moved by an integer but not added to another date-time value or
        // to a Float.
        Class = {INTEGER_TYPES, INTEGER_SUBTYPES};
        return true;
      }
      if (IsInteger(LeftType)) {
        // Only integers may stand before a date-time value in a sum: 1 + Date passes, while a
        // Float or BCD on the left falls to the numeric class below.
        Class = {DATE_TIME_TYPES + NUMERIC_TYPES, NUMERIC_SUBTYPES};
        return true;
      }
      if (IsNumeric(LeftType)) {
        Class = {NUMERIC_TYPES, NUMERIC_SUBTYPES};
        return true;
      }
      return false;
    case eoSUB:
      if (LeftType == dtDate || LeftType == dtTime) {
        // LeftType itself joins the integers, so Date - Date passes and Date - Time raises.
        Class = {TDataTypeSet{LeftType} + INTEGER_TYPES, INTEGER_SUBTYPES};
        return true;
      }
      if (LeftType == dtTimestamp) {
        Class = {DATE_TIME_TYPES + INTEGER_TYPES, INTEGER_SUBTYPES};
        return true;
      }
      if (IsNumeric(LeftType)) {
        // A number cannot have a date-time value subtracted from it, though an integer can be
        // added to one.
        Class = {NUMERIC_TYPES, NUMERIC_SUBTYPES};
        return true;
      }
      return false;
    case eoMUL:
    case eoDIV:
      if (!IsNumeric(LeftType)) return false;
      Class = {NUMERIC_TYPES, NUMERIC_SUBTYPES};
      return true;
    case eoMOD:
      if (!IsInteger(LeftType)) return false;
      Class = {INTEGER_TYPES, INTEGER_SUBTYPES};
      return true;
    default:
      return false;
  }
}

bool ArgumentRightClass(uint8_t LeftType, uint8_t LeftSubType, uint8_t RightType,
                        TTypeClass& Class) {
  if (LeftType == dtString) {
    Class = RightType == dtString
                ? TTypeClass{{dtString}, STRING_SUBTYPES}
                : TTypeClass{{dtString, dtBlob}, {stNone, stMemo, stFixedChar, stGUID}};
    return true;
  }
  if (LeftType == dtBlob && LeftSubType == stMemo) {
    Class = RightType == dtString ? TTypeClass{{dtString}, STRING_SUBTYPES}
                                  : TTypeClass{{dtBlob}, {stMemo}};
    return true;
  }
  if (LeftType == dtBlob) {
    // Non-memo Blobs may replace one another as values even though they cannot be compared.
    Class = {{dtBlob}, {stNone, stMemo, stGraphic}};
    return true;
  }
  return ValueRightClass(LeftType, true, Class);
}

bool CastSourceClass(uint8_t DestType, TTypeClass& Class) {
  switch (DestType) {
    case dtDate:
      // Time is no source for Date, nor Date for Time, but Timestamp converts to and from both.
      // Numbers and Blobs are no source for any of the three.
      Class = {{dtString, dtDate, dtTimestamp, dtBytes, dtVarBytes}, {stNone, stFixedChar}};
      return true;
    case dtTime:
      Class = {{dtString, dtTime, dtTimestamp, dtBytes, dtVarBytes}, {stNone, stFixedChar}};
      return true;
    case dtTimestamp:
      Class = {{dtString, dtDate, dtTime, dtTimestamp, dtBytes, dtVarBytes}, {stNone, stFixedChar}};
      return true;
    case dtBoolean:
    case dtSmallInt:
    case dtInteger:
    case dtFloat:
    case dtBCD:
    case dtWord:
    case dtLargeInt:
      Class = {TDataTypeSet{dtString, dtBoolean, dtBytes, dtVarBytes} + NUMERIC_TYPES,
               {stNone, stCurrency, stAutoInc, stFixedChar}};
      return true;
    default:
      return false;
  }
}

uint8_t ResultDataType(TExpOperator Operator, uint8_t LeftType, uint8_t RightType) {
  // Comparisons and logical operators are Boolean even when an operand has no type.
  if (IsComparison(Operator) || Operator == eoAND || Operator == eoOR) return dtBoolean;
  const uint8_t type = PairResult(Operator, LeftType, RightType);
  // The second try swaps the operands, which is how Integer + Date becomes Date. It would also
  // type Integer - Date, so that pair has to be refused earlier by CheckBinaryTypes.
  return type != 0 ? type : PairResult(Operator, RightType, LeftType);
}

uint8_t ResultSubType(TExpOperator Operator, uint8_t LeftType, uint8_t LeftSubType,
                      uint8_t RightType, uint8_t RightSubType) {
  // For an addition, a Blob on either side of the text makes the result a memo; this is tested
  // before currency.
  if (Operator == eoADD && ((LeftType == dtString && RightType == dtBlob) || LeftType == dtBlob)) {
    return stMemo;
  }
  // One currency operand is enough to make the result currency. MOD is not listed and yields
  // stNone.
  if ((Operator == eoADD || Operator == eoSUB || Operator == eoMUL || Operator == eoDIV) &&
      (LeftSubType == stCurrency || RightSubType == stCurrency)) {
    return stCurrency;
  }
  return stNone;
}

int32_t JoinedTextSize(int32_t LeftSize, int32_t RightSize) {
  // Each String size includes one extra position, and the joined text needs just one: sizes 11 and
  // 6 give 16, for 10 + 5 characters. The sum is taken at 64 bits so that two large sizes cannot
  // overflow.
  const int64_t size = int64_t{LeftSize} + RightSize - 1;
  // Above the limit the result takes the larger operand's size, not the limit itself.
  return size <= MAX_COMPUTED_TEXT_SIZE ? static_cast<int32_t>(size)
                                        : std::max(LeftSize, RightSize);
}

}  // namespace zeltim
