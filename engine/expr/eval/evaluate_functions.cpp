// The dispatch point of the built-in scalar functions: each function's routine is called
// from here by its operator. Operators without a routine (EXISTS forms, predicates written
// as functions) leave the node as it is.
#include "engine/expr/eval/evaluate_steps.h"

namespace zeltim {

void EvaluateScalarFunction(TExpToken& Token, const TEvaluationContext& Context) {
  switch (Token.TokenOperator()) {
    default:
      // No built-in function routine is registered for this operator yet.
      static_cast<void>(Context);
      return;
  }
}

}  // namespace zeltim
