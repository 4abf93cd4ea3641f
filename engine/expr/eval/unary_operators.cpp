// NOT, minus and plus on one operand.
#include <algorithm>
#include <cstring>

#include "engine/expr/eval/operator_values.h"
#include "engine/expr/eval/operators.h"

namespace zeltim {
namespace {

// The operand's DataSize bytes, the result's DataSize grown to hold them.
void CopyValueBytes(const TExpToken& Operand, TExpToken& Result) {
  const int32_t size = std::max(Operand.DataSize(), 0);
  if (Result.DataSize() < size) Result.SetDataSize(size);
  if (size > 0) std::memcpy(Result.Value(), ValueBytes(Operand), size_t(size));
  Result.SetIsNull(false);
}

void Negate(const TExpToken& Operand, TExpToken& Result) {
  switch (Operand.DataType()) {
    case dtSmallInt:
    case dtWord:
    case dtLargeInt:
      WriteIntegerResult(Result, -TInt128(IntegerValue(Operand)));
      break;
    case dtInteger:
    case dtDate:
    case dtTime:
      WriteIntegerResult(Result, -TInt128(Int32Value(Operand)));
      break;
    case dtFloat:
    case dtTimestamp:
      // Only the sign changes, so no value, not even one that is no number, can fail.
      WriteDoubleBits(Result, -DoubleValue(Operand));
      break;
    case dtBCD:
      WriteCurrencyResult(Result, -TInt128(CurrencyValue(Operand)));
      break;
    default:
      WriteNullResult(Result);
      break;
  }
}

}  // namespace

void EvaluateUnaryOperator(TExpOperator Operator, const TExpToken& Operand, TExpToken& Result) {
  switch (Operator) {
    case eoNOT:
      WriteBooleanResult(Result, ValueIsZero(Operand));
      break;
    case eoMINUS:
    case eoPLUS:
      // The sign keeps the operand's type; a result typed otherwise has no rule.
      if (Operand.IsNull() || Result.DataType() != Operand.DataType()) {
        WriteNullResult(Result);
      } else if (Operator == eoMINUS) {
        Negate(Operand, Result);
      } else if (Operand.DataType() == dtBCD) {
        WriteCurrencyResult(Result, CurrencyValue(Operand));
      } else {
        CopyValueBytes(Operand, Result);
      }
      break;
    default:
      break;
  }
}

}  // namespace zeltim
