#include "engine/storage/locks/table_locks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/locks/directory_locks.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"

namespace zeltim {
namespace {

using test::ErrorCodeOf;
using test::LockFileTest;
using test::RunInChildProcess;
using test::TChildProcess;

constexpr TLockStates NONE{};
constexpr TLockStates READ{lsReadLocked};
constexpr TLockStates WRITE_TRANS{lsWriteLocked, lsTransLocked};
constexpr TLockStates TRANS{lsTransLocked};

class TableLocks : public LockFileTest {
 protected:
  void SetUp() override {
    LockFileTest::SetUp();
    OpenLocks();
  }

  void OpenLocks() {
    FLocksObject = std::make_unique<TDataDirectoryLocks>(nullptr, FDir.Path(), false);
    FLocksObject->Open();
    FEntry = Locks().AddDataTable("Giden");
    Locks().AddDataTable("Gelen");
  }

  // The directory's lock file goes before the engine drops its open files.
  void TearDown() override {
    FLocksObject.reset();
    LockFileTest::TearDown();
  }

  TDataDirectoryLocks& Locks() { return *FLocksObject; }

  // Every byte of the table's transaction byte and read/write range is free.
  bool TableIsFree() const {
    const TDataEngine& engine = *GetDataEngine();
    return OthersCanLock(
        {TableTransBytes(engine, FEntry->TableID()), TableWriteBytes(engine, FEntry->TableID())});
  }

  // Runs Body on the same table in another process, on its own directory object.
  template <typename Body>
  int InOtherProcess(Body&& Call) {
    return RunInChildProcess([&] {
      test::ForgetInheritedFiles();
      TDataDirectoryLocks locks(nullptr, FDir.Path(), false);
      locks.Open();
      return Call(*locks.AddDataTable("giden"));
    });
  }

