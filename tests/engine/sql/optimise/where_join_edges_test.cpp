// The WHERE split and the join planning case by case: which condition becomes a join, a
// filter, a row scan or a test after an outer join, with the plan lines each writes; right
// outer joins turned around and the refusals of the planning; products of FROM items around
// outer joins; and the three endings of the join ordering.
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/tree/exp_token_text.h"
#include "engine/storage/errors/error_codes.h"
#include "tests/engine/sql/join/join_fixture.h"

namespace zeltim::test {
namespace {

// Takes prepared queries through planning and stepping, and compares rows, leftover expressions,
// the driver table and the plan's wording with fixed expectations. Plan turns WHERE and ON
// conditions into joins; Run then applies the filters and the join order and steps the rows, so
// Plan has to come first, and tests look at the WHERE or scan tokens between the two. Expected
// rows list K, S and F table by table in FROM order, with N for NULL: 1|x|1 is K 1, S x and F 1.
TJoinRow KRow(std::optional<int32_t> K, std::optional<std::string> S = std::nullopt,
              std::optional<double> F = std::nullopt) {
  return {K, std::move(S), F, false};
}

// K runs from 0 to Count - 1 without repeats, while S and F are the same in all rows, so S = 's'
// filters nothing out.
std::vector<TJoinRow> Numbered(int Count) {
  std::vector<TJoinRow> rows;
  for (int i = 0; i < Count; ++i) rows.push_back(KRow(i, "s", 1.0));
  return rows;
}

class WhereJoinEdgesTest : public JoinTest {
 protected:
  // Prepares Text through the join planning; the statement's plan is asked for.
  TDataQuery& Plan(const std::string& Text) {
    TDataQuery& query = PrepareJoinQuery(Text);
    TDataCursor* result = nullptr;
    std::string plan;
    // Only the plan switch is wanted: the statement kind cannot be executed yet.
    EngineErrorOf([&] { FStatement->ExecuteStatement(result, 0, nullptr, nullptr, true, plan); });
    // Drops what the failed call may have written, so the entries tested later come from the
    // planning and the run.
    FStatement->Plan()->Clear();
    query.PrepareJoinsAndWhere(false);
    return query;
  }

  std::vector<std::string> Run(TDataQuery& Query) {
    Query.ResetSourceFilters();
    Query.ApplyWhereAndJoinOrder(false);
    return StepRows(Query, false, true);
  }

  // The plan's entries as written, before the plan wrapped them at 80 columns.
  std::vector<std::string> PlanLines() const {
    std::vector<std::string> lines = FStatement->Plan()->Items();
    for (std::string& line : lines) {
      // A wrap is a space and a line break. Putting back the space alone shortens the text, so
      // searching on from the same place still comes to an end.
      for (size_t at = line.find(" \r\n"); at != std::string::npos; at = line.find(" \r\n", at)) {
        line.replace(at, 3, " ");
      }
    }
    return lines;
  }

  // The wanted entries must follow each other directly and match in full; empty strings in Wanted
  // stand for the plan's blank entries.
  bool HasLines(const std::vector<std::string>& Wanted) const {
    const std::vector<std::string> lines = PlanLines();
    return std::search(lines.begin(), lines.end(), Wanted.begin(), Wanted.end()) != lines.end();
  }

