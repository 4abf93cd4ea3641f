// The operand checks: a node against a type class, the operands of unary and binary
// operators, interchangeable values, CAST sources, node kinds, and the conversion of string
// constants that stand against dates, times and timestamps.
#include <span>

#include "engine/expr/verify/expression_verifier.h"
#include "engine/expr/verify/type_rules.h"
#include "engine/storage/values/native_text_conversion.h"

namespace zeltim {

// Decides whether operands fit their operator, with CheckTypes as the gate that the other type
// checks go through. It tests type and subtype separately, so a class accepts every pairing of its
// two sets, and a mismatch ends in ExpectedTypesError, which does not return. The binary, argument
// and CAST checks fetch their classes from the type rules, testing one operand first and choosing
// the other's class from its type. VerifyDateTimeLiteral is the step that changes a node, and has
// to run before the check of the same pair.
void TExpressionVerifier::CheckTypes(TExpToken* ExpToken, const TDataTypeSet& ValidDataTypes,
                                     const TSubTypeSet& ValidSubTypes, bool AllowUnknownTypes) {
  if (AllowUnknownTypes && ExpToken->DataType() == 0) return;
  if (ValidDataTypes.Contains(ExpToken->DataType()) &&
      ValidSubTypes.Contains(ExpToken->SubType())) {
    return;
  }
  ExpectedTypesError(ExpToken, ValidDataTypes, ValidSubTypes);
}

void TExpressionVerifier::CheckUnaryTypes(TExpOperator Operator, TExpToken* LeftExpToken,
                                          bool AllowUnknownTypes) {
  // Unary operators other than NOT and the two signs pass with no check.
  if (Operator == eoNOT) {
    CheckTypes(LeftExpToken, {dtBoolean}, NO_SUBTYPE, AllowUnknownTypes);
  } else if (Operator == eoMINUS || Operator == eoPLUS) {
    CheckTypes(LeftExpToken, NUMERIC_TYPES, NUMERIC_SUBTYPES, AllowUnknownTypes);
  }
}

void TExpressionVerifier::CheckBinaryTypes(TExpOperator Operator, TExpToken* LeftExpToken,
                                           TExpToken* RightExpToken, bool AllowUnknownTypes) {
  TTypeClass left;
  // An operator without a left class is not checked at all, on either side.
  if (!BinaryLeftClass(Operator, left)) return;
  CheckTypes(LeftExpToken, left.Types, left.SubTypes, AllowUnknownTypes);
  // The NULL of x IS [NOT] NULL has no type of its own (and no text) and fits any x.
  if ((Operator == eoEQ || Operator == eoNE) && RightExpToken->TokenType() == etCONST &&
      RightExpToken->IsNull() && RightExpToken->DataType() == 0 &&
      RightExpToken->TokenLiteral().empty()) {
    // This exit works even when AllowUnknownTypes is false. An untyped constant that does carry
    // literal text goes on to the class check.
    return;
  }
  TTypeClass right;
  // False means there is no rule for this left type, as when an untyped left operand was let
  // through in a comparison or arithmetic; the right operand then goes unchecked. An empty class
  // is different: it refuses every typed right operand.
  if (BinaryRightClass(Operator, LeftExpToken->DataType(), LeftExpToken->SubType(),
                       RightExpToken->DataType(), right)) {
    CheckTypes(RightExpToken, right.Types, right.SubTypes, AllowUnknownTypes);
  }
}

void TExpressionVerifier::CheckArgumentTypes(TExpToken* LeftExpToken, TExpToken* RightExpToken,
                                             bool AllowUnknownTypes) {
  CheckTypes(LeftExpToken, ALL_TYPES, ALL_SUBTYPES, AllowUnknownTypes);
  TTypeClass right;
  // The order of the two arguments matters: a graphic Blob on the left accepts a memo Blob on the
  // right, while a memo on the left refuses a graphic one.
  if (ArgumentRightClass(LeftExpToken->DataType(), LeftExpToken->SubType(),
                         RightExpToken->DataType(), right)) {
    CheckTypes(RightExpToken, right.Types, right.SubTypes, AllowUnknownTypes);
  }
}

void TExpressionVerifier::CheckCastTypes(TExpToken* SourceToken, TExpToken* DestToken,
                                         bool AllowUnknownTypes) {
  CheckTypes(DestToken, ALL_TYPES, ALL_SUBTYPES, AllowUnknownTypes);
  TTypeClass source;
  // String, byte and Blob targets have no source class, so their source is not restricted here.
  if (CastSourceClass(DestToken->DataType(), source)) {
    CheckTypes(SourceToken, source.Types, source.SubTypes, AllowUnknownTypes);
  }
}

void TExpressionVerifier::CheckStringTypes(TExpToken* ExpToken, bool AllowUnknownTypes) {
  // The two cases stay apart because types and subtypes are tested independently: one merged class
  // would let a Blob through with a string subtype.
  if (ExpToken->DataType() == dtString) {
    CheckTypes(ExpToken, {dtString}, STRING_SUBTYPES, AllowUnknownTypes);
  } else {
    CheckTypes(ExpToken, {dtBlob}, {stMemo}, AllowUnknownTypes);
  }
}

void TExpressionVerifier::CheckBlobTypes(TExpToken* ExpToken, bool AllowUnknownTypes) {
  CheckTypes(ExpToken, {dtBlob}, {stNone, stMemo, stGraphic}, AllowUnknownTypes);
}

void TExpressionVerifier::CheckStringNumericDateTimeTypes(TExpToken* ExpToken,
                                                          bool AllowUnknownTypes) {
  CheckTypes(ExpToken, TDataTypeSet{dtString} + DATE_TIME_TYPES + NUMERIC_TYPES,
             {stNone, stCurrency, stAutoInc, stFixedChar, stGUID}, AllowUnknownTypes);
}

void TExpressionVerifier::CheckBooleanTypes(TExpToken* ExpToken, bool AllowUnknownTypes) {
  // Integers count as Boolean here, unlike under NOT, AND and OR, whose classes hold Boolean
  // alone.
  CheckTypes(ExpToken, TDataTypeSet{dtBoolean} + INTEGER_TYPES, INTEGER_SUBTYPES,
             AllowUnknownTypes);
}

void TExpressionVerifier::CheckNumericTypes(TExpToken* ExpToken, bool AllowUnknownTypes) {
  CheckTypes(ExpToken, NUMERIC_TYPES, NUMERIC_SUBTYPES, AllowUnknownTypes);
}

void TExpressionVerifier::CheckNumericDateTimeTypes(TExpToken* ExpToken, bool AllowUnknownTypes) {
  CheckTypes(ExpToken, DATE_TIME_TYPES + NUMERIC_TYPES, NUMERIC_SUBTYPES, AllowUnknownTypes);
}

void TExpressionVerifier::CheckIntegerTypes(TExpToken* ExpToken, bool AllowUnknownTypes) {
  CheckTypes(ExpToken, INTEGER_TYPES, INTEGER_SUBTYPES, AllowUnknownTypes);
}

void TExpressionVerifier::CheckDateTimeTypes(TExpToken* ExpToken, bool AllowUnknownTypes) {
  CheckTypes(ExpToken, DATE_TIME_TYPES, NO_SUBTYPE, AllowUnknownTypes);
}

void TExpressionVerifier::CheckFieldTokenType(TExpToken* ExpToken) {
  // The node-kind checks look at the token type and ignore the data type, so they can run on a
  // node that has not been typed.
  if (ExpToken->TokenType() != etFIELD) ExpectedTokenTypesError(ExpToken, {etFIELD});
}

void TExpressionVerifier::CheckConstantTokenType(TExpToken* ExpToken) {
  if (ExpToken->TokenType() != etCONST) ExpectedTokenTypesError(ExpToken, {etCONST});
}

void TExpressionVerifier::CheckFieldConstantTokenType(TExpToken* ExpToken) {
  if (ExpToken->TokenType() != etFIELD && ExpToken->TokenType() != etCONST) {
    ExpectedTokenTypesError(ExpToken, {etFIELD, etCONST});
  }
}

void TExpressionVerifier::VerifyDateTimeLiteral(TExpToken* LeftToken, TExpToken* RightToken) {
  const uint8_t type = LeftToken->DataType();
  // A constant already converted is no longer a String, so a repeated call leaves it alone. A
  // String constant with no value buffer also keeps its type.
  if (!DATE_TIME_TYPES.Contains(type) || RightToken->TokenType() != etCONST ||
      RightToken->DataType() != dtString || RightToken->Value() == nullptr) {
    return;
  }
  std::span<uint8_t> buffer(RightToken->Value(),
                            static_cast<size_t>(RightToken->ValueBufferSize()));
  // The native value replaces the text in the constant's own buffer. Text that cannot be converted
  // raises whatever the unknown-type switch says.
  if (!CanonicalTextToNativeDateTime(buffer, type)) {
    ExpectedTypesError(RightToken, DATE_TIME_TYPES, NO_SUBTYPE);
  }
  // The type changes only after a successful conversion, since from then on the buffer must be
  // read as a native value. Size and decimals follow the operand it stands against.
  RightToken->SetDataType(type);
  RightToken->SetDataSize(LeftToken->DataSize());
  RightToken->SetDataDecimals(LeftToken->DataDecimals());
}

}  // namespace zeltim
