// The record object over an engine cursor and record buffers of the test's own: one record,
// fields read from and written straight into the buffer it was given, the old record in the
// old-value state, and the edit protocol the bridges use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/record/zeltim_record.h"
#include "tests/components/engine/engine_events_fixture.h"

namespace zeltim::test {
namespace {

using zplat::TVariant;

class RecordObject : public EngineEventsTest {};

TEST_F(RecordObject, ShowsAndWritesTheBufferItWasGiven) {
  Sql("CREATE TABLE r (No INTEGER, Konu VARCHAR(20), PRIMARY KEY (No))");
  Sql("INSERT INTO r VALUES (4, 'eski')");
  TDataCursor cursor(Database().Handle());
  cursor.SetTableName("r");
  cursor.OpenCursor(false);
  std::vector<uint8_t> record(cursor.RecordSize()), old(cursor.RecordSize());
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(old.data()), 0);
  record = old;
  {
    TZELTIMRecord object;
    object.AttachRecord(&cursor, 1, true, record.data(), old.data());
    EXPECT_EQ(object.FieldCount(), 2);
    EXPECT_EQ(object.RecNo(), 1);
    EXPECT_EQ(object.RecordSize(), cursor.RecordSize());
    EXPECT_EQ(object.RecordHash().size(), 32u);
    EXPECT_EQ(object.RecordDataSet().RecordCount(), 1);
    EXPECT_TRUE(object.FieldByName("Konu") != nullptr);
    EXPECT_EQ(object.FindField("Yok"), nullptr);
    // One record: moving off it either way finds nothing.
    object.RecordDataSet().Next();
    EXPECT_TRUE(object.RecordDataSet().Eof());
    object.RecordDataSet().First();
    EXPECT_EQ(object.GetFieldValue("No;Konu"),
              TVariant(std::vector<TVariant>{TVariant(int32_t(4)), TVariant("eski")}));

    object.BeginEdit();
    EXPECT_TRUE(object.IsEditing());
    object.SetFieldValue("Konu", TVariant("yeni"));
    EXPECT_TRUE(object.Modified());
    EXPECT_EQ(object.FieldByName("Konu")->OldValue().AsString(), "eski");
    object.EndEdit();
    EXPECT_FALSE(object.IsEditing());
    EXPECT_FALSE(object.Modified());
    EXPECT_EQ(object.GetFieldValue("Konu").AsString(), "yeni");

    // Attached anew to other buffers while open: it shows them.
    std::vector<uint8_t> other = old;
    object.AttachRecord(&cursor, 7, true, other.data(), old.data());
    EXPECT_EQ(object.RecNo(), 7);
    EXPECT_EQ(object.GetFieldValue("Konu").AsString(), "eski");
    // An unchanged edit is cancelled; a dropped one touches no buffer.
    object.BeginEdit();
    object.EndEdit();
    object.BeginEdit();
    object.DropEdit();
    EXPECT_FALSE(object.IsEditing());
  }
  // The writes went into the buffer itself.
  bool blank = true;
  char konu[32] = {};
  cursor.GetField(2, record.data(), konu, blank);
  EXPECT_STREQ(konu, "yeni");
  cursor.CloseCursor(false);
}

}  // namespace
}  // namespace zeltim::test
