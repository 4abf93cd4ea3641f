// The verifier's errors and the type and kind lists their messages name.
#include <vector>

#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Joined by ", ", the last separator ", or " when more than Lead names precede it.
std::string JoinNames(const std::vector<const char*>& Names, size_t Lead) {
  std::string text;
  for (size_t i = 0; i < Names.size(); ++i) {
    if (i > 0) text += i + 1 == Names.size() && i > Lead ? ", or " : ", ";
    text += Names[i];
  }
  return text;
}

}  // namespace

std::string TExpressionVerifier::DataTypeNames(const TDataTypeSet& DataTypes,
                                               const TSubTypeSet& SubTypes) {
  struct TName {
    const char* Name;
    uint8_t DataType;
    int SubType;  // -1: any subtype
  };
  static constexpr TName NAMES[] = {
      {"NULL", 0, -1},  // a NULL is acceptable everywhere
      {"FixedChar", dtString, stFixedChar},
      {"GUID", dtString, stGUID},
      {"String", dtString, stNone},
      {"Bytes", dtBytes, -1},
      {"VarBytes", dtVarBytes, -1},
      {"Boolean", dtBoolean, -1},
      {"SmallInt", dtSmallInt, -1},
      {"Word", dtWord, -1},
      {"AutoInc", dtInteger, stAutoInc},
      {"Integer", dtInteger, stNone},
      {"LargeInt", dtLargeInt, -1},
      {"Currency", dtFloat, stCurrency},
      {"Float", dtFloat, stNone},
      {"BCD", dtBCD, -1},
      {"Date", dtDate, -1},
      {"Time", dtTime, -1},
      {"Timestamp", dtTimestamp, -1},
      {"Memo", dtBlob, stMemo},
      {"Graphic", dtBlob, stGraphic},
      {"BLOB", dtBlob, stNone},
  };
  std::vector<const char*> names;
  for (const TName& name : NAMES) {
    if (name.DataType == 0 ||
        (DataTypes.Contains(name.DataType) &&
         (name.SubType < 0 || SubTypes.Contains(static_cast<uint8_t>(name.SubType))))) {
      names.push_back(name.Name);
    }
  }
  // "NULL" leads every list; " or " joins only when two names or more follow it.
  return JoinNames(names, 1);
}

std::string TExpressionVerifier::TokenTypeNames(TExpTokenTypeSet TokenTypes) {
  static constexpr std::pair<TExpTokenType, const char*> NAMES[] = {
      {etUNARY, "unary operator"},     {etBINARY, "binary operator"},
      {etCOMPARE, "compare operator"}, {etEXTBINARY, "extended binary operator"},
      {etFIELD, "column name"},        {etCONST, "constant value"},
      {etFUNC, "function name"},
  };
  std::vector<const char*> names;
  for (const auto& [type, name] : NAMES) {
    if (TokenTypes.Contains(type)) names.push_back(name);
  }
  return JoinNames(names, 0);
}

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
  if (last == nullptr) last = ExpToken;
  GeneralError(last->Line(), last->Column(), ErrorMessage);
}

}  // namespace zeltim
