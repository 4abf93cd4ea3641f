/*
 * Gives function code access to the argument nodes of an expression node, evaluating them on
 * request, and covers a slot without a node by a null pointer or a shared empty node.
 */
#include "engine/expr/eval/argument_values.h"

#include <algorithm>

#include "engine/expr/eval/operator_values.h"

namespace zeltim {

const TExpToken& ArgumentOf(const TExpToken& Token, int32_t Index) {
  // One node serves all empty slots and lives until the program ends, so the returned reference
  // stays valid.
  static const TExpToken empty;
  const TExpToken* argument = Token.GetArgumentExpToken(Index);
  return argument != nullptr ? *argument : empty;
}

const TExpToken* EvaluateArgumentSlot(TExpToken& Token, int32_t Index,
                                      const TEvaluationContext& Context) {
  TExpToken* argument = Token.GetArgumentExpToken(Index);
  EvaluateNode(argument, Context);
  return argument;
}

const TExpToken& EvaluateArgument(TExpToken& Token, int32_t Index,
                                  const TEvaluationContext& Context) {
  EvaluateArgumentSlot(Token, Index, Context);
  return ArgumentOf(Token, Index);
}

int32_t CountValue(const TExpToken& Argument) {
  if (Argument.IsNull()) return 0;
  // Clamping happens in 64 bits, before the narrowing cast: -3,000,000,000 becomes -2,147,483,648.
  return int32_t(std::clamp<int64_t>(IntegerValue(Argument), INT32_MIN, INT32_MAX));
}

}  // namespace zeltim
