// The grammar at its limits: TOP and COMMIT INTERVAL up to 2^31 - 1, column positions up to
// 65,535, 65,535 source tables in one query, and nested queries up to the parser's nesting
// limit; one past each fails with its error and frees what was built.
#include "engine/expr/parser/parse_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/sql/parser/sql_parse_fixture.h"

namespace zeltim::test {
namespace {

std::string Repeat(const std::string& Text, int Count) {
  std::string result;
  for (int i = 0; i < Count; ++i) result += Text;
  return result;
}

TEST(SqlParseLimits, IntegersAndPositionsAtTheirLimits) {
  EXPECT_NE(ShowSql("SELECT a FROM t TOP 2147483647").find(" top=2147483647 "), std::string::npos);
  EXPECT_NE(ShowSql("DELETE FROM t COMMIT INTERVAL 2147483647").find(" interval=2147483647 "),
            std::string::npos);
  EXPECT_NE(ShowSql("SELECT a FROM t GROUP BY 65535 ORDER BY 1, 65535")
                .find(" group=[#65535] order=[#1, #65535]"),
            std::string::npos);
  EXPECT_EQ(ShowSql("SELECT a FROM t ORDER BY 1, 65536"),
            "error 11949 1:29 Expected column number but instead found 65536 in SELECT SQL "
            "statement");
  EXPECT_EQ(ShowSql("UPDATE t SET a = 1 COMMIT INTERVAL 2147483648 FLUSH"),
            "error 11949 1:36 Expected Integer but instead found 2147483648 in UPDATE SQL "
            "statement");
}

// Output orders are 16-bit: the 65,536th table of a query is refused at its name.
TEST(SqlParseLimits, AQueryNamesAtMost65535Tables) {
  std::string text = "SELECT * FROM t1";
  for (int i = 2; i <= 65535; ++i) text += ",t" + std::to_string(i);
  TSqlParse parse;
  parse.Parse(text);
  ASSERT_EQ(parse.Query().SourceTables().size(), 65535u);
  EXPECT_EQ(parse.Query().SourceTables().back()->OutputOrder(), 65535);
  const std::string past = text + ",t65536";
  EXPECT_EQ(ShowSql(past), "error 11949 1:" + std::to_string(past.size() - 5) +
                               " Invalid expression t65536 found  in SELECT SQL statement");
}

// Each IN sub-select counts three groups: the IN list, the sub-select and its query.
TEST(SqlParseLimits, NestedQueriesStopAtTheNestingLimit) {
  constexpr int levels = (MAX_PARSE_NESTING + 1) / 3;
  auto nested = [](int Levels) {
    return "SELECT a FROM t WHERE " + Repeat("a IN (SELECT a FROM t WHERE ", Levels) + "a = 1" +
           Repeat(")", Levels);
  };
  TSqlParse parse;
  parse.Parse(nested(levels));
  const TDataQuery* query = &parse.Query();
  for (int i = 0; i < levels; ++i) {
    ASSERT_EQ(query->SubQueryCount(), 1u);
    query = query->SubQuery(0);
  }
  const std::string past = nested(levels + 1);
  // Refused at the SELECT one level too deep.
  const size_t deepest = past.rfind("SELECT") + 1;
  EXPECT_EQ(ShowSql(past), "error 11949 1:" + std::to_string(deepest) +
                               " Invalid expression SELECT found  in SELECT SQL statement");
  // Operands of a chain do not nest: a long chain parses.
  const std::string chain = "SELECT a FROM t" + Repeat(" UNION SELECT a FROM t", 2000);
  TSqlParse chained;
  chained.Parse(chain);
  EXPECT_EQ(chained.Query().MergeQueryCount(), 2000u);
}

}  // namespace
}  // namespace zeltim::test
