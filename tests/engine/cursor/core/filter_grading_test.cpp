// Grading filters for index use: the level of each form of condition, the index chosen for a
// field, counts and costs with and without key statistics, AND chains put cheapest first, and
// rewritten trees that pass the same records as the conditions they came from.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/values/field_types.h"
#include "tests/engine/cursor/core/cursor_test_fixture.h"
#include "tests/support/table_definitions.h"

namespace zeltim::test {
namespace {

// Builds small tables with known contents, adds filters written as text, and checks the level,
// count, cost and shape of the expression tree each filter ends up with. The fixture creates a
// table by name, opens a cursor on it and fills it, and its Add helper hands back the filter that
// the checks look into. Most checks compare with fixed answers worked out from the fill pattern.
// The last test instead compares random AND, OR and NOT trees with answers taken from their single
// conditions. Field numbers start at 1 and must follow the order of the field list.
enum TGradeField : uint16_t { gfA = 1, gfB, gfQty, gfName, gfOther };

std::vector<TFieldDefinition> GradeFields() {
  std::vector<TFieldDefinition> fields = {
      SampleField("A", dtInteger), SampleField("B", dtString, 0, 10), SampleField("Qty", dtInteger),
      SampleField("Name", dtString, 0, 20), SampleField("Other", dtInteger)};
  return LaidOut(std::move(fields));
}

// Works out the key size from the same field list that the table is created with, so index and
// table agree. Field numbers in Fields are one-based and may name only fields in that list.
TIndexDefinition GradeIndex(const std::string& Name, std::vector<uint16_t> Fields, bool Unique,
                            bool CaseInsensitive = false, bool NoKeyStatistics = false) {
  const std::vector<TFieldDefinition> fields = GradeFields();
  TIndexDefinition index;
  index.IndexName = Name;
  index.KeyUnique = Unique;
  index.KeyCaseInsensitive = CaseInsensitive;
  index.NoKeyStatistics = NoKeyStatistics;
  index.KeyFieldCount = static_cast<uint8_t>(Fields.size());
  // A key that may repeat also carries a record ID. ByA therefore takes KEY_RECORD_ID_SIZE + 1 +
  // FieldKeySize of an integer, while the unique ByAOther takes two field parts and no ID.
  int32_t size = Unique ? 0 : KEY_RECORD_ID_SIZE;
  for (size_t i = 0; i < Fields.size(); ++i) {
    index.KeyFields[i] = Fields[i];
    size += 1 + FieldKeySize(fields[Fields[i] - 1]);
  }
  index.KeySize = static_cast<uint16_t>(size);
  return index;
}

// Which indexes a grading table has.
enum class TGradeTable { Plain, CaseInsensitive, NoStatistics };

class FilterGradingTest : public CursorTest {
 protected:
  // A table of Count records: A = i mod 10, B "b<i mod 7>x" or "y", Qty i mod 13, Name
  // "N<i mod 17>", Other i; a cursor on it in its primary order.
  TDataCursor& MakeGrades(TGradeTable Kind, int32_t Count) {
    std::vector<TIndexDefinition> defined;
    if (Kind == TGradeTable::Plain) {
      defined = {GradeIndex("ByA", {gfA}, false), GradeIndex("ByName", {gfName}, false),
                 GradeIndex("ByOtherQty", {gfOther, gfQty}, true),
                 GradeIndex("ByAOther", {gfA, gfOther}, true), GradeIndex("ByA2", {gfA}, false)};
    } else if (Kind == TGradeTable::CaseInsensitive) {
      defined = {GradeIndex("ByNameCI", {gfName}, false, true)};
    } else {
      defined = {GradeIndex("ByA", {gfA}, false, false, true)};
    }
    // Slot 0 stays empty and the definitions start at slot 1, so a position in the list above plus
    // one is the number IndexPos reports. The slots point into the vector, which must not grow or
    // go away before the table is created.
    TIndexDefinitionSlots indexes{};
    for (size_t i = 0; i < defined.size(); ++i) indexes[i + 1] = &defined[i];
    // The counter gives each table its own name, since one test may build several in the same
    // directory.
    const std::string name = "grades" + std::to_string(++FTables);
    TDataTable* table = Directory()->CreateDataTable(
        name, 0, 1, 0, false, "", "Grades", 1024, 512, 0, GradeFields(),
        static_cast<uint8_t>(defined.size()), indexes, false, false, false);
    Directory()->CloseDataTable(table, false, false, false, false);
    TDataCursor& cursor = NewCursor();
    cursor.SetTableName(name);
    cursor.OpenCursor(false);
    std::vector<uint8_t> buffer(cursor.RecordSize());
    // Counting from 1 makes every group predictable: with 200 records each value of A occurs 20
    // times. A Count of 0 leaves the table empty, which is enough for tests that look only at
    // levels or index choice.
    for (int32_t i = 1; i <= Count; ++i) {
      // The one buffer serves every record, so it is set up afresh before the five fields are put.
      cursor.InitRecord(buffer.data());
      const int32_t a = i % 10;
      const int32_t qty = i % 13;
      const std::string b = i % 3 == 0 ? "y" : "b" + std::to_string(i % 7) + "x";
      const std::string n = "N" + std::to_string(i % 17);
      cursor.PutField(gfA, buffer.data(), &a, false, false);
      cursor.PutField(gfB, buffer.data(), b.c_str(), false, false);
      cursor.PutField(gfQty, buffer.data(), &qty, false, false);
      cursor.PutField(gfName, buffer.data(), n.c_str(), false, false);
      cursor.PutField(gfOther, buffer.data(), &i, false, false);
      cursor.AppendRecord(buffer.data(), true, true, false, false, false);
    }
    return cursor;
  }

