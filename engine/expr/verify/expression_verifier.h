// TExpressionVerifier, the type checker of parsed expression trees: it types every node from
// the leaves up, links every node to its parent, converts date-time string constants, sizes
// CAST targets and rewrites bare Boolean conditions as comparisons with TRUE. Its errors are
// raised with the code, names and context its owner stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/expr/parser/statement_owner.h"
#include "engine/expr/tree/exp_callbacks.h"
#include "engine/expr/tree/exp_enums.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/storage/engine/property.h"

namespace zeltim {

// A set of one-byte type or subtype codes (0 to 255).
class TCodeSet {
 public:
  constexpr TCodeSet() = default;
  constexpr TCodeSet(std::initializer_list<uint8_t> Codes) {
    for (uint8_t code : Codes) FWords[code >> 6] |= uint64_t{1} << (code & 63);
  }
  constexpr bool Contains(uint8_t Code) const {
    return (FWords[Code >> 6] >> (Code & 63) & 1) != 0;
  }
  constexpr TCodeSet operator+(const TCodeSet& Other) const {
    TCodeSet set;
    for (int i = 0; i < 4; ++i) set.FWords[i] = FWords[i] | Other.FWords[i];
    return set;
  }
  constexpr bool operator==(const TCodeSet&) const = default;

 private:
  uint64_t FWords[4]{};
};

using TDataTypeSet = TCodeSet;
using TSubTypeSet = TCodeSet;

class TExpressionVerifier {
 public:
  // Owner: the object that created the verifier, not owned.
  explicit TExpressionVerifier(void* Owner) : FOwner(Owner) {}
  TExpressionVerifier(const TExpressionVerifier&) = delete;
  TExpressionVerifier& operator=(const TExpressionVerifier&) = delete;

  void* Owner() const { return FOwner; }
  // ClientData goes to the callback. A query as client data also receives the source tables
  // of LASTAUTOINC and IDENT_CURRENT nodes.
  void SetFieldCallback(void* ClientData, pVerifyFieldCallback FieldCallback) {
    FFieldClientData = ClientData, FFieldQuery = nullptr, FFieldCallback = FieldCallback;
  }
  void SetFieldCallback(std::nullptr_t, pVerifyFieldCallback FieldCallback) {
    SetFieldCallback(static_cast<void*>(nullptr), FieldCallback);
  }
  void SetFieldCallback(TQueryContext* ClientData, pVerifyFieldCallback FieldCallback) {
    FFieldClientData = static_cast<void*>(ClientData), FFieldQuery = ClientData;
    FFieldCallback = FieldCallback;
  }

  // Checks and types the whole tree; raises on the first error, leaving the nodes handled so
  // far changed. TransformBooleans rewrites bare Boolean and integer conditions as = TRUE;
  // AllowUnknownTypes lets nodes of no type (NULL, untyped parameters) pass every check.
  void VerifyExpression(TExpToken* Expression, bool TransformBooleans, bool AllowUnknownTypes);

  // Sizes a node naming an SQL data type; arguments 1 and 2 are its length and scale.
  void VerifyDataTypeToken(TExpToken* ExpToken);
  // Converts a String constant RightToken to the date-time type of LeftToken.
  void VerifyDateTimeLiteral(TExpToken* LeftToken, TExpToken* RightToken);

