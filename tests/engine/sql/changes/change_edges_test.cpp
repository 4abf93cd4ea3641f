// INSERT, UPDATE and DELETE on a small table: the values stored (NULLs, memos, conversions,
// long strings), the order SET values are taken in, joined updates, INSERT ... SELECT, the
// failures and what they leave behind, and the plans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/sql/changes/changes_fixture.h"

namespace zeltim::test {
namespace {

class ChangeEdgesTest : public ChangeStatementTest {
 protected:
  void SetUp() override {
    ChangeStatementTest::SetUp();
    MakeTable(
        "CREATE TABLE t (k INTEGER, a INTEGER, b INTEGER, s VARCHAR(10), m MEMO, "
        "PRIMARY KEY (k))",
        "t",
        {{int64_t{1}, int64_t{10}, int64_t{100}, std::string("x"), {}},
         {int64_t{2}, int64_t{20}, int64_t{200}, std::string("y"), {}},
         {int64_t{3}, int64_t{30}, int64_t{300}, {}, {}}});
    Change("UPDATE t SET m = 'memo two' WHERE k = 2");
    MakeTable("CREATE TABLE u (k INTEGER, w INTEGER)", "u",
              {{int64_t{1}, int64_t{5}}, {int64_t{1}, int64_t{6}}, {int64_t{3}, int64_t{7}}});
  }
};

TEST_F(ChangeEdgesTest, StatementsStoreWhatTheySay) {
  const std::string longText(600, 'x');
  struct TCase {
    std::string Statement;
    int32_t Rows;
    std::vector<std::string> Expected;
  };
  const std::vector<TCase> cases = {
      {"INSERT INTO t VALUES (4, 40, 400, 'z', 'four')",
       1,
       {"1|10|100|x|N", "2|20|200|y|memo two", "3|30|300|N|N", "4|40|400|z|four"}},
      {"INSERT INTO t (s, k) VALUES ('q', 5)",
       1,
       {"1|10|100|x|N", "2|20|200|y|memo two", "3|30|300|N|N", "5|N|N|q|N"}},
      // A NULL memo in an INSERT is a NULL column.
      {"INSERT INTO t (k, m) VALUES (6, NULL)",
       1,
       {"1|10|100|x|N", "2|20|200|y|memo two", "3|30|300|N|N", "6|N|N|N|N"}},
      // SET values are stored one by one into the row the later ones read.
      {"UPDATE t SET a = b, b = a WHERE k = 1",
       1,
       {"1|100|100|x|N", "2|20|200|y|memo two", "3|30|300|N|N"}},
      // UPDATE empties a memo by truncating its value.
      {"UPDATE t SET m = NULL WHERE k = 2", 1, {"1|10|100|x|N", "2|20|200|y|N", "3|30|300|N|N"}},
      // A string column's value goes into a memo without the unused rest of its size.
      {"UPDATE t SET m = s WHERE s IS NOT NULL",
       2,
       {"1|10|100|x|x", "2|20|200|y|y", "3|30|300|N|N"}},
      // Joined: a target row changes once for every joined row that selects it.
      {"UPDATE t SET a = a + w FROM t, u WHERE t.k = u.k",
       3,
       {"1|21|100|x|N", "2|20|200|y|memo two", "3|37|300|N|N"}},
      {"UPDATE t SET s = 'abcdefghijklmnop' WHERE k = 3",
       1,
       {"1|10|100|x|N", "2|20|200|y|memo two", "3|30|300|abcdefghij|N"}},
      // A string of more than 512 characters: at most 512 are taken, and ended.
      {"INSERT INTO t (k, s) VALUES (7, '" + longText + "')",
       1,
       {"1|10|100|x|N", "2|20|200|y|memo two", "3|30|300|N|N", "7|N|N|xxxxxxxxxx|N"}},
      // An interval of 0 counts as 1.
      {"UPDATE t SET b = 0 WHERE k >= 2 COMMIT INTERVAL 0",
       2,
       {"1|10|100|x|N", "2|20|0|y|memo two", "3|30|0|N|N"}},
      {"DELETE FROM t WHERE a >= 20", 2, {"1|10|100|x|N"}},
      {"DELETE FROM t", 3, {}},
      {"DELETE FROM t, u WHERE t.k = u.k AND u.w = 7", 1, {"1|10|100|x|N", "2|20|200|y|memo two"}},
      // Reading its own target, the SELECT is canned first.
      {"INSERT INTO t SELECT k + 10, a, b, s, m FROM t WHERE k > 1",
       2,
       {"1|10|100|x|N", "2|20|200|y|memo two", "3|30|300|N|N", "12|20|200|y|memo two",
        "13|30|300|N|N"}},
      // From another table the SELECT may stay live.
      {"INSERT INTO t (a, k) SELECT k, w FROM u WHERE w > 5",
       2,
       {"1|10|100|x|N", "2|20|200|y|memo two", "3|30|300|N|N", "6|1|N|N|N", "7|3|N|N|N"}},
      {"INSERT INTO t (k, a, m) SELECT k + 20, w, 'w' + CAST(w AS VARCHAR(2)) FROM u WHERE w > 5",
       2,
       {"1|10|100|x|N", "2|20|200|y|memo two", "3|30|300|N|N", "21|6|N|N|w6", "23|7|N|N|w7"}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Statement);
    // Each case starts from the same rows.
    Change("DELETE FROM t");
    Change("INSERT INTO t VALUES (1, 10, 100, 'x', NULL)");
    Change("INSERT INTO t VALUES (2, 20, 200, 'y', 'memo two')");
    Change("INSERT INTO t (k, a, b) VALUES (3, 30, 300)");
    int32_t rows = -1;
    const auto error = EngineErrorOf([&] { rows = Change(test.Statement); });
    EXPECT_FALSE(error.has_value()) << error->what();
    EXPECT_EQ(rows, test.Rows);
    EXPECT_EQ(TableRows("t"), test.Expected);
  }
}

TEST_F(ChangeEdgesTest, FailuresLeaveTheTableAsItWas) {
  MakeTable("CREATE TABLE v (k INTEGER, d DATE, ts TIMESTAMP)", "v",
            {{int64_t{1}, {}, 86400000.0 * 739000}, {int64_t{2}, {}, 0.0}});
  const std::vector<std::string> before = TableRows("t");
  const std::vector<std::string> beforeV = TableRows("v");
  struct TCase {
    std::string Statement;
    uint16_t Code;
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {"INSERT INTO t VALUES (1, 0, 0, 'dup', 'dup')", ZELTIM_KEYVIOL, ""},
      {"UPDATE t SET m = 'new', k = 3 WHERE k <= 2", ZELTIM_KEYVIOL, ""},
      {"INSERT INTO t SELECT k, a, b, s, m FROM t", ZELTIM_KEYVIOL, ""},
      // A text that is no number is refused before anything runs.
      {"INSERT INTO t (k, a) VALUES (9, 'abc')", ZELTIM_SQLPARSE, ""},
      // A timestamp of 0 has no date: the row fails as it is stored.
      {"UPDATE v SET d = ts WHERE k >= 1", ZELTIM_SQLEXEC,
       "Internal error: type mismatch between column d and constant value ts in UPDATE "
       "statement"},
      {"INSERT INTO v (k, d) SELECT k + 10, ts FROM v", ZELTIM_SQLEXEC,
       "Internal error: type mismatch between column d and constant value"},
      {"DELETE FROM u RIGHT OUTER JOIN t ON u.k = t.k", ZELTIM_SQLPARSE,
       "u table cannot be the target of a RIGHT OUTER JOIN"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Statement);
    const auto error = EngineErrorOf([&] { Change(test.Statement); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->ErrorCode(), test.Code);
    if (!test.Message.empty()) {
      EXPECT_NE(error->ErrorMessage().find(test.Message), std::string::npos)
          << error->ErrorMessage();
    }
    EXPECT_EQ(TableRows("t"), before);
    EXPECT_EQ(TableRows("v"), beforeV);
  }
}

// A value whose type its column cannot take is refused at the value's own place, the select
// column's for INSERT ... SELECT, whether the SELECT's result is live or canned.
TEST_F(ChangeEdgesTest, TypeErrorsStandAtTheValue) {
  const struct {
    std::string Statement;
    int32_t Line;
    int32_t Column;
  } cases[] = {
      {"INSERT INTO t (k, a) VALUES (9, 'abc')", 1, 33},
      {"UPDATE t SET a = s WHERE k = 1", 1, 18},
      {"INSERT INTO t (k, a) SELECT k, s FROM t", 1, 32},
      {"INSERT INTO t (k, a)\nSELECT k + 10,\n  s FROM t", 3, 3},
      {"INSERT INTO t (k, a)\nSELECT DISTINCT k + 10,\n  s FROM t", 3, 3},
      {"INSERT INTO t (k, a)\nSELECT k + 10, s FROM t\nORDER BY s", 2, 16},
      {"INSERT INTO t (k, a)\nSELECT k, LIST(s) FROM t GROUP BY k", 2, 11},
      {"INSERT INTO t (k, a)\nSELECT k, MIN(s) FROM t GROUP BY k", 2, 11},
      {"INSERT INTO t (k, a)\nSELECT k, 'x' FROM t", 2, 11},
      {"INSERT INTO t (k, a)\nSELECT DISTINCT k, UPPER(s) FROM t", 2, 20},
      {"INSERT INTO t (k, a)\nSELECT k, x.s FROM t x", 2, 11},
      {"INSERT INTO u\nSELECT k, s FROM t", 2, 11},
      {"INSERT INTO t (s, k)\nSELECT * FROM u", 2, 8},
      {"INSERT INTO t (k, a)\nSELECT k, s FROM t UNION SELECT k, s FROM t", 2, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Statement);
    const auto error = EngineErrorOf([&] { Change(c.Statement); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->ErrorCode(), ZELTIM_SQLPARSE);
    EXPECT_EQ(error->ErrorLine(), c.Line);
    EXPECT_EQ(error->ErrorColumn(), c.Column);
  }
}

// A row that fails drops the BLOB values it opened: the statement's next run writes its own
// value into its own record.
TEST_F(ChangeEdgesTest, FailedRowLeavesNoBlobBehind) {
  TQueryStatement* statement = NewStatement();
  statement->PrepareStatement("UPDATE t SET m = 'moved', k = 2 WHERE k = 1", 1, 1);
  const auto error = EngineErrorOf([&] { ExecuteChange(*statement); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->ErrorCode(), ZELTIM_KEYVIOL);
  EXPECT_EQ(Change("DELETE FROM t WHERE k = 2"), 1);
  EXPECT_EQ(ExecuteChange(*statement), 1);
  EXPECT_EQ(TableRows("t"), (std::vector<std::string>{"2|10|100|x|moved", "3|30|300|N|N"}));

  TQueryStatement* insert = NewStatement();
  insert->PrepareStatement("INSERT INTO t (k, m) VALUES (3, 'three')", 1, 1);
  ASSERT_TRUE(EngineErrorOf([&] { ExecuteChange(*insert); }).has_value());
  EXPECT_EQ(Change("UPDATE t SET k = 4 WHERE k = 3"), 1);
  EXPECT_EQ(ExecuteChange(*insert), 1);
  EXPECT_EQ(TableRows("t"),
            (std::vector<std::string>{"2|10|100|x|moved", "3|N|N|N|three", "4|30|300|N|N"}));
}

// Each execution refreshes the tables IDENT_CURRENT() and LASTAUTOINC() read, so that
// another process's appends count; INSERT ... VALUES as much as the others.
TEST_F(ChangeEdgesTest, ExecutionRefreshesTheNamedTables) {
  for (const std::string text :
       {"INSERT INTO u VALUES (IDENT_CURRENT('t'), 1)", "UPDATE u SET w = LASTAUTOINC('t')",
        "DELETE FROM u WHERE k > IDENT_CURRENT('t')"}) {
    SCOPED_TRACE(text);
    TQueryStatement* statement = NewStatement();
    statement->PrepareStatement(text, 1, 1);
    TDataQuery& query = *statement->DataQuery();
    ASSERT_EQ(query.ExtraTableCount(), 1u);
    // A cursor that can no longer be refreshed shows that the execution tries.
    query.ExtraTable(0)->DataCursor()->CloseCursor(false);
    const auto error = EngineErrorOf([&] { ExecuteChange(*statement); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->ErrorMessage(), "Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    delete statement;
  }
}

}  // namespace
}  // namespace zeltim::test
