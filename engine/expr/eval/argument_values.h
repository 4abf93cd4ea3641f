// How the built-in functions read their arguments: evaluating an argument slot that may be
// empty, and an integer argument taken as a count or a position.
#pragma once

#include <cstdint>

#include "engine/expr/eval/evaluate_steps.h"
#include "engine/expr/tree/exp_token.h"

namespace zeltim {

// Argument Index of the node; an empty slot (a damaged or hand-made tree) reads as a node of
// no type: an empty text, the number 0.
const TExpToken& ArgumentOf(const TExpToken& Token, int32_t Index);

// Evaluates argument Index of the node and answers it; nullptr for an empty slot, which the
// numeric functions take as a NULL argument and ROUND as no place count.
const TExpToken* EvaluateArgumentSlot(TExpToken& Token, int32_t Index,
                                      const TEvaluationContext& Context);
inline bool IsNullArgument(const TExpToken* Argument) {
  return Argument == nullptr || Argument->IsNull();
}

// Evaluates argument Index of the node (nothing for an empty slot) and answers it.
const TExpToken& EvaluateArgument(TExpToken& Token, int32_t Index,
                                  const TEvaluationContext& Context);

// An integer argument as a count or position: 0 when NULL; a LargeInt beyond 32 bits
// saturates rather than keeping its low 32 bits, so LEFT(x, 4294967297) is not LEFT(x, 1).
int32_t CountValue(const TExpToken& Argument);

}  // namespace zeltim