  std::string PlanText() const { return FStatement->Plan()->Text(); }
};

// The join pairs a's row 1 with x and z, and a's row 2 with y; b.F = 1 then leaves x alone. a's
// row 3 has no partner and falls out of the inner join.
TEST_F(WhereJoinEdgesTest, WhereComparisonBecomesAJoinAndASingleTableConditionAFilter) {
  MakeJoinTable("a", {KRow(1), KRow(2), KRow(3)});
  MakeJoinTable("b", {KRow(1, "x", 1.0), KRow(2, "y", 2.0), KRow(1, "z", 2.0)});
  TDataQuery& query = Plan("SELECT * FROM a, b WHERE a.K = b.K AND b.F = 1 NOJOINOPTIMIZE");
  TSourceTable& a = *query.SourceTables()[0];
  ASSERT_EQ(a.Joins().size(), 1u);
  EXPECT_EQ(a.Joins()[0]->JoinType(), TJoinType::jtInner);
  EXPECT_EQ(ExpTokensToText(a.Joins()[0]->JoinTokens()), "a.K = b.K");
  EXPECT_EQ(ExpTokensToText(query.WhereExpressionTokens()), "b.F = 1");
  EXPECT_EQ(query.ScanExpressionTokens(), nullptr);
  EXPECT_EQ(Run(query), (std::vector<std::string>{"1|N|N; 1|x|1; "}));
  // Nothing optimised it: the filter stays, since no optimised filter's cost was set yet.
  const std::vector<std::string> lines = PlanLines();
  EXPECT_TRUE(HasLines({"WHERE Clause Execution", std::string(22, '-'), "", "Join Ordering"}))
      << PlanText();
  auto at = std::find(lines.begin(), lines.end(), "b.F = 1");
  ASSERT_NE(at, lines.end()) << PlanText();
  // The entry two places further on is read next, so it has to exist before at[2] is used.
  ASSERT_LT(at + 2, lines.end());
  // Searching backward from position 0 tests the start of the entry; the number of bytes after it
  // is left open.
  EXPECT_EQ(at[2].rfind("is UN-OPTIMIZED, covers ", 0), 0u) << at[2];
  const std::string& line = at[2];
  EXPECT_NE(line.find(" bytes, and will be applied to the b table (b) before any joins"),
            std::string::npos)
      << line;
}

// Of the four pairs of a (1, 2) and b (0, 2), the OR rejects just 2 with 0, and a.K = b.K + 1
// accepts just 1 with 0. In the third case the equality leaves the scan expression and pairs 2
// with 2, whose sum 4 fails the part that stayed.
TEST_F(WhereJoinEdgesTest, ConditionsOnlyARowCanAnswerGoToTheScanExpression) {
  MakeJoinTable("a", {KRow(1), KRow(2)});
  MakeJoinTable("b", {KRow(0), KRow(2)});
  struct TCase {
    std::string Where;
    std::string Scan;
    std::vector<std::string> Rows;
  };
  const std::vector<TCase> cases = {
      {"a.K = 1 OR b.K = 2",
       "a.K = 1 OR b.K = 2",
       {"1|N|N; 0|N|N; ", "1|N|N; 2|N|N; ", "2|N|N; 2|N|N; "}},
      {"a.K = b.K + 1", "a.K = b.K + 1", {"1|N|N; 0|N|N; "}},
      {"a.K + b.K = 3 AND a.K = b.K", "a.K + b.K = 3", {}},
  };
  for (const TCase& c : cases) {
    TDataQuery& query = Plan("SELECT * FROM a, b WHERE " + c.Where);
    EXPECT_EQ(ExpTokensToText(query.ScanExpressionTokens()), c.Scan) << c.Where;
    EXPECT_EQ(Run(query), c.Rows) << c.Where;
    // The pointer is cleared along with the delete, so the fixture is not left holding a freed
    // statement.
    delete FStatement;
    FStatement = nullptr;
  }
}

// Filtering b before the join would leave a's row 2 unmatched and return it with NULLs. Tested
// after the join, b.F or b.K of that row is 2 and fails, so one row remains. The rule holds for
// both columns, although b is the indexed table here.
TEST_F(WhereJoinEdgesTest, ConditionOnAnOuterTargetIsTestedAfterTheJoin) {
  MakeJoinTable("a", {KRow(1), KRow(2)});
  MakeJoinTable("b", {KRow(1, "k", 1.0), KRow(2, "k", 2.0)}, 6, true);
  for (const std::string where : {"b.F = 1", "b.K = 1"}) {
    TDataQuery& query = Plan("SELECT * FROM a LEFT OUTER JOIN b ON a.K = b.K WHERE " + where);
    EXPECT_EQ(Run(query), (std::vector<std::string>{"1|N|N; 1|k|1; "})) << where;
    EXPECT_TRUE(HasLines({"The expression:", "", where, "",
                          "will be applied to each candidate row in the result set as the result "
                          "set is generated due to the b table (b) being the target of an OUTER "
                          "join",
                          ""}))
        << PlanText();
    delete FStatement;
    FStatement = nullptr;
  }
}

TEST_F(WhereJoinEdgesTest, WhereComparisonOverAnOuterTargetKeepsTheUnmatchedRows) {
  // c's row 2 finds no a; its a.S reads NULL, which equals b's NULL text.
  MakeJoinTable("c", {KRow(1), KRow(2)});
  MakeJoinTable("a", {KRow(1, "p")});
  MakeJoinTable("b", {KRow(7, "p"), KRow(8)});
  TDataQuery& query = Plan("SELECT * FROM c LEFT JOIN a ON c.K = a.K, b WHERE a.S = b.S");
  // An equality of two tables usually becomes a join, but here a is an outer target, so the
  // comparison waits until the whole row is there.
  EXPECT_EQ(ExpTokensToText(query.ScanExpressionTokens()), "a.S = b.S");
  EXPECT_EQ(Run(query),
            (std::vector<std::string>{"1|N|N; 1|p|N; 7|p|N; ", "2|N|N; N|N|N; 8|N|N; "}));
}

// The outer join alone gives two rows. Times an empty c that is none, and times the two rows of d
// it is four; a's unmatched row 2 is paired with 5 and 6 like the matched one.
TEST_F(WhereJoinEdgesTest, CommaIsAProductOfTheWholeOuterJoin) {
  MakeJoinTable("a", {KRow(1), KRow(2)});
  MakeJoinTable("b", {KRow(1)});
  MakeJoinTable("c", {});
  MakeJoinTable("d", {KRow(5), KRow(6)});
  TDataQuery& empty = Plan("SELECT * FROM a LEFT JOIN b ON a.K = b.K, c");
  EXPECT_EQ(Run(empty), std::vector<std::string>{});
  delete FStatement;
  FStatement = nullptr;
  TDataQuery& two = Plan("SELECT * FROM a LEFT JOIN b ON a.K = b.K, d");
  EXPECT_EQ(Run(two), (std::vector<std::string>{"1|N|N; 1|N|N; 5|N|N; ", "1|N|N; 1|N|N; 6|N|N; ",
                                                "2|N|N; N|N|N; 5|N|N; ", "2|N|N; N|N|N; 6|N|N; "}));
}

// b's row 2 finds no partner and gets NULLs for a, while a's row 5 vanishes. Columns still come in
// FROM order, a first. NOJOINOPTIMIZE keeps the join ordering out of it, so b drives because the
// join was turned; its condition is turned too, from a.K = b.K to b.K = a.K.
TEST_F(WhereJoinEdgesTest, RightOuterJoinIsDrivenByItsTarget) {
  MakeJoinTable("a", {KRow(1), KRow(5)});
  MakeJoinTable("b", {KRow(1, "one"), KRow(2, "two")});
  TDataQuery& query = Plan("SELECT * FROM a RIGHT OUTER JOIN b ON a.K = b.K NOJOINOPTIMIZE");
  EXPECT_EQ(query.MasterSourceTable()->AliasName(), "b");
  EXPECT_EQ(Run(query), (std::vector<std::string>{"1|N|N; 1|one|N; ", "N|N|N; 2|two|N; "}));
  EXPECT_EQ(query.WriteJoinPlan(),
            "The driver table is the b table (b)\r\n\r\nThe b table (b) is joined to the a table "
            "(a) with the LEFT OUTER JOIN expression:\r\n\r\nb.K = a.K");
}

TEST_F(WhereJoinEdgesTest, PlanningRefusalsNameTheTableAndNeverLoop) {
  MakeJoinTable("a", {KRow(1)});
  MakeJoinTable("b", {KRow(1)});
  MakeJoinTable("c", {KRow(1)});
  struct TCase {
    std::string Text;
    std::string Message;
  };
  // The second case makes b a target twice: of a's join, and of c's once that is turned around.
  // The third names c, which belongs to another FROM item, and the fourth names no second table to
  // join b to. In the last, turning the join would put b above a, the table being updated.
  const std::vector<TCase> cases = {
      // Turned around, c's join reads a, which then stands below b.
      {"SELECT * FROM a JOIN b ON a.K = b.K RIGHT JOIN c ON c.K = a.K AND c.S = b.S",
       "Table correlation name a in JOIN clause expression is invalid"},
      {"SELECT * FROM a LEFT JOIN b ON a.K = b.K RIGHT JOIN c ON c.K = b.K",
       "Table correlation name b is the target of multiple join conditions in the WHERE or JOIN "
       "clause"},
      {"SELECT * FROM a JOIN b ON c.K = b.K, c",
       "Table correlation name c in JOIN clause "
       "expression is invalid"},
      {"SELECT * FROM a JOIN b ON b.K = 1", "JOIN clause expression for table b is invalid"},
      {"UPDATE a SET K = 2 FROM a RIGHT OUTER JOIN b ON a.K = b.K",
       "a table cannot be the target of a RIGHT OUTER JOIN"},
  };
  for (const TCase& c : cases) {
    TDataQuery& query = PrepareJoinQuery(c.Text);
    // The query is prepared outside the guarded call, so the refusal tested here comes from the
    // planning.
    const auto error = EngineErrorOf([&] { query.PrepareJoinsAndWhere(false); });
    ASSERT_TRUE(error.has_value()) << c.Text;
    EXPECT_NE(error->ErrorMessage().find(c.Message), std::string::npos)
        << error->ErrorMessage() << "\n"
        << c.Text;
    delete FStatement;
    FStatement = nullptr;
  }
  // Two tables joined both ways (as a swap may leave them until the redundant joins go):
  // making one the root meets it again and stops.
  TDataQuery& query = PrepareJoinQuery("SELECT * FROM a, b");
  TSourceTable& a = *query.SourceTables()[0];
  TSourceTable& b = *query.SourceTables()[1];
  // These two joins form a ring, a to b and back to a, which a walk without a check would follow
  // forever.
  a.AddJoin(TJoinType::jtNone, nullptr, &b);
  b.AddJoin(TJoinType::jtInner, nullptr, &a);
  const auto error = EngineErrorOf([&] { query.MakeRootTable(TJoinType::jtInner, &a); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->ErrorCode(), ZELTIM_SQLEXEC);
  EXPECT_NE(error->ErrorMessage().find("Internal error: join optimization error"),
            std::string::npos);
}

TEST_F(WhereJoinEdgesTest, TextEqualityInWhereComparesTheWholeText) {
  // Read as a prefix, 'ab*' would also match abc. The same rows are tested with and without an
  // index, since both ways of answering the condition have to agree.
  for (const bool indexed : {false, true}) {
    const std::string name = indexed ? "ti" : "tn";
    MakeJoinTable(name, {KRow(1, "ab*"), KRow(2, "abc"), KRow(3, "ab")}, 6, indexed);
    TDataQuery& query = Plan("SELECT * FROM " + name + " WHERE " + name + ".S = 'ab*'");
    EXPECT_EQ(Run(query), (std::vector<std::string>{"1|ab*|N; "}));
    delete FStatement;
    FStatement = nullptr;
  }
}

// The driver: a joined table with fewer rows drives when the join stays as optimisable.
TEST_F(WhereJoinEdgesTest, JoinOrderingEndings) {
  // K runs from 0 to 7 in the big tables and is 3 and 5 in the small ones, so the joins give two
  // rows whichever table drives. Each pair has its index on one side only, which decides the
  // ending.
  MakeJoinTable("big", Numbered(8), 6, true);
  MakeJoinTable("small", {KRow(3, "x"), KRow(5, "y")});
  MakeJoinTable("bigplain", Numbered(8));
  MakeJoinTable("smallidx", {KRow(3, "x"), KRow(5, "y")}, 6, true);
  const std::vector<std::string> rows = {"3|s|1; 3|x|N; ", "5|s|1; 5|y|N; "};
  const std::vector<std::string> header = {
      "Optimizer will attempt to re-order the joins to a more optimal order",
      "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the optimizer to "
      "leave the joins in their declared order",
      ""};
  {
    // small drives: the join reads big's index, as good as before.
    TDataQuery& query = Plan("SELECT * FROM big JOIN small ON big.K = small.K");
    // The columns stay in FROM order, big before small, although small now drives.
    EXPECT_EQ(Run(query), rows);
    EXPECT_EQ(query.MasterSourceTable()->AliasName(), "small");
    EXPECT_TRUE(HasLines({"Join Ordering", std::string(13, '-'), ""})) << PlanText();
    EXPECT_TRUE(HasLines(header)) << PlanText();
    EXPECT_TRUE(HasLines({"", "Optimized Join Ordering", std::string(23, '-'), ""})) << PlanText();
    EXPECT_EQ(query.WriteJoinPlan(),
              "The driver table is the small table (small)\r\n\r\nThe small table (small) is "
              "joined to the big table (big) with the INNER JOIN expression:\r\n\r\nsmall.K = "
              "big.K");
    delete FStatement;
    FStatement = nullptr;
  }
  {
    // smallidx would drive a join that no index answers: the declared order stays.
    TDataQuery& query = Plan("SELECT * FROM bigplain JOIN smallidx ON bigplain.K = smallidx.K");
    EXPECT_EQ(Run(query), (std::vector<std::string>{"3|s|1; 3|x|N; ", "5|s|1; 5|y|N; "}));
    // bigplain has no index on K, so turning this join would lose the one smallidx offers.
    EXPECT_EQ(query.MasterSourceTable()->AliasName(), "bigplain");
    EXPECT_TRUE(
        HasLines({"The joins are already in optimal order and cannot be optimized any "
                  "further",
                  ""}))
        << PlanText();
    delete FStatement;
    FStatement = nullptr;
  }
  {
    TDataQuery& query = Plan("SELECT * FROM big JOIN small ON big.K = small.K NOJOINOPTIMIZE");
    EXPECT_EQ(Run(query), rows);
    EXPECT_EQ(query.MasterSourceTable()->AliasName(), "big");
    EXPECT_TRUE(
        HasLines({"The joins have not been attempted to be optimized due to the "
                  "inclusion of the NOJOINOPTIMIZE clause",
                  ""}))
        << PlanText();
    // Without an attempt at reordering, its opening line must be missing from the plan as well.
    EXPECT_FALSE(HasLines({header[0]}));
    delete FStatement;
    FStatement = nullptr;
  }
  {
    // A part only a row scan can test stays with small: nothing is reordered.
    TDataQuery& query =
        Plan("SELECT * FROM big JOIN small ON big.K = small.K AND big.K + small.K = 6");
    // Of the two joined rows, 3 + 3 = 6 passes and 5 + 5 = 10 does not.
    EXPECT_EQ(Run(query), (std::vector<std::string>{"3|s|1; 3|x|N; "}));
    EXPECT_EQ(query.MasterSourceTable()->AliasName(), "big");
    EXPECT_TRUE(
        HasLines({"The joins are already in optimal order and cannot be optimized any "
                  "further",
                  ""}))
        << PlanText();
  }
}

// a.K = 1 leaves one row of a, so the join needs a single row of b, while filtering b by S without
// an index would go through all 40 rows to keep them all. With a cost above zero already set, that
// condition moves to the row test; compare the first test, where an equally unoptimised filter
// stays.
TEST_F(WhereJoinEdgesTest, DearUnoptimisedConditionIsTestedRowByRow) {
  MakeJoinTable("a", Numbered(40), 6, true);
  MakeJoinTable("b", Numbered(40));
  TDataQuery& query = Plan("SELECT * FROM a, b WHERE a.K = b.K AND a.K = 1 AND b.S = 's'");
  EXPECT_EQ(Run(query), (std::vector<std::string>{"1|s|1; 1|s|1; "}));
  EXPECT_GT(query.TotalWhereCost(), 0);
  EXPECT_NE(ExpTokensToText(query.TempScanExpressionTokens()), "") << PlanText();
  EXPECT_TRUE(HasLines({"The expression:", "", "b.S = 's'", "",
                        "is UN-OPTIMIZED and will be applied to each candidate row in the b table "
                        "(b) as the result set is generated",
                        ""}))
      << PlanText();
}

// UPDATE and DELETE read from their target: it stays the driver, and a WHERE comparison that
// would join it to a table already joined elsewhere turns that table's tree around instead.
TEST_F(WhereJoinEdgesTest, ChangesKeepTheirTargetAsDriver) {
  // In the first case c's row 2 matches a's row 2 and two rows of b, which gives two rows. Run
  // steps the rows and carries out no change: after two statements that set K to 1, the DELETE
  // case still finds a single row with K 1.
  MakeJoinTable("a", {KRow(1, "a", 1.0), KRow(2, "b", 1.0)});
  MakeJoinTable("b", {KRow(1, "a", 1.0), KRow(2, "b", 1.0), KRow(2, "c", 1.0)});
  MakeJoinTable("c", {KRow(2, "x", 1.0)});
  struct TCase {
    std::string Text;
    std::vector<std::string> Rows;
  };
  const std::vector<TCase> cases = {
      {"UPDATE a SET K = 1 FROM a, b, c WHERE b.K = c.K AND a.K = c.K",
       {"2|b|1; 2|b|1; 2|x|1; ", "2|b|1; 2|c|1; 2|x|1; "}},
      {"UPDATE a SET K = 1 FROM a JOIN b ON a.K = b.K WHERE b.S = 'a'", {"1|a|1; 1|a|1; "}},
      {"DELETE FROM a WHERE a.K = 1", {"1|a|1; "}},
  };
  for (const TCase& c : cases) {
    TDataQuery& query = Plan(c.Text);
    EXPECT_EQ(Run(query), c.Rows) << c.Text;
    EXPECT_EQ(query.MasterSourceTable()->AliasName(), "a") << c.Text;
    delete FStatement;
    FStatement = nullptr;
  }
}

}  // namespace
}  // namespace zeltim::test
