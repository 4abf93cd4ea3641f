// The walk over the node kinds: operators, comparisons, fields and constants here; the
// extended predicates, conditional forms, functions and custom functions in their own files.
#include <algorithm>

#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/eval/evaluate_steps.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/expr/eval/operators.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"

namespace zeltim {
namespace {

TEvaluationHooks GEvaluationHooks;

// A node the grammar always gives operands may still lack one in a damaged or hand-made
// tree; it reads as an empty node rather than crashing.
const TExpToken& EmptyOperand() {
  static const TExpToken empty;
  return empty;
}

void EvaluateAndOr(TExpToken& Token, const TEvaluationContext& Context) {
  TExpToken* left = Token.LeftExpToken();
  EvaluateNode(left, Context);
  const TExpToken& leftValue = left != nullptr ? *left : EmptyOperand();
  // The left operand decides alone when it can: FALSE AND x, TRUE OR x.
  const bool leftHolds = ConditionHolds(leftValue);
  if (leftHolds == (Token.TokenOperator() == eoOR)) {
    WriteBooleanResult(Token, leftHolds);
    return;
  }
  EvaluateNode(Token.RightExpToken(), Context);
  EvaluateBinaryOperator(Token.TokenOperator(), leftValue,
                         Token.RightExpToken() != nullptr ? *Token.RightExpToken() : EmptyOperand(),
                         Token, Context.LocaleID);
}

void EvaluateBinary(TExpToken& Token, const TEvaluationContext& Context) {
  if (Token.TokenOperator() == eoAND || Token.TokenOperator() == eoOR) {
    EvaluateAndOr(Token, Context);
    return;
  }
  EvaluateNode(Token.LeftExpToken(), Context);
  EvaluateNode(Token.RightExpToken(), Context);
  const TExpToken& left = Token.LeftExpToken() != nullptr ? *Token.LeftExpToken() : EmptyOperand();
  const TExpToken& right =
      Token.RightExpToken() != nullptr ? *Token.RightExpToken() : EmptyOperand();
  if (Token.TokenOperator() == eoADD && IsTextType(left.DataType()) &&
      IsTextType(right.DataType())) {
    // The operands' sizes may have changed for this row; 64 bits, so two huge sizes cannot
    // wrap into a small one.
    const int64_t size = int64_t(left.DataSize()) + int64_t(right.DataSize()) - 1;
    if (size > MAX_COMPUTED_TEXT_SIZE) RaiseEngineError(ZELTIM_OSENOMEM);
    Token.SetDataSize(int32_t(std::max<int64_t>(size, 1)));
    Token.SetDataDecimals(0);
  }
  EvaluateBinaryOperator(Token.TokenOperator(), left, right, Token, Context.LocaleID);
}

void EvaluateField(TExpToken& Token, const TEvaluationContext& Context) {
  if (Context.FieldCallback == nullptr) {
    RaiseEngineError(ZELTIM_SQLPARSE, {.Message = "Internal error: Column \"" + Token.FieldName() +
                                                  "\" specified illegally"});
  }
  Context.FieldCallback(Context.ClientData, Context.RecordData, &Token);
}

void EvaluateFunction(TExpToken& Token, const TEvaluationContext& Context) {
  switch (Token.TokenOperator()) {
    case eoCUSTOMFUNC:
      EvaluateCustomFunction(Token, Context.RecordData, Context.ClientData, Context.FieldCallback,
                             Context.LocaleID);
      return;
    case eoCASEOPTION:
    case eoCASERESULT:
      // Evaluated on their own they keep no result.
      for (TExpToken* argument : Token.ArgumentExpTokens()) EvaluateNode(argument, Context);
      return;
    default:
      if (!EvaluateConditionalForm(Token, Context)) EvaluateScalarFunction(Token, Context);
      return;
  }
}

}  // namespace

void SetEvaluationHooks(const TEvaluationHooks& Hooks) { GEvaluationHooks = Hooks; }
const TEvaluationHooks& EvaluationHooks() { return GEvaluationHooks; }

bool ConditionHolds(const TExpToken& Condition) { return !ValueIsZero(Condition); }

void EvaluateNode(TExpToken* Token, const TEvaluationContext& Context) {
  if (Token == nullptr) return;
  // A constant's flag is the verdict of folding on its value (see CopyFoldedExpTokens), not
  // a result of evaluation, and the optimizers read it after rows were evaluated.
  if (Token->TokenType() != etCONST) Token->SetInvalidValue(false);
  switch (Token->TokenType()) {
    case etCONST:
    case etNULL:
    case etTUPLE:
      return;
    default:
      break;
  }
  Token->SetIsNull(false);
  switch (Token->TokenType()) {
    case etUNARY:
      EvaluateNode(Token->LeftExpToken(), Context);
      EvaluateUnaryOperator(
          Token->TokenOperator(),
          Token->LeftExpToken() != nullptr ? *Token->LeftExpToken() : EmptyOperand(), *Token);
      return;
    case etBINARY:
      EvaluateBinary(*Token, Context);
      return;
    case etCOMPARE: {
      EvaluateNode(Token->LeftExpToken(), Context);
      EvaluateNode(Token->RightExpToken(), Context);
      const TExpToken& left =
          Token->LeftExpToken() != nullptr ? *Token->LeftExpToken() : EmptyOperand();
      const TExpToken& right =
          Token->RightExpToken() != nullptr ? *Token->RightExpToken() : EmptyOperand();
      if (IsTextType(left.DataType())) {
        EvaluatePartialCompare(Token->TokenOperator(), Token->PartialLength(),
                               Token->CaseInsensitive(), left, right, *Token, Context.LocaleID);
      } else {
        EvaluateBinaryOperator(Token->TokenOperator(), left, right, *Token, Context.LocaleID);
      }
      return;
    }
    case etEXTBINARY:
      EvaluateExtendedPredicate(*Token, Context);
      return;
    case etFIELD:
      EvaluateField(*Token, Context);
      return;
    case etFUNC:
      EvaluateFunction(*Token, Context);
      return;
    default:
      return;
  }
}

void EvaluateExpression(TExpToken& Token, const void* RecordData, void* ClientData,
                        pEvaluateFieldCallback FieldCallback, int32_t LocaleID) {
  EvaluateNode(&Token, TEvaluationContext{RecordData, ClientData, FieldCallback, LocaleID});
}

}  // namespace zeltim
