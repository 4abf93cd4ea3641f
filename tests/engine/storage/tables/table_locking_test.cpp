// Record, table and semaphore locks of shared open tables, between two sessions of one process
// and between two processes, and the locks a transaction keeps until it ends.
#include <gtest/gtest.h>

#include <string>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/locks/table_locks.h"
#include "engine/storage/tables/data_table.h"
#include "tests/engine/storage/tables/table_test_fixture.h"

namespace zeltim::test {
namespace {

class TableLocking : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    TDataTable& creator = NewTable(OpenDirectory(NewSession()));
    CreateSample(creator);
    creator.CloseTable(true, false);
  }

  // Locks the record, giving back the read slot the lock leaves held, as a cursor does.
  static void LockRecord(TDataTable& Table, int32_t Record) {
    Table.LockRecord(Record);
    Table.ReadUnlockTable();
  }
};

TEST_F(TableLocking, RecordLocksConflictWithinTheObjectAndAcrossSessions) {
  TDataTable& first = OpenSample();
  TDataTable& second = OpenSample();
  LockRecord(first, 5);
  EXPECT_TRUE(first.RecordIsLocked(5));
  EXPECT_FALSE(first.RecordIsLocked(0));
  EXPECT_EQ(ErrorCodeOf([&] { first.LockRecord(5); }), ZELTIM_RECLOCKFAILED);
  // Numbers outside the table's record range would lock bytes of the table lock's neighbours.
  for (int32_t number : {0, -1, GetDataEngine()->MaximumNumRecords() + 1}) {
    EXPECT_EQ(ErrorCodeOf([&] { first.LockRecord(number); }), ZELTIM_RECLOCKFAILED) << number;
  }
  EXPECT_EQ(ErrorCodeOf([&] { LockRecord(second, 5); }), ZELTIM_RECLOCKFAILED);
  EXPECT_FALSE(second.RecordIsLocked(5));
  // Releasing what it does not hold is refused, and leaves the other's lock alone.
  EXPECT_EQ(ErrorCodeOf([&] { second.UnlockRecord(5); }), ZELTIM_UNLOCKFAILED);
  EXPECT_EQ(ErrorCodeOf([&] { second.LockTable(); }), ZELTIM_LOCKED);

  first.UnlockRecord(5);
  EXPECT_FALSE(first.RecordIsLocked(5));
  LockRecord(second, 5);
  // Neither the failed attempts nor the locks left a read slot held.
  EXPECT_TRUE(first.DataTableLocks()->LockStates().Empty());
  EXPECT_TRUE(second.DataTableLocks()->LockStates().Empty());
}

TEST_F(TableLocking, RecordAndTableLocksConflictAcrossProcesses) {
  const std::string folder = FDir.Path();
  TChildProcess holder([&] {
    TDataTable& other = OpenSampleInChild(folder);
    other.LockRecord(5);
    other.ReadUnlockTable();
    return 1;
  });
  ASSERT_EQ(holder.Result(), 1);
  TDataTable& table = OpenSample();
  EXPECT_EQ(ErrorCodeOf([&] { LockRecord(table, 5); }), ZELTIM_RECLOCKFAILED);
  EXPECT_EQ(ErrorCodeOf([&] { table.LockTable(); }), ZELTIM_LOCKED);
  LockRecord(table, 6);

  holder.Release();
  LockRecord(table, 5);
}

TEST_F(TableLocking, TableLockExcludesRecordLocks) {
  TDataTable& table = OpenSample();
  TDataTable& other = OpenSample();
  LockRecord(table, 1);
  EXPECT_EQ(ErrorCodeOf([&] { table.LockTable(); }), ZELTIM_LOCKED);
  table.UnlockRecord(1);

  table.LockTable();
  EXPECT_TRUE(table.TableIsLocked());
  EXPECT_EQ(ErrorCodeOf([&] { table.LockTable(); }), ZELTIM_LOCKED);
  // The table lock covers every record: nothing is recorded, and nobody else gets one.
  EXPECT_FALSE(table.LockRecord(7));
  EXPECT_FALSE(table.RecordIsLocked(7));
  EXPECT_EQ(ErrorCodeOf([&] { LockRecord(other, 7); }), ZELTIM_RECLOCKFAILED);
  EXPECT_EQ(ErrorCodeOf([&] { other.LockTable(); }), ZELTIM_LOCKED);

  table.UnlockTable();
  EXPECT_EQ(ErrorCodeOf([&] { table.UnlockTable(); }), ZELTIM_UNLOCKFAILED);
  other.LockTable();
}

