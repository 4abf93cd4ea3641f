// SQL data type words (CAST targets and the SQL engine's column definitions): the type and
// subtype they give and the length and scale that follow some of them.
#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/expr/parser/expression_grammar.h"
#include "engine/expr/parser/parse_limits.h"
#include "engine/storage/values/data_type_names.h"
#include "engine/storage/values/field_types.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// The words SQL reads for a type besides the word it writes for it (the data type list's),
// each with the written word it stands for.
constexpr std::pair<std::string_view, std::string_view> OTHER_WORDS[] = {
    {"INT", "INTEGER"},  {"NUMERIC", "DECIMAL"},    {"CHARACTER", "CHAR"},
    {"BINARY", "BYTES"}, {"VARBINARY", "VARBYTES"}, {"BOOL", "BOOLEAN"},
    {"BIT", "BOOLEAN"},  {"LONGVARBINARY", "BLOB"}, {"LONGVARCHAR", "MEMO"},
};

const TDataTypeName* WrittenAs(std::string_view Word) {
  for (const TDataTypeName& entry : DataTypeNameList()) {
    if (zplat::CompareNoCase(Word, entry.SQLWord) == 0) return &entry;
  }
  return nullptr;
}

const TDataTypeName* TypeOfWord(std::string_view Word) {
  if (const TDataTypeName* entry = WrittenAs(Word)) return entry;
  for (const auto& [other, written] : OTHER_WORDS) {
    if (zplat::CompareNoCase(Word, other) == 0) return WrittenAs(written);
  }
  return nullptr;
}

// A word of a type with no subtype leaves the node's subtype as it is, but for these types,
// whose plain word clears it.
bool ClearsSubType(uint8_t DataType) { return DataType == dtString || DataType == dtBlob; }

// A type's length in parentheses is required where SQL writes one; the precision and scale
// are optional, both once "(" is written, for DECIMAL and for FLOAT, which writes none.
bool ReadsPrecisionScale(const TDataTypeName& Entry) {
  return Entry.SQLSize == TSQLSize::Scale || (Entry.DataType == dtFloat && Entry.SubType == stNone);
}

}  // namespace

bool TExpressionGrammar::DataType(TExpToken& FieldToken, TParseOptions Options, bool IgnoreMissing,
                                  int32_t& ArgumentDepth) {
  ArgumentDepth = 0;
  const TDataTypeName* entry = nullptr;
  if (P.CheckToken(TOKEN_IDENTIFIER)) entry = TypeOfWord(P.TokenAsString());
  if (entry == nullptr) {
    if (IgnoreMissing) return false;
    P.ExpectedExpressionError("SQL data type", false);
  }
  FieldToken.SetDataType(entry->DataType);
  const bool keepsSubType = entry->SubType == stNone && !ClearsSubType(entry->DataType);
  if (!keepsSubType) FieldToken.SetSubType(entry->SubType);
  P.NextToken();
  if (entry->DataType == dtInteger && keepsSubType && P.CheckTokenSymbol("IDENTITY")) {
    FieldToken.SetSubType(stAutoInc);
    P.NextToken();
  }
  const bool precisionScale = ReadsPrecisionScale(*entry);
  if (entry->SQLSize != TSQLSize::Length && !(precisionScale && P.CheckToken('('))) return true;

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
  if (precisionScale) {
    P.ErrorIfNotSkipToken(',');
    store(2, Level8(operands));
  }
  P.ErrorIfNotSkipToken(')');
  return true;
}

}  // namespace zeltim
