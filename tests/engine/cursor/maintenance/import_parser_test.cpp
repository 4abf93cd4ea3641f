/*
 * Checks the scanner that splits import text into tokens, and the errors it raises. Each test
 * hands the parser a text, steps through it with NextToken, and compares the current token's kind,
 * literal, value, line and column. The caller shares the line count: the parser counts line ends
 * inside quoted values, while those that arrive as tokens are counted by calling IncLine after
 * '\n'. The last test covers text handed over in buffers, where a token of 0 alone does not tell
 * the end of the text from a zero byte.
 */
#include "engine/cursor/maintenance/import_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"

namespace zeltim {
namespace {

// Literal is the token as written, with its quotes; Value has the outer quotes removed and doubled
// ones collapsed. Line and Column give the token's first character, counted from 1. The defaulted
// comparison lets whole token lists be compared at once.
struct TScannedToken {
  char Kind;
  std::string Literal;
  std::string Value;
  int32_t Line;
  int32_t Column;
  bool operator==(const TScannedToken&) const = default;
};

// Used by gtest in failure messages. The kind is printed as a number because kinds such as 0, 1
// and '\n' have no readable character.
std::ostream& operator<<(std::ostream& Out, const TScannedToken& T) {
  return Out << "{" << int(T.Kind) << " [" << T.Literal << "] [" << T.Value << "] " << T.Line << ":"
             << T.Column << "}";
}

// Every token up to the end, with the line counted at each line end as the import does.
std::vector<TScannedToken> ScanAll(const std::string& Text, char Delimiter = ',') {
  TImportParser parser(nullptr);
  parser.SetFieldDelimiter(Delimiter);
  parser.SetExpression(Text.c_str());
  std::vector<TScannedToken> tokens;
  for (;;) {
    // The token is recorded before the line is counted, so a '\n' carries the line it ends. The
    // end token is recorded as well, which checks where the text ends.
    const char kind = parser.NextToken();
    tokens.push_back({kind, parser.TokenLiteralString(), parser.TokenAsString(), parser.CurLine(),
                      parser.CurColumn()});
    if (kind == 0) break;
    if (kind == '\n') parser.IncLine();
  }
  return tokens;
}

// Kind 1 is an unquoted value, 3 a single-quoted and 4 a double-quoted one, 0 the end; delimiters
// and line ends are their own kind. In the first case the leading blanks are skipped and the
// trailing one is kept, so "ab c " starts in column 3 and the comma follows in column 8.
TEST(ImportParserTest, TokensCarryKindTextValueAndPlace) {
  struct TCase {
    std::string Text;
    char Delimiter;
    std::vector<TScannedToken> Tokens;
  };
  const TCase cases[] = {
      {"  ab c ,'x''y',\"q\"\"r\"",
       ',',
       {{1, "ab c ", "ab c ", 1, 3},
        {',', ",", ",", 1, 8},
        {3, "'x''y'", "x'y", 1, 9},
        {',', ",", ",", 1, 15},
        {4, "\"q\"\"r\"", "q\"r", 1, 16},
        {0, "", "", 1, 22}}},
      // Doubled quotes of both kinds collapse in unquoted values; inside quotes only the
      // value's own quote does.
      {"a''b\"\"c;\"it''s\"\r\n;",
       ';',
       {{1, "a''b\"\"c", "a'b\"c", 1, 1},
        {';', ";", ";", 1, 8},
        {4, "\"it''s\"", "it''s", 1, 9},
        {'\r', "\r", "\r", 1, 16},
        {'\n', "\n", "\n", 1, 17},
        {';', ";", ";", 2, 1},
        {0, "", "", 2, 2}}},
      // A double-quoted value may hold line ends; the lines count after the value.
      {"\"a\r\nb\"\tx\r\ny",
       '\t',
       {{4, "\"a\r\nb\"", "a\r\nb", 1, 1},
        {'\t', "\t", "\t", 2, 3},
        {1, "x", "x", 2, 4},
        {'\r', "\r", "\r", 2, 5},
        {'\n', "\n", "\n", 2, 6},
        {1, "y", "y", 3, 1},
        {0, "", "", 3, 2}}},
      {"", ',', {{0, "", "", 1, 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ScanAll(c.Text, c.Delimiter), c.Tokens);
  }
}

// The symbol check accepts only the unquoted token and the string check only the quoted one, so
// the same name gives opposite answers before and after the comma.
TEST(ImportParserTest, ChecksCompareTokensIgnoringCase) {
  TImportParser parser(nullptr);
  parser.SetExpression("Name,'Name'");
  parser.NextToken();
  EXPECT_TRUE(parser.CheckTokenSymbol("NAME"));
  EXPECT_FALSE(parser.CheckTokenString("NAME"));
  EXPECT_TRUE(parser.CheckToken(IMPORT_TOKEN_VALUE));
  parser.NextToken();
  EXPECT_TRUE(parser.CheckToken(','));
  parser.NextToken();
  EXPECT_TRUE(parser.CheckTokenString("name"));
  EXPECT_FALSE(parser.CheckTokenSymbol("name"));
}

TEST(ImportParserTest, ErrorsCarryTheirTextsLineAndColumn) {
  struct TCase {
    std::string Text;
    // The count includes the token the operation complains about. For the quote errors it includes
    // the token whose scan throws.
    int Tokens;  // tokens read before the error operation
    // Null where NextToken itself has to throw.
    std::function<void(TImportParser&)> Raise;
    std::string Message;
    int32_t Line, Column;
  };
  const TCase cases[] = {
      // The quote errors come from the scan itself.
      {"a,\"open", 3, nullptr, "Expected \" but instead found \"open in import data", 1, 3},
      {"x\r\n 'a\r\nb'", 4, nullptr, "Expected ' but instead found 'a in import data", 2, 2},
      {"ab", 1, [](TImportParser& P) { P.ExpectedTokenError('\n'); },
       "Expected \n but instead found ab in import data", 1, 1},
      {"", 1, [](TImportParser& P) { P.ExpectedTokenError('\n'); }, "Missing \n in import data", 1,
       1},
      {"\r\r", 2, [](TImportParser& P) { P.ExpectedTokenError('\n'); }, "Missing \n in import data",
       1, 2},
      {"v", 1, [](TImportParser& P) { P.ExpectedExpressionError("value"); },
       "Expected value but instead found v in import data", 1, 1},
      {"", 1, [](TImportParser& P) { P.ExpectedExpressionError("value"); },
       "Missing value in import data", 1, 1},
      {"1,x7", 3, [](TImportParser& P) { P.InvalidExpressionError(); },
       "Invalid expression x7 found  in import data", 1, 3},
      {"", 1, [](TImportParser& P) { P.InvalidError("No fields specified"); },
       "No fields specified in import data", 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TImportParser parser(nullptr);
    parser.SetErrorCode(ZELTIM_IMPORTERROR);
    parser.SetErrorTableName("gelen");
    // The context ends up at the end of each message, as " in import data".
    parser.SetErrorContext("import data");
    parser.SetExpression(c.Text.c_str());
    try {
      for (int i = 0; i < c.Tokens; ++i) {
        if (parser.NextToken() == '\n') parser.IncLine();
      }
      if (c.Raise) c.Raise(parser);
      // Reached only if neither the scan nor the operation threw.
      ADD_FAILURE() << "no error";
    } catch (const EZELTIMEngineError& E) {
      EXPECT_EQ(E.ErrorCode(), ZELTIM_IMPORTERROR);
      EXPECT_EQ(E.ErrorTableName(), "gelen");
      EXPECT_EQ(E.ErrorMessage(), c.Message);
      EXPECT_EQ(E.ErrorLine(), c.Line);
      EXPECT_EQ(E.ErrorColumn(), c.Column);
    }
  }
}

// Text cut by the end of a buffer that more text follows: a quoted value there answers the
// end, and a zero inside the text is no end of it.
TEST(ImportParserTest, ValueCutByTheBufferEndAnswersTheEnd) {
  const std::string text = "a,\"bc";
  TImportParser parser(nullptr);
  // With the flag set, the unclosed quote gives token 0 instead of the "Expected" error seen in
  // the test above; the last argument is the line at which counting starts.
  parser.SetExpression(text, true, 41);
  EXPECT_EQ(parser.NextToken(), IMPORT_TOKEN_VALUE);
  EXPECT_EQ(parser.NextToken(), ',');
  EXPECT_EQ(parser.NextToken(), 0);
  EXPECT_TRUE(parser.AtTextEnd());
  EXPECT_EQ(parser.CurLine(), 41);

  // The explicit length keeps the zero byte and the "b" after it in the string. The scan answers 0
  // there too, and only AtTextEnd tells this from the real end.
  const std::string withZero("a\0b", 3);
  parser.SetExpression(withZero, false, 1);
  parser.NextToken();
  EXPECT_EQ(parser.NextToken(), 0);
  EXPECT_FALSE(parser.AtTextEnd());
}

}  // namespace
}  // namespace zeltim
