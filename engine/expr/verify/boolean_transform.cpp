// Bare Boolean and integer conditions rewritten as comparisons with TRUE, so the evaluator
// and the optimizer only ever see conditions that compare.
#include <memory>

#include "engine/expr/verify/expression_verifier.h"
#include "engine/expr/verify/type_rules.h"

namespace zeltim {

void TExpressionVerifier::TransformBooleanToken(TExpToken* ExpToken) {
  if (!FTransformBooleans) return;
  const uint8_t type = ExpToken->DataType();
  if (type != dtBoolean && !INTEGER_TYPES.Contains(type)) return;
  const TExpToken* upper = ExpToken->UpperExpToken();
  if (upper != nullptr && upper->TokenOperator() != eoNOT && upper->TokenOperator() != eoAND &&
      upper->TokenOperator() != eoOR) {
    return;
  }
  auto copy = std::make_unique<TExpToken>();
  auto truth = std::make_unique<TExpToken>();
  copy->Copy(*ExpToken);
  // The node stays where its parent holds it; the copy carries the value on, below it, with
  // the node's children and position.
  copy->SetUpperExpToken(ExpToken);
  copy->SetLine(ExpToken->Line());
  copy->SetColumn(ExpToken->Column());
  copy->SetParamExpToken(ExpToken->ParamExpToken());
  copy->SetFunctionDefinition(ExpToken->FunctionDefinition());
  for (TExpToken* child : {copy->LeftExpToken(), copy->RightExpToken()}) {
    if (child != nullptr) child->SetUpperExpToken(copy.get());
  }
  for (TExpToken* argument : copy->ArgumentExpTokens()) {
    if (argument != nullptr) argument->SetUpperExpToken(copy.get());
  }
  truth->SetTokenType(etCONST);
  truth->SetTokenLiteral("TRUE");
  truth->SetDataType(dtBoolean);
  truth->SetDataSize(2);
  truth->Value()[0] = 1;
  truth->Value()[1] = 0;
  truth->SetUpperExpToken(ExpToken);
  truth->SetLine(ExpToken->Line());
  truth->SetColumn(ExpToken->Column());
  truth->SetSourceObject(ExpToken->SourceObject());

  ExpToken->SetParamExpToken(nullptr);
  ExpToken->SetFunctionDefinition(nullptr);
  ExpToken->ArgumentExpTokens().clear();
  ExpToken->SetTokenType(etBINARY);
  ExpToken->SetTokenOperator(eoEQ);
  ExpToken->SetTokenLiteral("=");
  ExpToken->SetFieldName("");
  ExpToken->SetIsNull(false);
  ExpToken->SetDataType(dtBoolean);
  ExpToken->SetSubType(stNone);
  ExpToken->SetDataSize(2);
  ExpToken->SetDataDecimals(0);
  ExpToken->SetLeftExpToken(copy.release());
  ExpToken->SetRightExpToken(truth.release());
}

}  // namespace zeltim
