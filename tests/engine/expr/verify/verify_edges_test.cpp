// The checker's documented edge cases through the parser: result type, subtype, size and
// decimals, or the exact message and its position.
#include "tests/engine/expr/verify/verify_fixture.h"

namespace zeltim::test {
namespace {

// Feeds short texts to TVerifyRun::Verify and compares what comes back: the numbers of the root
// node, the printed tree, or the error with its position. Two tests loop over tables whose rows
// share one TVerifyRun, so no row may depend on what an earlier text left in it. Others look at
// rewriting, where string constants become dates and conditions become comparisons. The last test
// parses and verifies by itself, since it needs node pointers that Verify does not hand out.
struct TTypedCase {
  const char* Text;
  // The numbers are those of TEST_FIELDS: 4 is the type of Active, and 3 with subtype 22 that of
  // Notes.
  uint8_t DataType, SubType;
  int32_t DataSize;
  uint8_t DataDecimals;
};

TEST(VerifyEdges, TypesSizesAndDecimals) {
  // String sizes count one more than the characters, and a join keeps only one of the two extras:
  // 'a' + 'bc' is 2 + 3 - 1 = 4, and CONCAT(Name, 'x') is 31 + 2 - 1 = 32. REPEAT('abcd', 3) is 4
  // * 3 + 1 = 13, while BYTES(512) adds nothing.
  static const TTypedCase CASES[] = {
      {"Qty = TRUE", 4, 0, 2, 0},
      {"Born = '2024-05-01'", 4, 0, 2, 0},
      {"'2024-05-01' = Born", 4, 0, 2, 0},
      {"Notes = 'x'", 4, 0, 2, 0},
      {"'a' + 'bc'", 1, 0, 4, 0},
      {"Notes + 'x'", 3, 22, 8 + 2 - 1, 0},
      {"Born - Born", 6, 0, 4, 0},
      {"Moment - Born", 7, 0, 8, 0},
      {"3 + Born", 2, 0, 4, 0},
      {"AtTime - AtTime", 6, 0, 4, 0},
      {"7 / 2", 7, 0, 8, 0},
      {"Amount / Qty", 8, 0, 34, 2},
      {"Cost * 2", 7, 21, 8, 0},
      {"COALESCE(NULL, 5)", 6, 0, 4, 0},
      {"IF(Active THEN 1 ELSE 2.5)", 7, 0, 8, 0},
      {"CAST(Name AS VARCHAR(20))", 1, 0, 21, 0},
      {"CAST(Name AS GUID)", 1, 50, 39, 0},
      {"CAST(Raw AS BYTES(512))", 9, 0, 512, 0},
      {"CAST(Qty AS DECIMAL(10,4))", 8, 0, 34, 4},
      {"EXTRACT(YEAR FROM '2024-05-01')", 6, 0, 4, 0},
      {"SUM(Small)", 6, 0, 4, 0},
      {"SUM(Qty)", 18, 0, 8, 0},
      {"MAX(Id)", 6, 0, 4, 0},
      {"AVG(Amount)", 8, 0, 34, 2},
      {"MOD(Small, Big)", 18, 0, 8, 0},
      {"UPPER(Notes)", 3, 22, 8, 0},
      {"REPEAT('abcd', 3)", 1, 0, 13, 0},
      {"CONCAT(Name, 'x')", 1, 0, 32, 0},
      {"Name LIKE 'a%' ESCAPE '!'", 4, 0, 2, 0},
      {"Born BETWEEN '2024-01-01' AND '2024-12-31'", 4, 0, 2, 0},
      {"TEXTOCCURS('a' IN Notes)", 6, 0, 4, 0},
      {"-Cost", 7, 21, 8, 0},
  };
  TVerifyRun run;
  for (const TTypedCase& c : CASES) {
    const TVerified v = run.Verify(c.Text);
    // A refused text leaves the type fields at 0, so this message explains the mismatches that
    // follow it.
    EXPECT_EQ(v.Error.Code, 0) << c.Text << ": " << v.Error.Message;
    EXPECT_EQ(v.DataType, c.DataType) << c.Text;
    EXPECT_EQ(v.SubType, c.SubType) << c.Text;
    EXPECT_EQ(v.DataSize, c.DataSize) << c.Text;
    EXPECT_EQ(v.DataDecimals, c.DataDecimals) << c.Text;
  }
}

TEST(VerifyEdges, DateTimeStringsBecomeDates) {
  TVerifyRun run;
  // The number after "const" is the type the string took from its partner: 2 as Born has, and 11
  // beside Moment in the IN list below.
  EXPECT_EQ(run.Verify("Born = '2024-05-01'").Tree, "(= Born const2)");
  EXPECT_EQ(run.Verify("EXTRACT(YEAR FROM '2024-05-01')").Tree, "YEAR(const2)");
  EXPECT_EQ(run.Verify("Moment IN ('2024-05-01 10:00', Born)").Tree, "IN(Moment,const11,Born)");
}

struct TErrorCase {
  const char* Text;
  const char* Message;  // without " in " and the context
  // Counted from 1, mostly at the operand at fault: in "Price = TRUE" the T is character 9. A bad
  // length is reported at the CAST itself, column 1.
  int32_t Column;
};

TEST(VerifyEdges, Messages) {
  static const TErrorCase CASES[] = {
      {"Price = TRUE",
       "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD "
       "expression but instead found TRUE",
       9},
      {"Born = '2024-02-30'",
       "Expected NULL, Date, Time, or Timestamp expression but instead found '2024-02-30'", 8},
      {"'2024-02-30' = Born",
       "Expected NULL, Date, Time, or Timestamp expression but instead found '2024-02-30'", 1},
      {"Photo = 'x'", "Expected NULL expression but instead found 'x'", 9},
      {"COALESCE(NULL, NULL)",
       "At least one of the COALESCE expression arguments must be a non-NULL value", 10},
      {"IF(Active THEN 'abc' ELSE 5)",
       "Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but instead found 5", 27},
      {"CAST(Name AS VARCHAR(0))",
       "Length argument must be greater than 0 and less than or equal to 512", 1},
      {"CAST(Name AS VARCHAR(513))",
       "Length argument must be greater than 0 and less than or equal to 512", 1},
      {"CAST(Name AS WIDECHAR(300))",
       "Length argument must be greater than 0 and less than or equal to 512", 1},
      {"CAST(Qty AS DECIMAL(10,5))",
       "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0",
       24},
      {"TEXTSEARCH('a' IN 'b')", "Expected column name but instead found 'b'", 19},
      {"NOT 5", "Expected NULL, Boolean expression but instead found 5", 5},
      {"EXTRACT(YEAR FROM 'abc')",
       "Expected NULL, Date, Time, or Timestamp expression but instead found 'abc'", 19},
      {"Nobody = 1", "Expected column name but instead found Nobody", 1},
      {"Born - Moment",
       "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, or Date "
       "expression but instead found Moment",
       8},
      {"Active > Qty",
       "Expected NULL, FixedChar, GUID, String, Bytes, VarBytes, SmallInt, Word, AutoInc, Integer, "
       "LargeInt, Currency, Float, BCD, Date, Time, Timestamp, Memo, or BLOB expression but "
       "instead found Active",
       1},
  };
  TVerifyRun run;
  for (const TErrorCase& c : CASES) {
    const TVerified v = run.Verify(c.Text);
    EXPECT_EQ(v.Error.Code, ZELTIM_INVALIDFILTER) << c.Text;
    EXPECT_EQ(v.Error.Message, std::string(c.Message) + " in filter expression") << c.Text;
    EXPECT_EQ(v.Error.Line, 1) << c.Text;
    EXPECT_EQ(v.Error.Column, c.Column) << c.Text;
  }
}

TEST(VerifyEdges, UnknownTypesPassWhenAllowed) {
  TVerifyRun run(SQL_SET_UP);
  TVerified v = run.Verify("? + Qty");
  EXPECT_EQ(v.Error.Code, 0) << v.Error.Message;
  // Type 0 is a type still unknown: the parameter leaves the sum open, while the comparison below
  // is 4 whatever its operands are.
  EXPECT_EQ(v.DataType, 0);
  v = run.Verify("? = Qty");
  EXPECT_EQ(v.DataType, 4);
  v = run.Verify("? + Qty", false, false);
  EXPECT_EQ(v.Error.Code, ZELTIM_SQLPARSE);
}

TEST(VerifyEdges, TransformBooleansPrints) {
  TVerifyRun run;
  EXPECT_EQ(run.Verify("Active", true).Tree, "(= Active TRUE)");
  EXPECT_EQ(run.Verify("NOT Active", true).Tree, "(NOT (= Active TRUE))");
  // The operand under NOT is wrapped, not the NOT itself; below, AND gets both sides wrapped, even
  // Qty, which is no Boolean.
  EXPECT_EQ(run.Verify("Qty AND Active", true).Tree, "(AND (= Qty TRUE) (= Active TRUE))");
  EXPECT_EQ(run.Verify("Active = FALSE", true).Tree, "(= Active FALSE)");
  EXPECT_EQ(run.Verify("Active", false).Tree, "Active");
  // The condition inside IF stays a bare Active; only the operands of OR are wrapped.
  EXPECT_EQ(run.Verify("IF(Active THEN Qty ELSE 1) OR TEXTSEARCH('a' IN Notes)", true).Tree,
            "(OR (= IF(Active,Qty,1) TRUE) (= TEXTSEARCH('a',Notes) TRUE))");
}

TEST(VerifyEdges, TransformKeepsLinksAndPositions) {
  TVerifyRun run;
  TExpTokenGuard tree(run.Run().Parse("x = 1 OR CAST(Qty AS INTEGER)", ALL_OPTIONS));
  TExpToken* cast = tree->RightExpToken();
  // No field named x exists in TEST_FIELDS, so the fixture's callback would refuse it. Without a
  // callback, and with unknown types allowed, the tree verifies.
  run.Verifier().SetFieldCallback(nullptr, nullptr);
  run.Verifier().VerifyExpression(tree.Get(), true, true);
  EXPECT_TRUE(LinksHold(tree.Get(), nullptr));
  // The rewrite keeps the node's address: the node that was the CAST is now the comparison, and
  // the CAST lives on as its left child.
  ASSERT_EQ(cast->TokenOperator(), eoEQ);
  const TExpToken* copy = cast->LeftExpToken();
  EXPECT_EQ(copy->TokenOperator(), eoCAST);
  EXPECT_EQ(copy->Line(), cast->Line());
  EXPECT_EQ(copy->Column(), 10);
  // The added TRUE has no text of its own, so it takes the position of the CAST, which starts at
  // character 10.
  EXPECT_EQ(cast->RightExpToken()->Column(), 10);
}

}  // namespace
}  // namespace zeltim::test
