/*
 * Checks how TExpressionParser cuts a text into tokens: kind, source text, decoded value, line and
 * column. Fixed cases and randomly written texts both go through ExpectTokens, which reads a text
 * to its end and compares token by token. For the random texts TTokenWriter builds the text and
 * the expected list side by side and keeps its own count of lines and columns, so the expectation
 * does not come from the parser. The remaining tests cover keyword matching, conditional skipping,
 * the marks that cut source text back out, and the limits of line and column numbers.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/expr/parser/expression_parser.h"

namespace zeltim {
namespace {

// Kind is one of the TOKEN_ constants or, for punctuation, the byte itself. Literal is the token
// as written and Value is what TokenAsString returns: 'It''s' in its quotes gives It's.
struct TExpectedToken {
  char Kind;
  std::string Literal;
  std::string Value;
  int32_t Line;
  int32_t Column;
};

// Reads every token of Text and compares it with Expected, then requires the end twice.
void ExpectTokens(const std::string& Text, int32_t LineOffset, int32_t ColumnOffset,
                  const std::vector<TExpectedToken>& Expected) {
  SCOPED_TRACE("text: " + Text);
  TExpressionParser parser(nullptr);
  parser.SetExpression(Text, LineOffset, ColumnOffset);
  for (size_t i = 0; i < Expected.size(); ++i) {
    const TExpectedToken& e = Expected[i];
    SCOPED_TRACE("token " + std::to_string(i) + " " + e.Literal);
    // A wrong kind ends the helper here, while the other fields are compared without stopping. The
    // return leaves only this function, so a caller that wants to stop as well has to ask
    // HasFatalFailure().
    ASSERT_EQ(parser.NextToken(), e.Kind);
    EXPECT_EQ(parser.TokenLiteralString(), e.Literal);
    EXPECT_EQ(parser.TokenAsString(), e.Value);
    EXPECT_EQ(parser.CurLine(), e.Line);
    EXPECT_EQ(parser.CurColumn(), e.Column);
  }
  EXPECT_EQ(parser.NextToken(), TOKEN_END);
  EXPECT_EQ(parser.TokenLiteralString(), "");
  EXPECT_EQ(parser.NextToken(), TOKEN_END);
}

TEST(ExpressionLexer, EdgeCases) {
  struct Case {
    std::string Text;
    int32_t LineOffset, ColumnOffset;
    std::vector<TExpectedToken> Tokens;
  };
  const char I = TOKEN_IDENTIFIER, S = TOKEN_STRING, N = TOKEN_INTEGER, R = TOKEN_REAL;
  // The column offset applies to the first line only: with offsets 5 and 10, the a of "a\nb" is at
  // column 10 and the b at column 1. CR LF is one break but LF CR is two, which puts the e of
  // "d\n\r\re" three lines below d. A number that starts with a digit takes in further dots, as
  // 1.2.3 does, while one that starts with a dot ends at the next dot, so .5.3e+1 is two tokens.
  const Case cases[] = {
      {"", 1, 1, {}},
      {"  \t ", 1, 1, {}},
      {"a--x", 1, 1, {{I, "a", "a", 1, 1}}},
      {"a - -x",
       1,
       1,
       {{I, "a", "a", 1, 1}, {'-', "-", "-", 1, 3}, {'-', "-", "-", 1, 5}, {I, "x", "x", 1, 6}}},
      {"x -- note\ny", 1, 1, {{I, "x", "x", 1, 1}, {I, "y", "y", 2, 1}}},
      {"a /* one\ntwo\nthree */ b", 1, 1, {{I, "a", "a", 1, 1}, {I, "b", "b", 3, 10}}},
      {"/* c */x", 1, 1, {{I, "x", "x", 1, 8}}},
      {"/**/x/*/ */", 1, 1, {{I, "x", "x", 1, 5}}},
      {"a\nb", 5, 10, {{I, "a", "a", 5, 10}, {I, "b", "b", 6, 1}}},
      {"  a", 5, 10, {{I, "a", "a", 5, 12}}},
      {"a\r\nb\rc\nd\n\r\re",
       1,
       1,
       {{I, "a", "a", 1, 1},
        {I, "b", "b", 2, 1},
        {I, "c", "c", 3, 1},
        {I, "d", "d", 4, 1},
        {I, "e", "e", 7, 1}}},
      {"'It''s'", 1, 1, {{S, "'It''s'", "It's", 1, 1}}},
      {"'a\"\"b'", 1, 1, {{S, "'a\"\"b'", "a\"\"b", 1, 1}}},
      {"''", 1, 1, {{S, "''", "", 1, 1}}},
      {"\"My \"\"Name\"\"\"",
       1,
       1,
       {{TOKEN_QUOTED_NAME, "\"My \"\"Name\"\"\"", "My \"Name\"", 1, 1}}},
      {"[My Field]", 1, 1, {{TOKEN_BRACKETED_NAME, "[My Field]", "My Field", 1, 1}}},
      {"[a''b]c", 1, 1, {{TOKEN_BRACKETED_NAME, "[a''b]", "a'b", 1, 1}, {I, "c", "c", 1, 7}}},
      {"#13", 1, 1, {{TOKEN_CHAR_CODE, "#13", "#13", 1, 1}}},
      {"# 1", 1, 1, {{TOKEN_CHAR_CODE, "#", "#", 1, 1}, {N, "1", "1", 1, 3}}},
      {"12abc", 1, 1, {{N, "12", "12", 1, 1}, {I, "abc", "abc", 1, 3}}},
      {"12-3", 1, 1, {{N, "12", "12", 1, 1}, {'-', "-", "-", 1, 3}, {N, "3", "3", 1, 4}}},
      {".5 5. 1.5E-3 1E5 1.2.3 1e- x",
       1,
       1,
       {{R, ".5", ".5", 1, 1},
        {R, "5.", "5.", 1, 4},
        {R, "1.5E-3", "1.5E-3", 1, 7},
        {R, "1E5", "1E5", 1, 14},
        {R, "1.2.3", "1.2.3", 1, 18},
        {R, "1e-", "1e-", 1, 24},
        {I, "x", "x", 1, 28}}},
      {".5.3e+1", 1, 1, {{R, ".5", ".5", 1, 1}, {R, ".3e+1", ".3e+1", 1, 3}}},
      {". 5", 1, 1, {{'.', ".", ".", 1, 1}, {N, "5", "5", 1, 3}}},
      {"a$b !a @",
       1,
       1,
       {{I, "a$b", "a$b", 1, 1},
        {'!', "!", "!", 1, 5},
        {I, "a", "a", 1, 6},
        {'@', "@", "@", 1, 8}}},
      {"x_1!@$", 1, 1, {{I, "x_1!@$", "x_1!@$", 1, 1}}},
      {"<>=", 1, 1, {{'<', "<", "<", 1, 1}, {'>', ">", ">", 1, 2}, {'=', "=", "=", 1, 3}}},
      {"||?", 1, 1, {{'|', "|", "|", 1, 1}, {'|', "|", "|", 1, 2}, {'?', "?", "?", 1, 3}}},
      // Bytes 128 to 254 start identifiers (the Turkish letters among them); 255 does not.
      {"\xDD\xFE\xFF", 1, 1, {{I, "\xDD\xFE", "\xDD\xFE", 1, 1}, {'\xFF', "\xFF", "\xFF", 1, 3}}},
      // Only the text before the first NUL counts.
      {std::string("ab\0cd", 5), 1, 1, {{I, "ab", "ab", 1, 1}}},
  };
  for (const Case& c : cases) ExpectTokens(c.Text, c.LineOffset, c.ColumnOffset, c.Tokens);
}

