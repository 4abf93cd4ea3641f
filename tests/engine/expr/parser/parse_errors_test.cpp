/*
 * Parses a table of faulty expression texts and checks the code, wording, line and column of the
 * error each one raises. The whole table runs twice, once with the parser of a filter and once
 * with the parser of an SQL statement; the rows are shared, and only the error code and the
 * context words change with the owner. Each row goes through TParseRun::Error, which turns the
 * thrown exception into plain values to compare. The custom functions have to be registered before
 * the loop, because the PAIR rows depend on them.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/expr/parser/parse_harness.h"

namespace zeltim {
namespace {

using test::ALL_OPTIONS;
using test::TParseRun;
using test::TParseSetUp;

// One faulty text with the permissions it is parsed under and the error expected from it. The
// owner's code is not part of the row; it comes from the set-up, so one row serves both owners.
struct TGrammarErrorCase {
  const char* Text;
  TParseOptions Options;
  // The comparison is exact, so the two blanks in "found  in" belong to the expected wording.
  const char* Message;  // "%C" stands for the context words
  // Both count from 1, and the column starts again after a line break: "(a + 1" misses its ")" at
  // 1, 7, just past the text, while the same text with a line break at its end misses it at 2, 1.
  int32_t Line, Column;
};

// Every message of the grammar, under both owners, with its position.
TEST(ExpressionGrammarErrors, EveryErrorUnderBothOwners) {
  // PAIR has to be known with its two parameters: "PAIR(a)" then fails at the ")" in column 7,
  // where a comma is due, and "PAIR(a, b, c)" at the second comma in column 10, where the list
  // should close.
  test::RegisterTestFunctions();
  const TParseOptions all = ALL_OPTIONS;
  // No permission at all, for the rows where a predicate or a lone "*" is refused.
  const TParseOptions none{};
  // Predicates only: "x IN (" gets through, so that the error comes from the SELECT at column 7
  // and not from IN at column 3.
  const TParseOptions ext{pmAllowExtPredicates};
  // The permission rows quote the source as written, with its blanks and line breaks, which is why
  // "NOT  LIKE" keeps two blanks. Keep such spacing when editing a row, since both the message and
  // the column depend on it.
  const TGrammarErrorCase cases[] = {
      // Expected expression: the words of each form.
      {"", all, "Missing expression in %C", 1, 1},
      {"1 +", all, "Missing expression in %C", 1, 4},
      {"a = )", all, "Expected expression but instead found ) in %C", 1, 5},
      {"- -5", all, "Expected expression but instead found - in %C", 1, 3},
      {"a NOT x", all, "Expected expression but instead found x in %C", 1, 7},
      {"1.2.3", all, "Expected numeric expression but instead found 1.2.3 in %C", 1, 1},
      {"x = 1e- ", all, "Expected numeric expression but instead found 1e- in %C", 1, 5},
      {"1e999", all, "Expected numeric expression but instead found 1e999 in %C", 1, 1},
      {"#300", all, "Expected character constant but instead found #300 in %C", 1, 1},
      {"#", all, "Expected character constant but instead found # in %C", 1, 1},
      {"#99999999999", all, "Expected character constant but instead found #99999999999 in %C", 1,
       1},
      {"t.'x'", all, "Expected identifier but instead found 'x' in %C", 1, 3},
      {"t.", all, "Missing identifier in %C", 1, 3},
      {"CAST(a AS FOO)", all, "Expected SQL data type but instead found FOO in %C", 1, 11},
      {"LEFT(s 3)", all, "Expected FOR or , but instead found 3 in %C", 1, 8},
      {"CONCAT(a b)", all, "Expected WITH or , but instead found b in %C", 1, 10},
      {"SUBSTRING(s 2)", all, "Expected FROM or , but instead found 2 in %C", 1, 13},
      {"POS('a' s)", all, "Expected IN or , but instead found s in %C", 1, 9},
      {"REPLACE(a, b c)", all, "Expected IN or , but instead found c in %C", 1, 14},
      {"CAST(a CHAR(2))", all, "Expected AS or , but instead found CHAR in %C", 1, 8},
      {"POWER(2 3)", all, "Expected TO or , but instead found 3 in %C", 1, 9},
      {"IF(a 1, 2)", all, "Expected THEN or , but instead found 1 in %C", 1, 6},
      {"IFNULL(a, b)", all, "Expected ELSE or , but instead found ) in %C", 1, 12},
      {"NULLIF(a b)", all, "Expected , but instead found b in %C", 1, 10},
      {"TRIM('x' FROM s)", all, "Expected LEADING, TRAILING, or BOTH but instead found 'x' in %C",
       1, 6},
      {"EXTRACT(CENTURY FROM d)", all,
       "Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND "
       "but instead found CENTURY in %C",
       1, 9},
      {"CASE x THEN 1 END", all, "Expected WHEN but instead found THEN in %C", 1, 8},
      {"CASE WHEN a = 1 ELSE 2 END", all, "Expected THEN but instead found ELSE in %C", 1, 17},
      {"CASE WHEN a = 1 THEN 2", all, "Missing END in %C", 1, 23},
      {"x BETWEEN 1 OR 2", all, "Expected AND but instead found OR in %C", 1, 13},
      {"x IS 5", all, "Expected NULL or NOT but instead found 5 in %C", 1, 6},
      {"x IS NOT 5", all, "Expected NULL but instead found 5 in %C", 1, 10},
      // Expected tokens.
      {"UPPER a", all, "Expected ( but instead found a in %C", 1, 7},
      {"(a + 1", all, "Missing ) in %C", 1, 7},
      {"(a + 1\n", all, "Missing ) in %C", 2, 1},
      {"MOD(a 3)", all, "Expected , but instead found 3 in %C", 1, 7},
      {"PAIR(a)", all, "Expected , but instead found ) in %C", 1, 7},
      {"PAIR(a, b, c)", all, "Expected ) but instead found , in %C", 1, 10},
      {"a | b", all, "Expected | but instead found b in %C", 1, 5},
      {"x IN 1", all, "Expected ( but instead found 1 in %C", 1, 6},
      {"x IN (1 2)", all, "Expected ) but instead found 2 in %C", 1, 9},
      {"CAST(a AS CHAR)", all, "Expected ( but instead found ) in %C", 1, 15},
      {"CAST(a AS NUMERIC(5))", all, "Expected , but instead found ) in %C", 1, 20},
      // Missing permissions, a misplaced "*" and a "?" in a CASE operand.
      {"SUM(x) > 0", ext, "Invalid expression SUM found  in %C", 1, 1},
      {"COUNT(*)", ext, "Invalid expression COUNT found  in %C", 1, 1},
      {"a + *", all, "Invalid expression * found  in %C", 1, 5},
      {"*", none, "Invalid expression * found  in %C", 1, 1},
      {"* + 1", all, "Invalid expression * + found  in %C", 1, 1},
      {"*\n = 1", all, "Invalid expression *\n = found  in %C", 1, 1},
      {"t.* OR 1", all, "Invalid expression t.* OR found  in %C", 1, 1},
      {"COUNT(* * 2)", all, "Invalid expression * * found  in %C", 1, 7},
      {"?", ext, "Invalid expression ? found  in %C", 1, 1},
      {"t.a", ext, "Invalid expression . found  in %C", 1, 2},
      {"t.*", {pmAllowTableQualifier}, "Invalid expression * found  in %C", 1, 3},
      {"x LIKE 'a'", none, "Invalid expression LIKE found  in %C", 1, 3},
      {"x BETWEEN 1 AND 2", none, "Invalid expression BETWEEN found  in %C", 1, 3},
      {"x IN (1)", none, "Invalid expression IN found  in %C", 1, 3},
      {"x NOT  LIKE 'a'", {pmAllowAggregates}, "Invalid expression NOT  LIKE found  in %C", 1, 3},
      {"x NOT IN (1)", none, "Invalid expression NOT IN found  in %C", 1, 3},
      {"x\n IS NULL", {pmAllowAggregates}, "Invalid expression IS NULL found  in %C", 2, 2},
      {"x IS NOT NULL", none, "Invalid expression IS NOT NULL found  in %C", 1, 3},
      {"x IN (SELECT a FROM t)", ext, "Invalid expression SELECT found  in %C", 1, 7},
      {"CASE ? WHEN 1 THEN 2 END", all, "Invalid expression ? found  in %C", 1, 6},
      {"CASE UPPER(a + ?) WHEN 1 THEN 2 END", all, "Invalid expression ? found  in %C", 1, 16},
  };
  for (const TParseSetUp& setUp : {test::FILTER_SET_UP, test::SQL_SET_UP}) {
    for (const TGrammarErrorCase& c : cases) {
      // The filter's owner has no queries: its sub-selects fail at SELECT anyway.
      SCOPED_TRACE(std::string(c.Text) + " / " + setUp.Context);
      // A new run for each row, so that a parse broken off by an error cannot influence the next
      // row.
      TParseRun run(setUp);
      // A text that parses after all gives an empty message and position 0, 0, so a row that no
      // longer fails is reported by the checks below.
      const test::TParseError error = run.Error(c.Text, c.Options);
      EXPECT_EQ(error.Code, setUp.Code);
      // For "Missing expression in %C" the filter's owner must answer "Missing expression in
      // filter expression", the other owner "Missing expression in SQL statement".
      EXPECT_EQ(error.Message, test::WithContext(c.Message, setUp.Context));
      EXPECT_EQ(error.Line, c.Line);
      EXPECT_EQ(error.Column, c.Column);
    }
  }
}

}  // namespace
}  // namespace zeltim
