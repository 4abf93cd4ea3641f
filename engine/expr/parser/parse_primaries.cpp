// Level 8 of the grammar, the primaries: field references with their qualifiers, string,
// character and number constants, parentheses, the all-fields operand and parameter markers.
// Identifiers that are function words go on to the function parsers.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/expr/parser/expression_grammar.h"
#include "engine/expr/parser/parse_limits.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/text/path_routines.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "engine/storage/values/number_text.h"
#include "platform/rtl/number_format.h"

namespace zeltim {

namespace {

// Without the blanks (bytes 1 to 32) around it.
std::string WithoutBlanks(std::string_view Text) {
  auto blank = [](char C) { return C >= 1 && C <= 32; };
  while (!Text.empty() && blank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && blank(Text.back())) Text.remove_suffix(1);
  return std::string(Text);
}

}  // namespace

TSubTree TExpressionGrammar::Level8(TParseOptions Options) {
  if (P.CheckToken(TOKEN_IDENTIFIER)) return Identifier(Options);
  if (P.CheckToken(TOKEN_BRACKETED_NAME) || P.CheckToken(TOKEN_QUOTED_NAME)) {
    return FieldReference(Options);
  }
  if (P.CheckToken(TOKEN_STRING)) return StringConstant();
  if (P.CheckToken(TOKEN_CHAR_CODE)) return CharacterConstant();
  if (P.CheckToken(TOKEN_INTEGER) || P.CheckToken(TOKEN_REAL)) return NumberConstant();
  if (P.CheckToken('(')) {
    // The inner tree itself is the result: parentheses make no node.
    TParseGroupGuard group(P);
    P.NextToken();
    TSubTree inner = Level1(Options - pmAllowAllFields);
    P.ErrorIfNotSkipToken(')');
    return inner;
  }
  if (P.CheckToken('*')) {
    if (!Options.Contains(pmAllowAllFields)) P.InvalidExpressionError(false);
    P.MarkSaveToken();
    TSubTree node = NewNode(etFIELD, eoNOTDEFINED);
    node->SetFieldName("*");
    P.NextToken();
    return node;
  }
  if (P.CheckToken('?')) return Parameter(Options);
  P.ExpectedExpressionError("expression", false);
}

TSubTree TExpressionGrammar::Identifier(TParseOptions Options) {
  const std::string word = P.TokenAsString();
  TSubTree function = Function(word, Options);
  if (function.Get() != nullptr) return function;
  if (const TFunctionDefinition* definition = GetDataEngine()->GetFunctionDefinitionByName(word)) {
    return CustomFunction(*definition, Options);
  }
  return FieldReference(Options);
}

TSubTree TExpressionGrammar::FieldReference(TParseOptions Options) {
  P.MarkSaveToken();
  TSubTree node = NewNode(etFIELD, eoNOTDEFINED);
  node->SetFieldName(WithoutBlanks(P.TokenAsString()));
  P.NextToken();
  if (!P.CheckToken('.')) return node;
  if (!Options.Contains(pmAllowTableQualifier)) P.InvalidExpressionError(false);
  P.NextToken();
  if (P.CheckToken('*')) {
    if (!Options.Contains(pmAllowAllFields)) P.InvalidExpressionError(false);
  } else if (!P.TokenIsSymbol()) {
    P.ExpectedExpressionError("identifier", false);
  }
  // A table written as a path or file name is known by its bare name.
  node->SetSourceAlias(BareFileName(node->FieldName(), GetDataEngine()->DataExtension()));
  node->SetFieldName(WithoutBlanks(P.TokenAsString()));
  node->SetTokenLiteral(P.SaveTokenLiteralString());
  P.NextToken();
  return node;
}

TSubTree TExpressionGrammar::StringConstant() {
  P.MarkSaveToken();
  const std::string text = P.TokenAsString();
  TSubTree node = NewConstant(dtString, text.c_str(), static_cast<int32_t>(text.size() + 1));
  // '' is the NULL string.
  node->SetIsNull(text.empty());
  P.NextToken();
  return node;
}

TSubTree TExpressionGrammar::CharacterConstant() {
  P.MarkSaveToken();
  const std::string literal = P.TokenLiteralString();
  // The code the digits after # give; no digits at all or a code beyond a byte are refused
  // alike. The count stops growing once past a byte, so leading zeros cannot overflow it.
  uint32_t code = 0;
  for (size_t i = 1; i < literal.size(); ++i) {
    if (code <= 255) code = code * 10 + uint32_t(literal[i] - '0');
  }
  if (literal.size() < 2 || code > 255) P.ExpectedExpressionError("character constant", false);
  const char value[2] = {static_cast<char>(code), '\0'};
  TSubTree node = NewConstant(dtString, value, 2);
  P.NextToken();
  return node;
}

TSubTree TExpressionGrammar::NumberConstant() {
  P.MarkSaveToken();
  const std::string text = P.TokenLiteralString();
  uint8_t value[8] = {};
  int32_t integer = 0;
  int64_t largeInt = 0;
  double real = 0;
  TSubTree node;
  // An integer too large for 32 bits is a LargeInt, too large for that a Float.
  if (P.CheckToken(TOKEN_INTEGER) && TryTextToInteger(text, integer)) {
    PutNativeValue(value, integer);
    node = NewConstant(dtInteger, value, 4);
  } else if (P.CheckToken(TOKEN_INTEGER) && TryTextToLargeInt(text, largeInt)) {
    PutNativeValue(value, largeInt);
    node = NewConstant(dtLargeInt, value, 8);
  } else if (zplat::TryStrToFloat(text, real, '.')) {
    PutNativeValue(value, real);
    node = NewConstant(dtFloat, value, 8);
  } else {
    P.ExpectedExpressionError("numeric expression", false);
  }
  P.NextToken();
  return node;
}

TSubTree TExpressionGrammar::Parameter(TParseOptions Options) {
  // Inside a simple CASE's operand the marker would be freed with the operand and only its
  // copies, which no binding reaches, would enter the tree.
  if (!Options.Contains(pmAllowParameters) || FCaseOperands > 0) P.InvalidExpressionError(false);
  P.MarkSaveToken();
  TSubTree node = NewNode(etCONST, eoNOTDEFINED);
  node->SetIsNull(true);
  // Numbered by order of appearance in the statement's list.
  if (TStatementOwner* statement = P.StatementOwner()) {
    statement->ConstantParameters().push_back(node.Get());
  }
  P.NextToken();
  return node;
}

}  // namespace zeltim