TEST(ExpressionLexer, KeywordsAreBareIdentifiersIgnoringCase) {
  TExpressionParser parser(nullptr);
  parser.SetExpression("AND [AND] \"AND\" lIkE 'and'", 1, 1);
  struct Step {
    bool IsAnd, IsSymbol;
  };
  // Only the bare word matches as a keyword, yet the bracketed and quoted names still count as
  // symbols.
  const Step steps[] = {{true, true}, {false, true}, {false, true}};
  for (const Step& step : steps) {
    parser.NextToken();
    EXPECT_EQ(parser.CheckTokenSymbol("and"), step.IsAnd);
    EXPECT_EQ(parser.TokenIsSymbol(), step.IsSymbol);
    EXPECT_FALSE(parser.TokenIsString());
  }
  // Root case folding, whatever the session's language: "like" is LIKE in Turkish too.
  parser.NextToken();
  EXPECT_TRUE(parser.CheckTokenSymbol("LIKE"));
  // A word that is only the beginning of the token does not match.
  EXPECT_FALSE(parser.CheckTokenSymbol("LIK"));
  parser.NextToken();
  EXPECT_TRUE(parser.TokenIsString());
  EXPECT_FALSE(parser.CheckTokenSymbol("and"));
  EXPECT_TRUE(parser.CheckTokenString("AND"));
}

