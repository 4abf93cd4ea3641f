// The recursive step of the checker: parent links first, operands before their node, then
// the node's own checks and result type by its kind.
#include "engine/expr/verify/expression_verifier.h"

#include <algorithm>

#include "engine/expr/verify/type_rules.h"
#include "engine/storage/records/field_sizes.h"

namespace zeltim {

// Runs a depth-first walk: VerifyExpToken dispatches on the node kind, and the operator handlers
// call back into it, so an operand's type, size and decimals are settled before its parent reads
// them. The two switches are kept in members that the handlers consult, so a verifier works on one
// tree at a time, and the field callback has to be installed beforehand for fields to be resolved.
// Binary and list operators convert date-time literals against the opposite operand before the
// type check, because the conversion changes the literal's type. A null tree just updates the
// switches.
void TExpressionVerifier::VerifyExpression(TExpToken* Expression, bool TransformBooleans,
                                           bool AllowUnknownTypes) {
  FTransformBooleans = TransformBooleans;
  FAllowUnknownTypes = AllowUnknownTypes;
  if (Expression != nullptr) VerifyExpToken(Expression, nullptr);
}

void TExpressionVerifier::VerifyExpToken(TExpToken* ExpToken, TExpToken* UpperExpToken) {
  ExpToken->SetUpperExpToken(UpperExpToken);
  switch (ExpToken->TokenType()) {
    case etUNARY:
      VerifyUnary(ExpToken);
      break;
    case etBINARY:
      VerifyBinary(ExpToken);
      break;
    case etEXTBINARY:
      VerifyExtBinary(ExpToken);
      break;
    case etFIELD:
      VerifyField(ExpToken);
      break;
    case etCONST:
      TransformBooleanToken(ExpToken);
      break;
    case etFUNC:
      VerifyFunction(ExpToken);
      break;
    default:
      break;
  }
}

TExpToken* TExpressionVerifier::VerifyArgument(TExpToken* ExpToken, int32_t Index) {
  TExpToken* argument = ExpToken->GetArgumentExpToken(Index);
  if (argument != nullptr) VerifyExpToken(argument, ExpToken);
  return argument;
}

void TExpressionVerifier::VerifyUnary(TExpToken* ExpToken) {
  TExpToken* operand = ExpToken->LeftExpToken();
  if (operand == nullptr) return;
  VerifyExpToken(operand, ExpToken);
  const TExpOperator op = ExpToken->TokenOperator();
  CheckUnaryTypes(op, operand, FAllowUnknownTypes);
  const bool sign = op == eoMINUS || op == eoPLUS;
  // NOT yields Boolean and a sign keeps the operand's type, so minus on a BCD with 2 decimals
  // stays BCD with 2 decimals. Any other operator leaves type 0, meaning unknown.
  ExpToken->SetDataType(op == eoNOT ? uint8_t{dtBoolean} : sign ? operand->DataType() : 0);
  ExpToken->SetSubType(sign ? operand->SubType() : uint8_t{stNone});
  ExpToken->SetDataSize(operand->DataSize());
  ExpToken->SetDataDecimals(operand->DataDecimals());
}

void TExpressionVerifier::VerifyBinary(TExpToken* ExpToken) {
  TExpToken* left = ExpToken->LeftExpToken();
  TExpToken* right = ExpToken->RightExpToken();
  if (left == nullptr || right == nullptr) return;
  VerifyExpToken(left, ExpToken);
  VerifyExpToken(right, ExpToken);
  // The literal may stand on either side, hence both calls. They must precede CheckBinaryTypes,
  // whose class for a date on the left does not include String.
  VerifyDateTimeLiteral(left, right);
  VerifyDateTimeLiteral(right, left);
  const TExpOperator op = ExpToken->TokenOperator();
  CheckBinaryTypes(op, left, right, FAllowUnknownTypes);
  const uint8_t type = ResultDataType(op, left->DataType(), right->DataType());
  ExpToken->SetDataType(type);
  ExpToken->SetSubType(
      ResultSubType(op, left->DataType(), left->SubType(), right->DataType(), right->SubType()));
  auto text = [](const TExpToken* Token) {
    return Token->DataType() == dtString || Token->DataType() == dtBlob;
  };
  if (op == eoADD && text(left) && text(right)) {
    ExpToken->SetDataSize(JoinedTextSize(left->DataSize(), right->DataSize()));
    ExpToken->SetDataDecimals(0);
    return;
  }
  // Arithmetic with an untyped operand has no result type; the node's size and decimals then stay
  // as they were.
  if (type == 0) return;
  if (type == dtString) {
    ExpToken->SetDataSize(std::max(left->DataSize(), right->DataSize()));
  } else {
    ExpToken->SetDataSize(FixedDataSize(type));
  }
  // A BCD result takes the larger scale, so operands with 2 and 4 decimals give 4.
  ExpToken->SetDataDecimals(type == dtBCD ? std::max(left->DataDecimals(), right->DataDecimals())
                                          : 0);
}

void TExpressionVerifier::VerifyExtBinary(TExpToken* ExpToken) {
  const TExpOperator op = ExpToken->TokenOperator();
  TExpToken* tested = nullptr;
  switch (op) {
    case eoLIKE:
    case eoNOTLIKE: {
      TExpToken* value = VerifyArgument(ExpToken, 0);
      TExpToken* pattern = VerifyArgument(ExpToken, 1);
      TExpToken* escape = VerifyArgument(ExpToken, 2);
      if (value != nullptr) CheckStringTypes(value, FAllowUnknownTypes);
      if (pattern != nullptr) CheckStringTypes(pattern, FAllowUnknownTypes);
      if (escape != nullptr) {
        // The escape character is read before evaluation, so only a constant has one.
        CheckConstantTokenType(escape);
        CheckStringTypes(escape, FAllowUnknownTypes);
      }
      break;
    }
    case eoIN:
    case eoNOTIN:
    case eoBETWEEN:
    case eoNOTBETWEEN:
    case eoSUBIN:
    case eoNOTSUBIN:
      tested = VerifyArgument(ExpToken, 0);
      for (int32_t i = 1; i < ExpToken->ArgumentCount(); ++i) {
        TExpToken* item = VerifyArgument(ExpToken, i);
        if (tested == nullptr || item == nullptr) continue;
        VerifyDateTimeLiteral(tested, item);
        // The tested value can itself be the string constant: the first date-time item converts
        // it, and later items are then checked against the date-time type instead of String.
        VerifyDateTimeLiteral(item, tested);
        CheckBinaryTypes(eoEQ, tested, item, FAllowUnknownTypes);
        // The SUBIN forms compare argument 1 alone; arguments after it are not visited.
        if (op == eoSUBIN || op == eoNOTSUBIN) break;
      }
      break;
    default:
      return;
  }
  ExpToken->SetDataType(dtBoolean);
  ExpToken->SetSubType(stNone);
  ExpToken->SetDataSize(2);
  ExpToken->SetDataDecimals(0);
}

void TExpressionVerifier::VerifyField(TExpToken* ExpToken) {
  if (ExpToken->FieldName() == "*" || FFieldCallback == nullptr) return;
  if (!FFieldCallback(FFieldClientData, ExpToken)) ExpectedTokenTypesError(ExpToken, {etFIELD});
  // Comes after the callback has accepted the field, so the rewrite sees the node as the callback
  // left it.
  TransformBooleanToken(ExpToken);
}

}  // namespace zeltim
