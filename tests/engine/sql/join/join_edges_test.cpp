// The join behaviours one by one: outer joins and their NULL rows, chains whose middle table
// has no match, cartesian order, conditions moved to the WHERE clause or to the row scan with
// their plan lines, deleted rows, two cursors on one table, exact join comparisons, and a join
// that reads an earlier sibling's table.
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/sql/join/join_fixture.h"

namespace zeltim::test {
namespace {

TJoinRow Row(std::optional<int32_t> K, std::optional<std::string> S = std::nullopt,
             std::optional<double> F = std::nullopt, bool Deleted = false) {
  return {K, std::move(S), F, Deleted};
}

// Hangs every JOIN clause from the table its number names, in clause order.
void HangAll(JoinTest& Test, TDataQuery& Query, const std::vector<size_t>& Parents) {
  for (size_t i = 0; i < Parents.size(); ++i) {
    Test.HangJoin(Query, i, Query.SourceTables()[Parents[i]].get());
  }
  for (const auto& table : Query.SourceTables()) table->ReduceJoins();
}

class JoinEdgesTest : public JoinTest {
 protected:
  std::vector<std::string> Rows(const std::string& Text, const std::vector<size_t>& Parents,
                                bool Backward = false) {
    TDataQuery& query = PrepareJoinQuery(Text);
    HangAll(*this, query, Parents);
    return StepRows(query, Backward);
  }
};

TEST_F(JoinEdgesTest, LeftOuterJoinShowsUnmatchedRowsOnceWithNulls) {
  MakeJoinTable("a", {Row(1), Row(2), Row(3), Row(4, "x", std::nullopt, true)});
  MakeJoinTable("b", {Row(1, "p"), Row(1, "q"), Row(3, "r"), Row(2, "gone", std::nullopt, true)});
  for (const bool backward : {false, true}) {
    EXPECT_EQ(Rows("SELECT * FROM a LEFT OUTER JOIN b ON a.K = b.K", {0}, backward),
              (std::vector<std::string>{"1|N|N; 1|p|N; ", "1|N|N; 1|q|N; ", "2|N|N; N|N|N; ",
                                        "3|N|N; 3|r|N; "}));
  }
}

TEST_F(JoinEdgesTest, ChainWithoutMiddleMatchLeavesTheTablesBelowNull) {
  // c has a row whose x is NULL: the cleared row of b must not find it.
  MakeJoinTable("a", {Row(1), Row(2)});
  MakeJoinTable("b", {Row(1)});
  MakeJoinTable("c", {Row(std::nullopt, "nul"), Row(1, "one")});
  for (const bool backward : {false, true}) {
    EXPECT_EQ(
        Rows("SELECT * FROM a LEFT JOIN b ON a.K = b.K LEFT JOIN c ON b.K = c.K", {0, 1}, backward),
        (std::vector<std::string>{"1|N|N; 1|N|N; 1|one|N; ", "2|N|N; N|N|N; N|N|N; "}));
  }
}

TEST_F(JoinEdgesTest, CartesianJoinCombinesEachRowWithEveryRowInOrder) {
  MakeJoinTable("a", {Row(1), Row(2)});
  MakeJoinTable("b", {Row(10), Row(20), Row(30)});
  TDataQuery& query = PrepareJoinQuery("SELECT * FROM a, b");
  TSourceTable& a = *query.SourceTables()[0];
  a.AddJoin(TJoinType::jtNone, nullptr, query.SourceTables()[1].get());
  std::vector<std::string> rows;
  for (bool found = a.FirstRecordRead(); found; found = a.NextRecordRead()) {
    rows.push_back(CurrentRow(query));
  }
  EXPECT_EQ(rows,
            (std::vector<std::string>{"1|N|N; 10|N|N; ", "1|N|N; 20|N|N; ", "1|N|N; 30|N|N; ",
                                      "2|N|N; 10|N|N; ", "2|N|N; 20|N|N; ", "2|N|N; 30|N|N; "}));
  // Below the first join there is nothing to move on.
  EXPECT_FALSE(a.PriorJoinReadNext(-1));
  EXPECT_FALSE(a.PriorJoinReadPrior(-1));
}

TEST_F(JoinEdgesTest, SingleTablePartGoesToWhereForInnerAndToTheRowScanForLeftOuter) {
  MakeJoinTable("a", {Row(1), Row(2)});
  MakeJoinTable("b", {Row(1, "k", 1.0), Row(2, "k", 2.0), Row(1, "m", 2.0)});
  {
    TDataQuery& query = PrepareJoinQuery("SELECT * FROM a JOIN b ON a.K = b.K AND b.F = 1");
    HangAll(*this, query, {0});
    ASSERT_NE(query.WhereExpressionTokens(), nullptr);
    EXPECT_EQ(query.SourceTables()[1]->JoinScanTokens(), nullptr);
    EXPECT_EQ(StepRows(query, false), (std::vector<std::string>{"1|N|N; 1|k|1; "}));
  }
  // On a left outer join the part stays in the join filter, unless it is the whole condition:
  // then the target's rows are tested one by one. Either way the plan shows the expression
  // as not optimised.
  struct TCase {
    std::string Condition;
    bool Scanned;
    std::vector<std::string> Expected;
    std::string PlanText;
    bool NotNote = false;
  };
  const std::vector<TCase> cases = {
      {"a.K = b.K AND b.F = 1",
       false,
       {"1|N|N; 1|k|1; ", "2|N|N; N|N|N; "},
       "a.K = b.K AND b.F = 1"},
      {"b.F = 1", true, {"1|N|N; 1|k|1; ", "2|N|N; 1|k|1; "}, "b.F = 1"},
      {"a.K = b.K AND NOT (b.F = 2)",
       false,
       {"1|N|N; 1|k|1; ", "2|N|N; N|N|N; "},
       "a.K = b.K AND NOT b.F = 2",
       true},
  };
  for (const TCase& c : cases) {
    TDataQuery& query = PrepareJoinQuery("SELECT * FROM a LEFT JOIN b ON " + c.Condition);
    // A plan is written while the statement's execution asked for one.
    TDataCursor* result = nullptr;
    std::string plan;
    EXPECT_TRUE(EngineErrorOf([&] {
                  FStatement->ExecuteStatement(result, 0, nullptr, nullptr, true, plan);
                }).has_value());
    HangAll(*this, query, {0});
    EXPECT_EQ(query.WhereExpressionTokens(), nullptr);
    EXPECT_EQ(query.SourceTables()[1]->JoinScanTokens() != nullptr, c.Scanned) << c.Condition;
    EXPECT_EQ(StepRows(query, false), c.Expected) << c.Condition;
    const std::string text = FStatement->Plan()->Text();
    EXPECT_NE(text.find("The expression:\r\n\r\n" + c.PlanText + "\r\n\r\nis UN-OPTIMIZED\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("NOTE: Using a NOT operator will force an optimized condition to be") !=
                  std::string::npos,
              c.NotNote)
        << text;
  }
}

TEST_F(JoinEdgesTest, InnerJoinBelowALeftOuterTargetKeepsItsSingleTablePart) {
  MakeJoinTable("a", {Row(1), Row(2)});
  MakeJoinTable("b", {Row(1)});
  MakeJoinTable("c", {Row(1, "x"), Row(1, "y")});
  TDataQuery& query = PrepareJoinQuery(
      "SELECT * FROM a LEFT JOIN b ON a.K = b.K JOIN c ON b.K = c.K AND c.S = 'x'");
  HangAll(*this, query, {0, 1});
  EXPECT_EQ(query.WhereExpressionTokens(), nullptr);
  EXPECT_EQ(StepRows(query, false),
            (std::vector<std::string>{"1|N|N; 1|N|N; 1|x|N; ", "2|N|N; N|N|N; N|N|N; "}));
}

TEST_F(JoinEdgesTest, JoinComparisonsAreExact) {
  // Each case: the parent's row, the child's rows, the condition, the rows expected.
  struct TCase {
    TJoinRow Parent;
    std::vector<TJoinRow> Children;
    uint16_t ChildStringSize;
    std::string Condition;
    std::vector<std::string> Expected;
    std::string Join = "JOIN";
  };
  const std::vector<TCase> cases = {
      {Row(1, "a", 2.5), {Row(2), Row(3)}, 6, "b.K = a.F", {}},
      {Row(1, "a", 2.0), {Row(2), Row(3)}, 6, "b.K = a.F", {"1|a|2; 2|N|N; "}},
      {Row(1, "abcd"), {Row(1, "abc")}, 3, "b.S = a.S", {}},
      {Row(1, "ab*"), {Row(1, "abc"), Row(2, "ab*")}, 6, "b.S = a.S", {"1|ab*|N; 2|ab*|N; "}},
      {Row(1), {Row(1, "abc"), Row(2, "ab*")}, 6, "a.K = b.K AND b.S = 'ab*'", {}},
      // Kept in the join filter: the constant is data there too.
      {Row(1),
       {Row(1, "abc"), Row(2, "ab*")},
       6,
       "a.K = b.K AND b.S = 'ab*'",
       {"1|N|N; N|N|N; "},
       "LEFT JOIN"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    const std::string a = "pa" + std::to_string(i);
    const std::string b = "ch" + std::to_string(i);
    MakeJoinTable(a, {c.Parent});
    MakeJoinTable(b, c.Children, c.ChildStringSize);
    EXPECT_EQ(Rows("SELECT * FROM " + a + " a " + c.Join + " " + b + " b ON " + c.Condition, {0}),
              c.Expected)
        << c.Condition << " case " << i;
  }
}

TEST_F(JoinEdgesTest, ASecondExecutionBuildsItsFiltersAfresh) {
  // The filters go with the source filters between executions; the new constant must hold
  // "abcd" whole although the last value it came from was shorter.
  MakeJoinTable("a", {Row(1, "abcd"), Row(2, "ab")});
  MakeJoinTable("b", {Row(1, "ab")});
  TDataQuery& query = PrepareJoinQuery("SELECT * FROM a LEFT JOIN b ON b.S = a.S");
  HangAll(*this, query, {0});
  const std::vector<std::string> expected = {"1|abcd|N; N|N|N; ", "2|ab|N; 1|ab|N; "};
  EXPECT_EQ(StepRows(query, false), expected);
  query.ResetSourceFilters();
  EXPECT_EQ(query.SourceTables()[0]->Joins()[0]->JoinFilterHandle(), 0);
  EXPECT_EQ(StepRows(query, false), expected);
  query.ResetSourceFilters();
  EXPECT_EQ(StepRows(query, true), expected);
}

TEST_F(JoinEdgesTest, JoinReadingAnEarlierSiblingsTableFollowsItsRows) {
  // c hangs from a but compares with b, as after a re-rooting: each new row of b must
  // rebuild c's filter.
  MakeJoinTable("a", {Row(1)});
  MakeJoinTable("b", {Row(1, "p"), Row(1, "q"), Row(1, "r")});
  MakeJoinTable("c", {Row(1, "q"), Row(1, "r"), Row(2, "r")});
  for (const bool backward : {false, true}) {
    EXPECT_EQ(Rows("SELECT * FROM a JOIN b ON a.K = b.K JOIN c ON c.S = b.S", {0, 0}, backward),
              (std::vector<std::string>{"1|N|N; 1|q|N; 1|q|N; ", "1|N|N; 1|r|N; 1|r|N; ",
                                        "1|N|N; 1|r|N; 2|r|N; "}));
  }
}

TEST_F(JoinEdgesTest, RefreshAfterDeletingTheCurrentRowReadsOnFromIt) {
  MakeJoinTable("a", {Row(1), Row(2), Row(3)});
  MakeJoinTable("b", {Row(2, "two"), Row(3, "three")});
  FStatement = NewStatement();
  ParseStatement(*FStatement, "SELECT * FROM a JOIN b ON a.K = b.K");
  TDataQuery& query = *FStatement->DataQuery();
  for (const auto& table : query.SourceTables()) table->Open(nullptr, true);
  HangAll(*this, query, {0});
  TSourceTable& a = *query.SourceTables()[0];
  ASSERT_TRUE(a.FirstRecordRead());
  EXPECT_EQ(CurrentRow(query), "2|N|N; 2|two|N; ");
  std::vector<uint8_t> buffer(a.DataCursor()->RecordSize());
  ASSERT_EQ(a.DataCursor()->GetCurrentRecord(buffer.data(), false), 0);
  a.DataCursor()->DeleteRecord(buffer.data(), true);
  ASSERT_TRUE(a.RefreshRecordRead());
  EXPECT_EQ(CurrentRow(query), "3|N|N; 3|three|N; ");
  EXPECT_FALSE(a.NextRecordRead());
}

TEST_F(JoinEdgesTest, OneTableUnderTwoNamesHasTwoCursorsAndOneNameTwiceIsRefused) {
  MakeJoinTable("t", {Row(1), Row(2)});
  EXPECT_EQ(Rows("SELECT * FROM t x JOIN t y ON x.K < y.K", {0}),
            (std::vector<std::string>{"1|N|N; 2|N|N; "}));
  const auto error =
      EngineErrorOf([&] { NewStatement()->PrepareStatement("SELECT * FROM t, t", 1, 1); });
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->ErrorMessage().find("Duplicate table or table correlation name t"),
            std::string::npos);
}

}  // namespace
}  // namespace zeltim::test