TEST(ExpressionLexer, SkipTokenReadsOnOnlyAtItsToken) {
  TExpressionParser parser(nullptr);
  parser.SetExpression("( a", 1, 1);
  parser.NextToken();
  // A failed skip leaves the current token in place, so the same ( can be tested again.
  EXPECT_FALSE(parser.SkipToken(')'));
  EXPECT_TRUE(parser.CheckToken('('));
  EXPECT_TRUE(parser.SkipToken('('));
  EXPECT_TRUE(parser.CheckToken(TOKEN_IDENTIFIER));
  parser.ErrorIfNotSkipToken(TOKEN_IDENTIFIER);
  EXPECT_TRUE(parser.CheckToken(TOKEN_END));
}

TEST(ExpressionLexer, MarksCutTheSourceBackOut) {
  TExpressionParser parser(nullptr);
  // Nothing marked yet: empty texts, no saved column.
  EXPECT_EQ(parser.StatementAsString(), "");
  EXPECT_EQ(parser.CurColumn(), 0);
  parser.SetExpression("SELECT a +\r\n b FROM t", 1, 1);
  EXPECT_EQ(parser.StatementAsString(), "");
  EXPECT_EQ(parser.ExpressionAsString(), "");
  EXPECT_EQ(parser.SaveTokenLiteralString(), "");
  EXPECT_EQ(parser.CurSaveTokenColumn(), 0);
  parser.NextToken();
  parser.MarkStatement();
  parser.NextToken();
  parser.MarkExpression();
  parser.MarkSaveToken();
  // Marked at the current token: it lies past the end of the token before it.
  EXPECT_EQ(parser.StatementAsString(), "SELECT");
  EXPECT_EQ(parser.ExpressionAsString(), "");
  EXPECT_EQ(parser.SaveTokenLiteralString(), "a");
  parser.NextToken();
  parser.NextToken();
  // The saved text includes the current token, while the statement and expression texts stop at
  // the end of the one before it.
  EXPECT_EQ(parser.SaveTokenLiteralString(), "a +\r\n b");
  parser.NextToken();  // FROM
  EXPECT_EQ(parser.StatementAsString(), "SELECT a +\r\n b");
  // The expression text turns the line break and the blank after it into a single blank; the
  // statement text keeps them as written.
  EXPECT_EQ(parser.ExpressionAsString(), "a + b");

  // Only the address of owner matters: the node has to hand back the same pointer.
  int owner = 0;
  parser.SetObjectContext(&owner);
  TExpToken* node = parser.GetNewExpToken();
  EXPECT_EQ(node->TokenLiteral(), "a +\r\n b FROM");
  EXPECT_EQ(node->Line(), 1);
  EXPECT_EQ(node->Column(), 8);
  EXPECT_EQ(node->SourceObject(), &owner);
  delete node;

  // A new text forgets the marks.
  parser.SetExpression("x", 1, 1);
  parser.NextToken();
  EXPECT_EQ(parser.StatementAsString(), "");
  EXPECT_EQ(parser.SaveTokenLiteralString(), "");
}

TEST(ExpressionLexer, SavedTokenKeepsTheColumnOffsetOfItsOwnLine) {
  TExpressionParser parser(nullptr);
  parser.SetExpression("  a\n  b", 4, 10);
  parser.NextToken();
  parser.MarkSaveToken();
  parser.NextToken();  // past the line break: later lines start at column 1
  EXPECT_EQ(parser.CurColumn(), 3);
  EXPECT_EQ(parser.CurSaveTokenLine(), 4);
  // Offset 10 plus two leading blanks gives 12; using the current line's offset of 1 would give 3.
  EXPECT_EQ(parser.CurSaveTokenColumn(), 12);
  TExpToken* node = parser.GetNewExpToken();
  EXPECT_EQ(node->Line(), 4);
  EXPECT_EQ(node->Column(), 12);
  delete node;
}

TEST(ExpressionLexer, LinesAndColumnsStayWithinTheirRange) {
  TExpressionParser parser(nullptr);
  // Both sums would overflow: a would lie at column INT32_MAX + 2, and b two lines below INT32_MAX
  // - 1, so each stops at INT32_MAX. At the low end INT32_MIN + 2 fits and is kept.
  parser.SetExpression("  a\n\nb", INT32_MAX - 1, INT32_MAX);
  parser.NextToken();
  EXPECT_EQ(parser.CurColumn(), INT32_MAX);
  parser.NextToken();
  EXPECT_EQ(parser.CurLine(), INT32_MAX);
  EXPECT_EQ(parser.CurColumn(), 1);
  parser.SetExpression("  a", 1, INT32_MIN);
  parser.NextToken();
  EXPECT_EQ(parser.CurColumn(), INT32_MIN + 2);
}