TEST_F(TableLocking, SemaphoresLockOneByteEachAndNeverRaise) {
  TDataTable& table = OpenSample();
  TDataTable& other = OpenSample();
  const struct {
    int32_t Semaphore;
    bool Locks;
  } cases[] = {{0, false}, {-1, false}, {1, true}, {1024, true}, {1025, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(table.LockSemaphore(c.Semaphore), c.Locks) << c.Semaphore;
  }
  EXPECT_FALSE(table.LockSemaphore(1));  // held already
  EXPECT_FALSE(other.LockSemaphore(1));
  EXPECT_TRUE(other.LockSemaphore(2));
  EXPECT_FALSE(other.UnlockSemaphore(1));  // not its own
  EXPECT_FALSE(other.LockSemaphore(1));

  EXPECT_TRUE(table.UnlockSemaphore(1));
  EXPECT_FALSE(table.UnlockSemaphore(1));
  EXPECT_TRUE(other.LockSemaphore(1));
  table.UnlockAllSemaphores();
  EXPECT_TRUE(other.LockSemaphore(1024));
}

TEST_F(TableLocking, TransactionKeepsTheBytesOfUnlockedRecordsUntilItEnds) {
  TDataTable& table = OpenSample();
  TDataTable& other = OpenSample();
  table.DataDirectory()->SetRestrictedTransaction(true);
  for (bool commit : {true, false}) {
    table.StartTransaction();
    LockRecord(table, 5);
    table.UnlockRecord(5);
    EXPECT_FALSE(table.RecordIsLocked(5));
    EXPECT_TRUE(table.CheckForTransactionRecordLock(5));
    EXPECT_EQ(ErrorCodeOf([&] { LockRecord(other, 5); }), ZELTIM_RECLOCKFAILED);

    // Locked again within the transaction: taken over without a lock call.
    EXPECT_FALSE(table.LockRecord(5));
    EXPECT_TRUE(table.RecordIsLocked(5));
    EXPECT_FALSE(table.CheckForTransactionRecordLock(5));
    table.UnlockRecord(5);

    if (commit) {
      table.CommitTransaction(false, true);
    } else {
      table.RollbackTransaction();
    }
    EXPECT_FALSE(table.CheckForTransactionRecordLock(5)) << commit;
    LockRecord(other, 5);
    other.UnlockRecord(5);
  }
}

TEST_F(TableLocking, TableLockTakenAgainInATransactionSurvivesTheCommit) {
  TDataTable& table = OpenSample();
  TDataTable& other = OpenSample();
  table.DataDirectory()->SetRestrictedTransaction(true);
  table.StartTransaction();
  table.LockTable();
  table.UnlockTable();
  EXPECT_EQ(ErrorCodeOf([&] { other.LockTable(); }), ZELTIM_LOCKED);  // kept for the transaction
  table.LockTable();
  table.CommitTransaction(false, true);

  // The caller still holds it, and it really is held.
  EXPECT_TRUE(table.TableIsLocked());
  EXPECT_EQ(ErrorCodeOf([&] { other.LockTable(); }), ZELTIM_LOCKED);
  table.UnlockTable();
  other.LockTable();
}

// A commit that keeps the transaction going (as a statement's interval commits do) keeps every
// lock as it was, again and again; only the commit that ends the transaction gives them back.
TEST_F(TableLocking, CommitInsideATransactionKeepsEveryLock) {
  TDataTable& table = OpenSample();
  TDataTable& other = OpenSample();
  table.DataDirectory()->SetRestrictedTransaction(true);
  table.StartTransaction();
  LockRecord(table, 5);
  table.UnlockRecord(5);  // kept for the transaction
  LockRecord(table, 6);   // still held
  for (int commit = 0; commit < 2; ++commit) {
    table.CommitTransaction(false, false);
    EXPECT_TRUE(table.InTransaction());
    EXPECT_TRUE(table.CheckForTransactionRecordLock(5)) << commit;
    EXPECT_FALSE(table.RecordIsLocked(5)) << commit;
    EXPECT_TRUE(table.RecordIsLocked(6)) << commit;
    EXPECT_FALSE(table.CheckForTransactionRecordLock(6)) << commit;
    for (int32_t record : {5, 6}) {
      EXPECT_EQ(ErrorCodeOf([&] { LockRecord(other, record); }), ZELTIM_RECLOCKFAILED) << record;
    }
  }
  table.UnlockRecord(6);
  table.CommitTransaction(false, true);
  EXPECT_FALSE(table.CheckForTransactionRecordLock(5));
  EXPECT_FALSE(table.CheckForTransactionRecordLock(6));
  for (int32_t record : {5, 6}) {
    LockRecord(other, record);
    other.UnlockRecord(record);
  }

  // The table lock kept for the transaction likewise.
  table.StartTransaction();
  table.LockTable();
  table.UnlockTable();
  for (int commit = 0; commit < 2; ++commit) {
    table.CommitTransaction(false, false);
    EXPECT_FALSE(table.TableIsLocked());
    EXPECT_EQ(ErrorCodeOf([&] { other.LockTable(); }), ZELTIM_LOCKED) << commit;
  }
  table.CommitTransaction(false, true);
  other.LockTable();
}

TEST_F(TableLocking, TableJoiningAnUnrestrictedTransactionTakesNoReadSlot) {
  TDataDirectory* directory = OpenDirectory(NewSession());
  directory->Locks().TransLockDataDirectory();
  // A table new to the lock file after the directory took every transaction byte.
  TDataTable& table = NewTable(directory, "items");
  CreateSample(table);
  table.CloseTable(true, false);
  table.SetExclusive(false);
  table.OpenTable(false, true);
  EXPECT_FALSE(table.DataTableLocks()->LockStates().Contains(lsTransLocked));

  table.StartTransaction();
  EXPECT_TRUE(table.DataTableLocks()->LockStates().Contains(lsTransLocked));
  AppendRecord(table, 1);
  table.FlushBuffers(false, true, false, false, false);
  // The stamp in memory is ahead of the file's; a read slot with its change detection would
  // take that for another writer and drop the transaction's buffers.
  EXPECT_FALSE(table.ReadLockTable());
  EXPECT_FALSE(table.DataTableLocks()->LockStates().Contains(lsReadLocked));
  EXPECT_EQ(table.RecordCount(), 1);
  EXPECT_EQ(IdOf(table, 1), 1);
  table.ReadUnlockTable();

  table.RollbackTransaction();
  directory->Locks().TransUnlockDataDirectory();
  EXPECT_TRUE(table.DataTableLocks()->LockStates().Empty());
  EXPECT_EQ(table.RecordCount(), 0);
}

}  // namespace
}  // namespace zeltim::test
