#include "engine/storage/locks/lock_offsets.h"

#include <gtest/gtest.h>

#include "engine/storage/engine/data_engine.h"

namespace zeltim {
namespace {

int64_t End(const TLockBytes& Bytes) { return Bytes.Offset + Bytes.Length; }

struct TLayoutCase {
  bool Large;
  int64_t TransLockByte, ReadLockByte, Table1Range, Table4096Range, Record1, TableLock, Semaphore1;
};

// Worked values of the lock layout, without large files in decimal; with them the same
// pattern just below 0x7FFFFFFFFFFFFFFF.
constexpr TLayoutCase LAYOUTS[] = {
    {false, 4'294'901'760, 4'294'897'664, 4'294'832'129, 4'026'466'304, 4'294'967'294,
     4'094'967'295, 4'094'967'294},
    {true, 0x7FFFFFFFFFFF0000, 0x7FFFFFFFFFFEF000, 0x7FFFFFFFFFFDF001, 0x7FFFFFFFEFFF0000,
     0x7FFFFFFFFFFFFFFE, 0x7FFFFFFFC46535FF, 0x7FFFFFFFC46535FE},
};

TEST(LockOffsets, WorkedValuesOfBothLayouts) {
  for (const TLayoutCase& c : LAYOUTS) {
    TDataEngine engine;
    engine.SetLargeFileSupport(c.Large);
    engine.Initialize("zeltim.lck");
    SCOPED_TRACE(c.Large);
    const int64_t top = engine.FileLockByte();

    EXPECT_EQ(ListWriteBytes(engine), (TLockBytes{top - 0xFFFF, 0xFFFF}));
    EXPECT_EQ(SlotBytes(ListReadSlotBase(engine), 1), (TLockBytes{top - 0xFFFF, 1}));
    EXPECT_EQ(TableTransBytes(engine, 1), (TLockBytes{c.TransLockByte - 1, 1}));
    EXPECT_EQ(TableTransBytes(engine, 4096), (TLockBytes{c.TransLockByte - 4096, 1}));
    EXPECT_EQ(DirectoryTransBytes(engine), (TLockBytes{c.TransLockByte - 0x1000, 0x1000}));
    EXPECT_EQ(engine.ReadLockByte(), c.ReadLockByte);

    EXPECT_EQ(TableWriteBytes(engine, 1), (TLockBytes{c.Table1Range, 0xFFFF}));
    EXPECT_EQ(TableReadSlotBase(engine, 1), c.Table1Range);
    EXPECT_EQ(TableWriteBytes(engine, 4096).Offset, c.Table4096Range);
    EXPECT_EQ(DirectoryTransWriteBytes(engine), (TLockBytes{c.Table4096Range, 268'431'360}));
    // Slots 1 to 65,534: the last byte of a table's range is never a read slot.
    EXPECT_EQ(SlotBytes(TableReadSlotBase(engine, 1), 1).Offset, c.Table1Range);
    EXPECT_EQ(SlotBytes(TableReadSlotBase(engine, 1), LAST_LOCK_SLOT).Offset,
              End(TableWriteBytes(engine, 1)) - 2);

    EXPECT_EQ(RecordLockBytes(engine, 1), (TLockBytes{c.Record1, 1}));
    EXPECT_EQ(TableLockBytes(engine), (TLockBytes{c.TableLock, engine.MaximumNumRecords()}));
    EXPECT_EQ(SemaphoreLockBytes(engine, 1), (TLockBytes{c.Semaphore1, 1}));
    EXPECT_EQ(SemaphoreLockBytes(engine, 1024).Offset, c.TableLock - 1024);
  }
}

TEST(LockOffsets, RegionsOfTheLockFileTileBelowTheTopByte) {
  for (bool large : {false, true}) {
    TDataEngine engine;
    engine.SetLargeFileSupport(large);
    engine.Initialize("zeltim.lck");
    // The top byte itself is never locked; below it lie the list, the transaction bytes and
    // the tables' read/write ranges, each region ending where the one above starts.
    EXPECT_EQ(End(ListWriteBytes(engine)), engine.FileLockByte());
    EXPECT_EQ(End(DirectoryTransBytes(engine)), ListWriteBytes(engine).Offset);
    EXPECT_EQ(TableTransBytes(engine, 4096).Offset, DirectoryTransBytes(engine).Offset);
    EXPECT_EQ(End(TableWriteBytes(engine, 1)), DirectoryTransBytes(engine).Offset);
    EXPECT_EQ(End(TableWriteBytes(engine, 2)), TableWriteBytes(engine, 1).Offset);
    EXPECT_EQ(End(DirectoryTransWriteBytes(engine)), End(TableWriteBytes(engine, 1)));
    // In the data file the records fill the bytes below the top, the semaphores those below.
    EXPECT_EQ(End(TableLockBytes(engine)), engine.RecordLockByte());
    EXPECT_EQ(End(SemaphoreLockBytes(engine, 1)), TableLockBytes(engine).Offset);
  }
}

}  // namespace
}  // namespace zeltim
