// Cases of faults the checker guards against: conditional results that would lose values,
// lengths and scales read from parts of numbers, REPEAT sizes past 32 bits, joins past what a
// row may compute, values read before evaluation, HAVING verified twice, and the links of
// rewritten conditions.
#include "engine/storage/values/field_types.h"
#include "tests/engine/expr/verify/verify_fixture.h"

namespace zeltim::test {
namespace {

struct TResultRow {
  const char* Text;
  uint8_t DataType, SubType;
  int32_t DataSize;
};

TEST(VerifyFaults, ConditionalResultsHoldEveryBranch) {
  static const TResultRow ROWS[] = {
      {"COALESCE(Notes, 'no notes yet')", 3, 22, 8},
      {"COALESCE('no notes yet', Notes)", 3, 22, 8},
      {"IF(Active THEN Big ELSE 2.5)", 7, 0, 8},
      {"IF(Active THEN 2.5 ELSE Big)", 7, 0, 8},
      {"IF(Active THEN Small ELSE Wrd)", 6, 0, 4},
      {"IF(Active THEN Active ELSE Wrd)", 12, 0, 2},
      {"CASE WHEN Active THEN TRUE ELSE Small END", 5, 0, 2},
  };
  TVerifyRun run;
  for (const TResultRow& r : ROWS) {
    const TVerified v = run.Verify(r.Text);
    EXPECT_EQ(v.Error.Code, 0) << r.Text << ": " << v.Error.Message;
    EXPECT_EQ(v.DataType, r.DataType) << r.Text;
    EXPECT_EQ(v.SubType, r.SubType) << r.Text;
    EXPECT_EQ(v.DataSize, r.DataSize) << r.Text;
  }
}

TEST(VerifyFaults, LengthsAndScalesAreWholeIntegerConstants) {
  TVerifyRun run;
  EXPECT_EQ(run.Verify("CAST(Qty AS DECIMAL(10,(1+1)))").Error.Message,
            "Expected constant value but instead found + in filter expression");
  EXPECT_EQ(run.Verify("CAST(Qty AS DECIMAL(10,260))").Error.Message,
            "Scale argument must be an integer less than or equal to 4 but greater than or "
            "equal to 0 in filter expression");
  EXPECT_EQ(run.Verify("CAST(Name AS VARCHAR(4294967306))").Error.Message,
            "Length argument must be greater than 0 and less than or equal to 512 in filter "
            "expression");
  EXPECT_EQ(run.Verify("CAST(Name AS VARCHAR(Qty))").Error.Message,
            "Expected constant value but instead found Qty in filter expression");
  const TVerified wide = run.Verify("CAST(NULL AS WIDECHAR(256))");
  EXPECT_EQ(wide.Error.Code, 0) << wide.Error.Message;
  EXPECT_EQ(wide.DataSize, 257);
}

TEST(VerifyFaults, RepeatSizeIn64Bits) {
  static const TResultRow ROWS[] = {
      {"REPEAT('abcd', 1000000000)", 1, 0, 5},  // past 32 bits: argument 0's size
      {"REPEAT('x', 2000000000)", 1, 0, 2},     // past what a row may compute: never allocated
      {"REPEAT('abcd', 0)", 1, 0, 1},
      {"REPEAT('abcd', 4294967298)", 1, 0, 5},  // a LargeInt count is not cut to 2
      {"REPEAT('abcd', 2)", 1, 0, 9},
      {"REPEAT('abcd', Qty)", 1, 0, 5},
  };
  TVerifyRun run;
  for (const TResultRow& r : ROWS) {
    const TVerified v = run.Verify(r.Text);
    EXPECT_EQ(v.Error.Code, 0) << r.Text << ": " << v.Error.Message;
    EXPECT_EQ(v.DataSize, r.DataSize) << r.Text;
  }
}

// Two memos of a row as a field callback gives their sizes: 9 MB and 7 MB.
bool ResolveLargeMemo(void*, TExpToken* Field) {
  const bool nine = Field->FieldName() == "Nine";
  if (!nine && Field->FieldName() != "Seven") return false;
  Field->SetFieldNumber(nine ? 1 : 2);
  Field->SetDataType(dtBlob);
  Field->SetSubType(stMemo);
  Field->SetDataSize((nine ? 9 : 7) << 20);
  return true;
}

TEST(VerifyFaults, JoinedTextsPastWhatARowMayComputeAreNeverSized) {
  // 16 MB is the most a row computes: a larger join keeps the larger operand's size, so that
  // nothing of its size is allocated before the evaluation refuses it.
  static const TResultRow ROWS[] = {
      {"Nine + Nine", 3, 22, 9 << 20},
      {"CONCAT(Nine, Nine)", 3, 22, 9 << 20},
      {"Nine + Seven", 3, 22, (16 << 20) - 1},
      {"Seven + 'abc'", 3, 22, (7 << 20) + 3},
  };
  TVerifyRun run;
  run.Verifier().SetFieldCallback(nullptr, ResolveLargeMemo);
  for (const TResultRow& r : ROWS) {
    const TVerified v = run.Verify(r.Text);
    EXPECT_EQ(v.Error.Code, 0) << r.Text << ": " << v.Error.Message;
    EXPECT_EQ(v.DataType, r.DataType) << r.Text;
    EXPECT_EQ(v.DataSize, r.DataSize) << r.Text;
  }
}

TEST(VerifyFaults, ValuesReadBeforeEvaluationMustBeConstants) {
  TVerifyRun run;
  EXPECT_EQ(run.Verify("EXTRACT(YEAR FROM Name)").Error.Message,
            "Expected NULL, Date, Time, or Timestamp expression but instead found Name in filter "
            "expression");
  EXPECT_EQ(run.Verify("Name LIKE 'a%' ESCAPE Fixed").Error.Message,
            "Expected constant value but instead found Fixed in filter expression");
  EXPECT_EQ(run.Verify("TRIM(BOTH Fixed FROM Name)").Error.Message,
            "Expected constant value but instead found Fixed in filter expression");
  EXPECT_EQ(run.Verify("TRIM(LEADING 'x' FROM Name) = 'a'").Error.Code, 0);
}

TEST(VerifyFaults, NullIfVerifiedTwice) {
  TVerifyRun run(SQL_SET_UP);
  TExpTokenGuard tree(run.Run().Parse("NULLIF(MAX(Name), '')", ALL_OPTIONS));
  run.Verifier().VerifyExpression(tree.Get(), false, true);
  const TExpToken* compare = tree->GetArgumentExpToken(2);
  ASSERT_NE(compare, nullptr);
  EXPECT_EQ(compare->DataType(), 4);
  run.Verifier().VerifyExpression(tree.Get(), false, true);
  EXPECT_EQ(tree->GetArgumentExpToken(2), compare);
  EXPECT_EQ(tree->ArgumentCount(), 3);
  EXPECT_EQ(tree->DataType(), 1);
  EXPECT_TRUE(LinksHold(tree.Get(), nullptr));
}

TEST(VerifyFaults, IsNullFitsEveryColumnWhereTypesMustBeKnown) {
  TVerifyRun run(SQL_SET_UP);
  for (const char* text : {"Qty IS NULL", "Name IS NOT NULL", "Active IS NULL AND Qty > 1"}) {
    const TVerified v = run.Verify(text, false, false);
    EXPECT_EQ(v.Error.Code, 0) << text << ": " << v.Error.Message;
    EXPECT_EQ(v.DataType, 4) << text;
  }
  // A parameter of no type still needs one there.
  EXPECT_NE(run.Verify("Qty = ?", false, false).Error.Code, 0);
}

TEST(VerifyFaults, LastAutoIncNamesAnExtraTableOfTheQuery) {
  TVerifyRun run(SQL_SET_UP);
  EXPECT_EQ(run.Verify("LASTAUTOINC('Gelen') + 1").DataType, 6);
  ASSERT_EQ(run.Run().Query().ExtraTableCount(), 1u);
  EXPECT_EQ(run.Run().Query().ExtraTable(0)->TableName(), "Gelen");
  EXPECT_EQ(run.Verify("LASTAUTOINC(Name)").Error.Message,
            "Expected constant value but instead found Name in SQL statement");
  TVerifyRun filter;
  EXPECT_EQ(filter.Verify("IDENT_CURRENT('Gelen')").DataType, 6);
}

TEST(VerifyFaults, CustomFunctionArgumentsFitTheirParameters) {
  RegisterTestFunctions();
  TVerifyRun run(SQL_SET_UP);
  // PAIR declares two parameters of no type: only unknown types let arguments through.
  EXPECT_EQ(run.Verify("PAIR(1, 2)").DataType, 1);
  const TVerified v = run.Verify("PAIR(Qty, 2)", false, false);
  EXPECT_EQ(v.Error.Code, ZELTIM_SQLPARSE);
  EXPECT_EQ(v.Error.Column, 6);
  EXPECT_EQ(run.Verify("STAMP()").DataType, 11);
}

}  // namespace
}  // namespace zeltim::test
