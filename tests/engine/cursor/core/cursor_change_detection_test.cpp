// Change detection between cursors of one process and between processes: another writer's
// flush is noticed and refreshes the cursor, the cursor's own flushes never are, and
// exclusive cursors notice nothing.
#include "tests/engine/cursor/core/cursor_test_fixture.h"

namespace zeltim::test {
namespace {

using CursorChangeDetectionTest = CursorTest;

TEST_F(CursorChangeDetectionTest, AnotherCursorsFlushIsAChangeAndTheCursorsOwnIsNot) {
  CreateOrders();
  TDataCursor& writer = OpenCursor();
  TDataCursor& reader = OpenCursor();
  AppendOrders(writer, 3);
  EXPECT_FALSE(writer.PerformChangeDetection());
  EXPECT_TRUE(reader.PerformChangeDetection());
  EXPECT_EQ(reader.RecordCount(), 0);

  reader.CheckForTableChanges();
  EXPECT_FALSE(reader.PerformChangeDetection());
  EXPECT_EQ(reader.RecordCount(), 3);

  // A flush that only forces a header is the writer's own too.
  writer.FlushBuffers(true, false, true, true, false);
  EXPECT_FALSE(writer.PerformChangeDetection());
  EXPECT_TRUE(reader.PerformChangeDetection());
  // A cursor told to ignore changes does not refresh.
  reader.SetNoCursorChangeDetection(true);
  reader.RefreshAfterChange();
  EXPECT_TRUE(reader.PerformChangeDetection());
}

TEST_F(CursorChangeDetectionTest, AnotherProcessesFlushIsNoticedUnderTheReadLock) {
  CreateOrders();
  TDataCursor& cursor = OpenCursor();
  AppendOrders(cursor, 2);
  EXPECT_FALSE(cursor.PerformChangeDetection());

  const std::string folder = FDir.Path();
  TChildProcess child([&] {
    TDataTable& table = OpenSampleInChild(folder);
    table.WriteLockTable();
    AppendRecord(table, 99);
    table.FlushBuffers(false, false, false, false, false);
    table.WriteUnlockTable();
    return 0;
  });
  ASSERT_EQ(child.Result(), 0);

  // The table learns of it when it takes its read lock; the cursor sees the new stamps.
  EXPECT_TRUE(cursor.TakeReadLock());
  EXPECT_TRUE(cursor.PerformChangeDetection());
  cursor.ReadUnlockTable();
  cursor.ReadLockTable();
  EXPECT_FALSE(cursor.PerformChangeDetection());
  EXPECT_EQ(cursor.TotalRecordCount(), 3);
  EXPECT_EQ(cursor.RecordCount(), 3);
  cursor.ReadUnlockTable();

  // The cursor's own write after that is no change for it.
  AppendOrders(cursor, 1);
  cursor.Refresh();
  EXPECT_FALSE(cursor.PerformChangeDetection());
  EXPECT_EQ(cursor.TotalRecordCount(), 4);
}

TEST_F(CursorChangeDetectionTest, ExclusiveCursorNeverSeesAChange) {
  CreateOrders();
  TDataCursor& cursor = OpenCursor(true);
  cursor.DataTable()->UpdateHeaderStamps(true, true, false);
  EXPECT_FALSE(cursor.PerformChangeDetection());
  EXPECT_FALSE(cursor.TakeReadLock());
  // Its flush without force only advances the stamps, which it takes over.
  const int32_t stamp = cursor.DataTable()->LastDataUpdateStamp();
  cursor.FlushBuffers(false, false, true, false, false);
  EXPECT_NE(cursor.DataTable()->LastDataUpdateStamp(), stamp);
}

}  // namespace
}  // namespace zeltim::test
