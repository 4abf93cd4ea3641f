// UNION, INTERSECT and EXCEPT with their ALL forms, and IN sub-selects, end to end on small
// tables with duplicates and NULLs: chains of operands, conversions into the first query's
// columns, ordering and TOP of the merged result, and the values an IN filter compares.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/sql/select/select_fixture.h"

namespace zeltim::test {
namespace {

using TSetRowList = std::vector<std::string>;

class SetOperationsTest : public SelectExecutionTest {
 protected:
  void SetUp() override {
    SelectExecutionTest::SetUp();
    MakeTable("CREATE TABLE t (a INTEGER, s VARCHAR(5), g INTEGER)", "t",
              {{int64_t{1}, std::string("x"), int64_t{1}},
               {int64_t{1}, std::string("x"), int64_t{1}},
               {int64_t{1}, std::string("y"), int64_t{2}},
               {int64_t{2}, {}, int64_t{2}},
               {int64_t{3}, std::string("z"), int64_t{3}},
               {{}, std::string("ab*"), int64_t{3}}});
    MakeTable("CREATE TABLE u (a INTEGER, s VARCHAR(12))", "u",
              {{int64_t{1}, std::string("x")},
               {int64_t{1}, std::string("abcdefghij")},
               {int64_t{2}, {}},
               {int64_t{4}, std::string("abc")},
               {{}, std::string("y")}});
    MakeTable("CREATE TABLE v (a INTEGER)", "v", {{int64_t{1}}, {int64_t{2}}, {int64_t{5}}});
    MakeTable("CREATE TABLE w (a INTEGER)", "w", {{int64_t{5}}});
    MakeTable("CREATE TABLE d (a INTEGER)", "d", {{int64_t{5}}, {int64_t{1}}, {int64_t{5}}});
    MakeTable("CREATE TABLE e (a INTEGER, s VARCHAR(5))", "e",
              {{int64_t{5}, std::string("p")},
               {int64_t{5}, std::string("q")},
               {int64_t{5}, std::string("r")}});
    MakeTable("CREATE TABLE l (big LARGEINT)", "l", {{int64_t{7}}, {int64_t{5000000000}}});
    MakeTable("CREATE TABLE sm (x SMALLINT, f FLOAT)", "sm",
              {{int64_t{4464}, 2.5}, {int64_t{2}, 2.0}});
    MakeTable("CREATE TABLE o (v INTEGER, f FLOAT)", "o",
              {{int64_t{70000}, 2.5}, {int64_t{4464}, 2.0}});
    // A day and the same day's midnight as a timestamp, and a timestamp a millisecond later.
    MakeTable(
        "CREATE TABLE m (d DATE, ts TIMESTAMP)", "m",
        {{int64_t{730000}, 730000.0 * 86400000.0}, {int64_t{730001}, 730001.0 * 86400000.0 + 1.0}});
  }