  std::unique_ptr<TDataDirectoryLocks> FLocksObject;
  TDataTableLocks* FEntry = nullptr;
};

TEST(TableListEntry, WritesAtMost255CharactersAndReadsOnlyWhatIsThere) {
  TDataTableLocks entry(nullptr);
  entry.SetTableName(std::string(300, 'x'));
  uint8_t image[300] = {};
  EXPECT_EQ(entry.EntrySize(), 256);
  EXPECT_EQ(entry.Write(image), 256);
  EXPECT_EQ(image[0], 255);

  TDataTableLocks back(nullptr);
  EXPECT_EQ(back.Read(image, 256), 256);
  EXPECT_EQ(back.TableName(), std::string(255, 'x'));
  EXPECT_EQ(back.Read(image, 255), -1);
  EXPECT_EQ(back.Read(image, 0), -1);
}

TEST_F(TableLocks, ReadSlotsDoNotBlockEachOther) {
  EXPECT_TRUE(FEntry->ReadLock());
  EXPECT_EQ(FEntry->LockStates(), READ);
  // Another process reads the table at the same time, and so does another directory object
  // of this process.
  EXPECT_EQ(InOtherProcess([](TDataTableLocks& other) { return other.ReadLock() ? 1 : 0; }), 1);
  TDataDirectoryLocks second(nullptr, FDir.Path(), false);
  second.Open();
  EXPECT_TRUE(second.AddDataTable("GIDEN")->ReadLock());
  second.AddDataTable("GIDEN")->ReadUnlock();
  FEntry->ReadUnlock();
  EXPECT_EQ(FEntry->LockStates(), NONE);
  EXPECT_TRUE(TableIsFree());
}

TEST_F(TableLocks, HeldReadSlotMakesAWriterFailAfterItsRetries) {
  ASSERT_TRUE(FEntry->ReadLock());
  // The writer took the transaction byte itself and gives it back when the write range
  // cannot be had.
  EXPECT_EQ(InOtherProcess([](TDataTableLocks& other) {
              const int code = ErrorCodeOf([&] { other.WriteLock(true); });
              return other.LockStates().Empty() ? code : -code;
            }),
            ZELTIM_WRITELOCK);
  EXPECT_TRUE(OthersCanLock({TableTransBytes(*GetDataEngine(), FEntry->TableID())}));

  // A second directory object of this process excludes itself just the same.
  TDataDirectoryLocks second(nullptr, FDir.Path(), false);
  second.Open();
  EXPECT_EQ(ErrorCodeOf([&] { second.AddDataTable("Giden")->WriteLock(true); }), ZELTIM_WRITELOCK);
  EXPECT_EQ(GetDataEngine()->LastErrorTableName(), "Giden");
  EXPECT_EQ(GetDataEngine()->LastErrorDatabaseName(), Locks().ProperDataDirectoryName());
  FEntry->ReadUnlock();
  EXPECT_TRUE(TableIsFree());
}

TEST_F(TableLocks, WriterHoldsOffReadersAndWriters) {
  EXPECT_TRUE(FEntry->WriteLock(true));  // took the transaction byte
  EXPECT_EQ(FEntry->LockStates(), WRITE_TRANS);
  EXPECT_EQ(
      InOtherProcess([](TDataTableLocks& other) { return ErrorCodeOf([&] { other.ReadLock(); }); }),
      ZELTIM_READLOCK);
  EXPECT_EQ(InOtherProcess(
                [](TDataTableLocks& other) { return ErrorCodeOf([&] { other.TransLock(); }); }),
            ZELTIM_TRANSLOCK);
  // Releasing only the write range keeps the transaction byte.
  FEntry->WriteUnlock(false);
  EXPECT_EQ(FEntry->LockStates(), TRANS);
  EXPECT_FALSE(OthersCanLock({TableTransBytes(*GetDataEngine(), FEntry->TableID())}));
  EXPECT_FALSE(FEntry->WriteLock(true));  // the transaction byte was held already
  FEntry->WriteUnlock(true);
  EXPECT_EQ(FEntry->LockStates(), NONE);
  EXPECT_TRUE(TableIsFree());
}

TEST_F(TableLocks, SecondLockWhileAStateIsHeldAnswersFalseAndLocksNothing) {
  struct Case {
    const char* Name;
    void (*Take)(TDataTableLocks&);
    bool (*Again)(TDataTableLocks&);
    TLockStates Held;
    void (*Release)(TDataTableLocks&);
  };
  const Case cases[] = {
      {"read twice", [](TDataTableLocks& e) { e.ReadLock(); },
       [](TDataTableLocks& e) { return e.ReadLock(); }, READ,
       [](TDataTableLocks& e) { e.ReadUnlock(); }},
      {"read under write", [](TDataTableLocks& e) { e.WriteLock(true); },
       [](TDataTableLocks& e) { return e.ReadLock(); }, WRITE_TRANS,
       [](TDataTableLocks& e) { e.WriteUnlock(true); }},
      {"read in transaction", [](TDataTableLocks& e) { e.TransLock(); },
       [](TDataTableLocks& e) { return e.ReadLock(); }, TRANS,
       [](TDataTableLocks& e) { e.TransUnlock(); }},
      {"write twice", [](TDataTableLocks& e) { e.WriteLock(true); },
       [](TDataTableLocks& e) { return e.WriteLock(true); }, WRITE_TRANS,
       [](TDataTableLocks& e) { e.WriteUnlock(true); }},
      {"transaction twice", [](TDataTableLocks& e) { e.TransLock(); },
       [](TDataTableLocks& e) { return e.TransLock(); }, TRANS,
       [](TDataTableLocks& e) { e.TransUnlock(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Take(*FEntry);
    EXPECT_FALSE(c.Again(*FEntry));
    EXPECT_EQ(FEntry->LockStates(), c.Held);
    // An unlock of what the refused call would have taken does nothing either.
    if (!c.Held.Contains(lsReadLocked)) FEntry->ReadUnlock();
    EXPECT_EQ(FEntry->LockStates(), c.Held);
    // One release frees everything: the refused call left no lock behind.
    c.Release(*FEntry);
    EXPECT_EQ(FEntry->LockStates(), NONE);
    EXPECT_TRUE(TableIsFree());
  }
}

TEST_F(TableLocks, FailedWriteLockKeepsTheRunningTransactionsByte) {
  ASSERT_TRUE(FEntry->TransLock());
  TChildProcess reader([&] {
    test::ForgetInheritedFiles();
    // Kept open until the child is released.
    auto* locks = new TDataDirectoryLocks(nullptr, FDir.Path(), false);
    locks->Open();
    locks->AddDataTable("Giden")->ReadLock();
    return 0;
  });
  ASSERT_EQ(reader.Result(), 0);
  EXPECT_EQ(ErrorCodeOf([&] { FEntry->WriteLock(true); }), ZELTIM_WRITELOCK);
  // The transaction still holds its byte, and knows it.
  EXPECT_EQ(FEntry->LockStates(), TRANS);
  EXPECT_FALSE(OthersCanLock({TableTransBytes(*GetDataEngine(), FEntry->TableID())}));
  reader.Release();
  FEntry->TransUnlock();
  EXPECT_TRUE(TableIsFree());
}

TEST_F(TableLocks, DirectoryTransactionHoldsOffEveryWriterOfTheDirectory) {
  Locks().TransLockDataDirectory();
  for (const auto& entry : Locks().DataTableLocksList()) {
    EXPECT_EQ(entry->LockStates(), TRANS);
  }
  // A name added during the transaction does not count as locked.
  EXPECT_EQ(Locks().AddDataTable("Yeni")->LockStates(), NONE);
  // Writers elsewhere wait for the transaction byte and give up; readers go on.
  EXPECT_EQ(InOtherProcess(
                [](TDataTableLocks& other) { return ErrorCodeOf([&] { other.WriteLock(true); }); }),
            ZELTIM_WRITELOCK);
  EXPECT_EQ(InOtherProcess([](TDataTableLocks& other) { return other.ReadLock() ? 1 : 0; }), 1);
  // Under the transaction this process writes without taking the transaction byte again.
  EXPECT_FALSE(FEntry->WriteLock(true));
  FEntry->WriteUnlock(false);

  // The commit takes every table's read/write range at once: now readers wait too.
  Locks().TransWriteLockDataDirectory();
  EXPECT_TRUE(FEntry->LockStates().Contains(lsWriteLocked));
  EXPECT_EQ(
      InOtherProcess([](TDataTableLocks& other) { return ErrorCodeOf([&] { other.ReadLock(); }); }),
      ZELTIM_READLOCK);
  Locks().TransWriteUnlockDataDirectory();
  Locks().TransUnlockDataDirectory();
  for (const auto& entry : Locks().DataTableLocksList()) {
    EXPECT_EQ(entry->LockStates(), NONE);
  }
  const TDataEngine& engine = *GetDataEngine();
  EXPECT_TRUE(OthersCanLock({DirectoryTransBytes(engine), DirectoryTransWriteBytes(engine)}));
  // A second directory transaction elsewhere now gets through.
  EXPECT_EQ(RunInChildProcess([&] {
              test::ForgetInheritedFiles();
              TDataDirectoryLocks locks(nullptr, FDir.Path(), false);
              locks.Open();
              locks.TransLockDataDirectory();
              return 1;
            }),
            1);
}

TEST_F(TableLocks, LocksWorkWithLargeFileOffsets) {
  FLocksObject.reset();
  TDataEngine& engine = *GetDataEngine();
  engine.Reset();
  engine.SetLargeFileSupport(true);
  engine.Initialize("zeltim.lck");
  OpenLocks();
  EXPECT_TRUE(FEntry->WriteLock(true));
  EXPECT_FALSE(OthersCanLock({TableWriteBytes(engine, FEntry->TableID())}));
  EXPECT_EQ(Locks().AddDataTable("Yeni")->TableID(), 3);  // the list's own locks, at the top
  FEntry->WriteUnlock(true);
  Locks().TransLockDataDirectory();
  Locks().TransWriteLockDataDirectory();
  EXPECT_FALSE(OthersCanLock({TableTransBytes(engine, 4096)}));
  Locks().TransWriteUnlockDataDirectory();
  Locks().TransUnlockDataDirectory();
  EXPECT_TRUE(OthersCanLock(
      {ListWriteBytes(engine), DirectoryTransBytes(engine), DirectoryTransWriteBytes(engine)}));
}

}  // namespace
}  // namespace zeltim
