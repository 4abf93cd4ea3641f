// The grammar's failures as preparation raises them: engine error 11949 with the message, line
// and column of every expected item, the documented edge cases, and the mended ones (checked
// integers and positions, the enclosing context after a nested query, nested queries that can
// only be queries).
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/sql/parser/sql_parse_fixture.h"

namespace zeltim::test {
namespace {

// The rows hold a statement and the part of its error that varies, and ExpectErrors adds the code
// in front. A row can't describe a successful parse, so accepted statements don't belong in these
// tables. Unlike the definition tests, which print models as well, the tests here follow failures:
// first the dispatch words, then the clauses of queries and changes, then numbers, and last the
// error as the raised exception carries it.
struct TErrorCase {
  const char* Text;
  const char* Error;  // "<line>:<column> <message>", code 11949 always
};

// Every row runs even if an earlier one fails, and the statement is streamed to tell the rows
// apart. The context, such as "in SELECT SQL statement", is part of each row because it is itself
// under test.
void ExpectErrors(const std::vector<TErrorCase>& Cases) {
  for (const TErrorCase& c : Cases) {
    // The literal is made a std::string first, since it and c.Error are both plain pointers and
    // couldn't be joined otherwise.
    EXPECT_EQ(ShowSql(c.Text), std::string("error 11949 ") + c.Error) << c.Text;
  }
}

// The list must match the parser's message word for word, in the same order and with the same "or"
// before the last entry. A new kind of statement in the grammar changes this text, and the three
// checks that use it fail until it is added here.
constexpr const char* STATEMENT_WORDS =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, "
    "IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";

// The context is filled in once the dispatch is settled. DROP VIEW v still reports a plain "in SQL
// statement", since VIEW picks no statement, while CREATE UNIQUE x already names CREATE UNIQUE
// because both words were accepted.
TEST(SqlParseErrors, DispatchWordsAndTheirContext) {
  const std::string words = STATEMENT_WORDS;
  EXPECT_EQ(ShowSql("GRANT x"),
            "error 11949 1:1 Expected " + words + " but instead found GRANT in SQL statement");
  // A comment counts as blank space, so this statement is empty and the message says Missing. The
  // position is one past its 11 characters, 1:12, not the start of the comment.
  EXPECT_EQ(ShowSql(" -- nothing"), "error 11949 1:12 Missing " + words + " in SQL statement");
  // A name in brackets or quotes is never a keyword.
  EXPECT_EQ(ShowSql("[SELECT] a"),
            "error 11949 1:1 Expected " + words + " but instead found [SELECT] in SQL statement");
  // A carriage return with its line feed is one line break, so in the DROP row y stands at 2:9. A
  // tab is one column: in "create\tunique x" the x is the 15th character and is reported at 1:15.
  // An opening parenthesis commits the parser to a query, so INSERT behind it is refused with
  // SELECT as the one word wanted.
  ExpectErrors({
      {"CREATE VIEW v",
       "1:8 Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found VIEW in "
       "SQL statement"},
      {"DROP VIEW v", "1:6 Expected TABLE or INDEX but instead found VIEW in SQL statement"},
      {"ALTER INDEX i", "1:7 Expected TABLE but instead found INDEX in SQL statement"},
      {"start", "1:6 Missing TRANSACTION in SQL statement"},
      {"(INSERT INTO t VALUES (1))",
       "1:2 Expected SELECT but instead found INSERT in SQL statement"},
      // The context is the dispatch words upper-cased by root rules and joined by one blank,
      // whatever stands between them: "index" keeps a dotless capital I.
      {"drop /*c*/\r\nindex x y",
       "2:9 Expected end of statement but instead found y in DROP INDEX SQL statement"},
      {"create\tunique x",
       "1:15 Expected INDEX but instead found x in CREATE UNIQUE SQL statement"},
      {"select a", "1:9 Missing FROM in SELECT SQL statement"},
      // An operand can only be a query, and its first-word error carries the context before it.
      {"SELECT a FROM t UNION DELETE FROM u",
       "1:23 Expected SELECT but instead found DELETE in SELECT SQL statement"},
  });
}

// The rows follow the order of the clauses, from the select list to the trailing options. Where a
// clause is optional, a wrong word behind it surfaces as "Expected end of statement", so adding a
// clause to the grammar can change the message of rows that don't mention it.
TEST(SqlParseErrors, SelectClauses) {
  // A column number can fail in two ways: ORDER BY 1.5 has the wrong type, while ORDER BY 0 has
  // the right type but names no column, and each has its message. ORDER BY closes a whole UNION,
  // so a further UNION after it is refused. INTO is read in an outer SELECT, where a missing table
  // name is the complaint, but not in a nested query. The doubled backslash in the literals is one
  // character, which puts the missing name at 1:17.
  ExpectErrors({
      {"SELECT @ IDENTITY", "1:10 Expected @ but instead found IDENTITY in SELECT SQL statement"},
      {"SELECT @@ROWCOUNT",
       "1:10 Expected IDENTITY but instead found ROWCOUNT in SELECT SQL "
       "statement"},
      {"SELECT @@IDENTITY FROM t",
       "1:19 Expected end of statement but instead found FROM in SELECT SQL statement"},
      {"SELECT ? FROM t", "1:8 Invalid expression ? found  in SELECT SQL statement"},
      {"SELECT a AS 'x' FROM t",
       "1:13 Expected column name but instead found 'x' in SELECT SQL statement"},
      {"SELECT a INTO", "1:14 Missing table name in SELECT SQL statement"},
      {"SELECT a FROM", "1:14 Missing table name in SELECT SQL statement"},
      {"SELECT a FROM t\\", "1:17 Missing table name in SELECT SQL statement"},
      {"SELECT a FROM t\\1",
       "1:17 Expected table name but instead found 1 in SELECT SQL "
       "statement"},
      {"SELECT a FROM t AS", "1:19 Missing table correlation name in SELECT SQL statement"},
      {"SELECT a FROM t AS 'x'",
       "1:20 Expected table correlation name but instead found 'x' in SELECT SQL statement"},
      {"SELECT a FROM t x y",
       "1:19 Expected end of statement but instead found y in SELECT SQL "
       "statement"},
      {"SELECT a FROM t WHERE", "1:22 Missing expression in SELECT SQL statement"},
      {"SELECT a FROM t GROUP a", "1:23 Expected BY but instead found a in SELECT SQL statement"},
      {"SELECT a FROM t GROUP BY 'x'",
       "1:26 Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead "
       "found "
       "'x' in SELECT SQL statement"},
      {"SELECT a FROM t GROUP BY (a + 1)",
       "1:29 Expected column name, or constant value but instead found + in SELECT SQL "
       "statement"},
      {"SELECT a FROM t HAVING ?", "1:24 Invalid expression ? found  in SELECT SQL statement"},
      {"SELECT a FROM t ORDER a", "1:23 Expected BY but instead found a in SELECT SQL statement"},
      {"SELECT a FROM t ORDER BY 0",
       "1:26 Expected column number but instead found 0 in SELECT SQL statement"},
      {"SELECT a FROM t ORDER BY 1.5",
       "1:26 Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead "
       "found "
       "1.5 in SELECT SQL statement"},
      {"SELECT a FROM t ORDER BY a DESC ASC",
       "1:33 Expected end of statement but instead found ASC in SELECT SQL statement"},
      {"SELECT a FROM t TOP x",
       "1:21 Expected Integer but instead found x in SELECT SQL "
       "statement"},
      {"SELECT a FROM t LOCALE CODE 99999",
       "1:29 Expected locale code but instead found 99999 in SELECT SQL statement"},
      {"SELECT a FROM t LOCALE Klingon",
       "1:24 Expected locale constant but instead found Klingon in SELECT SQL statement"},
      {"SELECT a FROM t ENCRYPTED 'x'",
       "1:27 Expected WITH but instead found 'x' in SELECT SQL statement"},
      {"SELECT a FROM t ENCRYPTED WITH x",
       "1:32 Expected String but instead found x in SELECT SQL statement"},
      // Options come in their order only.
      {"SELECT a FROM t JOINOPTIMIZECOSTS TOP 1",
       "1:35 Expected end of statement but instead found TOP in SELECT SQL statement"},
      {"(SELECT a FROM t", "1:17 Missing ) in SELECT SQL statement"},
      {"SELECT a FROM t WHERE x IN (SELECT b INTO c FROM u)",
       "1:38 Invalid expression INTO found  in SELECT SQL statement"},
      {"SELECT a FROM t ORDER BY a UNION SELECT a FROM u",
       "1:28 Expected end of statement but instead found UNION in SELECT SQL statement"},
      {"SELECT a FROM t UNION SELECT a FROM u ORDER BY 1 UNION SELECT a FROM v",
       "1:50 Expected end of statement but instead found UNION in SELECT SQL statement"},
  });
}

// A duplicate name is reported at the first table of the list, 1:15, while the message quotes the
// later spelling: Giden followed by GIDEN.dat gives GIDEN.
TEST(SqlParseErrors, FromListsAndJoins) {
  // FULL is refused in two ways because the parser is in two places. After a plain table the
  // statement could end, so the end is wanted. After ON a.x = b.x the parser still reads the join
  // condition, so FULL is an invalid expression there. WHERE likewise depends on its place: it
  // becomes the correlation name of a joined table, but inside (a WHERE the closing parenthesis is
  // wanted.
  ExpectErrors({
      {"SELECT * FROM t t2, u t2",
       "1:15 Duplicate table or table correlation name t2 in SELECT SQL statement"},
      // Names compare by root case folding, and a table without a correlation name is known by
      // its bare name.
      {"SELECT * FROM Giden, x\\GIDEN.dat",
       "1:15 Duplicate table or table correlation name GIDEN in SELECT SQL statement"},
      {"SELECT * FROM a JOIN b ON 1 = 1 JOIN a ON 1 = 1",
       "1:15 Duplicate table or table correlation name a in SELECT SQL statement"},
      {"SELECT * FROM a FULL JOIN b ON a.x = b.x",
       "1:17 Expected end of statement but instead found FULL in SELECT SQL statement"},
      {"SELECT * FROM a JOIN b ON a.x = b.x FULL JOIN c ON 1 = 1",
       "1:37 Invalid expression FULL found  in SELECT SQL statement"},
      {"SELECT * FROM a INNER b",
       "1:23 Expected JOIN but instead found b in SELECT SQL "
       "statement"},
      {"SELECT * FROM a LEFT OUTER b",
       "1:28 Expected JOIN but instead found b in SELECT SQL statement"},
      // Only EXCLUSIVE and ON end a joined table's reference: WHERE is its correlation name.
      {"SELECT * FROM a JOIN b WHERE 1 = 1",
       "1:30 Expected ON but instead found 1 in SELECT SQL statement"},
      {"SELECT * FROM a JOIN b ON a.x IN (SELECT y FROM c)",
       "1:35 Invalid expression SELECT found  in SELECT SQL statement"},
      {"SELECT * FROM ((a) JOIN b ON 1 = 1", "1:35 Missing ) in SELECT SQL statement"},
      {"SELECT * FROM (a WHERE x = 1",
       "1:18 Expected ) but instead found WHERE in SELECT SQL "
       "statement"},
  });
}

// UPDATE ties its FROM clause to the table it changes. The first table there must be the same one,
// compared without regard to case, and must carry the same correlation name: UPDATE t x ... FROM T
// y gets past T and fails at y.
TEST(SqlParseErrors, InsertUpdateDelete) {
  // After INSERT INTO t a parenthesis can open a column list or a query. A missing closing one is
  // reported in the INSERT context for the list and in the SELECT context for the query. The
  // commit options have a fixed order, so INTERVAL after FLUSH is refused. A duplicate in an
  // UPDATE is placed at the updated table, 1:8, not in the FROM list.
  ExpectErrors({
      {"INSERT t VALUES (1)", "1:8 Expected INTO but instead found t in INSERT SQL statement"},
      {"INSERT INTO t (a", "1:17 Missing ) in INSERT SQL statement"},
      {"INSERT INTO t (a) VALUES 1", "1:26 Expected ( but instead found 1 in INSERT SQL statement"},
      {"INSERT INTO t x y",
       "1:17 Expected VALUES or SELECT but instead found y in INSERT SQL "
       "statement"},
      {"INSERT INTO t (1)",
       "1:16 Expected column name but instead found 1 in INSERT SQL "
       "statement"},
      {"INSERT INTO t VALUES (a IN (SELECT b FROM u))",
       "1:29 Invalid expression SELECT found  in INSERT SQL statement"},
      {"INSERT INTO t VALUES (1) x",
       "1:26 Expected end of statement but instead found x in INSERT SQL statement"},
      // The context of the INSERT is back after its SELECT.
      {"INSERT INTO t SELECT a FROM u COMMIT x",
       "1:38 Expected INTERVAL and/or FLUSH but instead found x in INSERT SQL statement"},
      {"INSERT INTO t (SELECT a FROM u", "1:31 Missing ) in SELECT SQL statement"},
      {"UPDATE 1", "1:8 Expected table name but instead found 1 in UPDATE SQL statement"},
      {"UPDATE t x a = 1", "1:12 Expected SET but instead found a in UPDATE SQL statement"},
      {"UPDATE t SET a 1", "1:16 Expected = but instead found 1 in UPDATE SQL statement"},
      {"UPDATE t SET 'a' = 1",
       "1:14 Expected column name but instead found 'a' in UPDATE SQL statement"},
      {"UPDATE t SET a = 1 FROM u",
       "1:25 Expected UPDATE table name but instead found u in UPDATE SQL statement"},
      {"UPDATE t x SET a = 1 FROM T y",
       "1:29 Expected UPDATE table correlation name but instead found y in UPDATE SQL "
       "statement"},
      {"UPDATE t SET a = 1 FROM t, t",
       "1:8 Duplicate table or table correlation name t in UPDATE SQL statement"},
      {"UPDATE t SET a = 1 JOINOPTIMIZECOSTS NOJOINOPTIMIZE",
       "1:38 Expected end of statement but instead found NOJOINOPTIMIZE in UPDATE SQL "
       "statement"},
      {"DELETE t", "1:8 Expected FROM but instead found t in DELETE SQL statement"},
      {"DELETE FROM t COMMIT", "1:21 Missing INTERVAL and/or FLUSH in DELETE SQL statement"},
      {"DELETE FROM t COMMIT INTERVAL", "1:30 Missing Integer in DELETE SQL statement"},
      {"DELETE FROM t WHERE a = 1 COMMIT FLUSH INTERVAL 1",
       "1:40 Expected end of statement but instead found INTERVAL in DELETE SQL statement"},
  });
}

// Integers that would wrap when narrowed, and positions that would name another column or
// none, fail where they stand.
TEST(SqlParseErrors, NarrowingIsChecked) {
  // Cut to 32 bits, 4294967297 would become 1, and cut to 16 bits 65537 would too. TOP would then
  // return one row and ORDER BY would sort by the first column, with no error raised. 2147483648
  // is the first value past a signed 32-bit integer, and the longest number exceeds 64 bits.
  ExpectErrors({
      {"SELECT a FROM t TOP 4294967297",
       "1:21 Expected Integer but instead found 4294967297 in SELECT SQL statement"},
      {"SELECT a FROM t TOP 2147483648",
       "1:21 Expected Integer but instead found 2147483648 in SELECT SQL statement"},
      {"SELECT a FROM t TOP 99999999999999999999999",
       "1:21 Expected Integer but instead found 99999999999999999999999 in SELECT SQL "
       "statement"},
      {"DELETE FROM t COMMIT INTERVAL 2147483648",
       "1:31 Expected Integer but instead found 2147483648 in DELETE SQL statement"},
      {"SELECT a FROM t ORDER BY 65537",
       "1:26 Expected column number but instead found 65537 in SELECT SQL statement"},
      {"SELECT a FROM t GROUP BY 4294967297",
       "1:26 Expected column number but instead found 4294967297 in SELECT SQL statement"},
  });
}

// A statement can start in the middle of a script, so Show and Parse take the line and column of
// its first character, both counted from 1.
TEST(SqlParseErrors, PositionsCountFromTheScriptOffsets) {
  TSqlParse parse;
  EXPECT_EQ(parse.Show("SELECT a\r\nFROM t t2,\r\n  u t2", 3, 7),
            "error 11949 4:6 Duplicate table or table correlation name t2 in SELECT SQL statement");
  try {
    TSqlParse again;
    again.Parse("SELECT a FROM t TOP x", 3, 7);
    // Without this the test would pass if Parse raised nothing, since the checks stand in the
    // handler. An exception of another type isn't caught here and fails the test through the
    // framework.
    FAIL() << "no error";
  } catch (const EZELTIMEngineError& E) {
    // The handler looks at the exception itself, which the printed form used elsewhere in these
    // tests doesn't show in full: the error must also carry the database name.
    EXPECT_EQ(E.ErrorDatabaseName(), SQL_DATABASE);
    // A search is used in place of an equal comparison, so other text may stand around the
    // message, but the wording and the shifted position must appear together.
    EXPECT_NE(std::string(E.what()).find(
                  "SQL parsing error - Expected Integer but instead found x in SELECT SQL "
                  "statement at line 3, column 27"),
              std::string::npos)
        << E.what();
  }
}

}  // namespace
}  // namespace zeltim::test
