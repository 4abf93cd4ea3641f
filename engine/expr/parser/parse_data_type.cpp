// SQL data type words (CAST targets and the SQL engine's column definitions): the type and
// subtype they give and the length and scale that follow some of them.
#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/expr/parser/expression_grammar.h"
#include "engine/expr/parser/parse_limits.h"
#include "engine/storage/values/field_types.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

enum class TSizeForm : uint8_t {
  None,
  PrecisionScale,  // optional (precision, scale), both once "(" is written
  Length,          // (length) required
};

constexpr int KEEP_SUBTYPE = -1;

struct TDataTypeWord {
  std::string_view Word;
  uint8_t DataType;
  int SubType;  // KEEP_SUBTYPE leaves the node's subtype as it is
  TSizeForm Size = TSizeForm::None;
};

constexpr TDataTypeWord DATA_TYPE_WORDS[] = {
    {"SMALLINT", dtSmallInt, KEEP_SUBTYPE},
    {"WORD", dtWord, KEEP_SUBTYPE},
    {"INTEGER", dtInteger, KEEP_SUBTYPE},
    {"INT", dtInteger, KEEP_SUBTYPE},
    {"LARGEINT", dtLargeInt, KEEP_SUBTYPE},
    {"AUTOINC", dtInteger, stAutoInc},
    {"DECIMAL", dtBCD, KEEP_SUBTYPE, TSizeForm::PrecisionScale},
    {"NUMERIC", dtBCD, KEEP_SUBTYPE, TSizeForm::PrecisionScale},
    {"FLOAT", dtFloat, KEEP_SUBTYPE, TSizeForm::PrecisionScale},
    {"MONEY", dtFloat, stCurrency},
    {"CHARACTER", dtString, stFixedChar, TSizeForm::Length},
    {"CHAR", dtString, stFixedChar, TSizeForm::Length},
    {"VARCHAR", dtString, stNone, TSizeForm::Length},
    {"WIDECHAR", dtString, stWideChar, TSizeForm::Length},
    {"GUID", dtString, stGUID},
    {"BYTES", dtBytes, KEEP_SUBTYPE, TSizeForm::Length},
    {"BINARY", dtBytes, KEEP_SUBTYPE, TSizeForm::Length},
    {"VARBYTES", dtVarBytes, KEEP_SUBTYPE, TSizeForm::Length},
    {"VARBINARY", dtVarBytes, KEEP_SUBTYPE, TSizeForm::Length},
    {"DATE", dtDate, KEEP_SUBTYPE},
    {"TIME", dtTime, KEEP_SUBTYPE},
    {"TIMESTAMP", dtTimestamp, KEEP_SUBTYPE},
    {"BOOLEAN", dtBoolean, KEEP_SUBTYPE},
    {"BOOL", dtBoolean, KEEP_SUBTYPE},
    {"BIT", dtBoolean, KEEP_SUBTYPE},
    {"BLOB", dtBlob, stNone},
    {"LONGVARBINARY", dtBlob, stNone},
    {"LONGVARCHAR", dtBlob, stMemo},
    {"MEMO", dtBlob, stMemo},
    {"GRAPHIC", dtBlob, stGraphic},
};

}  // namespace

bool TExpressionGrammar::DataType(TExpToken& FieldToken, TParseOptions Options, bool IgnoreMissing,
                                  int32_t& ArgumentDepth) {
  ArgumentDepth = 0;
  const TDataTypeWord* entry = nullptr;
  if (P.CheckToken(TOKEN_IDENTIFIER)) {
    const std::string word = P.TokenAsString();
    for (const TDataTypeWord& candidate : DATA_TYPE_WORDS) {
      if (zplat::CompareNoCase(word, candidate.Word) == 0) {
        entry = &candidate;
        break;
      }
    }
  }
  if (entry == nullptr) {
    if (IgnoreMissing) return false;
    P.ExpectedExpressionError("SQL data type", false);
  }
  FieldToken.SetDataType(entry->DataType);
  if (entry->SubType != KEEP_SUBTYPE) FieldToken.SetSubType(static_cast<uint8_t>(entry->SubType));
  P.NextToken();
  if (entry->DataType == dtInteger && entry->SubType == KEEP_SUBTYPE &&
      P.CheckTokenSymbol("IDENTITY")) {
    FieldToken.SetSubType(stAutoInc);
    P.NextToken();
  }
  if (entry->Size == TSizeForm::None ||
      (entry->Size == TSizeForm::PrecisionScale && !P.CheckToken('('))) {
    return true;
  }

  // Length and scale go into arguments 1 and 2; a previous one there is replaced.
  auto store = [&](int32_t Index, TSubTree Argument) {
    CheckDepth(int64_t{Argument.Depth()} + 1);
    ArgumentDepth = std::max(ArgumentDepth, Argument.Depth());
    if (FieldToken.ArgumentCount() <= Index) FieldToken.SetArgumentExpToken(Index, nullptr);
    TExpToken* previous = std::exchange(FieldToken.ArgumentExpTokens()[Index], Argument.Release());
    FreeExpTokens(previous);
  };
  P.ErrorIfNotToken('(');
  TParseGroupGuard group(P);
  P.NextToken();
  const TParseOptions operands = Options - pmAllowAllFields;
  store(1, Level8(operands));
  if (entry->Size == TSizeForm::PrecisionScale) {
    P.ErrorIfNotSkipToken(',');
    store(2, Level8(operands));
  }
  P.ErrorIfNotSkipToken(')');
  return true;
}

}  // namespace zeltim
