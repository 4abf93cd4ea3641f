// Feeds arbitrary bytes (ill-formed UTF-8 included) to the script scanner as one script and
// scans it to the end. Every call must advance; the line and column after each statement
// must equal a recount of the script's line breaks and of the characters since the last
// one in the engine's code page; a statement whose code-page text holds a zero byte must
// fail in the engine's lexer with the parse error, so that no text after the zero is lost
// without a word. Input: the script.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "components/params/zeltim_params.h"
#include "engine/expr/parser/expression_parser.h"
#include "engine/storage/errors/error_codes.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/win/code_page.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;

// The line and column of the 0-based byte offset End, counted afresh.
void Recount(std::string_view Script, size_t End, int32_t& Line, int32_t& Column) {
  Line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < End; ++i) {
    if (Script[i] == '\n' || Script[i] == '\r') {
      if (Script[i] == '\r' && i + 1 < End && Script[i + 1] == '\n') ++i;
      ++Line;
      lineStart = i + 1;
    }
  }
  Column = 1 + int32_t(zplat::Utf8ToAnsi(Script.substr(lineStart, End - lineStart)).size());
}

// Reads the statement's code-page text token by token to its end or its first error.
uint16_t Lex(const std::string& Text) {
  TExpressionParser lexer(nullptr);
  lexer.SetErrorCode(ZELTIM_SQLPARSE);
  lexer.SetErrorContext("SQL statement");
  return ExpectEngineErrors("NextToken", {ZELTIM_SQLPARSE}, [&] {
    lexer.SetExpression(Text, 1, 1);
    size_t tokens = 0;
    while (lexer.NextToken() != TOKEN_END) Require(++tokens <= Text.size(), "endless tokens");
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  zeltim::fuzz::PrepareEngine();
  const std::string_view script(reinterpret_cast<const char*>(Data), Size);
  TZELTIMParams params;
  size_t pos = 1;
  int32_t line = 1, column = 1;
  while (pos <= script.size()) {
    const size_t before = pos;
    const int32_t lineBefore = line, columnBefore = column;
    int32_t stmtLine = 0, stmtColumn = 0;
    std::string statement;
    params.ScanStatement(script, pos, line, column, stmtLine, stmtColumn, true, statement);
    Require(pos > before && pos <= script.size() + 1, "a scan that did not advance");
    Require(stmtLine == lineBefore && stmtColumn == columnBefore, "a statement off its start");
    int32_t recountLine = 0, recountColumn = 0;
    Recount(script, pos - 1, recountLine, recountColumn);
    Require(line == recountLine, "a line that differs from a recount");
    Require(column == recountColumn, "a column that differs from a recount");
    Require(statement.size() <= pos - before, "a statement longer than its source");
    for (int i = 0; i < params.Count(); ++i) {
      Require(!zplat::ItemAs<TZELTIMParam>(params, i)->Name().empty(), "a parameter without name");
    }
    const std::string converted = zplat::Utf8ToAnsi(statement);
    const uint16_t code = Lex(converted);
    Require(converted.find('\0') == std::string::npos || code == ZELTIM_SQLPARSE,
            "a statement with a zero byte that the lexer read without complaint");
  }
  return 0;
}