// Quote characters of a name or string's inside: every run of one quote character shrinks to
// half its length, rounded up.
std::string Undoubled(const std::string& Inside, bool SingleOnly) {
  std::string out;
  for (size_t i = 0; i < Inside.size();) {
    const char c = Inside[i];
    size_t run = 1;
    while (i + run < Inside.size() && Inside[i + run] == c) ++run;
    const bool quote = c == '\'' || (!SingleOnly && c == '"');
    out.append(quote ? (run + 1) / 2 : run, c);
    i += run;
  }
  return out;
}

// Writes random token lists with what each token must come back as, tracking lines and
// columns by the documented rule: CR, LF or CR LF each end a line.
class TTokenWriter {
 public:
  TTokenWriter(uint32_t Seed, int32_t LineOffset, int32_t ColumnOffset)
      : FRandom(Seed), FLine(LineOffset), FColumnOffset(ColumnOffset) {}

  void Put(char C) {
    // An LF right after a CR belongs to the break already counted, so it only moves the line
    // start. This also joins a CR and an LF that were written by two separate pieces.
    const bool crlf = C == '\n' && !FText.empty() && FText.back() == '\r';
    FText += C;
    if (C == '\r' || C == '\n') {
      if (!crlf) ++FLine;
      FLineStart = FText.size();
      FColumnOffset = 1;
    }
  }
  void Put(const std::string& S) {
    for (char c : S) Put(c);
  }

  // Count must not be zero; the result lies between 0 and Count - 1.
  uint32_t Pick(uint32_t Count) { return FRandom() % Count; }
  char PickFrom(const std::string& Chars) { return Chars[Pick(uint32_t(Chars.size()))]; }
  // A byte of 1 to 255 that is none of Except.
  char AnyByteBut(const std::string& Except) {
    for (;;) {
      // NUL is left out because the parser ends the text at the first one.
      const char c = static_cast<char>(1 + Pick(255));
      if (Except.find(c) == std::string::npos) return c;
    }
  }
  std::string Digits(uint32_t Min, uint32_t Max) {
    std::string s;
    const uint32_t n = Min + Pick(Max - Min + 1);
    for (uint32_t i = 0; i < n; ++i) s += char('0' + Pick(10));
    return s;
  }

  // Blanks, line breaks and comments; never empty. BlankFirst puts a blank first, so that a
  // sign cannot join a number's exponent and a minus cannot open a line comment.
  void Separator(bool BlankFirst) {
    if (BlankFirst) Put(' ');
    const uint32_t pieces = 1 + Pick(3);
    for (uint32_t i = 0; i < pieces; ++i) {
      switch (Pick(6)) {
        case 0:
          Put(' ');
          break;
        case 1:
          Put(static_cast<char>(1 + Pick(32)));  // any blank, line breaks included
          break;
        case 2:
          Put(PickFrom("\r\n") == '\r' ? (Pick(2) ? "\r\n" : "\r") : "\n");
          break;
        case 3: {
          // The comment has to end with a break, or it would swallow the next token; its body
          // holds none, so it cannot end early.
          Put("--");
          for (uint32_t n = Pick(6); n > 0; --n) Put(AnyByteBut("\r\n"));
          Put(Pick(2) ? "\n" : "\r\n");
          break;
        }
        default: {
          Put("/*");
          // Without a * in the body the comment cannot close before its own end. Line breaks are
          // allowed here, and Put counts them.
          for (uint32_t n = Pick(8); n > 0; --n) Put(AnyByteBut("*"));
          Put("*/");
          break;
        }
      }
    }
  }

