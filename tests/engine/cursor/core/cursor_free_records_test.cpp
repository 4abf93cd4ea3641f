// The free-record list: released records are reused last in first out before the file
// grows, the list ends in 0, a damaged chain is refused without a change, and a cached-
// updates copy keeps its deleted records off the list.
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "tests/engine/cursor/core/cursor_test_fixture.h"

namespace zeltim::test {
namespace {

class FreeRecordsTest : public CursorTest {
 protected:
  TDataCursor& OpenWithRecords(int32_t Count, bool CachedUpdates = false) {
    CreateOrders();
    TDataCursor& cursor = NewCursor();
    cursor.SetCachedUpdates(CachedUpdates);
    cursor.OpenCursor(false);
    AppendOrders(cursor, Count);
    cursor.WriteLockTable();
    return cursor;
  }

  static void Release(TDataCursor& Cursor, int32_t Number) {
    TRecord* record = nullptr;
    ASSERT_TRUE(Cursor.FetchRecordBuffer(Number, false, 0, false, record));
    Cursor.ReleaseRecord(record);
    Cursor.ReleaseRecordBuffer(record);
  }

  static int32_t Allocate(TDataCursor& Cursor) {
    TRecord* record = nullptr;
    EXPECT_TRUE(Cursor.AllocateRecord(record));
    const int32_t number = record->Number();
    EXPECT_EQ(record->OriginalNumber(), number);  // stamped with its own number
    record->SetStatus(RECORD_IN_USE);
    Cursor.ReleaseRecordBuffer(record);
    return number;
  }

  static void SetLink(TDataCursor& Cursor, int32_t Number, int32_t Link) {
    TRecord* record = nullptr;
    ASSERT_TRUE(Cursor.FetchRecordBuffer(Number, false, 0, false, record));
    record->SetNextFreeNumber(Link);
    Cursor.ReleaseRecordBuffer(record);
  }

  static uint8_t StatusOf(TDataCursor& Cursor, int32_t Number) {
    TRecord* record = nullptr;
    EXPECT_TRUE(Cursor.FetchRecordBuffer(Number, false, 0, false, record));
    const uint8_t status = record->Status();
    Cursor.ReleaseRecordBuffer(record);
    return status;
  }
};

TEST_F(FreeRecordsTest, ReleasedRecordsAreReusedLastInFirstOut) {
  TDataCursor& cursor = OpenWithRecords(4);
  Release(cursor, 2);
  Release(cursor, 4);
  EXPECT_EQ(cursor.NextFreeRecordNumber(), 4);
  EXPECT_EQ(Allocate(cursor), 4);
  EXPECT_EQ(Allocate(cursor), 2);
  // The list ended in 0: the next record is a new one at the end.
  EXPECT_EQ(cursor.NextFreeRecordNumber(), 5);
  EXPECT_EQ(Allocate(cursor), 5);
  EXPECT_EQ(cursor.PhysicalRecordsUsed(), 5);
  cursor.WriteUnlockTable();
}

TEST_F(FreeRecordsTest, ADamagedChainIsRefusedWithoutAChange) {
  const struct {
    const char* Case;
    int32_t Link;
    int32_t Allocations;  // that succeed before the damage is met
  } cases[] = {
      {"link to a live record", 1, 1},
      {"link to itself", 2, 0},
      {"link past the file", 99, 0},
      {"negative link", -5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TDataCursor& cursor = OpenWithRecords(3);
    Release(cursor, 2);
    SetLink(cursor, 2, c.Link);
    for (int32_t i = 0; i < c.Allocations; ++i) Allocate(cursor);
    const int32_t head = cursor.NextFreeRecordNumber();
    const uint8_t headStatus = StatusOf(cursor, head);
    TRecord* record = nullptr;
    EXPECT_EQ(ErrorCodeOf([&] { cursor.AllocateRecord(record); }), ZELTIM_FILECORRUPT);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(cursor.NextFreeRecordNumber(), head);
    EXPECT_EQ(cursor.PhysicalRecordsUsed(), 3);
    EXPECT_EQ(StatusOf(cursor, head), headStatus);
    cursor.WriteUnlockTable();
    FCursors.clear();
    FDirectory->DeleteDataTable(SAMPLE_TABLE);
  }
}

TEST_F(FreeRecordsTest, ACachedUpdatesCopyKeepsDeletedRecordsOffTheList) {
  TDataCursor& cursor = OpenWithRecords(3, true);
  TRecord* record = nullptr;
  ASSERT_TRUE(cursor.FetchRecordBuffer(2, false, 0, false, record));
  record->SetOriginalNumber(7);  // the source record it copies
  cursor.ReleaseRecord(record);
  EXPECT_EQ(record->Status(), RECORD_FREE);
  EXPECT_EQ(record->OriginalNumber(), 7);
  cursor.ReleaseRecordBuffer(record);
  EXPECT_EQ(cursor.NextFreeRecordNumber(), 4);
  EXPECT_EQ(Allocate(cursor), 4);
  cursor.WriteUnlockTable();
}

}  // namespace
}  // namespace zeltim::test
