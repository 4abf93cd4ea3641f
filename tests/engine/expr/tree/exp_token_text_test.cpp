/*
 * Checks the text written for expression trees, above all where parentheses are needed for the
 * parser to read the same tree again. Small helpers build the trees by hand, without the parser,
 * so any shape can be given, even one that plain text would not produce. A table pairs each tree
 * with its exact text, spaces included, and a separate test covers CAST, whose type text comes
 * from the node's data type, subtype and size.
 */
#include "engine/expr/tree/exp_token_text.h"

#include <gtest/gtest.h>

#include "engine/expr/tree/exp_token_tree.h"
#include "tests/engine/expr/tree/exp_tree_builder.h"

namespace zeltim {
namespace {

using test::Binary;
using test::Const;
using test::Field;
using test::Node;
using test::Unary;
using test::WithArguments;

// These helpers keep operator and literal in step and shorten the table. They nest in the shape of
// the tree: Sub(Sub(a, b), c) is a - b - c, while Sub(a, Sub(b, c)) needs parentheses.
TExpToken* Eq(TExpToken* L, TExpToken* R) { return Binary(eoEQ, "=", L, R); }
TExpToken* Add(TExpToken* L, TExpToken* R) { return Binary(eoADD, "+", L, R); }
TExpToken* Sub(TExpToken* L, TExpToken* R) { return Binary(eoSUB, "-", L, R); }
TExpToken* Mul(TExpToken* L, TExpToken* R) { return Binary(eoMUL, "*", L, R); }
TExpToken* And(TExpToken* L, TExpToken* R) { return Binary(eoAND, "AND", L, R); }
TExpToken* Or(TExpToken* L, TExpToken* R) { return Binary(eoOR, "OR", L, R); }
TExpToken* Not(TExpToken* E) { return Unary(eoNOT, "NOT", E); }
// A sign is a node of its own: Minus(Const("5")) has two nodes and is written -5, while the single
// constant "-5" under another Minus becomes -(-5).
TExpToken* Minus(TExpToken* E) { return Unary(eoMINUS, "-", E); }

TEST(ExpTokensToText, WritesTreesBackAsTheParserReadsThem) {
  // The trees are allocated when the table is built and freed one by one in the loop, so a tree
  // may appear in one row only.
  struct Case {
    TExpToken* Tree;
    const char* Text;
  };
  // Parentheses depend on the place as well as the operator: IF writes a comparison as its first
  // argument bare, ABS puts it in parentheses, and ROUND does so with a sum in the second argument
  // but not in the first. An empty argument slot still gets its comma, as in SUBSTRING(s,2,).
  const Case cases[] = {
      {nullptr, ""},
      // Texts that read back as they are keep their form.
      {Or(And(Eq(Field("a"), Const("1")), Eq(Field("b"), Const("2"))), Eq(Field("c"), Const("3"))),
       "a = 1 AND b = 2 OR c = 3"},
      {Add(Const("1"), Mul(Const("2"), Const("3"))), "1 + 2 * 3"},
      {Sub(Sub(Field("a"), Field("b")), Field("c")), "a - b - c"},
      {Mul(Minus(Field("x")), Const("2")), "-x * 2"},
      {Minus(Const("5")), "-5"},
      {And(Not(Eq(Field("a"), Const("1"))), Field("b")), "NOT a = 1 AND b"},
      {Sub(Field("a"), Minus(Const("5"))), "a - -5"},
      // Operands the parser would read elsewhere go in parentheses.
      {And(Or(Field("a"), Field("b")), Field("c")), "(a OR b) AND c"},
      {Or(Field("a"), Or(Field("b"), Field("c"))), "a OR (b OR c)"},
      {Sub(Field("a"), Sub(Field("b"), Field("c"))), "a - (b - c)"},
      {Mul(Add(Field("a"), Field("b")), Field("c")), "(a + b) * c"},
      {Eq(Eq(Field("a"), Field("b")), Field("c")), "(a = b) = c"},
      {Not(And(Field("a"), Field("b"))), "NOT (a AND b)"},
      {Not(Not(Field("a"))), "NOT (NOT a)"},
      // A sign stands before its operand's whole text.
      {Minus(Add(Field("a"), Field("b"))), "-(a + b)"},
      {Minus(Minus(Field("a"))), "-(-a)"},
      {Minus(Const("-5")), "-(-5)"},
      {Minus(WithArguments(etFUNC, eoUPPER, "UPPER", {Field("s")})), "-UPPER(s)"},
      {WithArguments(etFUNC, eoABS, "ABS", {Eq(Field("a"), Field("b"))}), "ABS((a = b))"},
      {WithArguments(etFUNC, eoIF, "IF", {Eq(Field("a"), Const("1")), Field("b"), Field("c")}),
       "IF(a = 1,b,c)"},
      {WithArguments(etFUNC, eoROUND, "ROUND",
                     {Add(Field("x"), Field("y")), Add(Const("1"), Const("1"))}),
       "ROUND(x + y,(1 + 1))"},
      // The documented forms of predicates and functions.
      {WithArguments(etEXTBINARY, eoNOTIN, "NOT IN", {Field("x"), Const("1"), Const("2")}),
       "x NOT IN (1 , 2)"},
      {WithArguments(etEXTBINARY, eoBETWEEN, "BETWEEN", {Field("x"), Const("1"), Const("9")}),
       "x BETWEEN 1 AND 9"},
      {WithArguments(etEXTBINARY, eoBETWEEN, "BETWEEN",
                     {Add(Field("x"), Const("1")), Const("1"), And(Field("p"), Field("q"))}),
       "x + 1 BETWEEN 1 AND (p AND q)"},
      {WithArguments(etEXTBINARY, eoLIKE, "LIKE", {Field("x"), Const("'a%'"), Const("'!'")}),
       "x LIKE 'a%' '!'"},
      {WithArguments(etEXTBINARY, eoSUBIN, "IN", {Field("x"), Field("SELECT a FROM t")}),
       "x IN (SELECT a FROM t)"},
      {WithArguments(etFUNC, eoEXTRACTYEAR, "EXTRACT", {Field("d")}), "EXTRACT(YEAR,d)"},
      {WithArguments(etFUNC, eoEXTRACTMSECOND, "EXTRACT", {Field("d")}), "EXTRACT(MSECOND,d)"},
      {WithArguments(etFUNC, eoTRIMLEADING, "TRIM", {Const("'x'"), Field("s")}),
       "TRIM(LEADING 'x',s)"},
      {WithArguments(etFUNC, eoSUBSTRING, "SUBSTRING", {Field("s"), Const("2"), nullptr}),
       "SUBSTRING(s,2,)"},
      {Node(etFIELD, eoNOTDEFINED, "t.Name"), "t.Name"},
  };
  for (const Case& c : cases) {
    // Takes over the tree of the row, so it is freed at the end of each turn, even when the check
    // fails; the null tree of the first row is fine too.
    TExpTokenGuard tree(c.Tree);
    EXPECT_EQ(ExpTokensToText(c.Tree), c.Text);
  }
}

TEST(ExpTokensToText, CastWritesTheTypeText) {
  TExpTokenGuard cast(WithArguments(etFUNC, eoCAST, "CAST", {Field("a")}));
  cast->SetDataType(1);
  cast->SetSubType(31);
  // The size includes the closing zero, so 11 is written as CHAR(10).
  cast->SetDataSize(11);
  EXPECT_EQ(ExpTokensToText(cast.Get()), "CAST(a,CHAR(10))");
}

}  // namespace
}  // namespace zeltim
