// The table analysis of conditions: the table lists of expressions, their merge, and the test
// for a condition that links two tables; and a join condition read from the other end.
#include <string>
#include <tuple>
#include <vector>

#include "tests/engine/sql/join/join_fixture.h"

namespace zeltim::test {
namespace {

// Checks how a query works out which tables a condition reads, and how a join condition turns when
// its join is read from the target's side. The list merge is a static call on plain text and needs
// no tables. The other tests prepare statements over empty tables a and b, since they look at
// expression tokens and not at rows. Lists are names separated by semicolons and matched without
// regard to case: a;b with B;a stays a;b, while a;b with c gives an empty list and sets the flag.
TEST(TableAnalysis, MergeTableLists) {
  const std::vector<std::tuple<std::string, std::string, std::string, bool>> cases = {
      {"a", "a", "a", false},     {"a", "A", "a", false},     {"a", "b", "a;b", true},
      {"", "b", "b", false},      {"a;b", "", "a;b", false},  {"a;b", "B;a", "a;b", false},
      {"a;b", "a", "a;b", false}, {"a", "b;a", "b;a", false}, {"a;b", "c", "", true},
      {"a;b", "b;c", "", true},
  };
  for (const auto& [list1, list2, merged, cannot] : cases) {
    // Starts as the opposite of the expected flag, so a call that leaves it untouched fails.
    bool cannotCombine = !cannot;
    EXPECT_EQ(TDataQuery::MergeTableLists(list1, list2, cannotCombine), merged)
        << list1 << " + " << list2;
    EXPECT_EQ(cannotCombine, cannot) << list1 << " + " << list2;
  }
}

class TableAnalysisTest : public JoinTest {};

TEST_F(TableAnalysisTest, ExpressionTablesAndJoinConditions) {
  MakeJoinTable("a", {});
  MakeJoinTable("b", {});
  // Condition, its table list, whether it mixes tables, whether it holds a join condition.
  const std::vector<std::tuple<std::string, std::string, bool, bool>> cases = {
      {"a.K = b.K", "a;b", false, true},
      {"a.K = 1", "a", false, false},
      {"1 < b.F", "b", false, false},
      {"(a.K + b.K) = 3", "a;b", true, false},
      {"(a.K = 1) OR (b.K = 2)", "a;b", true, false},
      {"(a.K = b.K) AND (b.S = 'x')", "a;b", false, true},
      {"NOT (a.S = b.S)", "a;b", false, true},
      {"b.S LIKE a.S", "b;a", true, true},
      {"a.K BETWEEN b.K AND 3", "a;b", true, true},
      {"a.K IN (1, 2)", "a", false, false},
      {"a.K IN (SELECT K FROM b)", "a", true, false},
  };
  // The two flags are independent: LIKE and BETWEEN across both tables mix them and still hold a
  // join condition. A subquery's table is not listed, yet the condition counts as mixed.
  for (const auto& [condition, tables, mixes, joins] : cases) {
    TDataQuery& query = PrepareJoinQuery("SELECT * FROM a, b WHERE " + condition);
    TExpressionVerifier& verifier = FStatement->ExpressionVerifier();
    verifier.SetFieldCallback(static_cast<TQueryContext*>(&query),
                              &TDataQuery::VerifyConditionField);
    verifier.VerifyExpression(query.WhereExpressionTokens(), true, true);
    bool mixed = false;
    EXPECT_EQ(query.GetExpressionTables(query.WhereExpressionTokens(), mixed), tables) << condition;
    EXPECT_EQ(mixed, mixes) << condition;
    EXPECT_EQ(query.ContainsJoinCondition(query.WhereExpressionTokens()), joins) << condition;
  }
}

TEST_F(TableAnalysisTest, FlipJoinTokensMirrorsEveryComparison) {
  MakeJoinTable("a", {});
  MakeJoinTable("b", {});
  TDataQuery& query =
      PrepareJoinQuery("SELECT * FROM a JOIN b ON (a.K < b.K) AND NOT ((a.S = b.S) OR (a.F >= 2))");
  HangJoin(query, 0, query.SourceTables()[0].get());
  TJoin& join = *query.SourceTables()[0]->Joins()[0];
  // The tree keeps its shape and the comparisons turn inside it: a.K < b.K becomes b.K > a.K, and
  // a.F >= 2 becomes 2 <= a.F, whose left side is now a constant without an alias.
  join.FlipJoinTokens();
  // Each comparison: its operator and its left column's table after the flip.
  const TExpToken* root = join.JoinTokens();
  const TExpToken* less = root->LeftExpToken();
  const TExpToken* inner = root->RightExpToken()->LeftExpToken();
  const std::vector<std::tuple<const TExpToken*, TExpOperator, std::string>> cases = {
      {less, eoGT, "b"},
      {inner->LeftExpToken(), eoEQ, "b"},
      {inner->RightExpToken(), eoLE, ""},
  };
  for (const auto& [node, op, table] : cases) {
    EXPECT_EQ(node->TokenOperator(), op);
    EXPECT_EQ(node->LeftExpToken()->SourceAlias(), table);
  }
}

}  // namespace
}  // namespace zeltim::test
