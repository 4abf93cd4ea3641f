// The cursor's visible field definitions: lookups and their errors, the origins a table's
// copies carry, and the mapping of a result table with computed fields after the record.
#include <functional>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/cursor/core/cursor_test_fixture.h"

namespace zeltim::test {
namespace {

using CursorFieldsTest = CursorTest;

TEST_F(CursorFieldsTest, LookupsFindVisibleFieldsAndReportTheOthers) {
  CreateOrders();
  TDataCursor& cursor = OpenCursor();
  EXPECT_EQ(cursor.GetFieldDefinitionByPos(2)->FieldName, "Name");
  EXPECT_EQ(cursor.GetFieldDefinitionByNumber(4)->FieldName, "Note");
  EXPECT_EQ(cursor.GetFieldDefinitionByName("AMOUNT")->FieldNum, 3);
  EXPECT_TRUE(cursor.FieldExists("name"));
  EXPECT_FALSE(cursor.FieldExists("Nam"));
  EXPECT_EQ(cursor.GetPhysicalFieldDefinitionForFieldName("note"),
            cursor.GetPhysicalFieldDefinitionByPos(4));

  const struct {
    const char* Case;
    std::function<void()> Lookup;
    const char* FieldName;
  } failures[] = {
      {"position 0", [&] { cursor.GetFieldDefinitionByPos(0); }, "0"},
      {"position past the count", [&] { cursor.GetFieldDefinitionByPos(5); }, "5"},
      {"unknown number", [&] { cursor.GetFieldDefinitionByNumber(9); }, "9"},
      {"unknown name", [&] { cursor.GetFieldDefinitionByName("Price"); }, "Price"},
  };
  for (const auto& f : failures) {
    EXPECT_EQ(ErrorCodeOf(f.Lookup), ZELTIM_OUTOFRANGE) << f.Case;
    EXPECT_EQ(GetDataEngine()->LastErrorFieldName(), f.FieldName) << f.Case;
    EXPECT_EQ(GetDataEngine()->LastErrorTableName(), SAMPLE_TABLE) << f.Case;
  }
}

TEST_F(CursorFieldsTest, TableCopiesNameTheirOrigin) {
  CreateOrders();
  TDataCursor& cursor = OpenCursor();
  const TFieldDefinition& name = *cursor.GetFieldDefinitionByPos(2);
  EXPECT_EQ(name.FieldOrigin, std::string(SAMPLE_TABLE) + ".Name");
  EXPECT_EQ(name.OriginFieldNum, 2);
  EXPECT_EQ(name.FieldDatabaseOrigin, FDir.Path());
  // The table's own definition stays as stored.
  EXPECT_TRUE(cursor.GetPhysicalFieldDefinitionByPos(2)->FieldOrigin.empty());
}

TEST_F(CursorFieldsTest, ComputedFieldsFollowTheRecordAndAMappingThatDoesNotFitIsRefused) {
  CreateOrders();
  TDataCursor& cursor = OpenCursor();
  const uint16_t stored = cursor.PhysicalRecordSize();
  std::vector<TFieldDefinition> mapping = {*cursor.GetFieldDefinitionByPos(2),
                                           SampleField("Total", dtInteger),
                                           SampleField("Label", dtString, 0, 30)};
  mapping[1].FieldNum = 101;
  mapping[2].FieldNum = 102;
  mapping[1].ExpressionField = true;
  mapping[2].ExpressionField = true;
  cursor.SetFieldMapping(mapping);
  EXPECT_EQ(cursor.FieldCount(), 3);
  EXPECT_TRUE(cursor.HasExpressionFields());
  EXPECT_EQ(cursor.GetFieldDefinitionByPos(2)->Offset, stored);
  EXPECT_EQ(cursor.GetFieldDefinitionByPos(3)->Offset, stored + 4 + 1);
  EXPECT_EQ(cursor.RecordSize(), stored + (4 + 1) + (31 + 1));
  // The cursor's record holds them, so a whole record buffer fits in it.
  EXPECT_EQ(cursor.CurrentRecord()->Size(), cursor.RecordSize());
  EXPECT_GE(cursor.CurrentRecord()->BufferSize(), cursor.RecordSize());
  // A second mapping starts from the stored record again.
  cursor.SetFieldMapping(mapping);
  EXPECT_EQ(cursor.RecordSize(), stored + (4 + 1) + (31 + 1));

  // Computed strings that would take the record buffer past 65,535 bytes.
  std::vector<TFieldDefinition> huge;
  for (uint16_t i = 1; i <= 130; ++i) {
    huge.push_back(SampleField("Big" + std::to_string(i), dtString, 0, 512));
    huge.back().FieldNum = i;
    huge.back().ExpressionField = true;
  }
  EXPECT_EQ(ErrorCodeOf([&] { cursor.SetFieldMapping(huge); }), ZELTIM_RECTOOBIG);
  EXPECT_EQ(cursor.FieldCount(), 3);
  EXPECT_EQ(cursor.RecordSize(), stored + (4 + 1) + (31 + 1));
}

}  // namespace
}  // namespace zeltim::test