  // Returns the filter itself, found through the handle that AddFilter fills in. The filter is
  // graded but not activated here, and the reference must not be used once DropFilter has been
  // called for it.
  TFilter& Add(TDataCursor& Cursor, const std::string& Text, bool CalculateCosts) {
    int32_t handle = 0;
    Cursor.AddFilter(nullptr, Text.c_str(), nullptr, true, nullptr, false, CalculateCosts, false,
                     false, handle);
    return *Cursor.FindFilter(handle);
  }

  int32_t FTables = 0;
};

TEST_F(FilterGradingTest, EachFormOfConditionGetsItsLevel) {
  struct TCase {
    TGradeTable Table;
    const char* Text;
    TOptimizeLevel Level;
  };
  // An index serves a field only when that field leads its key, and only with matching case
  // handling, which is why the two Name conditions swap levels between the tables. An AND with one
  // indexed side is still partly answered, but an OR with one unindexed side falls to olNone. NOT
  // lowers the full answer of A = 5 to partial, while NOT IN stays full.
  const TCase cases[] = {
      {TGradeTable::Plain, "1 = 1", olFull},
      {TGradeTable::Plain, "A = 5", olFull},
      {TGradeTable::Plain, "Qty = 5", olNone},  // only a second key field
      {TGradeTable::Plain, "UPPER(Name) = UPPER('smith')", olNone},
      {TGradeTable::CaseInsensitive, "UPPER(Name) = UPPER('smith')", olFull},
      {TGradeTable::CaseInsensitive, "Name = 'smith'", olNone},
      {TGradeTable::Plain, "Name = 'SM*'", olFull},
      {TGradeTable::Plain, "Name <> 'SM*'", olPartial},
      {TGradeTable::Plain, "NOT (A = 5)", olPartial},
      {TGradeTable::Plain, "NOT (B LIKE '%x')", olNone},
      {TGradeTable::Plain, "A = 1 AND B LIKE '%x'", olPartial},
      {TGradeTable::Plain, "A = 1 OR B LIKE '%x'", olNone},
      {TGradeTable::Plain, "A = 1 OR Other < 4", olFull},
      {TGradeTable::Plain, "A BETWEEN 1 AND 5", olFull},
      {TGradeTable::Plain, "A NOT IN (1, 2)", olFull},
      {TGradeTable::Plain, "-A = 5", olNone},
      // Constants no key holds exactly go by record scan.
      {TGradeTable::Plain, "A < 4000000000", olNone},
      {TGradeTable::Plain, "A = 1.5", olNone},
      {TGradeTable::Plain, "Name = 'ABCDEFGHIJKLMNOPQRSTUVWXY'", olNone},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // Each case gets a new table and cursor, so the filters of earlier cases play no part.
    TDataCursor& cursor = MakeGrades(c.Table, 0);
    const uint8_t order = cursor.IndexPos();
    EXPECT_EQ(Add(cursor, c.Text, false).OptimizeLevel(), c.Level);
    // Asking for costs must not change the level.
    EXPECT_EQ(Add(cursor, c.Text, true).OptimizeLevel(), c.Level);
    // Grading may look at other indexes but has to leave the cursor in the order it had.
    EXPECT_EQ(cursor.IndexPos(), order);
  }
}

TEST_F(FilterGradingTest, TheSmallestIndexLedByTheFieldIsChosen) {
  TDataCursor& cursor = MakeGrades(TGradeTable::Plain, 0);
  // ByA (slot 1) and ByA2 (slot 5) have the smallest key; the lower slot wins.
  EXPECT_TRUE(cursor.ChangeToIndexForFields(gfA, false, false));
  EXPECT_EQ(cursor.IndexPos(), 1);
  EXPECT_TRUE(cursor.ChangeToIndexForFields(gfOther, true, false));  // case is no matter
  EXPECT_EQ(cursor.IndexPos(), 3);
  EXPECT_FALSE(cursor.ChangeToIndexForFields(gfQty, false, false));
  // A refused request leaves the current index alone, so position 3 still holds after both
  // failures. The same request with the last flag set is then met by the case-sensitive ByName.
  EXPECT_FALSE(cursor.ChangeToIndexForFields(gfName, true, false));
  EXPECT_EQ(cursor.IndexPos(), 3);
  EXPECT_TRUE(cursor.ChangeToIndexForFields(gfName, true, true));
  EXPECT_EQ(cursor.IndexPos(), 2);
}

TEST_F(FilterGradingTest, CountsAndCostsFollowKeysAndRecords) {
  TDataCursor& cursor = MakeGrades(TGradeTable::Plain, 200);
  const int64_t size = cursor.PhysicalRecordSize();
  const int64_t records = cursor.PhysicalRecordsUsed();
  TExpToken* equal = Add(cursor, "A = 3", true).FilterTokens();
  EXPECT_EQ(equal->OptimizeCount(), 20);
  // 20 keys at 9 bytes make 180, and the added 0.4 share makes 72, so the expected cost is 252.
  EXPECT_EQ(equal->OptimizeCost(), 20 * 9 + int64_t(20 * 9 * 0.4));
  // Each list entry is counted by itself, duplicates included: 20 for 3 and 20 for each 4 give 60,
  // though only 40 records match.
  TExpToken* in = Add(cursor, "A IN (3, 4, 4)", true).FilterTokens();
  EXPECT_EQ(in->OptimizeCount(), 60);
  // The count is an upper estimate, not the true answer: just 60 records have A from 2 to 4.
  TExpToken* between = Add(cursor, "A BETWEEN 2 AND 4", true).FilterTokens();
  EXPECT_EQ(between->OptimizeCount(), 100);  // the smaller of >= 2 (160) and <= 4 (100)
  TExpToken* scan = Add(cursor, "B LIKE '%x%'", true).FilterTokens();
  EXPECT_EQ(scan->OptimizeCount(), records);
  EXPECT_EQ(scan->OptimizeCost(), records * size);
  // Two scans cost one scan, not two.
  TExpToken* both = Add(cursor, "B LIKE '%x%' AND B LIKE '%1%'", true).FilterTokens();
  EXPECT_EQ(both->OptimizeCost(), records * size);
  // The scan behind an index answer reads only that answer's records.
  TFilter& chain = Add(cursor, "B LIKE '%x%' AND A = 3", true);
  EXPECT_TRUE(chain.Rewritten());
  TExpToken* root = chain.FilterTokens();
  EXPECT_EQ(root->LeftExpToken()->TokenOperator(), eoEQ);
  EXPECT_EQ(root->RightExpToken()->OptimizeLevel(), olNone);
  // The indexed operand now stands on the left and leaves 20 records, so the scan is charged for
  // 20 instead of all 200.
  EXPECT_EQ(root->RightExpToken()->OptimizeCost(), 20 * size);
  EXPECT_EQ(root->OptimizeCount(), 20);

  // Without key statistics an index answer counts and costs nothing.
  TDataCursor& bare = MakeGrades(TGradeTable::NoStatistics, 50);
  // Five of the 50 records match, yet the count is 0. The level does not depend on statistics and
  // stays olFull.
  TExpToken* unknown = Add(bare, "A = 3", true).FilterTokens();
  EXPECT_EQ(unknown->OptimizeLevel(), olFull);
  EXPECT_EQ(unknown->OptimizeCount(), 0);
  EXPECT_EQ(unknown->OptimizeCost(), 0);
}

// The table is empty and costs are off, so the order has to come from the levels. A chain already
// in the right order, or an OR, must not be reported as rewritten.
TEST_F(FilterGradingTest, AndChainsPutTheirCheapestOperandFirst) {
  TDataCursor& cursor = MakeGrades(TGradeTable::Plain, 0);
  TFilter& moved = Add(cursor, "B LIKE '%x' AND A = 1", false);
  EXPECT_TRUE(moved.Rewritten());
  EXPECT_EQ(moved.FilterTokens()->LeftExpToken()->TokenOperator(), eoEQ);
  EXPECT_FALSE(Add(cursor, "A = 1 AND B LIKE '%x'", false).Rewritten());
  // Deep in a chain: the indexed operand rises to the front.
  TFilter& deep = Add(cursor, "B LIKE '%x' AND (B LIKE '%y' AND A = 1)", false);
  EXPECT_TRUE(deep.Rewritten());
  EXPECT_EQ(deep.FilterTokens()->LeftExpToken()->TokenOperator(), eoEQ);
  EXPECT_FALSE(Add(cursor, "B LIKE '%x' OR A = 1", false).Rewritten());
}

// A random condition over the grading table, as text and as a test of the atoms' answers.
struct TRandomCondition {
  std::string Text;
  std::function<bool(const std::vector<std::vector<bool>>&, int32_t)> Passes;
};

// Kinds 0 to 3 stand for a single atom, AND, OR and NOT. At depth 0 only an atom can be drawn,
// which ends the recursion, so a depth of 3 gives at most eight atoms. Every part is put in
// parentheses to make the parsed text group exactly as the test function does.
TRandomCondition RandomCondition(std::mt19937& Random, const std::vector<std::string>& Atoms,
                                 int32_t Depth) {
  const int32_t kind = std::uniform_int_distribution<int>(0, Depth <= 0 ? 0 : 3)(Random);
  if (kind == 0) {
    const size_t atom = std::uniform_int_distribution<size_t>(0, Atoms.size() - 1)(Random);
    // The function keeps only the atom's position, and the answers are handed in when it is
    // called. For atom 0, "A = 3", and record 13 it reads Answers[0][13], which is true.
    return {"(" + Atoms[atom] + ")", [atom](const std::vector<std::vector<bool>>& Answers,
                                            int32_t N) { return bool(Answers[atom][size_t(N)]); }};
  }
  if (kind == 3) {
    TRandomCondition inner = RandomCondition(Random, Atoms, Depth - 1);
    return {"(NOT " + inner.Text + ")", [inner](const std::vector<std::vector<bool>>& A,
                                                int32_t N) { return !inner.Passes(A, N); }};
  }
  // Left and right are drawn in separate statements to fix the order in which they use the random
  // numbers. The function below copies both, since these locals end with the call.
  TRandomCondition left = RandomCondition(Random, Atoms, Depth - 1);
  TRandomCondition right = RandomCondition(Random, Atoms, Depth - 1);
  const bool isAnd = kind == 1;
  return {"(" + left.Text + (isAnd ? " AND " : " OR ") + right.Text + ")",
          [left, right, isAnd](const std::vector<std::vector<bool>>& A, int32_t N) {
            return isAnd ? left.Passes(A, N) && right.Passes(A, N)
                         : left.Passes(A, N) || right.Passes(A, N);
          }};
}

TEST_F(FilterGradingTest, RewrittenTreesPassTheSameRecords) {
  TDataCursor& cursor = MakeGrades(TGradeTable::Plain, 300);
  const std::vector<std::string> atoms = {
      "A = 3",         "A < 4",   "A >= 7",      "Name = 'N1*'",      "B LIKE '%x%'",
      "Other <> 5",    "Qty > 6", "A IN (1, 2)", "A BETWEEN 2 AND 5", "Other < 150",
      "Name <> 'N2*'", "B = 'y'", "Qty <= 3"};
  const int32_t used = cursor.PhysicalRecordsUsed();
  // Each atom's records by itself: a lone comparison is never reordered.
  std::vector<std::vector<bool>> answers;
  for (const std::string& atom : atoms) {
    TFilter& filter = Add(cursor, atom, true);
    cursor.ActivateFilter(filter.Handle());
    // Record numbers start at 1, so there is one extra bit and bit 0 goes unused.
    std::vector<bool> bits(size_t(used) + 1, false);
    // The bitmap is read after activation and before the drop. These answers come from the engine
    // itself, so the test proves how conditions combine, not that each atom is right.
    for (int32_t n = 1; n <= used; ++n) bits[size_t(n)] = filter.FilterBitmap().BitSet(n);
    answers.push_back(bits);
    cursor.DropFilter(filter.Handle());
  }
  std::mt19937 random(99);
  int32_t rewritten = 0;
  for (int32_t round = 0; round < 60; ++round) {
    const TRandomCondition condition = RandomCondition(random, atoms, 3);
    SCOPED_TRACE(condition.Text);
    // Each condition runs with and without costs, because the two may order the operands
    // differently while the records passed must be the same.
    for (const bool costs : {false, true}) {
      TFilter& filter = Add(cursor, condition.Text, costs);
      rewritten += filter.Rewritten() ? 1 : 0;
      cursor.ActivateFilter(filter.Handle());
      for (int32_t n = 1; n <= used; ++n) {
        ASSERT_EQ(filter.FilterBitmap().BitSet(n), condition.Passes(answers, n)) << n;
      }
      cursor.DropFilter(filter.Handle());
    }
  }
  // Guards against a test that passes because nothing was reordered: more than 10 of the 120
  // filters must have been rewritten.
  EXPECT_GT(rewritten, 10);
}

}  // namespace
}  // namespace zeltim::test
