// Arithmetic on dates and times: days for Date, milliseconds for Time and Timestamp, an
// integer operand counted in those units; differences of two of them.
#include "engine/expr/eval/operator_steps.h"
#include "engine/expr/eval/operator_values.h"
#include "platform/rtl/date_time.h"

namespace zeltim {
namespace {

bool IsTemporalType(uint8_t DataType) {
  return DataType == dtDate || DataType == dtTime || DataType == dtTimestamp;
}

// The value of a Date in milliseconds, for differences with a Timestamp.
long double MSecsOf(const TExpToken& Token) {
  switch (Token.DataType()) {
    case dtDate:
      return static_cast<long double>(int64_t(Int32Value(Token)) * zplat::MSECS_PER_DAY);
    case dtTime:
      return Int32Value(Token);
    default:
      return FiniteDoubleValue(Token);
  }
}

// A Date, Time or Timestamp moved by an integer count of its units; the integer may stand on
// either side of +, only on the right of -.
bool ShiftTemporal(TExpOperator Operator, const TExpToken& Temporal, const TExpToken& Count,
                   TExpToken& Result) {
  if (Result.DataType() != Temporal.DataType()) return false;
  const int64_t count = IntegerValue(Count);
  if (Temporal.DataType() == dtTimestamp) {
    const long double msecs = FiniteDoubleValue(Temporal);
    WriteDoubleResult(Result, Operator == eoADD ? msecs + count : msecs - count);
  } else {
    const TInt128 value = Int32Value(Temporal);
    WriteIntegerResult(Result, Operator == eoADD ? value + count : value - count);
  }
  return true;
}

// Date - Date in days and Time - Time in milliseconds give an Integer; a Timestamp less a
// Date, Time or Timestamp gives a Float of milliseconds.
bool Difference(const TExpToken& Left, const TExpToken& Right, TExpToken& Result) {
  const uint8_t left = Left.DataType(), right = Right.DataType();
  if (left == dtTimestamp) {
    if (Result.DataType() != dtFloat) return false;
    WriteDoubleResult(Result, MSecsOf(Left) - MSecsOf(Right));
    return true;
  }
  if (left != right || Result.DataType() != dtInteger) return false;
  WriteIntegerResult(Result, TInt128(Int32Value(Left)) - Int32Value(Right));
  return true;
}

}  // namespace

bool EvaluateTemporalArithmetic(TExpOperator Operator, const TExpToken& Left,
                                const TExpToken& Right, TExpToken& Result) {
  if (Operator != eoADD && Operator != eoSUB) return false;
  const bool leftTemporal = IsTemporalType(Left.DataType());
  const bool rightTemporal = IsTemporalType(Right.DataType());
  if (leftTemporal && IsIntegerType(Right.DataType())) {
    return ShiftTemporal(Operator, Left, Right, Result);
  }
  if (Operator == eoADD && rightTemporal && IsIntegerType(Left.DataType())) {
    return ShiftTemporal(Operator, Right, Left, Result);
  }
  if (Operator == eoSUB && leftTemporal && rightTemporal) return Difference(Left, Right, Result);
  return false;
}

}  // namespace zeltim
