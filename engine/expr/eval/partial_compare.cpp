// EvaluatePartialCompare: = and <> of two texts over a leading part, optionally without case,
// for the comparison nodes that folding makes.
#include "engine/expr/eval/operator_steps.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/expr/eval/operators.h"

namespace zeltim {

void EvaluatePartialCompare(TExpOperator Operator, int32_t PartialLength, bool CaseInsensitive,
                            const TExpToken& Left, const TExpToken& Right, TExpToken& Result,
                            int32_t LocaleID) {
  if (IsTextType(Left.DataType()) && IsTextType(Right.DataType()) &&
      (Operator == eoEQ || Operator == eoNE)) {
    EvaluateComparison(Operator, Left, Right, Result, LocaleID, PartialLength, CaseInsensitive);
  } else {
    EvaluateBinaryOperator(Operator, Left, Right, Result, LocaleID);
  }
}

}  // namespace zeltim