  // Writes one random token; true when the separator after it must start with a blank.
  bool Token(std::vector<TExpectedToken>& Expected) {
    const int32_t line = FLine;
    // Taken before the token is written: the bytes since the line start plus the offset, so a
    // token after two blanks with offset 10 is at column 12.
    const int32_t column = static_cast<int32_t>(FText.size() - FLineStart) + FColumnOffset;
    std::string literal, value;
    char kind = 0;
    // Digits, !, $ and @ are left out because they can continue an identifier but not start one.
    const std::string identStart =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_\x80\xAA\xC7\xD0\xDD\xF0\xFD\xFE";
    switch (Pick(9)) {
      case 0: {
        kind = TOKEN_IDENTIFIER;
        literal = PickFrom(identStart);
        for (uint32_t n = Pick(6); n > 0; --n) literal += PickFrom(identStart + "0123456789!$@");
        value = literal;
        break;
      }
      case 1:
        kind = TOKEN_INTEGER;
        literal = value = Digits(1, 12);
        break;
      case 2: {
        kind = TOKEN_REAL;
        // The exponent's digits may be missing, as in 1.2e or .4e-, and so may the digits after
        // the dot; the lexer still has to return one whole real.
        const std::string forms[] = {Digits(1, 3) + "." + Digits(0, 3), "." + Digits(1, 3),
                                     Digits(1, 2) + "E" + PickFrom("+-") + Digits(1, 2),
                                     Digits(1, 2) + "." + Digits(1, 2) + "e" + Digits(0, 2),
                                     "." + Digits(1, 2) + "e-" + Digits(0, 2)};
        literal = value = forms[Pick(5)];
        break;
      }
      case 3:
      case 4: {
        // A string or quoted name: doubled delimiters inside, the other quote as it comes.
        const char quote = Pick(2) ? '\'' : '"';
        kind = quote == '\'' ? TOKEN_STRING : TOKEN_QUOTED_NAME;
        std::string inside;
        for (uint32_t n = Pick(8); n > 0; --n) {
          if (Pick(4) == 0) {
            // A doubled delimiter keeps the token open. Neighbouring pairs form one longer run, so
            // four quotes come back as two.
            inside += std::string(2, quote);
          } else {
            inside += AnyByteBut(std::string("\r\n") + quote);
          }
        }
        literal = quote + inside + quote;
        value = Undoubled(inside, kind == TOKEN_STRING);
        break;
      }
      case 5: {
        kind = TOKEN_BRACKETED_NAME;
        std::string inside;
        // Only the closing bracket and line breaks are barred, so quotes of both kinds can turn up
        // in runs of any length, which Undoubled shrinks.
        for (uint32_t n = Pick(8); n > 0; --n) inside += AnyByteBut("\r\n]");
        literal = "[" + inside + "]";
        value = Undoubled(inside, false);
        break;
      }
      case 6:
        kind = TOKEN_CHAR_CODE;
        literal = value = "#" + Digits(0, 4);
        break;
      default: {
        // Punctuation: every byte that starts no other token and no blank.
        kind = PickFrom("()*+,-./<=>?|;:&%^~`{}\\!$@\xFF");
        literal = value = std::string(1, kind);
        break;
      }
    }
    Put(literal);
    Expected.push_back({kind, literal, value, line, column});
    // The separator may open with a -- comment: after 1.2e its first minus would be read as part
    // of the number, and after a minus token the comment would start one byte early and take that
    // token with it.
    return kind == TOKEN_INTEGER || kind == TOKEN_REAL || kind == '-';
  }

  const std::string& Text() const { return FText; }

 private:
  std::mt19937 FRandom;
  std::string FText;
  // Index in FText of the current line's first byte.
  size_t FLineStart = 0;
  int32_t FLine;
  // The starting offset until the first line break, then 1.
  int32_t FColumnOffset;
};

TEST(ExpressionLexer, RandomTokenListsComeBackExactly) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    std::mt19937 offsets(seed);
    // Gives -100 to 1899, so zero and negative positions are covered too.
    const int32_t lineOffset = static_cast<int32_t>(offsets() % 2000) - 100;
    const int32_t columnOffset = static_cast<int32_t>(offsets() % 2000) - 100;
    TTokenWriter writer(seed, lineOffset, columnOffset);
    std::vector<TExpectedToken> expected;
    if (writer.Pick(2)) writer.Separator(false);
    const uint32_t count = writer.Pick(30);
    for (uint32_t i = 0; i < count; ++i) {
      const bool blankFirst = writer.Token(expected);
      // Tokens need a separator between them, since ab and 12 side by side would read as one
      // identifier. After the last token it is optional, so some texts end right at a token.
      if (i + 1 < count || writer.Pick(2)) writer.Separator(blankFirst);
    }
    SCOPED_TRACE("seed " + std::to_string(seed));
    ExpectTokens(writer.Text(), lineOffset, columnOffset, expected);
    // Stops at the first seed that brings back a token of the wrong kind, the one fatal check in
    // ExpectTokens.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace zeltim
