// Queries nested in a statement: each keeps its own text (a parenthesised one without its
// parentheses) and is the parser's object context while it is parsed, also the SELECT of an
// INSERT; the enclosing context comes back after it, also when it fails. The "?" markers
// count in text order through every level, and nothing after a ";" is read.
#include <gtest/gtest.h>

#include "engine/expr/tree/exp_token_text.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "tests/engine/sql/parser/sql_parse_fixture.h"

namespace zeltim::test {
namespace {

TEST(SqlParseNested, EveryQueryKeepsItsOwnText) {
  TSqlParse parse;
  parse.Parse(
      "SELECT a FROM t WHERE x IN (SELECT b FROM u WHERE y IN (SELECT c FROM v)) "
      "UNION ( SELECT d FROM w ) ORDER BY 1");
  TDataQuery& top = parse.Query();
  EXPECT_EQ(top.StatementText(),
            "SELECT a FROM t WHERE x IN (SELECT b FROM u WHERE y IN (SELECT c FROM v)) UNION ( "
            "SELECT d FROM w ) ORDER BY 1");
  ASSERT_EQ(top.SubQueryCount(), 1u);
  TDataQuery& sub = *top.SubQuery(0);
  EXPECT_EQ(sub.StatementText(), "SELECT b FROM u WHERE y IN (SELECT c FROM v)");
  ASSERT_EQ(sub.SubQueryCount(), 1u);
  EXPECT_EQ(sub.SubQuery(0)->StatementText(), "SELECT c FROM v");
  EXPECT_EQ(sub.SubQuery(0)->ParentQuery(), &sub);
  ASSERT_EQ(top.MergeQueryCount(), 1u);
  EXPECT_EQ(top.MergeQuery(0)->StatementText(), "SELECT d FROM w");
  EXPECT_EQ(top.MergeQuery(0)->ParentQuery(), &top);
  // The IN node's text is its sub-select's own.
  EXPECT_EQ(ExpTokensToText(top.WhereExpressionTokens()),
            "x IN (SELECT b FROM u WHERE y IN (SELECT c FROM v))");
}

TEST(SqlParseNested, TheSelectOfAnInsertIsTheContextOfItsNodes) {
  TSqlParse parse;
  parse.Parse("INSERT INTO t SELECT a FROM u WHERE b IN (SELECT c FROM v) AND d = ?");
  TDataQuery& insert = parse.Query();
  ASSERT_EQ(insert.SubQueryCount(), 1u);
  TDataQuery& select = *insert.SubQuery(0);
  EXPECT_EQ(select.SubSelectType(), TSubSelectType::stInsertSelect);
  EXPECT_EQ(select.ResultFields()[0]->ExpressionTokens()->SourceObject(), select.AsSourceObject());
  TExpToken* where = select.WhereExpressionTokens();
  ASSERT_NE(where, nullptr);
  EXPECT_EQ(where->SourceObject(), select.AsSourceObject());
  // Its sub-select belongs to it, not to the INSERT.
  ASSERT_EQ(select.SubQueryCount(), 1u);
  EXPECT_EQ(select.SubQuery(0)->ParentQuery(), &select);
  ASSERT_EQ(parse.Statement().ConstantParameters().size(), 1u);
  EXPECT_EQ(parse.Statement().ConstantParameters()[0]->SourceObject(), select.AsSourceObject());
  EXPECT_EQ(parse.Statement().ExpressionParser().QueryContext(), &insert);
}

TEST(SqlParseNested, AFailingNestedQueryRestoresTheContexts) {
  for (const char* text : {"INSERT INTO t SELECT a FROM u WHERE b =",
                           "SELECT a FROM t UNION SELECT b FROM u WHERE x IN (SELECT c FROM",
                           "INSERT INTO t (SELECT a FROM u"}) {
    TSqlParse parse;
    EXPECT_NE(parse.Show(text).find("error 11949"), std::string::npos) << text;
    TExpressionParser& parser = parse.Statement().ExpressionParser();
    EXPECT_EQ(parser.QueryContext(), &parse.Query()) << text;
    EXPECT_EQ(parser.NestingDepth(), 0) << text;
    // The statement's own context, which its dispatch set.
    EXPECT_EQ(parser.ErrorContext(), parse.Query().QueryType() == qtInsert ? "INSERT SQL statement"
                                                                           : "SELECT SQL statement")
        << text;
    EXPECT_EQ(parse.Statement().ExpressionVerifier().ErrorContext(), parser.ErrorContext());
  }
}

TEST(SqlParseNested, MarkersCountInTextOrderThroughEveryLevel) {
  EXPECT_EQ(ShowSql("SELECT a FROM t JOIN u ON u.a = ? WHERE b = ? AND c IN (SELECT d FROM v "
                    "WHERE e = ?) UNION SELECT f FROM w WHERE g = ?"),
            "SELECT \"SELECT a FROM t JOIN u ON u.a = ? WHERE b = ? AND c IN (SELECT d FROM v "
            "WHERE e = ?) UNION SELECT f FROM w WHERE g = ?\" joined tables=[t t #1 @1:15, u u "
            "#2 @1:22] join=inner u (u.a = ?) columns=[a] where=(b = ? AND c IN (SELECT d FROM v "
            "WHERE e = ?)) sub{SELECT \"SELECT d FROM v WHERE e = ?\" in-select ordered "
            "auto-ordered live tables=[v v #1 @1:71] columns=[d] where=(e = ?) order=[#1]} "
            "merge{SELECT \"SELECT f FROM w WHERE g = ?\" union live tables=[w w #1 @1:106] "
            "columns=[f] where=(g = ?)} params=[1:33, 1:45, 1:83, 1:118]");
}

// COMMIT follows an INSERT's SELECT, its operands included, so it is no correlation name.
TEST(SqlParseNested, CommitEndsTheTablesOfAnInsertsSelect) {
  EXPECT_EQ(ShowSql("INSERT INTO t SELECT a FROM u UNION SELECT b FROM v COMMIT FLUSH"),
            "INSERT \"INSERT INTO t SELECT a FROM u UNION SELECT b FROM v COMMIT FLUSH\" live "
            "flush tables=[t t #1 @1:13] set=[*] sub{SELECT \"SELECT a FROM u UNION SELECT b FROM "
            "v\" insert-select live tables=[u u #1 @1:29] columns=[a] merge{SELECT \"SELECT b FROM "
            "v\" union live tables=[v v #1 @1:51] columns=[b]}}");
  // Elsewhere COMMIT names the table.
  EXPECT_NE(ShowSql("SELECT a FROM u COMMIT").find("tables=[u COMMIT #1 @1:15]"),
            std::string::npos);
}

TEST(SqlParseNested, NothingAfterTheSemicolonIsRead) {
  EXPECT_EQ(ShowSql("DELETE FROM t; 'unclosed [name"),
            "DELETE \"DELETE FROM t\" live tables=[t t #1 @1:13]");
  // An IN sub-select ends at its ")" and is ordered by its first column.
  EXPECT_EQ(ShowSql("SELECT * FROM t WHERE a IN (SELECT b FROM u ORDER BY b DESC)"),
            "SELECT \"SELECT * FROM t WHERE a IN (SELECT b FROM u ORDER BY b DESC)\" all-columns "
            "tables=[t t #1 @1:15] columns=[*] where=(a IN (SELECT b FROM u ORDER BY b DESC)) "
            "sub{SELECT \"SELECT b FROM u ORDER BY b DESC\" in-select ordered live tables=[u u #1 "
            "@1:43] columns=[b] order=[b desc]}");
}

}  // namespace
}  // namespace zeltim::test
