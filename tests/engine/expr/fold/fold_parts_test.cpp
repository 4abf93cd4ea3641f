// The pieces under the prepared copy: conversion of constants with its exactness verdict,
// trailing wildcard patterns, the tree reshaping routines and the tree predicates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/expr/fold/constant_conversion.h"
#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/fold/tree_reshaping.h"
#include "engine/expr/fold/wildcard_patterns.h"
#include "engine/storage/text/like_match.h"
#include "tests/engine/expr/fold/fold_harness.h"

namespace zeltim::test {
namespace {

// Source is a plain function pointer, so the lambdas in the table cannot capture anything.
// Expected holds what ReadBack returns for DestType, and it is not looked at when Converted is
// false.
struct TConversionCase {
  const char* Name;
  TNode (*Source)();
  uint8_t DestType;
  uint8_t DestDecimals;
  bool Converted;
  bool Invalid;
  long double Expected;  // integers, doubles, currency counts, days or milliseconds
};

// Takes exactly TypeSize bytes from the raw buffer into a fresh node, so the harness readers can
// decode them. A Timestamp is read as a real count of milliseconds. Date and Boolean fall to the
// default branch and are read as whole numbers. A BCD comes back as its count of ten-thousandths,
// so 19.99 reads as 199900.
long double ReadBack(uint8_t DataType, const uint8_t* Value) {
  TExpToken node;
  node.SetDataType(DataType);
  node.SetDataSize(TypeSize(DataType));
  std::memcpy(node.Value(), Value, size_t(TypeSize(DataType)));
  switch (DataType) {
    case dtFloat:
    case dtTimestamp:
      return RealOf(node);
    case dtBCD:
      return CurrencyOf(node);
    default:
      return WholeOf(node);
  }
}

TEST(ConvertConstantValue, ConvertsAndJudgesExactness) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Static because a lambda without captures can still name a static local, while it could not
  // read the ordinary local nan at run time.
  static double nanValue;
  nanValue = nan;
  // Converted and Invalid are separate answers. 40000 into a SmallInt is converted, writes 32767
  // and is flagged, so a caller that looks at the return value alone would take the clamped number
  // for the constant. Exactness also depends on the target type: any non-zero number becomes
  // Boolean 1 unflagged (65536 gives 1), yet Boolean 1 into an Integer is flagged although the
  // number is the same. For BCD the destination decimals decide: 19.99 fits two places, while
  // 19.995 is written as 20.00 and flagged.
  const TConversionCase cases[] = {
      {"integer to SmallInt", [] { return Whole(dtInteger, -7); }, dtSmallInt, 0, true, false, -7},
      {"clamped high", [] { return Whole(dtInteger, 40000); }, dtSmallInt, 0, true, true, 32767},
      {"clamped to Word", [] { return Whole(dtInteger, -1); }, dtWord, 0, true, true, 0},
      {"Word above SmallInt", [] { return Whole(dtWord, 65535); }, dtSmallInt, 0, true, true,
       32767},
      {"LargeInt to Integer", [] { return Whole(dtLargeInt, int64_t(1) << 40); }, dtInteger, 0,
       true, true, 2147483647},
      {"fraction dropped", [] { return Real(dtFloat, 2.7); }, dtInteger, 0, true, true, 2},
      {"negative truncated", [] { return Real(dtFloat, -2.7); }, dtInteger, 0, true, true, -2},
      {"whole double", [] { return Real(dtFloat, 2.0); }, dtInteger, 0, true, false, 2},
      {"NaN", [] { return Real(dtFloat, nanValue); }, dtLargeInt, 0, true, true, 0},
      {"past LargeInt", [] { return Real(dtFloat, 1e300); }, dtLargeInt, 0, true, true,
       9223372036854775807.0L},
      {"2^63 exactly", [] { return Real(dtFloat, 9223372036854775808.0); }, dtLargeInt, 0, true,
       true, 9223372036854775807.0L},
      {"BCD whole", [] { return Currency(30000); }, dtInteger, 0, true, false, 3},
      {"BCD fraction", [] { return Currency(25000); }, dtInteger, 0, true, true, 2},
      {"Boolean as number", [] { return Whole(dtBoolean, 1); }, dtInteger, 0, true, true, 1},
      {"number as Boolean", [] { return Whole(dtInteger, 65536); }, dtBoolean, 0, true, false, 1},
      {"zero as Boolean", [] { return Whole(dtLargeInt, 0); }, dtBoolean, 0, true, false, 0},
      {"2^53 + 1 to Float", [] { return Whole(dtLargeInt, (int64_t(1) << 53) + 1); }, dtFloat, 0,
       true, true, 9007199254740992.0},
      {"2^53 to Float", [] { return Whole(dtLargeInt, int64_t(1) << 53); }, dtFloat, 0, true, false,
       9007199254740992.0},
      {"BCD half to Float", [] { return Currency(5000); }, dtFloat, 0, true, false, 0.5},
      {"BCD tenth to Float", [] { return Currency(1000); }, dtFloat, 0, true, true, 0.1},
      {"integer to BCD", [] { return Whole(dtInteger, -12); }, dtBCD, 2, true, false, -120000},
      {"integer past BCD", [] { return Whole(dtLargeInt, int64_t(1) << 62); }, dtBCD, 4, true, true,
       9223372036854775807.0L},
      {"decimal literal", [] { return Real(dtFloat, 19.99); }, dtBCD, 2, true, false, 199900},
      {"past the places", [] { return Real(dtFloat, 19.995); }, dtBCD, 2, true, true, 200000},
      {"binary fraction", [] { return Real(dtFloat, 0.125); }, dtBCD, 4, true, false, 1250},
      {"half to even", [] { return Real(dtFloat, 0.03125); }, dtBCD, 4, true, true, 312},
      {"Float past BCD", [] { return Real(dtFloat, 1e18); }, dtBCD, 4, true, true,
       9223372036854775807.0L},
      {"NaN to BCD", [] { return Real(dtFloat, nanValue); }, dtBCD, 4, true, true, 0},
      {"midnight to Date", [] { return DateTimeValue(dtTimestamp, "2020-01-05 00:00"); }, dtDate, 0,
       true, false, 737429},
      {"10:00 to Date", [] { return DateTimeValue(dtTimestamp, "2020-01-05 10:00"); }, dtDate, 0,
       true, true, 737429},
      {"timestamp 0 to Date", [] { return Real(dtTimestamp, 0); }, dtDate, 0, true, true, 1},
      {"Date to Timestamp", [] { return Whole(dtDate, 737429); }, dtTimestamp, 0, true, false,
       737429.0L * 86400000},
      {"day 0 to Timestamp", [] { return Whole(dtDate, 0); }, dtTimestamp, 0, true, true, 0},
      {"no rule: Time to Date", [] { return Whole(dtTime, 5); }, dtDate, 0, false, false, 0},
      {"no rule: Float to Boolean", [] { return Real(dtFloat, 1); }, dtBoolean, 0, false, false, 0},
  };
  for (const TConversionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNode source = c.Source();
    uint8_t dest[64];
    // The filler makes a write visible: with no conversion rule the first byte must still be 0xAB
    // afterwards.
    std::memset(dest, 0xAB, sizeof(dest));
    // Starts as the opposite of the expected verdict, so the conversion has to set the flag itself
    // in every row, including those without a rule, where it must be cleared.
    bool invalid = !c.Invalid;
    EXPECT_EQ(ConvertConstantValue(source->DataType(), source->Value(), c.DestType, invalid, dest,
                                   c.DestDecimals),
              c.Converted);
    EXPECT_EQ(invalid, c.Invalid);
    if (!c.Converted) {
      EXPECT_EQ(dest[0], 0xAB) << "wrote without a rule";
      continue;
    }
    // Compared exactly, without a tolerance. The 0.1 row still holds because its expected value is
    // the same nearest double, merely widened to long double.
    EXPECT_EQ(ReadBack(c.DestType, dest), c.Expected);
  }
}

TEST(TrailingWildcards, PatternsAndPrefixes) {
  // Escape 0 stands for a pattern without an escape character. Prefix is nullptr where the pattern
  // does not qualify, and the prefix routine is then not called at all.
  struct TCase {
    const char* Text;
    char Wildcard, Escape;
    bool Trailing;
    const char* Prefix;
  };
  // With an escape, what counts is whether the last wildcard is itself escaped. In ab\% the sign
  // is a literal, so nothing trails; in ab\%% the first sign is the literal and the second the
  // wildcard, giving the prefix ab%. In a\\% the two backslashes make one literal backslash and
  // leave the wildcard free. The last row uses % in both roles: the first pair is a literal % and
  // the third sign is the wildcard.
  const TCase cases[] = {
      {"ab%", '%', 0, true, "ab"},
      {"ab%%", '%', 0, true, "ab"},
      {"%", '%', 0, true, ""},
      {"%%", '%', 0, true, ""},
      {"a%b%", '%', 0, false, nullptr},
      {"%ab%", '%', 0, false, nullptr},
      {"%a", '%', 0, false, nullptr},
      {"", '%', 0, false, nullptr},
      {"ab\\%", '%', '\\', false, nullptr},
      {"ab\\%%", '%', '\\', true, "ab%"},
      {"a\\\\%", '%', '\\', true, "a\\"},
      {"a\\\\%%", '%', '\\', true, "a\\"},
      {"\\%", '%', '\\', false, nullptr},
      {"ab\\", '%', '\\', false, nullptr},
      {"Smi*", '*', 0, true, "Smi"},
      {"*", '*', 0, true, ""},
      {"*a*", '*', 0, false, nullptr},
      {"a%%%", '%', '%', true, "a%"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(IsTrailingWildcardPattern(c.Text, c.Wildcard, c.Escape), c.Trailing);
    if (c.Prefix != nullptr) {
      EXPECT_EQ(TrailingWildcardPrefix(c.Text, c.Wildcard, c.Escape), c.Prefix);
    }
    // MatchLikePattern is given no wildcard argument and works with the LIKE signs, so the rows
    // with * are left out of this cross-check.
    if (c.Trailing && c.Wildcard == '%') {
      // The prefix is exactly what the LIKE test asks for.
      const std::string prefix = TrailingWildcardPrefix(c.Text, c.Wildcard, c.Escape);
      // The empty tail matters because a trailing wildcard also matches nothing: ab% has to accept
      // ab itself.
      for (const std::string tail : {"", "x", "%"}) {
        EXPECT_TRUE(MatchLikePattern(0, (prefix + tail).c_str(), c.Text, c.Escape)) << tail;
      }
      // substr(1) throws on an empty string, and an empty prefix matches every text anyway.
      // Otherwise the shortened text has one character less than the prefix, so it can never start
      // with it and the LIKE must refuse it.
      if (!prefix.empty()) {
        EXPECT_FALSE(MatchLikePattern(0, prefix.substr(1).c_str(), c.Text, c.Escape));
      }
    }
  }
}

TEST(TreeReshaping, TransposeExchangeAndChain) {
  // The tree reads (5 < Qty) AND (Small >= 1), with the constant on the left of the first
  // comparison and on the right of the second.
  TExpTokenGuard tree(Bin(eoAND, Bin(eoLT, Int(5), FieldOf("Qty", dtInteger)),
                          Bin(eoGE, FieldOf("Small", dtSmallInt), Int(1))));
  TExpToken* first = tree->LeftExpToken();
  TExpToken* second = tree->RightExpToken();
  // The parent links have to stand before the exchanges below, which depend on them: a node
  // without a parent is left where it is.
  LinkTree(tree.Get(), nullptr);
  // Operands and operator change together, so the meaning stays: 5 < Qty becomes Qty > 5. The node
  // is reshaped in place and returned, so pointers to it remain good.
  EXPECT_EQ(TransposeComparison(first), first);
  EXPECT_EQ(first->TokenOperator(), eoGT);
  EXPECT_EQ(first->LeftExpToken()->FieldName(), "Qty");
  // This routine turns the operator alone and leaves the operands, so Small >= 1 becomes Small <=
  // 1, a different condition. It keeps the meaning only together with a swap of the two sides.
  ReverseCompareOperator(second);
  EXPECT_EQ(second->TokenOperator(), eoLE);
  // Equality reads the same from both sides, so it must come back unchanged. The node is in no
  // guard and is freed by hand.
  TExpToken* eq = Bin(eoEQ, Int(1), Int(2));
  ReverseCompareOperator(eq);
  EXPECT_EQ(eq->TokenOperator(), eoEQ);
  FreeExpTokens(eq);

  // The constant of the first comparison and the field of the second change places.
  TExpToken* five = first->RightExpToken();
  // The tree now reads (Qty > 5) AND (Small <= 1), and the exchange makes it (Qty > Small) AND (5
  // <= 1). Both child slots and both parent links must follow, or a later walk upwards would reach
  // the wrong comparison.
  TExpToken* small = second->LeftExpToken();
  ExchangeExpTokens(five, small);
  EXPECT_EQ(first->RightExpToken(), small);
  EXPECT_EQ(second->LeftExpToken(), five);
  EXPECT_EQ(small->UpperExpToken(), first);
  EXPECT_EQ(five->UpperExpToken(), second);
  // Two arguments of one node, and a node without a parent, which stays.
  TExpTokenGuard in(Pred(eoIN, {FieldOf("Qty", dtInteger), Int(1), Int(2)}));
  LinkTree(in.Get(), nullptr);
  TExpToken* one = in->GetArgumentExpToken(1);
  TExpToken* two = in->GetArgumentExpToken(2);
  ExchangeExpTokens(one, two);
  EXPECT_EQ(in->GetArgumentExpToken(1), two);
  EXPECT_EQ(in->GetArgumentExpToken(2), one);
  // The IN node is the root and also the parent of the other operand. Exchanging them would hang
  // the tree beneath itself, so the call must leave everything as it was.
  ExchangeExpTokens(in.Get(), one);
  EXPECT_EQ(in->GetArgumentExpToken(2), one);

  // AndExpTokens takes the chain by reference. With an empty chain the condition itself becomes
  // the chain and no AND is built; the next call puts a new AND on top, with the old chain on the
  // left.
  TExpToken* chain = nullptr;
  TExpToken* a = Bin(eoEQ, FieldOf("Qty", dtInteger), Int(1));
  AndExpTokens(chain, a);
  EXPECT_EQ(chain, a);
  TExpToken* b = Bin(eoEQ, FieldOf("Small", dtSmallInt), Int(2));
  AndExpTokens(chain, b);
  EXPECT_EQ(chain->TokenOperator(), eoAND);
  EXPECT_EQ(chain->TokenLiteral(), "AND");
  EXPECT_EQ(chain->DataType(), dtBoolean);
  EXPECT_EQ(chain->LeftExpToken(), a);
  EXPECT_EQ(chain->RightExpToken(), b);
  EXPECT_EQ(a->UpperExpToken(), chain);
  // Both comparisons now belong to the chain, so freeing its root frees them too; freeing a or b
  // separately would release them twice.
  FreeExpTokens(chain);
}

TEST(TreePredicates, SearchWhereEachLooks) {
  struct TCase {
    const char* Text;
    bool Field, NonAggregateField, Constant, Aggregate, TextSearch, Not;
  };
  // Field and NonAggregateField part where a field occurs solely inside an aggregate: SUM(Qty) > 1
  // has a field but no free one, while SUM(Qty) + Qty > 1 has both. COUNT(*) counts as containing
  // a field although none is named.
  const TCase cases[] = {
      {"Qty", true, true, true, false, false, false},  // Qty = TRUE
      {"1 = 2", false, false, true, false, false, false},
      {"SUM(Qty) > 1", true, false, true, true, false, false},
      {"SUM(Qty) + Qty > 1", true, true, true, true, false, false},
      {"-COUNT(*) < 0", true, false, true, true, false, false},
      {"NOT (Qty = 1)", true, true, true, false, false, true},
      {"NOT (NOT (Qty = 1))", true, true, true, false, false, true},
      {"Name LIKE 'a%' AND NOT (Active = TRUE)", true, true, true, false, false, true},
      {"IF(NOT (Qty = 1), 1, 2) = 1", true, true, true, false, false, true},
      {"Qty IN (1, MAX(Small))", true, true, true, true, false, false},
      {"TEXTSEARCH('a' IN Notes)", true, true, true, false, true, false},
      {"UPPER(Name) = 'A'", true, true, true, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TVerifyRun run(SQL_SET_UP);
    TExpTokenGuard tree(run.Run().Parse(c.Text, ALL_OPTIONS));
    // The check runs before the predicates because it rewrites the tree: the bare Qty has a
    // constant only through the = TRUE added here.
    run.Verifier().VerifyExpression(tree.Get(), true, true);
    EXPECT_EQ(ContainsFieldToken(tree.Get()), c.Field);
    EXPECT_EQ(ContainsNonAggregateField(tree.Get()), c.NonAggregateField);
    EXPECT_EQ(ContainsConstantToken(tree.Get()), c.Constant);
    EXPECT_EQ(ContainsAggregate(tree.Get()), c.Aggregate);
    EXPECT_EQ(ContainsTextSearch(tree.Get()), c.TextSearch);
    EXPECT_EQ(ContainsNotOperator(tree.Get()), c.Not);
  }
  // Prepared copies: etCOMPARE nodes are searched, except by ContainsAggregate.
  TExpTokenGuard compare(Bin(eoEQ, Fn(eoSUM, dtInteger, 4, {FieldOf("Qty", dtInteger)}), Str("a")));
  // The kind is set by hand to get the shape of a prepared comparison. The SUM on the left is
  // plainly there, yet ContainsAggregate answers false, so its answer can be relied on for a
  // source tree but not for a prepared one.
  compare->SetTokenType(etCOMPARE);
  EXPECT_TRUE(ContainsFieldToken(compare.Get()));
  EXPECT_FALSE(ContainsNonAggregateField(compare.Get()));
  EXPECT_FALSE(ContainsAggregate(compare.Get()));
  // The node has no operand, so the operator alone must decide.
  TExpTokenGuard unaryNot(Op(etUNARY, eoNOT, dtBoolean, 2, {}));
  EXPECT_TRUE(ContainsNotOperator(unaryNot.Get()));
  // An empty tree is valid input and contains nothing.
  EXPECT_FALSE(ContainsFieldToken(nullptr));
}

}  // namespace
}  // namespace zeltim::test
