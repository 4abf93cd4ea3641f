// The prepared copy's shapes and answers for the cases that matter: partial comparisons,
// LIKE with a literal prefix, the always-true test, case flags, constants that do or do not
// convert exactly into the compared type, CASE lists and the copy's own parent links.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/expr/fold/constant_folding.h"
#include "platform/rtl/exceptions.h"
#include "tests/engine/expr/fold/fold_harness.h"

namespace zeltim::test {
namespace {

constexpr TFoldOptions CASE_FREE{.CaseInsensitive = true};

struct TShapeCase {
  const char* Text;
  TFoldOptions Options;
  TExpTokenType Kind;
  TExpOperator Operator;
  int32_t PartialLength;
  bool CaseInsensitive;
  const char* Constant;  // the right operand's text; nullptr when it is not a comparison
};

TEST(ConstantFolding, StringComparisonsBecomePartialWhereTheyMay) {
  const TShapeCase cases[] = {
      {"Name = 'Smi*'", {}, etCOMPARE, eoEQ, 3, false, "Smi"},
      {"Name = 'Smi**'", {}, etCOMPARE, eoEQ, 3, false, "Smi"},
      {"Name = 'Smi*'", SQL_OPTIONS, etCOMPARE, eoEQ, 0, false, "Smi*"},
      {"Name = 'Smith'", {}, etBINARY, eoEQ, 0, false, "Smith"},
      {"Name = 'Smith'", CASE_FREE, etCOMPARE, eoEQ, 0, true, "Smith"},
      {"Name <> 'Smi*'", CASE_FREE, etCOMPARE, eoNE, 3, true, "Smi"},
      {"Name = 'a*b*'", {}, etBINARY, eoEQ, 0, false, "a*b*"},
      {"Name < 'Smi*'", {}, etBINARY, eoLT, 0, false, "Smi*"},
      {"Name LIKE 'Smi%'", {}, etCOMPARE, eoEQ, 3, false, "Smi"},
      {"Name NOT LIKE 'Smi%%'", {}, etCOMPARE, eoNE, 3, false, "Smi"},
      {"Name LIKE 'Smi%'", CASE_FREE, etCOMPARE, eoEQ, 3, true, "Smi"},
      {"Name LIKE 'Smi%'", SQL_OPTIONS, etCOMPARE, eoEQ, 3, false, "Smi"},
      {"Name LIKE 'ab\\%%' ESCAPE '\\'", {}, etCOMPARE, eoEQ, 3, false, "ab%"},
      // An escaped escape leaves the wildcard after it a wildcard.
      {"Name LIKE 'ab\\\\%' ESCAPE '\\'", {}, etCOMPARE, eoEQ, 3, false, "ab\\"},
      {"Name LIKE 'Sm_th%'", {}, etEXTBINARY, eoLIKE, 0, false, nullptr},
      {"Name LIKE '%ith'", {}, etEXTBINARY, eoLIKE, 0, false, nullptr},
      {"Name LIKE 'S%h'", {}, etEXTBINARY, eoLIKE, 0, false, nullptr},
      {"Name LIKE 'ab\\%' ESCAPE '\\'", {}, etEXTBINARY, eoLIKE, 0, false, nullptr},
      {"Name LIKE '%ank%'", CASE_FREE, etEXTBINARY, eoLIKE, 0, true, nullptr},
      {"Name NOT LIKE 'a_'", CASE_FREE, etEXTBINARY, eoNOTLIKE, 0, true, nullptr},
      // Both sides under the same case function; LIKE takes its flag from the option only.
      {"UPPER(Name) = UPPER('smith')", {}, etBINARY, eoEQ, 0, true, nullptr},
      {"UPPER(Name) = LOWER('smith')", {}, etBINARY, eoEQ, 0, false, nullptr},
      {"UPPER(Name) LIKE UPPER('%s')", {}, etEXTBINARY, eoLIKE, 0, false, nullptr},
  };
  for (const TShapeCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TFolded folded(c.Text, c.Options);
    const TExpToken& copy = folded.Copy();
    EXPECT_EQ(copy.TokenType(), c.Kind);
    EXPECT_EQ(copy.TokenOperator(), c.Operator);
    EXPECT_EQ(copy.PartialLength(), c.PartialLength);
    EXPECT_EQ(copy.CaseInsensitive(), c.CaseInsensitive);
    if (c.Constant != nullptr) {
      ASSERT_NE(copy.RightExpToken(), nullptr);
      EXPECT_EQ(TextOf(*copy.RightExpToken()), c.Constant);
      EXPECT_EQ(copy.RightExpToken()->DataSize(), int32_t(std::strlen(c.Constant)) + 1);
      EXPECT_EQ(copy.LeftExpToken()->FieldName(), "Name");
      EXPECT_EQ(copy.ArgumentCount(), 0);
    }
  }
}

// The answer of the copy for Name NULL and for each text, beside the source tree's.
struct TNameCase {
  const char* Text;
  bool ForNull;
  const char* Name;
  bool ForName;
};

TEST(ConstantFolding, WildcardOnlyPatterns) {
  const TNameCase cases[] = {
      {"Name = '*'", true, "x", true},         {"Name <> '*'", false, "x", false},
      {"Name LIKE '%'", false, "x", true},     {"Name LIKE '%%'", false, "", true},
      {"Name NOT LIKE '%'", true, "x", false},
  };
  for (const TNameCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TFolded folded(c.Text);
    folded.Record().Set("Name", Null(Typed(dtString, 31)));
    EXPECT_EQ(folded.Holds(), c.ForNull);
    folded.Record().Set("Name", Text(c.Name));
    EXPECT_EQ(folded.Holds(), c.ForName);
    if (std::string(c.Text).find('*') == std::string::npos) {
      // A LIKE's copy answers as the LIKE itself.
      EXPECT_EQ(folded.SourceHolds(), c.ForName);
      folded.Record().Set("Name", Null(Typed(dtString, 31)));
      EXPECT_EQ(folded.SourceHolds(), c.ForNull);
    }
  }
  TFolded always("Name = '*'");
  EXPECT_EQ(always.Copy().TokenType(), etBINARY);
  EXPECT_EQ(always.Copy().LeftExpToken()->DataType(), dtBoolean);
  EXPECT_EQ(always.Copy().RightExpToken()->DataType(), dtBoolean);
}

TEST(ConstantFolding, LikeIgnoresCaseUnderTheOptionOnly) {
  const char* const names[] = {"Ankara", "BANKA", "Sankal", "Bursa"};
  for (const TFoldOptions options : {TFoldOptions{}, SQL_OPTIONS, CASE_FREE}) {
    TFolded folded("Name LIKE '%ank%'", options);
    std::string found;
    for (const char* name : names) {
      folded.Record().Set("Name", Text(name));
      if (folded.Holds()) found += std::string(found.empty() ? "" : " ") + name;
    }
    EXPECT_EQ(found, options.CaseInsensitive ? "Ankara BANKA Sankal" : "Sankal");
    EXPECT_EQ(folded.Copy().CaseInsensitive(), options.CaseInsensitive);
  }
}

// Every form a LIKE takes under the option matches ignoring case under the locale: the
// evaluated LIKE, the partial compare of a trailing '%', and a LIKE folded into a constant.
struct TCaseFreeLikeCase {
  const char* Text;
  int32_t LocaleID;
  const char* Name;  // nullptr for NULL
  bool WithOption;
  bool WithoutOption;
};

TEST(ConstantFolding, LikeUnderTheOptionOnEveryPath) {
  constexpr int32_t TURKISH = 0x041F;
  // In the Turkish code page 0xDD is the dotted capital I and 0xFD the dotless small i.
  const TCaseFreeLikeCase cases[] = {
      {"Name NOT LIKE '%ank%'", 0, "BANKA", false, true},
      {"Name NOT LIKE '%ank%'", 0, "Bursa", true, true},
      {"Name LIKE '%ank%'", 0, nullptr, false, false},
      {"Name NOT LIKE '%ank%'", 0, nullptr, true, true},
      {"Name LIKE 'ank%'", 0, "ANKARA", true, false},
      {"Name NOT LIKE 'ank%'", 0, "ANKARA", false, true},
      {"Name LIKE 'ank%'", 0, nullptr, false, false},
      {"Name LIKE '_NK_R_'", 0, "ankara", true, false},
      {"Name LIKE '%izmir%'", TURKISH, "\xDDZM\xDDR", true, false},
      {"Name LIKE '%izmir%'", TURKISH, "IZMIR", false, false},
      {"Name LIKE 'izm%'", TURKISH, "\xDDZM\xDDR", true, false},
      {"Name LIKE '%IZMIR%'", TURKISH, "\xFDzm\xFDr", true, false},
      {"Name LIKE '%izmir%'", 0, "IZMIR", true, false},
      // A letter as the escape keeps its role, and a letter that upper-cases into the escape
      // stays a plain letter.
      {"Name LIKE '%a%%' ESCAPE 'a'", 0, "x%y", true, true},
      {"Name LIKE '%a%%' ESCAPE 'a'", 0, "xAy", false, false},
      {"Name LIKE '%aA_%' ESCAPE 'A'", 0, "BA_C", true, false},
      {"Name LIKE '%aA_%' ESCAPE 'A'", 0, "BAAX", false, false},
      // Field-free LIKEs are folded into constants.
      {"Name = 'x' OR 'BANKA' LIKE '%ank%'", 0, "y", true, false},
      {"Name = 'x' OR NOT ('ANKARA' LIKE 'ank%')", 0, "y", false, true},
  };
  for (const TCaseFreeLikeCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " over " + (c.Name != nullptr ? c.Name : "NULL"));
    for (const bool option : {true, false}) {
      TFolded folded(c.Text, {.CaseInsensitive = option, .LocaleID = c.LocaleID});
      folded.Record().Set("Name", c.Name != nullptr ? Text(c.Name) : Null(Typed(dtString, 31)));
      EXPECT_EQ(folded.Holds(), option ? c.WithOption : c.WithoutOption) << option;
      // The source is not marked by folding, and answers as the copy without the option.
      EXPECT_EQ(folded.SourceHolds(), c.WithoutOption);
    }
  }
}

// Constants that do not convert exactly keep their own type and value, flagged, and the
// comparison answers as the unprepared tree does.
struct TLossyCase {
  const char* Text;
  const char* Field;
  TNode (*Value)();
  bool Expected;
  uint8_t ConstantType;  // the folded right operand's type
  bool Invalid;
};

TNode Small32767() { return Whole(dtSmallInt, 32767); }
TNode Word0() { return Whole(dtWord, 0); }
TNode Qty2() { return Whole(dtInteger, 2); }
TNode Qty3() { return Whole(dtInteger, 3); }
TNode Qty5() { return Whole(dtInteger, 5); }
TNode Qty0() { return Whole(dtInteger, 0); }
TNode Amount1999() { return Currency(199900, 2); }
TNode Born() { return DateTimeValue(dtDate, "2020-01-05"); }
TNode Moment() { return DateTimeValue(dtTimestamp, "2020-01-05 00:00"); }
TNode ActiveTrue() { return Whole(dtBoolean, 1); }
TNode Price2p53() { return Real(dtFloat, 9007199254740992.0); }

TEST(ConstantFolding, InexactConstantsKeepTheirValue) {
  const TLossyCase cases[] = {
      {"Small = 40000", "Small", Small32767, false, dtInteger, true},
      {"Wrd = -1", "Wrd", Word0, false, dtInteger, true},
      {"Qty = 2.7", "Qty", Qty2, false, dtFloat, true},
      {"Qty = 2.7", "Qty", Qty3, false, dtFloat, true},
      {"Qty < 2.7", "Qty", Qty2, true, dtFloat, true},
      {"Qty = 2.0", "Qty", Qty2, true, dtInteger, false},
      {"Amount = 19.99", "Amount", Amount1999, true, dtBCD, false},
      {"Amount = 19.995", "Amount", Amount1999, false, dtFloat, true},
      {"Amount <= 19.995", "Amount", Amount1999, true, dtFloat, true},
      {"Born = CAST('2020-01-05 10:00' AS TIMESTAMP)", "Born", Born, false, dtTimestamp, true},
      {"Born < CAST('2020-01-05 10:00' AS TIMESTAMP)", "Born", Born, true, dtTimestamp, true},
      {"Born = CAST('2020-01-05 00:00' AS TIMESTAMP)", "Born", Born, true, dtDate, false},
      {"Moment = CAST('2020-01-05' AS DATE)", "Moment", Moment, true, dtTimestamp, false},
      {"Price = 9007199254740993", "Price", Price2p53, false, dtLargeInt, true},
      {"Active = 5", "Active", ActiveTrue, true, dtBoolean, false},
      // The bare condition Qty is Qty = TRUE: every non-zero Qty, not only 1.
      {"Qty", "Qty", Qty5, true, dtBoolean, true},
      {"Qty", "Qty", Qty0, false, dtBoolean, true},
  };
  for (const TLossyCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TFolded folded(c.Text);
    folded.Record().Set(c.Field, c.Value());
    const TExpToken& constant = *folded.Copy().RightExpToken();
    EXPECT_EQ(constant.TokenType(), etCONST);
    EXPECT_EQ(constant.DataType(), c.ConstantType);
    EXPECT_EQ(folded.Holds(), c.Expected);
    // Unprepared, a decimal literal is weighed as the double it is, a little below 19.99.
    if (std::string(c.Text) != "Amount = 19.99") {
      EXPECT_EQ(folded.SourceHolds(), c.Expected);
    }
    // Evaluation leaves folding's verdict in place.
    EXPECT_EQ(constant.InvalidValue(), c.Invalid);
  }
  TFolded exact("Amount = 19.99");
  EXPECT_EQ(CurrencyOf(*exact.Copy().RightExpToken()), 199900);
  TFolded lossy("Small = 40000");
  EXPECT_EQ(WholeOf(*lossy.Copy().RightExpToken()), 40000);
}

TEST(ConstantFolding, NullConstantsAreNeverFlagged) {
  for (const char* text : {"Qty IS NULL", "Name IS NOT NULL", "Amount = NULL", "Name > NULL"}) {
    SCOPED_TRACE(text);
    TFolded folded(text);
    const TExpToken& constant = *folded.Copy().RightExpToken();
    EXPECT_TRUE(constant.IsNull());
    EXPECT_FALSE(constant.InvalidValue());
    EXPECT_TRUE(ValueZeroed(constant));
    for (bool null : {false, true}) {
      folded.Record().Set("Qty", null ? Null(Whole(dtInteger, 7)) : Whole(dtInteger, 7));
      folded.Record().Set("Amount", null ? Null(Currency(1, 2)) : Currency(1, 2));
      folded.Record().Set("Name", null ? Null(Text("b")) : Text("b"));
      EXPECT_EQ(folded.Holds(), folded.SourceHolds()) << null;
    }
  }
}

TEST(ConstantFolding, FieldFreeSubTreesBecomeOneConstant) {
  TFolded minus("-5 < Amount");
  EXPECT_EQ(minus.Copy().LeftExpToken()->TokenType(), etCONST);
  EXPECT_EQ(WholeOf(*minus.Copy().LeftExpToken()), -5);

  TFolded notTrue("NOT (1 = 1)");
  EXPECT_EQ(notTrue.Copy().TokenType(), etCONST);
  EXPECT_EQ(WholeOf(notTrue.Copy()), 0);

  TFolded sum("Amount = 1 + 2");
  const TExpToken& right = *sum.Copy().RightExpToken();
  EXPECT_EQ(right.TokenType(), etCONST);
  EXPECT_EQ(right.DataType(), dtBCD);
  EXPECT_EQ(right.DataDecimals(), 2);
  EXPECT_EQ(CurrencyOf(right), 30000);

  TFolded leftSum("1 + 2 = Amount");
  const TExpToken& left = *leftSum.Copy().LeftExpToken();
  EXPECT_EQ(left.TokenType(), etBINARY);
  EXPECT_EQ(left.LeftExpToken()->TokenType(), etCONST);
  EXPECT_EQ(left.RightExpToken()->TokenType(), etCONST);
}

TEST(ConstantFolding, CaseListsAreFoldedMemberByMember) {
  struct TCaseCase {
    const char* Text;
    const char* Name;
    bool Expected;
  };
  const TCaseCase cases[] = {
      {"CASE WHEN 1 = 0 THEN Name ELSE 'x' END = 'x'", "y", true},
      {"CASE WHEN 1 = 0 THEN Name ELSE 'x' END = 'y'", "y", false},
      {"CASE WHEN Name = 'a' THEN 1 ELSE 2 END = 2", "b", true},
      {"CASE WHEN Name = 'a' THEN 1 ELSE 2 END = 1", "a", true},
      {"CASE WHEN Name = 'a' THEN 1 END IS NULL", "b", true},
  };
  for (const TCaseCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TFolded folded(c.Text);
    folded.Record().Set("Name", Text(c.Name));
    EXPECT_EQ(folded.SourceHolds(), c.Expected);
    EXPECT_EQ(folded.Holds(), c.Expected);
    const TExpToken& caseNode = *folded.Copy().LeftExpToken();
    ASSERT_EQ(caseNode.TokenOperator(), eoCASE);
    EXPECT_EQ(caseNode.GetArgumentExpToken(0)->TokenOperator(), eoCASEOPTION);
    EXPECT_EQ(caseNode.GetArgumentExpToken(1)->TokenOperator(), eoCASERESULT);
  }
}

TEST(ConstantFolding, TheCopyIsATreeOfItsOwn) {
  const char* text =
      "(Qty + 1 > 2 * 3 OR Name LIKE 'a%' OR Name = 'b*') AND Amount BETWEEN 1 AND 2 + 3 AND "
      "NOT (Small IN (1, 2 + 1, Qty)) AND COALESCE(Price, 1.5) < 4 AND -Qty < 0";
  TFolded folded(text);
  TExpTokenGuard before(CopyExpTokens(&folded.Source()));
  TExpTokenGuard again(
      CopyFoldedExpTokens(&folded.Source(), &folded.Record(), LoadFakeField, false, false, 0));
  EXPECT_TRUE(LinksHold(&folded.Copy(), nullptr));
  EXPECT_TRUE(LinksHold(&folded.Source(), nullptr));
  EXPECT_TRUE(SameExpTokens(before.Get(), &folded.Source()));
  EXPECT_TRUE(SameExpTokens(again.Get(), &folded.Copy()));
  folded.Record().Set("Qty", Whole(dtInteger, 9));
  folded.Record().Set("Name", Text("bc"));
  folded.Record().Set("Amount", Currency(20000, 2));
  folded.Record().Set("Small", Whole(dtSmallInt, 4));
  folded.Record().Set("Price", Null(Real(dtFloat, 0)));
  EXPECT_TRUE(folded.SourceHolds());
  EXPECT_TRUE(folded.Holds());

  // A field-free sub-tree that raises while folding leaves no copy behind.
  EXPECT_THROW(TFolded("Name = 'a*' AND (Qty < 9223372036854775807 + 1 OR Qty = 2)"),
               zplat::EArithmeticError);

  // Kinds the copy does not prepare give nothing at the root.
  TExpToken compare;
  compare.SetTokenType(etCOMPARE);
  EXPECT_EQ(CopyFoldedExpTokens(&compare, nullptr, nullptr, false, false, 0), nullptr);
  EXPECT_EQ(CopyFoldedExpTokens(nullptr, nullptr, nullptr, false, false, 0), nullptr);
}

}  // namespace
}  // namespace zeltim::test