  // The rows in the result's order, or sorted when the statement gives no order.
  TSetRowList Rows(const std::string& Text, bool Sorted) {
    TSetRowList rows = Select(Text);
    if (Sorted) std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(SetOperationsTest, KindsAndChains) {
  struct Case {
    const char* Text;
    TSetRowList Expected;  // sorted unless the statement has an ORDER BY
    bool Sorted;
  };
  const std::vector<Case> cases = {
      // UNION removes duplicates within the first query's rows too; NULL equals NULL.
      {"SELECT a FROM t UNION SELECT a FROM u", {"1", "2", "3", "4", "N"}, true},
      {"SELECT a FROM t UNION ALL SELECT a FROM u",
       {"1", "1", "1", "1", "1", "2", "2", "3", "4", "N", "N"},
       true},
      // 1 three times against twice: twice.
      {"SELECT a FROM t INTERSECT ALL SELECT a FROM u", {"1", "1", "2", "N"}, true},
      {"SELECT a FROM t INTERSECT SELECT a FROM u", {"1", "2", "N"}, true},
      // A query against itself: every row as often as it stands there, and again after a
      // second INTERSECT ALL that must match the marked rows anew.
      {"SELECT a FROM t INTERSECT ALL SELECT a FROM t", {"1", "1", "1", "2", "3", "N"}, true},
      {"SELECT a FROM d INTERSECT ALL SELECT a FROM d", {"1", "5", "5"}, true},
      {"SELECT a FROM d INTERSECT ALL SELECT a FROM d INTERSECT ALL SELECT a FROM d",
       {"1", "5", "5"},
       true},
      {"SELECT a, s FROM t INTERSECT ALL SELECT a, s FROM t",
       {"1|x", "1|x", "1|y", "2|N", "3|z", "N|ab*"},
       true},
      // 1 three times against once: twice; without ALL the three are one row first.
      {"SELECT a FROM t EXCEPT ALL SELECT a FROM v", {"1", "1", "3", "N"}, true},
      {"SELECT a FROM t EXCEPT SELECT a FROM v", {"3", "N"}, true},
      {"SELECT a FROM t INTERSECT SELECT a FROM u INTERSECT SELECT a FROM v", {"1", "2"}, true},
      // Left to right: ((t INTERSECT u) UNION v) INTERSECT w; the rows the first INTERSECT
      // kept are unmarked again and must be matched by w anew.
      {"SELECT a FROM t INTERSECT SELECT a FROM u UNION SELECT a FROM v INTERSECT "
       "SELECT a FROM w",
       {"5"},
       true},
      {"SELECT a FROM t INTERSECT ALL SELECT a FROM u UNION ALL SELECT a FROM v "
       "INTERSECT ALL SELECT a FROM v",
       {"1", "2", "5"},
       true},
      {"SELECT a FROM t UNION SELECT a FROM u EXCEPT SELECT a FROM v", {"3", "4", "N"}, true},
      {"SELECT a FROM t UNION ALL SELECT a FROM v UNION ALL SELECT a FROM w",
       {"1", "1", "1", "1", "2", "2", "3", "5", "5", "N"},
       true},
      // Two columns; operands canned (DISTINCT, ORDER BY) or live.
      {"SELECT a, s FROM t INTERSECT SELECT DISTINCT a, s FROM u", {"1|x", "2|N"}, true},
      {"SELECT DISTINCT a FROM t EXCEPT ALL SELECT a FROM u WHERE a > 1", {"1", "3", "N"}, true},
      // A grouped first query: its hidden AVG counts take no part in the rows' digests.
      {"SELECT g, AVG(a) FROM t GROUP BY g INTERSECT SELECT a, a FROM v", {"1|1"}, true},
      // The merged result ordered, then cut.
      {"SELECT a FROM t UNION SELECT a FROM u ORDER BY a", {"N", "1", "2", "3", "4"}, false},
      {"SELECT a FROM t UNION SELECT a FROM u ORDER BY a DESC TOP 2", {"4", "3"}, false},
      {"SELECT a FROM t UNION ALL SELECT a FROM v ORDER BY a TOP 3", {"N", "1", "1"}, false},
      // BLOB columns count by their contents, whose references differ in every row.
      {"SELECT a, CAST(s AS MEMO) FROM t INTERSECT ALL SELECT a, CAST(s AS MEMO) FROM u",
       {"1|x", "2|N"},
       true},
      {"SELECT a, CAST(s AS MEMO) FROM t EXCEPT ALL SELECT a, CAST(s AS MEMO) FROM u",
       {"1|x", "1|y", "3|z", "N|ab*"},
       true},
      // Rows whose other columns are equal share a digest: the one whose contents match is
      // found wherever it stands among them.
      {"SELECT a, CAST(s AS MEMO) FROM e EXCEPT ALL SELECT a, CAST(s AS MEMO) FROM e "
       "WHERE s = 'p'",
       {"5|q", "5|r"},
       true},
      {"SELECT a, CAST(s AS MEMO) FROM e INTERSECT ALL SELECT a, CAST(s AS MEMO) FROM e "
       "WHERE s = 'p'",
       {"5|p"},
       true},
      // Expression columns are computed in the first query and in operands alike.
      {"SELECT a + 1 FROM v UNION SELECT a * 1 FROM w", {"2", "3", "5", "6"}, true},
      // An operand's wider value: LARGEINT into INTEGER, a longer text kept whole.
      {"SELECT a FROM v UNION SELECT big FROM l WHERE big < 10", {"1", "2", "5", "7"}, true},
      {"SELECT s FROM t WHERE a = 3 UNION ALL SELECT s FROM u WHERE a = 1",
       {"abcdefghij", "x", "z"},
       true},
  };
  for (const Case& c : cases) {
    try {
      EXPECT_EQ(Rows(c.Text, c.Sorted), c.Expected) << c.Text;
    } catch (const EZELTIMEngineError& E) {
      ADD_FAILURE() << c.Text << ": " << E.what();
    }
  }
}

TEST_F(SetOperationsTest, ValueOutsideTheColumnTypeIsRefused) {
  try {
    Select("SELECT a FROM v UNION SELECT big FROM l");
    ADD_FAILURE() << "5000000000 went into an INTEGER column";
  } catch (const EZELTIMEngineError& E) {
    EXPECT_NE(std::string(E.what()).find("type mismatch between columns in UNION, INTERSECT, or "
                                         "EXCEPT operation"),
              std::string::npos)
        << E.what();
  }
}

TEST_F(SetOperationsTest, InSubSelects) {
  struct Case {
    const char* Text;
    TSetRowList Expected;
  };
  const std::vector<Case> cases = {
      // NULL is IN a result holding NULL.
      {"SELECT a FROM t WHERE a IN (SELECT a FROM u)", {"1", "1", "1", "2", "N"}},
      {"SELECT a FROM t WHERE a NOT IN (SELECT a FROM u)", {"3"}},
      {"SELECT a FROM t WHERE a IN (SELECT a FROM u WHERE a > 1)", {"2"}},
      {"SELECT a FROM t WHERE a NOT IN (SELECT a FROM u WHERE a > 1)", {"1", "1", "1", "3", "N"}},
      {"SELECT a FROM t WHERE a IN (SELECT DISTINCT a FROM v ORDER BY a) AND g > 1", {"1", "2"}},
      {"SELECT a FROM t WHERE a + 1 IN (SELECT a FROM v)", {"1", "1", "1"}},
      {"SELECT s FROM t WHERE UPPER(s) IN (SELECT UPPER(s) FROM u)", {"N", "x", "x", "y"}},
      // The tested value keeps its type: 70000 is no SMALLINT 4464, 2.5 no INTEGER 2.
      {"SELECT v FROM o WHERE v IN (SELECT x FROM sm)", {"4464"}},
      {"SELECT f FROM o WHERE f IN (SELECT a FROM v)", {"2"}},
      {"SELECT v FROM o WHERE v IN (SELECT f FROM sm)", {}},
      {"SELECT a FROM v WHERE a IN (SELECT f FROM sm)", {"2"}},
      {"SELECT a FROM v WHERE a NOT IN (SELECT f FROM sm)", {"1", "5"}},
      // A date equals the timestamp of its midnight, in both directions.
      {"SELECT d FROM m WHERE d IN (SELECT ts FROM m)", {"730000"}},
      {"SELECT d FROM m WHERE ts IN (SELECT d FROM m)", {"730000"}},
      // A text ending in "*" is data, not a prefix.
      {"SELECT s FROM t WHERE s IN (SELECT s FROM u)", {"N", "x", "x", "y"}},
      {"SELECT s FROM t WHERE s IN (SELECT s FROM u WHERE a > 1)", {"N"}},
  };
  for (const Case& c : cases) {
    try {
      EXPECT_EQ(Rows(c.Text, true), c.Expected) << c.Text;
    } catch (const EZELTIMEngineError& E) {
      ADD_FAILURE() << c.Text << ": " << E.what();
    }
  }
}

TEST_F(SetOperationsTest, SubSelectSeesItsTableAsEachExecutionFindsIt) {
  // Each statement is prepared once and executed before and after u changes.
  struct Case {
    const char* Text;
    TSetRowList Before, After;
  };
  const std::vector<Case> cases = {
      {"SELECT a FROM t WHERE a IN (SELECT a FROM u)",
       {"1", "1", "1", "2", "N"},
       {"1", "1", "1", "3", "N"}},
      {"SELECT a FROM t WHERE a NOT IN (SELECT DISTINCT a FROM u)", {"3"}, {"2"}},
      {"SELECT s FROM t WHERE s IN (SELECT s FROM u)", {"N", "x", "x", "y"}, {"x", "x", "y", "z"}},
  };
  std::vector<TQueryStatement*> statements;
  for (const Case& c : cases) {
    statements.push_back(NewStatement());
    statements.back()->SetMaxNumOfRows(-1);
    statements.back()->PrepareStatement(c.Text, 1, 1);
  }
  const auto rows = [](TQueryStatement& Statement) {
    TDataCursor* result = nullptr;
    std::string plan;
    Statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    TSetRowList found = result != nullptr ? ResultRows(*result) : TSetRowList{};
    std::sort(found.begin(), found.end());
    return found;
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(rows(*statements[i]), cases[i].Before) << cases[i].Text;
  }
  Run("INSERT INTO u VALUES (3, 'z')", false);
  Run("DELETE FROM u WHERE a = 2", false);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(rows(*statements[i]), cases[i].After) << cases[i].Text;
  }
}

TEST_F(SetOperationsTest, SubSelectRunsOncePerExecution) {
  // One prepared statement executed twice, with a live and with a canned sub-select: each
  // execution builds its filter anew, once.
  for (const char* text : {"SELECT a FROM t WHERE a IN (SELECT a FROM u WHERE a < 3) ORDER BY a",
                           "SELECT a FROM t WHERE a IN (SELECT DISTINCT a FROM u WHERE a < 3) "
                           "ORDER BY a"}) {
    TQueryStatement* statement = NewStatement();
    statement->SetMaxNumOfRows(-1);
    statement->PrepareStatement(text, 1, 1);
    for (int execution = 0; execution < 2; ++execution) {
      TDataCursor* result = nullptr;
      std::string plan;
      statement->ExecuteStatement(result, 0, nullptr, nullptr, true, plan);
      ASSERT_NE(result, nullptr);
      // NULL < 3 is false: the sub-select holds no NULL.
      EXPECT_EQ(ResultRows(*result), (TSetRowList{"1", "1", "1", "2"})) << text;
      size_t sections = 0;
      for (size_t at = plan.find("Sub-Query Execution"); at != std::string::npos;
           at = plan.find("Sub-Query Execution", at + 1)) {
        ++sections;
      }
      EXPECT_EQ(sections, 1u) << plan;
      EXPECT_NE(plan.find("bytes per candidate row"), std::string::npos) << plan;
    }
  }
}

}  // namespace
}  // namespace zeltim::test
