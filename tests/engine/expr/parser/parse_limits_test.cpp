// Hostile texts: deep nesting, long chains, long lists and CASE copies fail with the parse
// error at the limit, at once and without exhausting stack or memory; texts at each limit
// parse.
#include "engine/expr/parser/parse_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "tests/engine/expr/parser/parse_harness.h"

namespace zeltim {
namespace {

using test::ALL_OPTIONS;
using test::TParseRun;

std::string Repeat(const std::string& Text, int Count) {
  std::string result;
  result.reserve(Text.size() * size_t(Count));
  for (int i = 0; i < Count; ++i) result += Text;
  return result;
}

// "1 + 1 + ... + 1" of Terms terms: a tree as deep as it is long.
std::string Chain(int Terms) { return "1" + Repeat("+1", Terms - 1); }

int32_t Depth(const TExpToken* Node) {
  if (Node == nullptr) return 0;
  int32_t deepest = std::max(Depth(Node->LeftExpToken()), Depth(Node->RightExpToken()));
  for (const TExpToken* argument : Node->ArgumentExpTokens()) {
    deepest = std::max(deepest, Depth(argument));
  }
  return deepest + 1;
}

void ExpectInvalidAt(TParseRun& Run, const std::string& Text, const std::string& Found,
                     int32_t Column) {
  const test::TParseError error = Run.Error(Text, ALL_OPTIONS);
  EXPECT_EQ(error.Code, ZELTIM_SQLPARSE);
  EXPECT_EQ(error.Message, "Invalid expression " + Found + " found  in SQL statement");
  EXPECT_EQ(error.Column, Column);
}

TEST(ExpressionLimits, NestedGroups) {
  TParseRun run;
  const int limit = MAX_PARSE_NESTING;
  // Parentheses, argument lists and CASE forms all count as groups; the first beyond the
  // limit is named at its "(" or its word.
  struct TGroup {
    std::string Open, Close, Found;
    int32_t Column;  // of the first group beyond the limit
  };
  const TGroup groups[] = {{"(", ")", "(", limit + 1},
                           {"ABS(", ")", "(", 4 * limit + 4},
                           {"CASE WHEN ", " THEN 1 END", "CASE", 10 * limit + 1}};
  for (const TGroup& group : groups) {
    SCOPED_TRACE(group.Open);
    TExpTokenGuard tree(
        run.Parse(Repeat(group.Open, limit) + "x" + Repeat(group.Close, limit), ALL_OPTIONS));
    EXPECT_NE(tree.Get(), nullptr);
    ExpectInvalidAt(run, Repeat(group.Open, limit + 1) + "x" + Repeat(group.Close, limit + 1),
                    group.Found, group.Column);
    EXPECT_EQ(run.Parser().NestingDepth(), 0);
  }
  // A megabyte of "(" fails at the first group beyond the limit.
  ExpectInvalidAt(run, std::string(1 << 20, '('), "(", limit + 1);
  // An IN list and a sub-select are groups too.
  ExpectInvalidAt(run, Repeat("(", limit - 1) + "x IN (SELECT a FROM t)", "SELECT", limit + 6);
  EXPECT_EQ(run.Parser().NestingDepth(), 0);
}

TEST(ExpressionLimits, TreeDepth) {
  TParseRun run;
  TExpTokenGuard tree(run.Parse(Chain(MAX_TREE_DEPTH), ALL_OPTIONS));
  EXPECT_EQ(Depth(tree.Get()), MAX_TREE_DEPTH);
  // The next operator would make the tree one level deeper: refused there.
  ExpectInvalidAt(run, Chain(MAX_TREE_DEPTH + 1), "+", 2 * MAX_TREE_DEPTH);
  ExpectInvalidAt(run, Chain(100000), "+", 2 * MAX_TREE_DEPTH);
  // Depth adds up across groups: each -(inner+1+1+1+1+1) is six levels deeper than inner.
  auto nested = [](int Groups) {
    return Repeat("-(", Groups) + "1" + Repeat("+1+1+1+1+1)", Groups);
  };
  tree.Reset(run.Parse(nested(170), ALL_OPTIONS));
  EXPECT_EQ(Depth(tree.Get()), 1 + 6 * 170);
  tree.Reset(nullptr);
  const test::TParseError error = run.Error(nested(200), ALL_OPTIONS);
  EXPECT_EQ(error.Code, ZELTIM_SQLPARSE);
  EXPECT_EQ(error.Message.rfind("Invalid expression", 0), 0u);
}

TEST(ExpressionLimits, NodesPerText) {
  TParseRun run;
  // x, the IN node and the members.
  const int members = MAX_PARSE_NODES - 2;
  TExpTokenGuard tree(run.Parse("x IN (1" + Repeat(",1", members - 1) + ")", ALL_OPTIONS));
  EXPECT_EQ(tree->ArgumentCount(), members + 1);
  EXPECT_EQ(run.Parser().NodeCount(), MAX_PARSE_NODES);
  tree.Reset(nullptr);
  // The member beyond the limit is named.
  const int32_t column = 7 + 2 * members;
  ExpectInvalidAt(run, "x IN (1" + Repeat(",1", members) + ")", "1", column);
  ExpectInvalidAt(run, "x IN (1" + Repeat(",1", 100000) + ")", "1", column);
}

// The copies of a CASE operand count against the node limit before they are made.
TEST(ExpressionLimits, CaseCopies) {
  TParseRun run;
  // CASE and its two lists, the operand (2 nodes), per WHEN the equality, the copy (2),
  // the value and the result, and the NULL result: 6 + 5 per WHEN.
  const int whens = (MAX_PARSE_NODES - 6) / 5;
  const std::string when = " WHEN 1 THEN 1";
  TExpTokenGuard tree(run.Parse("CASE -x" + Repeat(when, whens) + " END", ALL_OPTIONS));
  EXPECT_EQ(run.Parser().NodeCount(), MAX_PARSE_NODES);
  tree.Reset(nullptr);
  ExpectInvalidAt(run, "CASE -x" + Repeat(when, whens + 1) + " END", "WHEN",
                  8 + int32_t(when.size()) * whens + 1);
  // A large operand and many WHENs fail after the first few copies.
  const std::string operand = "x IN (1" + Repeat(",1", 30000) + ")";
  const test::TParseError error =
      run.Error("CASE " + operand + Repeat(when, 100000) + " END", ALL_OPTIONS);
  EXPECT_EQ(error.Message, "Invalid expression WHEN found  in SQL statement");
  EXPECT_EQ(error.Column, 5 + int32_t(operand.size()) + 2 + int32_t(when.size()));
}

}  // namespace
}  // namespace zeltim
