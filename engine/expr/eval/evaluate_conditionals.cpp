// The forms that choose among their arguments (IF, IFNULL, COALESCE, NULLIF, CASE), CAST,
// and the per-row value of an aggregate, which the SQL engine accumulates over the rows.
// Only the arguments a row needs are evaluated.
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/eval/evaluate_steps.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/expr/eval/operators.h"

namespace zeltim {
namespace {

// Evaluates the chosen argument and converts it into the node; an absent one is NULL.
void TakeArgument(TExpToken& Token, TExpToken* Chosen, const TEvaluationContext& Context) {
  if (Chosen == nullptr) {
    WriteNullResult(Token);
    return;
  }
  EvaluateNode(Chosen, Context);
  EvaluateCast(Token, *Chosen);
}

void EvaluateAggregateRow(TExpToken& Token, const TEvaluationContext& Context) {
  TExpToken* argument = Token.GetArgumentExpToken(0);
  EvaluateNode(argument, Context);
  if (argument != nullptr) Token.CopyValue(*argument);
  if (Token.TokenOperator() == eoLIST) EvaluateNode(Token.GetArgumentExpToken(1), Context);
}

void EvaluateCoalesce(TExpToken& Token, const TEvaluationContext& Context) {
  for (TExpToken* argument : Token.ArgumentExpTokens()) {
    if (argument == nullptr) continue;
    EvaluateNode(argument, Context);
    if (!argument->IsNull()) {
      EvaluateCast(Token, *argument);
      return;
    }
  }
  WriteNullResult(Token);
}

void EvaluateNullIf(TExpToken& Token, const TEvaluationContext& Context) {
  TExpToken* first = Token.GetArgumentExpToken(0);
  TExpToken* second = Token.GetArgumentExpToken(1);
  TExpToken* equal = Token.GetArgumentExpToken(2);
  EvaluateNode(first, Context);
  EvaluateNode(second, Context);
  if (first == nullptr || second == nullptr || equal == nullptr) {
    WriteNullResult(Token);
    return;
  }
  EvaluateBinaryOperator(eoEQ, *first, *second, *equal, Context.LocaleID);
  if (ConditionHolds(*equal)) {
    WriteNullResult(Token);
    return;
  }
  Token.CopyValue(*first);
  // A NULL first argument stays NULL, with zeroed bytes like every NULL.
  if (Token.IsNull()) WriteNullResult(Token);
}

void EvaluateCase(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpToken* conditions = Token.GetArgumentExpToken(0);
  const TExpToken* results = Token.GetArgumentExpToken(1);
  if (conditions == nullptr || results == nullptr) {
    WriteNullResult(Token);
    return;
  }
  const int32_t count = conditions->ArgumentCount();
  for (int32_t i = 0; i < count; ++i) {
    TExpToken* condition = conditions->GetArgumentExpToken(i);
    if (condition == nullptr) continue;
    EvaluateNode(condition, Context);
    if (ConditionHolds(*condition)) {
      TakeArgument(Token, results->GetArgumentExpToken(i), Context);
      return;
    }
  }
  // The ELSE result, which the parser always supplies (a NULL constant when none was written).
  TakeArgument(Token, results->GetArgumentExpToken(count), Context);
}

}  // namespace

bool EvaluateConditionalForm(TExpToken& Token, const TEvaluationContext& Context) {
  switch (Token.TokenOperator()) {
    case eoSUM:
    case eoRUNSUM:
    case eoCOUNT:
    case eoMIN:
    case eoMAX:
    case eoAVG:
    case eoSTDDEV:
    case eoLIST:
      EvaluateAggregateRow(Token, Context);
      return true;
    case eoCAST:
      TakeArgument(Token, Token.GetArgumentExpToken(0), Context);
      return true;
    case eoIF: {
      TExpToken* condition = Token.GetArgumentExpToken(0);
      EvaluateNode(condition, Context);
      // A condition counts by its value in its own width; a NULL one by its stored value.
      const bool holds = condition != nullptr && ConditionHolds(*condition);
      TakeArgument(Token, Token.GetArgumentExpToken(holds ? 1 : 2), Context);
      return true;
    }
    case eoIFNULL: {
      TExpToken* tested = Token.GetArgumentExpToken(0);
      EvaluateNode(tested, Context);
      const bool isNull = tested == nullptr || tested->IsNull();
      TakeArgument(Token, Token.GetArgumentExpToken(isNull ? 1 : 2), Context);
      return true;
    }
    case eoCOALESCE:
      EvaluateCoalesce(Token, Context);
      return true;
    case eoNULLIF:
      EvaluateNullIf(Token, Context);
      return true;
    case eoCASE:
      EvaluateCase(Token, Context);
      return true;
    default:
      return false;
  }
}

}  // namespace zeltim
