// Feeds arbitrary text to the expression lexer: every token is read through every accessor,
// marks are set and cut back out as the settings byte says, and the three parse errors are
// raised at the end. The only exception allowed out is the parser's own engine error.
// Input: a settings byte (bit 0: SQL statement rather than filter; bits 1 to 7: which tokens
// are marked), the line and column offsets (signed 32-bit, little-endian), then the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expr/parser/expression_parser.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/storage/errors/error_codes.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;

constexpr size_t HEAD_BYTES = 9;

int32_t DecodeInt32(const uint8_t* Bytes) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= uint32_t(Bytes[i]) << (8 * i);
  return static_cast<int32_t>(bits);
}

// Reads everything the parser answers about its current token and marks; checks what the
// text itself decides.
void ReadAccessors(TExpressionParser& Parser, std::string_view Text) {
  const std::string literal = Parser.TokenLiteralString();
  Require(literal.empty() || Text.find(literal) != std::string_view::npos,
          "a token literal that is not in the text");
  Require(!Parser.CheckToken(TOKEN_END) || literal.empty(), "the end of text has a literal");
  Require(Parser.TokenAsString().size() <= literal.size(), "a token value longer than its literal");
  Parser.TokenIsSymbol();
  Parser.TokenIsString();
  Parser.CheckTokenSymbol("AND");
  Parser.CheckTokenString("x");
  Parser.CurLine();
  Parser.CurColumn();
  Parser.CurSaveTokenLine();
  Parser.CurSaveTokenColumn();
  Require(Parser.SaveTokenLiteralString().size() <= Text.size(), "a saved text beyond the text");
  Require(Parser.StatementAsString().size() <= Text.size(), "a statement beyond the text");
  Require(Parser.ExpressionAsString().size() <= Text.size(), "an expression beyond the text");
  TExpToken* node = Parser.GetNewExpToken();
  Require(node->Line() == Parser.CurSaveTokenLine(), "a new node off the saved line");
  FreeExpTokens(node);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  zeltim::fuzz::PrepareEngine();
  if (Size < HEAD_BYTES) return 0;
  const uint8_t settings = Data[0];
  const uint16_t code = (settings & 1) != 0 ? ZELTIM_SQLPARSE : ZELTIM_INVALIDFILTER;
  const int32_t lineOffset = DecodeInt32(Data + 1);
  const int32_t columnOffset = DecodeInt32(Data + 5);
  const std::string_view input(reinterpret_cast<const char*>(Data + HEAD_BYTES), Size - HEAD_BYTES);
  const std::string_view text = input.substr(0, input.find('\0'));

  TExpressionParser parser(nullptr);
  parser.SetErrorCode(code);
  parser.SetErrorTableName("Gelen");
  parser.SetErrorContext((settings & 1) != 0 ? "SQL statement" : "filter expression");
  parser.SetExpression(input, lineOffset, columnOffset);
  Require(parser.Expression() == text, "the loaded text is not the text before the first NUL");
  ReadAccessors(parser, text);

  // Every call reads at least one byte or stays at the end; an error ends the scan, as it
  // ends every parse.
  size_t tokens = 0;
  bool failed = false;
  for (unsigned pattern = settings >> 1;; pattern = (pattern >> 1) | ((pattern & 1) << 6)) {
    char kind = 0;
    failed = ExpectEngineErrors("NextToken", {code}, [&] { kind = parser.NextToken(); }) != 0;
    ReadAccessors(parser, text);
    if (failed || kind == 0) break;
    Require(++tokens <= text.size(), "more tokens than bytes");
    if ((pattern & 1) != 0) parser.MarkSaveToken();
    if ((pattern & 2) != 0) parser.MarkStatement();
    if ((pattern & 4) != 0) parser.MarkExpression();
  }
  if (!failed) {
    Require(parser.NextToken() == 0, "the end of text did not stay");
    ReadAccessors(parser, text);
  }

  Require(ExpectEngineErrors("ExpectedTokenError", {code},
                             [&] { parser.ExpectedTokenError(')'); }) == code,
          "ExpectedTokenError raised nothing");
  Require(ExpectEngineErrors(
              "ExpectedExpressionError", {code},
              [&] { parser.ExpectedExpressionError("expression", (settings & 2) != 0); }) == code,
          "ExpectedExpressionError raised nothing");
  Require(ExpectEngineErrors("InvalidExpressionError", {code},
                             [&] { parser.InvalidExpressionError((settings & 4) != 0); }) == code,
          "InvalidExpressionError raised nothing");
  return 0;
}
