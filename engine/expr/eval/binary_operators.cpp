// EvaluateBinaryOperator: dispatch by operator to the comparisons and the arithmetic, and the
// Boolean connectives AND and OR.
#include "engine/expr/eval/operator_steps.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/expr/eval/operators.h"

namespace zeltim {

void EvaluateBinaryOperator(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                            TExpToken& Result, int32_t LocaleID) {
  switch (Operator) {
    case eoEQ:
    case eoNE:
    case eoGT:
    case eoLT:
    case eoGE:
    case eoLE:
      EvaluateComparison(Operator, Left, Right, Result, LocaleID);
      break;
    case eoAND:
      // NULL flags are not looked at: a NULL Boolean counts by its stored value.
      WriteBooleanResult(Result, !ValueIsZero(Left) && !ValueIsZero(Right));
      break;
    case eoOR:
      WriteBooleanResult(Result, !ValueIsZero(Left) || !ValueIsZero(Right));
      break;
    case eoADD:
    case eoSUB:
    case eoMUL:
    case eoDIV:
    case eoMOD:
      EvaluateArithmetic(Operator, Left, Right, Result);
      break;
    default:
      break;
  }
}

}  // namespace zeltim
