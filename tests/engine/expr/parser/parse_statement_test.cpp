// The parser under an SQL statement: parameter markers on the statement's list, sub-selects
// as sub-queries of the query in context, and what a failed parse leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/expr/tree/exp_token_text.h"
#include "tests/engine/expr/parser/parse_harness.h"

namespace zeltim {
namespace {

using test::ALL_OPTIONS;
using test::TParseRun;

// The markers of a tree in order of appearance.
void CollectMarkers(TExpToken* Node, std::vector<TExpToken*>& Markers) {
  if (Node == nullptr) return;
  if (Node->TokenType() == etCONST && Node->TokenLiteral() == "?") Markers.push_back(Node);
  CollectMarkers(Node->LeftExpToken(), Markers);
  CollectMarkers(Node->RightExpToken(), Markers);
  for (TExpToken* argument : Node->ArgumentExpTokens()) CollectMarkers(argument, Markers);
}

TEST(ExpressionStatement, ParameterMarkersInOrder) {
  TParseRun run;
  TExpTokenGuard first(run.Parse("a = ? AND b IN (?, ? + 1)", ALL_OPTIONS));
  TExpTokenGuard second(run.Parse("CASE WHEN ? THEN ? END", ALL_OPTIONS));
  std::vector<TExpToken*> markers;
  CollectMarkers(first.Get(), markers);
  CollectMarkers(second.Get(), markers);
  ASSERT_EQ(markers.size(), 5u);
  EXPECT_EQ(run.Statement().ConstantParameters(), markers);
  for (TExpToken* marker : markers) {
    EXPECT_TRUE(marker->IsNull());
    EXPECT_EQ(marker->DataType(), 0);
  }
}

// A failed parse frees its markers and takes them off the list again; those of earlier
// parses stay.
TEST(ExpressionStatement, FailedParseCutsTheMarkersBack) {
  TParseRun run;
  TExpTokenGuard kept(run.Parse("?", ALL_OPTIONS));
  const std::vector<TExpToken*> before = run.Statement().ConstantParameters();
  for (const char* text : {"? + ? +", "UPPER(?, ?)", "CASE WHEN ? THEN ? WHEN", "x IN (?, ?"}) {
    EXPECT_NE(run.Error(text, ALL_OPTIONS).Code, 0) << text;
    EXPECT_EQ(run.Statement().ConstantParameters(), before) << text;
  }
  // A "?" in a simple CASE operand is refused before anything is registered.
  EXPECT_EQ(run.Show("CASE ? WHEN ? THEN 1 END", ALL_OPTIONS),
            "error: Invalid expression ? found  in SQL statement");
  EXPECT_EQ(run.Statement().ConstantParameters(), before);
  EXPECT_EQ(run.Show("CASE a WHEN ? THEN ? END", ALL_OPTIONS),
            "CASE(WHENS((= a ?)),RESULTS(?,NULL))");
  EXPECT_EQ(run.Statement().ConstantParameters().size(), 3u);
}

TEST(ExpressionStatement, SubSelectBecomesASubQuery) {
  TParseRun run;
  TExpTokenGuard tree(
      run.Parse("x NOT IN (SELECT b FROM t WHERE (c) IN (1, 2)) AND y = 2", ALL_OPTIONS));
  EXPECT_EQ(test::Show(tree.Get()),
            "(AND NOTSUBIN(x,{SELECT b FROM t WHERE (c) IN (1, 2)}) (= y 2))");
  ASSERT_EQ(run.Query().SubQueryCount(), 1u);
  TDataQuery* sub = run.Query().SubQuery(0);
  EXPECT_EQ(sub->ParentQuery(), &run.Query());
  EXPECT_EQ(sub->QueryStatement(), &run.Statement());
  EXPECT_TRUE(sub->WantLiveResult());
  EXPECT_EQ(sub->SubSelectType(), TSubSelectType::stSubSelect);
  EXPECT_EQ(sub->StatementText(), "SELECT b FROM t WHERE (c) IN (1, 2)");
  TExpToken* in = tree->LeftExpToken();
  EXPECT_EQ(in->GetArgumentExpToken(1)->SourceObject(), sub->AsSourceObject());
  EXPECT_EQ(TDataQuery::FromSourceObject(in->GetArgumentExpToken(1)->SourceObject()), sub);
  // Nodes outside the sub-select belong to the query in context, which is back in place.
  EXPECT_EQ(in->SourceObject(), run.Query().AsSourceObject());
  EXPECT_EQ(tree->RightExpToken()->SourceObject(), run.Query().AsSourceObject());
  EXPECT_EQ(run.Parser().QueryContext(), &run.Query());
  EXPECT_EQ(run.Parser().ObjectContext(), run.Query().AsSourceObject());
  EXPECT_EQ(ExpTokensToText(in), "x NOT IN (SELECT b FROM t WHERE (c) IN (1, 2))");
}

TEST(ExpressionStatement, FailedSubSelectRestoresTheContext) {
  TParseRun run;
  EXPECT_EQ(run.Show("x IN (SELECT 'abc", ALL_OPTIONS),
            "error: Expected ' but instead found 'ab in SQL statement");
  EXPECT_EQ(run.Parser().QueryContext(), &run.Query());
  EXPECT_EQ(run.Parser().ObjectContext(), run.Query().AsSourceObject());
  // The sub-query stays with the query that owns it; the statement frees both.
  EXPECT_EQ(run.Query().SubQueryCount(), 1u);
  EXPECT_EQ(run.Show("x IN (SELECT a FROM t", ALL_OPTIONS), "error: Missing ) in SQL statement");
  EXPECT_EQ(run.Parser().QueryContext(), &run.Query());
}

// Only a statement can make a sub-query and only a query can own one; anything else is
// refused at SELECT as if sub-selects were not allowed.
TEST(ExpressionStatement, SubSelectNeedsAStatementAndAQuery) {
  const std::string refused = "error: Invalid expression SELECT found  in ";
  TParseRun filter(test::FILTER_SET_UP);
  EXPECT_EQ(filter.Show("x IN (SELECT a FROM t)", ALL_OPTIONS), refused + "filter expression");

  TParseRun run;
  int cursor = 0;
  run.Parser().SetObjectContext(static_cast<void*>(&cursor));
  EXPECT_EQ(run.Parser().QueryContext(), nullptr);
  EXPECT_EQ(run.Show("x IN (SELECT a FROM t)", ALL_OPTIONS), refused + "SQL statement");
  run.Parser().SetObjectContext(nullptr);
  EXPECT_EQ(run.Show("x IN (SELECT a FROM t)", ALL_OPTIONS), refused + "SQL statement");
  EXPECT_EQ(run.Query().SubQueryCount(), 0u);

  // A parser owned by a cursor registers no markers.
  EXPECT_EQ(filter.Show("? + 1", ALL_OPTIONS), "(+ ? 1)");
}

}  // namespace
}  // namespace zeltim