  void CheckTypes(TExpToken* ExpToken, const TDataTypeSet& ValidDataTypes,
                  const TSubTypeSet& ValidSubTypes, bool AllowUnknownTypes);
  void CheckUnaryTypes(TExpOperator Operator, TExpToken* LeftExpToken, bool AllowUnknownTypes);
  void CheckBinaryTypes(TExpOperator Operator, TExpToken* LeftExpToken, TExpToken* RightExpToken,
                        bool AllowUnknownTypes);
  // Whether two values may stand for each other (conditional results, custom arguments).
  void CheckArgumentTypes(TExpToken* LeftExpToken, TExpToken* RightExpToken,
                          bool AllowUnknownTypes);
  void CheckCastTypes(TExpToken* SourceToken, TExpToken* DestToken, bool AllowUnknownTypes);
  void CheckStringTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  void CheckBlobTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  void CheckStringNumericDateTimeTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  void CheckBooleanTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  void CheckNumericTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  void CheckNumericDateTimeTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  void CheckIntegerTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  void CheckDateTimeTypes(TExpToken* ExpToken, bool AllowUnknownTypes);
  void CheckFieldTokenType(TExpToken* ExpToken);
  void CheckConstantTokenType(TExpToken* ExpToken);
  void CheckFieldConstantTokenType(TExpToken* ExpToken);

  [[noreturn]] void ExpectedTypesError(TExpToken* ExpToken, const TDataTypeSet& ExpectedDataTypes,
                                       const TSubTypeSet& ExpectedSubTypes);
  [[noreturn]] void ExpectedTokenTypesError(TExpToken* ExpToken,
                                            TExpTokenTypeSet ExpectedTokenTypes);
  [[noreturn]] void ExpectedExpressionError(TExpToken* ExpToken,
                                            const std::string& ExpectedExpression);
  [[noreturn]] void GeneralError(int32_t Line, int32_t Column, const std::string& ErrorMessage);
  // At the position of the node's LastPositionToken.
  [[noreturn]] void GeneralError(TExpToken* ExpToken, const std::string& ErrorMessage);

  // The type list and kind list of the messages.
  static std::string DataTypeNames(const TDataTypeSet& DataTypes, const TSubTypeSet& SubTypes);
  static std::string TokenTypeNames(TExpTokenTypeSet TokenTypes);

 private:
  void VerifyExpToken(TExpToken* ExpToken, TExpToken* UpperExpToken);
  void VerifyUnary(TExpToken* ExpToken);
  void VerifyBinary(TExpToken* ExpToken);
  void VerifyExtBinary(TExpToken* ExpToken);
  void VerifyField(TExpToken* ExpToken);
  void VerifyFunction(TExpToken* ExpToken);
  void VerifyCustomFunction(TExpToken* ExpToken);
  void VerifyAutoIncTable(TExpToken* ExpToken);
  // Verifies argument Index when present and answers it (nullptr for an empty slot).
  TExpToken* VerifyArgument(TExpToken* ExpToken, int32_t Index);
  // The types of the conditional forms from arguments FirstIndex and on, and their check.
  void CheckNonNullArguments(const std::string& Name, int32_t FirstIndex, TExpToken* ExpToken,
                             int32_t EndIndex = -1);
  void TransformBooleanToken(TExpToken* ExpToken);
  // A length or scale argument: an integer constant, read whole.
  int64_t ConstantIntegerArgument(TExpToken* ExpToken);

  void* FOwner;
  ZELTIM_PROPERTY(uint16_t, ErrorCode) = 0;
  ZELTIM_PROPERTY(std::string, ErrorDBName);
  ZELTIM_PROPERTY(std::string, ErrorTableName);
  ZELTIM_PROPERTY(std::string, ErrorContext);
  void* FFieldClientData = nullptr;
  TQueryContext* FFieldQuery = nullptr;
  pVerifyFieldCallback FFieldCallback = nullptr;
  // Of the tree being verified.
  bool FTransformBooleans = false;
  bool FAllowUnknownTypes = false;
};

// An etFUNC node of UPPER or LOWER, and such a node over exactly one field node.
bool IsCaseFunctionToken(const TExpToken* ExpToken);
bool IsCaseFunctionOfField(const TExpToken* ExpToken);
// An etFUNC node of TEXTSEARCH.
bool IsTextSearchToken(const TExpToken* ExpToken);

// A native integer value as 32 bits: SmallInt and Word widened, Integer as it is, LargeInt its
// low 32 bits; every other type 0.
int32_t ValueAsInteger(uint8_t DataType, const void* Value);

}  // namespace zeltim
