/*
 * Drives TExpressionParser into its syntax errors and checks the exception it throws: code,
 * message, place, database and table names, and the full framed text. A table of cases runs once
 * as a filter and once as an SQL statement, with a fresh parser configured, loaded and driven for
 * each pair, so nothing carries over between cases. Two further tests look at the parser after a
 * failure: an unclosed comment, and a text refused for its length. That long text comes from a
 * small class that maps one block of memory repeatedly over a large address range.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/expr/parser/expression_parser.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "tests/engine/expr/parser/parse_harness.h"

namespace zeltim {
namespace {

// The two owners of a parser: a cursor's filter and an SQL statement.
struct TSetUp {
  uint16_t Code;
  const char* Context;
  // The engine's text around the parser's message.
  std::string Framed(const std::string& Message, int32_t Line, int32_t Column) const {
    const std::string at =
        " at line " + std::to_string(Line) + ", column " + std::to_string(Column);
    // Only the filter form names the table, so 'Gelen' must match the name given to
    // SetErrorTableName; the database name appears in neither form.
    if (Code == ZELTIM_INVALIDFILTER) {
      return "Filter error for the table 'Gelen' - " + Message + at;
    }
    return "SQL parsing error - " + Message + at;
  }
};

const TSetUp SET_UPS[] = {{ZELTIM_INVALIDFILTER, "filter expression"},
                          {ZELTIM_SQLPARSE, "SQL statement"}};

struct TErrorCase {
  const char* Name;
  std::string Text;
  int32_t LineOffset, ColumnOffset;
  // Drives the parser up to its error.
  std::function<void(TExpressionParser&)> Drive;
  std::string Message;  // "%C" stands for the context words
  int32_t Line, Column;
};

// Loading a text reads no token, so the first call lands on the first token, and one call more
// than there are tokens lands on the end.
void Next(TExpressionParser& Parser, int Count) {
  for (int i = 0; i < Count; ++i) Parser.NextToken();
}

TEST(ExpressionErrors, EachFormUnderBothOwners) {
  // In the saved cases the error is placed at the marked token, and the found text runs from there
  // through the current token: marking NOT and reading on to y gives "NOT\n  FOO y" at column 3.
  // Once the current token is the end, the message changes from Expected to Missing but keeps the
  // marked place.
  const TErrorCase cases[] = {
      {"missing token at the end", "a", 1, 1,
       [](TExpressionParser& P) { Next(P, 2), P.ErrorIfNotToken(')'); }, "Missing ) in %C", 1, 2},
      {"expected token", "a\n  b", 1, 1,
       [](TExpressionParser& P) { Next(P, 2), P.ErrorIfNotSkipToken(','); },
       "Expected , but instead found b in %C", 2, 3},
      {"missing words", "a ", 3, 7,
       [](TExpressionParser& P) { Next(P, 2), P.ErrorIfNotSymbol("AND"); }, "Missing AND in %C", 3,
       9},
      {"expected words", "x BETWEEN 1 OR", 1, 1,
       [](TExpressionParser& P) { Next(P, 4), P.ErrorIfNotSymbol("AND"); },
       "Expected AND but instead found OR in %C", 1, 13},
      {"expected words, saved", "x NOT\n  FOO y", 1, 1,
       [](TExpressionParser& P) {
         Next(P, 2), P.MarkSaveToken(), Next(P, 2), P.ExpectedExpressionError("expression", true);
       },
       "Expected expression but instead found NOT\n  FOO y in %C", 1, 3},
      {"missing words, saved", "x NOT", 1, 1,
       [](TExpressionParser& P) {
         Next(P, 2), P.MarkSaveToken(), Next(P, 1), P.ExpectedExpressionError("BETWEEN", true);
       },
       "Missing BETWEEN in %C", 1, 3},
      {"invalid expression", "SUM(x) > 0", 1, 1,
       [](TExpressionParser& P) { Next(P, 1), P.InvalidExpressionError(false); },
       "Invalid expression SUM found  in %C", 1, 1},
      {"invalid expression, saved", "  x IS NULL", 2, 4,
       [](TExpressionParser& P) {
         Next(P, 2), P.MarkSaveToken(), Next(P, 1), P.InvalidExpressionError(true);
       },
       "Invalid expression IS NULL found  in %C", 2, 8},
      {"empty text", "", 1, 1,
       [](TExpressionParser& P) { Next(P, 1), P.ExpectedExpressionError("expression", false); },
       "Missing expression in %C", 1, 1},
      // Unclosed quotes name the open token from its opening delimiter up to, not including,
      // the last byte before the line break or end.
      {"unclosed string", "x = 'abc", 1, 1, [](TExpressionParser& P) { Next(P, 3); },
       "Expected ' but instead found 'ab in %C", 1, 5},
      {"unclosed string at a line break", "a\n 'ab\ncd'", 1, 1,
       [](TExpressionParser& P) { Next(P, 2); }, "Expected ' but instead found 'a in %C", 2, 2},
      {"quote as last byte", "x '", 1, 1, [](TExpressionParser& P) { Next(P, 2); },
       "Expected ' but instead found  in %C", 1, 3},
      {"unclosed name", "\"ab\r\n\"", 1, 5, [](TExpressionParser& P) { Next(P, 1); },
       "Expected \" but instead found \"a in %C", 1, 5},
      {"unclosed brackets", "[My Field", 1, 1, [](TExpressionParser& P) { Next(P, 1); },
       "Expected ] but instead found [My Fiel in %C", 1, 1},
      // An unclosed comment names the token before it at that token's own place, even after
      // the comment's line breaks.
      {"unclosed comment", "a\n b /* one\ntwo\nthree", 1, 10,
       [](TExpressionParser& P) { Next(P, 3); }, "Expected / but instead found b in %C", 2, 2},
      {"unclosed comment on the first line", "  abc /* one\ntwo", 1, 10,
       [](TExpressionParser& P) { Next(P, 2); }, "Expected / but instead found abc in %C", 1, 12},
      {"unclosed comment before the first token", "/*", 4, 6,
       [](TExpressionParser& P) { Next(P, 1); }, "Expected / but instead found  in %C", 4, 6},
  };
  for (const TSetUp& setUp : SET_UPS) {
    for (const TErrorCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + " / " + setUp.Context);
      TExpressionParser parser(nullptr);
      parser.SetErrorCode(setUp.Code);
      parser.SetErrorDBName("Arsiv");
      parser.SetErrorTableName("Gelen");
      parser.SetErrorContext(setUp.Context);
      parser.SetExpression(c.Text, c.LineOffset, c.ColumnOffset);
      try {
        c.Drive(parser);
        ADD_FAILURE() << "no error";
      } catch (const EZELTIMEngineError& e) {
        const std::string message = test::WithContext(c.Message, setUp.Context);
        EXPECT_EQ(e.ErrorCode(), setUp.Code);
        EXPECT_EQ(e.ErrorMessage(), message);
        EXPECT_EQ(e.ErrorLine(), c.Line);
        EXPECT_EQ(e.ErrorColumn(), c.Column);
        EXPECT_EQ(e.ErrorDatabaseName(), "Arsiv");
        EXPECT_EQ(e.ErrorTableName(), "Gelen");
        EXPECT_EQ(e.ErrorText(), setUp.Framed(message, c.Line, c.Column));
      }
    }
  }
}

TEST(ExpressionErrors, UnclosedCommentLeavesTheTokenBeforeIt) {
  TExpressionParser parser(nullptr);
  parser.SetErrorCode(ZELTIM_INVALIDFILTER);
  parser.SetExpression("a b\n/* x\ny", 1, 1);
  parser.NextToken();
  parser.NextToken();
  EXPECT_THROW(parser.NextToken(), EZELTIMEngineError);
  EXPECT_EQ(parser.TokenLiteralString(), "b");
  EXPECT_EQ(parser.CurLine(), 1);
  EXPECT_EQ(parser.CurColumn(), 3);
  // A statement text stops at the end of the token before the current one, so a mark set at b
  // itself yields an empty text.
  parser.MarkStatement();
  EXPECT_EQ(parser.StatementAsString(), "");
}

// A text as long as the parser can count, and longer, without the memory: one megabyte of
// "a" mapped again and again into one range of addresses.
class TLongText {
 public:
  static constexpr size_t CHUNK = 1 << 20;
  explicit TLongText(size_t Size) : FSize(Size) {
    // Rounds up to whole blocks: INT32_MAX bytes need 2048 blocks, which map 2^31 bytes, one more
    // than FSize.
    const size_t chunks = (Size + CHUNK - 1) / CHUNK;
    FMapped = chunks * CHUNK;
    const int fd = memfd_create("long-text", 0);
    if (fd < 0 || ftruncate(fd, CHUNK) != 0) return;
    void* chunk = mmap(nullptr, CHUNK, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (chunk != MAP_FAILED) {
      std::memset(chunk, 'a', CHUNK);
      // The bytes live in the memory file, so they outlast this writable view.
      munmap(chunk, CHUNK);
      // Reserves the whole range first, because MAP_FIXED replaces whatever lies at its address;
      // the blocks below then land only on addresses this object owns.
      void* range = mmap(nullptr, FMapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (range != MAP_FAILED) {
        FBase = static_cast<char*>(range);
        for (size_t i = 0; i < chunks; ++i) {
          if (mmap(FBase + i * CHUNK, CHUNK, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) ==
              MAP_FAILED) {
            // Drops the blocks mapped so far together with the rest of the reservation; the null
            // FBase then makes Ready() false.
            munmap(FBase, FMapped);
            FBase = nullptr;
            break;
          }
        }
      }
    }
    // The mappings keep the memory file alive after its descriptor is closed.
    close(fd);
  }
  ~TLongText() {
    if (FBase != nullptr) munmap(FBase, FMapped);
  }
  bool Ready() const { return FBase != nullptr; }
  // Call only when Ready() is true. The view is valid as long as this object lives, and no NUL
  // follows its last byte.
  std::string_view Text() const { return {FBase, FSize}; }

 private:
  size_t FSize;
  size_t FMapped = 0;
  char* FBase = nullptr;
};

// A length of INT32_MAX is already refused, and with ZELTIM_OSENOMEM instead of the code set on
// the parser.
TEST(ExpressionErrors, TextsTooLongToCountAreRefused) {
  const TLongText text(size_t{INT32_MAX});
  if (!text.Ready()) GTEST_SKIP() << "cannot map a long text";
  TExpressionParser parser(nullptr);
  parser.SetErrorCode(ZELTIM_SQLPARSE);
  parser.SetExpression("kept", 1, 1);
  try {
    parser.SetExpression(text.Text(), 1, 1);
    ADD_FAILURE() << "no error";
  } catch (const EZELTIMEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), ZELTIM_OSENOMEM);
  }
  // The text loaded before stays.
  EXPECT_EQ(parser.Expression(), "kept");
  EXPECT_EQ(parser.NextToken(), TOKEN_IDENTIFIER);
  EXPECT_EQ(parser.TokenLiteralString(), "kept");
}

}  // namespace
}  // namespace zeltim
