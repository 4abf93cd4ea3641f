// Arithmetic on numbers: integers exact in 128 bits, BCD as exact currency counts rounded half
// to even, Float in extended precision; results that leave their type raise.
#include "engine/expr/eval/operator_steps.h"
#include "engine/expr/eval/operator_values.h"

namespace zeltim {
namespace {

enum TNumberKind : uint8_t { nkNone, nkInteger, nkFloat, nkBCD };

TNumberKind NumberKind(uint8_t DataType) {
  if (IsIntegerType(DataType)) return nkInteger;
  if (DataType == dtFloat) return nkFloat;
  if (DataType == dtBCD) return nkBCD;
  return nkNone;
}

// Two integers: Integer unless a LargeInt takes part; / gives a Float.
bool IntegerArithmetic(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                       TExpToken& Result) {
  const TInt128 left = IntegerValue(Left), right = IntegerValue(Right);
  if (Operator == eoDIV) {
    if (Result.DataType() != dtFloat) return false;
    if (right == 0) {
      WriteNullResult(Result);
    } else {
      WriteDoubleResult(Result, static_cast<long double>(left) / static_cast<long double>(right));
    }
    return true;
  }
  const bool large = Left.DataType() == dtLargeInt || Right.DataType() == dtLargeInt;
  if (Result.DataType() != (large ? dtLargeInt : dtInteger)) return false;
  switch (Operator) {
    case eoADD:
      WriteIntegerResult(Result, left + right);
      return true;
    case eoSUB:
      WriteIntegerResult(Result, left - right);
      return true;
    case eoMUL:
      WriteIntegerResult(Result, left * right);
      return true;
    case eoMOD:
      // C++'s remainder has the dividend's sign; in 128 bits the smallest value MOD -1 is 0.
      if (right == 0) {
        WriteNullResult(Result);
      } else {
        WriteIntegerResult(Result, left % right);
      }
      return true;
    default:
      return false;
  }
}

// A Float with any number: doubles and integers as they are, a BCD through its count.
bool FloatArithmetic(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                     TExpToken& Result) {
  if (Result.DataType() != dtFloat) return false;
  using ld = long double;
  const TNumberKind leftKind = NumberKind(Left.DataType());
  const TNumberKind rightKind = NumberKind(Right.DataType());
  auto plainValue = [](const TExpToken& Token, TNumberKind Kind) -> ld {
    return Kind == nkFloat ? ld(FiniteDoubleValue(Token)) : ld(IntegerValue(Token));
  };
  const bool countLeft = leftKind == nkBCD, countRight = rightKind == nkBCD;
  // A BCD operand enters as its count; its partner, when added or subtracted, as × 10,000.
  const ld left = countLeft ? ld(CurrencyValue(Left)) : plainValue(Left, leftKind);
  const ld right = countRight ? ld(CurrencyValue(Right)) : plainValue(Right, rightKind);
  const ld scale = ld(CURRENCY_SCALE);
  const bool anyCount = countLeft || countRight;
  switch (Operator) {
    case eoADD:
    case eoSUB: {
      const ld a = anyCount && !countLeft ? left * scale : left;
      const ld b = anyCount && !countRight ? right * scale : right;
      const ld sum = Operator == eoADD ? a + b : a - b;
      WriteDoubleResult(Result, anyCount ? sum / scale : sum);
      return true;
    }
    case eoMUL:
      WriteDoubleResult(Result, anyCount ? left * right / scale : left * right);
      return true;
    case eoDIV:
      if (right == 0) {
        WriteNullResult(Result);
      } else if (countLeft) {
        WriteDoubleResult(Result, left / right / scale);
      } else if (countRight) {
        WriteDoubleResult(Result, left / right * scale);
      } else {
        WriteDoubleResult(Result, left / right);
      }
      return true;
    default:
      return false;
  }
}

// BCD with an integer or a BCD: exact on the counts, quotients and products of two counts
// rounded to a whole count, halves to even.
bool CurrencyArithmetic(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                        TExpToken& Result) {
  if (Result.DataType() != dtBCD) return false;
  const bool countLeft = Left.DataType() == dtBCD, countRight = Right.DataType() == dtBCD;
  const TInt128 left = countLeft ? CurrencyValue(Left) : IntegerValue(Left);
  const TInt128 right = countRight ? CurrencyValue(Right) : IntegerValue(Right);
  const TInt128 scale = CURRENCY_SCALE;
  switch (Operator) {
    case eoADD:
    case eoSUB: {
      const TInt128 a = countLeft ? left : left * scale;
      const TInt128 b = countRight ? right : right * scale;
      WriteCurrencyResult(Result, Operator == eoADD ? a + b : a - b);
      return true;
    }
    case eoMUL:
      WriteCurrencyResult(
          Result, countLeft && countRight ? DivideHalfEven(left * right, scale) : left * right);
      return true;
    case eoDIV:
      if (right == 0) {
        WriteNullResult(Result);
      } else if (countLeft && countRight) {
        WriteCurrencyResult(Result, DivideHalfEven(left * scale, right));
      } else if (countLeft) {
        WriteCurrencyResult(Result, DivideHalfEven(left, right));
      } else {
        // An integer divided by a BCD value, as a count: n × 10^8 ÷ count.
        WriteCurrencyResult(Result, DivideHalfEven(left * scale * scale, right));
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

bool EvaluateNumberArithmetic(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                              TExpToken& Result) {
  const TNumberKind left = NumberKind(Left.DataType()), right = NumberKind(Right.DataType());
  if (left == nkNone || right == nkNone) return false;
  if (left == nkInteger && right == nkInteger) {
    return IntegerArithmetic(Operator, Left, Right, Result);
  }
  if (Operator == eoMOD) return false;
  if (left == nkFloat || right == nkFloat) return FloatArithmetic(Operator, Left, Right, Result);
  return CurrencyArithmetic(Operator, Left, Right, Result);
}

}  // namespace zeltim
