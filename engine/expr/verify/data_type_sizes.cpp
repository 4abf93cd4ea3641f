// Sizes of nodes that name an SQL data type (CAST targets, column definitions), their length
// and scale arguments, and the native integer reading shared with the evaluator.
#include <cstring>

#include "engine/expr/verify/expression_verifier.h"
#include "engine/expr/verify/type_rules.h"
#include "engine/storage/records/field_sizes.h"

namespace zeltim {

namespace {

// VerifyDataTypeToken turns a type node's optional length and scale into its stored size and
// decimals. Each number comes through ConstantIntegerArgument, which admits integer constants and
// reads them at 64 bits, and the range tests run on that wide value before it is narrowed for
// storage. ValueAsInteger shares the same reader but keeps 32 bits. The closing predicates inspect
// a node's kind, operator and arguments and answer false for null.
constexpr int64_t MAX_LENGTH = 512;
constexpr int64_t MAX_SCALE = 4;

const char* const LENGTH_MESSAGE =
    "Length argument must be greater than 0 and less than or equal to 512";
const char* const SCALE_MESSAGE =
    "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0";

// The whole value of a native integer; 0 for other types.
int64_t ValueAsLargeInt(uint8_t DataType, const void* Value) {
  switch (DataType) {
    case dtSmallInt: {
      int16_t v;
      // Copying the bytes puts no alignment demand on Value, but it must not be null for the four
      // integer types.
      std::memcpy(&v, Value, sizeof v);
      return v;
    }
    case dtWord: {
      uint16_t v;
      std::memcpy(&v, Value, sizeof v);
      return v;
    }
    case dtInteger: {
      int32_t v;
      std::memcpy(&v, Value, sizeof v);
      return v;
    }
    case dtLargeInt: {
      int64_t v;
      std::memcpy(&v, Value, sizeof v);
      return v;
    }
    default:
      return 0;
  }
}

}  // namespace

int32_t ValueAsInteger(uint8_t DataType, const void* Value) {
  // Going through uint32_t keeps the low 32 bits, so a LargeInt of 4294967297 answers 1.
  return static_cast<int32_t>(static_cast<uint32_t>(ValueAsLargeInt(DataType, Value)));
}

int64_t TExpressionVerifier::ConstantIntegerArgument(TExpToken* ExpToken) {
  // Only a constant has its value before evaluation; it is read whole so that no large
  // number wraps into the accepted range.
  CheckConstantTokenType(ExpToken);
  // Passing false overrides FAllowUnknownTypes, so an untyped constant raises instead of reading
  // as 0.
  CheckIntegerTypes(ExpToken, false);
  // A constant without a value buffer reads as 0, which the length checks refuse and the scale
  // check accepts.
  if (ExpToken->Value() == nullptr) return 0;
  return ValueAsLargeInt(ExpToken->DataType(), ExpToken->Value());
}

void TExpressionVerifier::VerifyDataTypeToken(TExpToken* ExpToken) {
  TExpToken* source = ExpToken->GetArgumentExpToken(0);
  TExpToken* length = ExpToken->GetArgumentExpToken(1);
  TExpToken* scale = ExpToken->GetArgumentExpToken(2);
  // These two are linked by hand because they are not sent through VerifyExpToken, which sets the
  // parent of other nodes.
  for (TExpToken* argument : {length, scale}) {
    if (argument != nullptr) argument->SetUpperExpToken(ExpToken);
  }
  const uint8_t type = ExpToken->DataType();
  switch (type) {
    case dtString:
      if (ExpToken->SubType() == stGUID) {
        ExpToken->SetDataSize(39);
      } else if (length != nullptr) {
        const int64_t n = ConstantIntegerArgument(length);
        // A wide character counts as two units against the limit: length 256 gives 512 and passes,
        // 257 gives 514 and raises.
        const int64_t units = ExpToken->SubType() == stWideChar ? 2 * n : n;
        if (units < 1 || units > MAX_LENGTH) GeneralError(ExpToken, LENGTH_MESSAGE);
        ExpToken->SetDataSize(static_cast<int32_t>(n + 1));
      } else {
        ExpToken->SetDataSize(source != nullptr ? source->DataSize() : 10);
      }
      break;
    case dtBytes:
    case dtVarBytes: {
      const int64_t n = length != nullptr   ? ConstantIntegerArgument(length)
                        : source != nullptr ? source->DataSize()
                                            : 10;
      // A size inherited from the source faces the same limit as a written length, so a source of
      // 600 bytes raises.
      if (n < 1 || n > MAX_LENGTH) GeneralError(ExpToken, LENGTH_MESSAGE);
      ExpToken->SetDataSize(static_cast<int32_t>(n));
      break;
    }
    case dtBCD:
      ExpToken->SetDataSize(34);
      if (length != nullptr && scale != nullptr) {
        const int64_t n = ConstantIntegerArgument(scale);
        // The range test has to precede the cast to uint8_t, which would turn 256 into 0.
        if (n < 0 || n > MAX_SCALE) GeneralError(scale, SCALE_MESSAGE);
        ExpToken->SetDataDecimals(static_cast<uint8_t>(n));
      }
      break;
    case dtBlob:
      if (source != nullptr) ExpToken->SetDataSize(source->DataSize());
      break;
    default:
      if (FixedDataSize(type) != 0) ExpToken->SetDataSize(FixedDataSize(type));
      break;
  }
}

bool IsCaseFunctionToken(const TExpToken* ExpToken) {
  return ExpToken != nullptr && ExpToken->TokenType() == etFUNC &&
         (ExpToken->TokenOperator() == eoUPPER || ExpToken->TokenOperator() == eoLOWER);
}

bool IsCaseFunctionOfField(const TExpToken* ExpToken) {
  return IsCaseFunctionToken(ExpToken) && ExpToken->ArgumentCount() == 1 &&
         ExpToken->GetArgumentExpToken(0) != nullptr &&
         ExpToken->GetArgumentExpToken(0)->TokenType() == etFIELD;
}

bool IsTextSearchToken(const TExpToken* ExpToken) {
  return ExpToken != nullptr && ExpToken->TokenType() == etFUNC &&
         ExpToken->TokenOperator() == eoTEXTSEARCH;
}

}  // namespace zeltim
