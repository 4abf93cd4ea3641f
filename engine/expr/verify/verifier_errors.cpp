// The verifier's errors and the type and kind lists their messages name.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/values/data_type_names.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Joined by ", ", the last separator ", or " when more than Lead names precede it.
std::string JoinNames(const std::vector<std::string_view>& Names, size_t Lead) {
  std::string text;
  for (size_t i = 0; i < Names.size(); ++i) {
    // With Lead 1, the list NULL, Date, Time ends in ", or Time" since its last index 2 exceeds 1,
    // while NULL, Date stays "NULL, Date". With Lead 0, two names already get ", or ". An empty
    // list gives an empty string.
    if (i > 0) text += i + 1 == Names.size() && i > Lead ? ", or " : ", ";
    text += Names[i];
  }
  return text;
}

}  // namespace

std::string TExpressionVerifier::DataTypeNames(const TDataTypeSet& DataTypes,
                                               const TSubTypeSet& SubTypes) {
  // The order the messages name the types in, which is not the order of their codes.
  static constexpr std::pair<uint8_t, uint8_t> ORDER[] = {
      {dtString, stFixedChar}, {dtString, stGUID},  {dtString, stNone},   {dtBytes, stNone},
      {dtVarBytes, stNone},    {dtBoolean, stNone}, {dtSmallInt, stNone}, {dtWord, stNone},
      {dtInteger, stAutoInc},  {dtInteger, stNone}, {dtLargeInt, stNone}, {dtFloat, stCurrency},
      {dtFloat, stNone},       {dtBCD, stNone},     {dtDate, stNone},     {dtTime, stNone},
      {dtTimestamp, stNone},   {dtBlob, stMemo},    {dtBlob, stGraphic},  {dtBlob, stNone},
  };
  std::vector<std::string_view> names = {"NULL"};  // a NULL is acceptable everywhere
  for (const auto& [type, subType] : ORDER) {
    // A type with named subtypes has one row for each of them and is listed once for every subtype
    // the set accepts. For other types the subtype set is not consulted, so their row depends on
    // the type alone.
    if (DataTypes.Contains(type) && (!HasNamedSubTypes(type) || SubTypes.Contains(subType))) {
      // The lookup result is dereferenced at once, so every pair added to ORDER needs an entry in
      // the type name table.
      names.push_back(FindDataTypeName(type, subType)->Name);
    }
  }
  // "NULL" leads every list; " or " joins only when two names or more follow it.
  return JoinNames(names, 1);
}

// Lists the kinds in the order of NAMES, whatever order the set was built in. A kind without a row
// there is left out of the message silently, so a new token kind that can be expected needs a row.
std::string TExpressionVerifier::TokenTypeNames(TExpTokenTypeSet TokenTypes) {
  static constexpr std::pair<TExpTokenType, const char*> NAMES[] = {
      {etUNARY, "unary operator"},     {etBINARY, "binary operator"},
      {etCOMPARE, "compare operator"}, {etEXTBINARY, "extended binary operator"},
      {etFIELD, "column name"},        {etCONST, "constant value"},
      {etFUNC, "function name"},
  };
  std::vector<std::string_view> names;
  for (const auto& [type, name] : NAMES) {
    if (TokenTypes.Contains(type)) names.push_back(name);
  }
  return JoinNames(names, 0);
}

// Points at the token's own line and column, unlike the GeneralError overload that takes a token
// and looks for a later position. The expected list and the literal found are both put into the
// text here.
void TExpressionVerifier::ExpectedTypesError(TExpToken* ExpToken,
                                             const TDataTypeSet& ExpectedDataTypes,
                                             const TSubTypeSet& ExpectedSubTypes) {
  GeneralError(ExpToken->Line(), ExpToken->Column(),
               "Expected " + DataTypeNames(ExpectedDataTypes, ExpectedSubTypes) +
                   " expression but instead found " + ExpToken->TokenLiteral());
}

void TExpressionVerifier::ExpectedTokenTypesError(TExpToken* ExpToken,
                                                  TExpTokenTypeSet ExpectedTokenTypes) {
  ExpectedExpressionError(ExpToken, TokenTypeNames(ExpectedTokenTypes));
}

void TExpressionVerifier::ExpectedExpressionError(TExpToken* ExpToken,
                                                  const std::string& ExpectedExpression) {
  GeneralError(ExpToken->Line(), ExpToken->Column(),
               "Expected " + ExpectedExpression + " but instead found " + ExpToken->TokenLiteral());
}

// The other error methods of this file all end here. The database, table, error code and context
// come from the verifier, so callers pass only a position and the bare sentence, without a
// trailing " in ...".
void TExpressionVerifier::GeneralError(int32_t Line, int32_t Column,
                                       const std::string& ErrorMessage) {
  RaiseEngineError(ErrorCode(), {.DatabaseName = ErrorDBName(),
                                 .TableName = ErrorTableName(),
                                 .Message = ErrorMessage + " in " + ErrorContext(),
                                 .Line = Line,
                                 .Column = Column});
}

void TExpressionVerifier::GeneralError(TExpToken* ExpToken, const std::string& ErrorMessage) {
  const TExpToken* last = LastPositionToken(ExpToken);
  // Without a last position token the error is placed at the token itself, so ExpToken must not be
  // null.
  if (last == nullptr) last = ExpToken;
  GeneralError(last->Line(), last->Column(), ErrorMessage);
}

}  // namespace zeltim
