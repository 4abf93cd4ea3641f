// The shared open table on real files: creation, opening by several users of one process and
// by two processes, closing and reopening, the index file made anew when it is missing,
// passwords of encrypted tables, renaming, the index backup and tables read-only on disk.
#include "engine/storage/tables/data_table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/cache/buffered_file_kind.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/locks/table_locks.h"
#include "engine/storage/os/os_services.h"
#include "platform/win/os_fault.h"
#include "tests/engine/storage/tables/table_test_fixture.h"

namespace zeltim::test {
namespace {

using DataTable = TableTest;

TEST_F(DataTable, CreatedTableIsSharedAndReopensWithItsCountsAndStamps) {
  TDataTable& creator = NewTable(OpenDirectory(NewSession()));
  CreateSample(creator);
  EXPECT_TRUE(creator.IsOpen());
  EXPECT_EQ(creator.UseCount(), 1);
  // An index file without pages is exactly as long as its header area, so this size shows that
  // creation wrote no index page yet.
  EXPECT_EQ(creator.IndexFileSize(), INDEX_PAGES_START);
  for (int32_t id : {10, 20, 30}) AppendRecord(creator, id);
  creator.FlushBuffers(true, false, false, false, false);
  // Read after the flush, because this value is the base for the later comparisons: closing and
  // reopening must leave it as it is, and two flushed changes must raise it by 2.
  const int32_t stamp = creator.LastDataUpdateStamp();
  creator.CloseTable(true, false);
  EXPECT_FALSE(creator.IsOpen());

  // Two cursors of another session share one table object.
  TDataTable& table = OpenSample();
  // OpenSample has already opened the table once, so this second open of the same object only
  // raises the use count from 1 to 2.
  table.OpenTable(false, true);
  EXPECT_EQ(table.UseCount(), 2);
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_EQ(table.PhysicalRecordsUsed(), 3);
  EXPECT_EQ(table.GetLastRecordID(), 3);
  EXPECT_EQ(table.LastDataUpdateStamp(), stamp);
  EXPECT_EQ(table.Description(), "Sample");
  EXPECT_TRUE(table.AutoPrimaryIndex());
  // Record numbers start at 1 and follow the order of appending, so 10, 20, 30 became records 1,
  // 2, 3 and record 2 holds 20.
  EXPECT_EQ(IdOf(table, 2), 20);
  // An ASSERT, because the next line dereferences the pointer and would crash the whole test run
  // on null.
  ASSERT_NE(table.DataTableLocks(), nullptr);
  EXPECT_EQ(table.DataTableLocks()->TableID(), 1);

  // Another process adds a record, then this one does, each under the table's write lock.
  const std::string folder = FDir.Path();
  // The child reports through its return value, since a failed EXPECT inside it would not reach
  // this process. It gives 1 when its table is closed after its single user has left.
  EXPECT_EQ(RunInChildProcess([&] {
              TDataTable& other = OpenSampleInChild(folder);
              other.WriteLockTable();
              AppendRecord(other, 40);
              other.FlushBuffers(true, false, false, false, false);
              other.WriteUnlockTable();
              other.CloseTable(true, false);
              return other.IsOpen() ? 0 : 1;
            }),
            1);
  EXPECT_TRUE(table.WriteLockTable());  // found the other process's change
  EXPECT_EQ(table.RecordCount(), 4);
  // The append depends on the count just refreshed from 3 to 4: id 40 already sits in record 4, so
  // 50 has to land in record 5. The checks after reopening prove that neither overwrote the other.
  AppendRecord(table, 50);
  table.FlushBuffers(true, false, false, false, false);
  table.WriteUnlockTable();
  // One step for the child's flushed append and one for this process's own.
  EXPECT_EQ(table.LastDataUpdateStamp(), stamp + 2);

  // Closing is counted: with two users the first close takes the count from 2 to 1 and keeps the
  // files open, and the second one closes them and drops the lock object.
  table.CloseTable(true, false);
  EXPECT_TRUE(table.IsOpen());
  EXPECT_EQ(table.UseCount(), 1);
  table.CloseTable(true, false);
  EXPECT_FALSE(table.IsOpen());
  EXPECT_EQ(table.DataTableLocks(), nullptr);

  TDataTable& reopened = OpenSample();
  EXPECT_EQ(reopened.RecordCount(), 5);
  EXPECT_EQ(reopened.GetLastRecordID(), 5);
  EXPECT_EQ(reopened.LastDataUpdateStamp(), stamp + 2);
  EXPECT_EQ(IdOf(reopened, 4), 40);
  EXPECT_EQ(IdOf(reopened, 5), 50);
}

TEST_F(DataTable, WriteOfAnotherProcessDropsEveryBufferOnTheNextChangeCheck) {
  TDataTable& creator = NewTable(OpenDirectory(NewSession()));
  CreateSample(creator);
  creator.CloseTable(true, false);
  TDataTable& table = OpenSample();
  table.WriteLockTable();
  for (int32_t id : {1, 2, 3}) AppendRecord(table, id);
  table.FlushBuffers(true, false, false, false, false);
  table.WriteUnlockTable();
  // Reading all three records makes sure that they are buffered, so that the later fall from 3
  // buffers to 0 means something.
  for (int32_t number : {1, 2, 3}) IdOf(table, number);
  EXPECT_EQ(table.DataFile().BufferCount(), 3);
  // The result does not say whether the lock was obtained, but whether another process has changed
  // the table since the last look. The lock is held after false as well, so it must be released
  // either way.
  EXPECT_FALSE(table.ReadLockTable());  // nobody else wrote
  table.ReadUnlockTable();

  const std::string folder = FDir.Path();
  EXPECT_EQ(RunInChildProcess([&] {
              TDataTable& other = OpenSampleInChild(folder);
              other.WriteLockTable();
              // The child changes a record that the parent has buffered and adds one it has not
              // seen, so both stale contents and a stale count would show. Its count is 3 + 1 = 4.
              SetIdOf(other, 2, 222);
              AppendRecord(other, 4);
              other.FlushBuffers(true, false, false, false, false);
              other.WriteUnlockTable();
              return other.RecordCount();
            }),
            4);

  EXPECT_TRUE(table.ReadLockTable());
  // The buffers of records 1 and 3 go as well, although the child rewrote only record 2: the check
  // learns that something changed, not which record.
  EXPECT_EQ(table.DataFile().BufferCount(), 0);
  EXPECT_EQ(table.RecordCount(), 4);
  EXPECT_EQ(IdOf(table, 2), 222);
  EXPECT_EQ(IdOf(table, 4), 4);
  table.ReadUnlockTable();
}

// A cursor whose cache misses take the table's read slot, as the cursor layer's do.
class TReadLockingCursor : public TBufferCursor {
 public:
  explicit TReadLockingCursor(TDataTable& Table) : FTable(Table) {}
  // Passes on the table's change flag, which is how a cache miss learns that the buffers it was
  // working with are out of date.
  bool TakeReadLock() override { return FTable.ReadLockTable(); }
  void ReadUnlockTable() override { FTable.ReadUnlockTable(); }
  // Says that no lock is held yet, so that a miss has to go through TakeReadLock.
  bool OperationHoldsReadLock() const override { return false; }
  // One record at a time keeps read-ahead out of the test, so a miss concerns just the record
  // asked for.
  int32_t CountReadAheadRecords(int32_t, uint8_t) override { return 1; }
  int32_t ClampReadAheadBlocks(int32_t Count) override { return Count; }

 private:
  // Not owned: the table has to outlive the cursor.
  TDataTable& FTable;
};

TEST_F(DataTable, CacheMissAfterAnotherProcessWroteReportsTheChange) {
  TDataTable& creator = NewTable(OpenDirectory(NewSession()));
  CreateSample(creator);
  for (int32_t id : {1, 2}) AppendRecord(creator, id);
  creator.CloseTable(true, false);
  TDataTable& table = OpenSample();
  // Buffers record 1 with its old id, the stale copy that must be gone later. Record 2 stays
  // unread, so asking for it below is a miss.
  IdOf(table, 1);

  const std::string folder = FDir.Path();
  RunInChildProcess([&] {
    TDataTable& other = OpenSampleInChild(folder);
    other.WriteLockTable();
    SetIdOf(other, 1, 111);
    other.FlushBuffers(true, false, false, false, false);
    other.WriteUnlockTable();
    return 0;
  });

  TReadLockingCursor cursor(table);
  TRecord* record = nullptr;
  // The miss takes the read lock, finds the child's change and gives up with no record, instead of
  // mixing a fresh record 2 with the stale record 1. The caller is expected to start again from
  // the emptied cache.
  EXPECT_FALSE(table.GetRecord(&cursor, 2, false, READ_AHEAD_NONE, record));
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(table.DataFile().BufferCount(), 0);
  EXPECT_EQ(IdOf(table, 1), 111);
  // The lock taken through the cursor outlives the failed GetRecord, so the test gives it back
  // itself.
  table.ReadUnlockTable();
}

TEST_F(DataTable, MissingOrShortIndexFileIsMadeAnewEmpty) {
  const struct {
    const char* Case;
    bool Remove;
  } cases[] = {{"missing", true}, {"short", false}};
  for (const auto& c : cases) {
    TDataTable& creator = NewTable(OpenDirectory(NewSession()));
    CreateSample(creator);
    AppendRecord(creator, 7);
    creator.CloseTable(true, false);
    if (c.Remove) {
      std::filesystem::remove(TablePath(".idx"));
    } else {
      // 100 bytes are fewer than the header area needs, so the file exists but cannot be used as
      // an index.
      std::filesystem::resize_file(TablePath(".idx"), 100);
    }

    TDataTable& table = OpenSample();
    EXPECT_TRUE(table.MissingIndex()) << c.Case;
    EXPECT_EQ(std::filesystem::file_size(TablePath(".idx")), INDEX_PAGES_START) << c.Case;
    EXPECT_EQ(table.PhysicalPagesUsed(), 0) << c.Case;
    EXPECT_TRUE(table.AutoPrimaryIndex()) << c.Case;
    // Making the index anew must not touch the data file: the record appended before the damage is
    // still there, although the new index has no pages for it.
    EXPECT_EQ(IdOf(table, 1), 7) << c.Case;
    table.CloseTable(true, false);
    // The flag belongs to one opening. The close clears it, and the files are then removed so that
    // the next case creates its table from nothing.
    EXPECT_FALSE(table.MissingIndex()) << c.Case;
    std::filesystem::remove(TablePath(".dat"));
    std::filesystem::remove(TablePath(".idx"));
  }
}

TEST_F(DataTable, IndexFileHeldElsewhereIsNeverWiped) {
  TDataTable& creator = NewTable(OpenDirectory(NewSession()));
  CreateSample(creator);
  creator.CloseTable(true, false);
  const std::string index = TablePath(".idx");
  const std::string image = ReadFileContents(index);

  // The child opens the index file and keeps it until Release, so Result arrives while the file is
  // still held.
  TChildProcess holder([&] { return OpenOSFile(index, false, true, false, false) >= 0 ? 1 : 0; });
  // Without a real holder the open below would simply succeed and the test would prove nothing.
  ASSERT_EQ(holder.Result(), 1);
  TDataTable& table = NewTable(OpenDirectory(NewSession()));
  // A file that cannot be opened because someone holds it must not be taken for a missing one.
  // Otherwise the opening would make it anew and wipe a good index, which the byte comparison
  // below would reveal.
  EXPECT_EQ(ErrorCodeOf([&] { table.OpenTable(false, true); }), ZELTIM_OSEACCES);
  EXPECT_FALSE(table.IsOpen());
  EXPECT_EQ(table.UseCount(), 0);
  EXPECT_EQ(ReadFileContents(index), image);

  holder.Release();
  // The same object is used again on purpose: the failed opening must have left nothing behind
  // that blocks a later one.
  table.OpenTable(false, true);
  EXPECT_FALSE(table.MissingIndex());
}

// The password hook of the tests: counts its calls and supplies the password it holds.
struct TPasswordSupplier {
  // Borrowed, not owned. The supplier itself must also outlive the opening, because the session
  // keeps its address as client data.
  TDataSession* Session = nullptr;
  std::string Password;
  int Calls = 0;
  // Static, so that it can be passed as a plain function pointer; the object arrives through
  // ClientData.
  static bool Supply(void* ClientData) {
    auto* self = static_cast<TPasswordSupplier*>(ClientData);
    ++self->Calls;
    // False means that the hook gives up and the opening is refused; true means that a password
    // was added to the session and the check is worth repeating.
    if (self->Password.empty()) return false;
    self->Session->AddPassword(self->Password);
    return true;
  }
};

TEST_F(DataTable, EncryptedTableOpensOnlyWithItsPassword) {
  TDataTable& creator = NewTable(OpenDirectory(NewSession()));
  CreateSample(creator, true, true, "secret");
  EXPECT_TRUE(creator.Encrypted());
  EXPECT_EQ(creator.Password(), "secret");
  AppendRecord(creator, 4711);
  creator.FlushBuffers(true, false, false, false, false);
  creator.CloseTable(true, false);
  // The field definitions have to be encrypted along with the records, so a field name must not be
  // readable in the raw file.
  EXPECT_EQ(ReadFileContents(TablePath(".dat")).find("Name"), std::string::npos);

  // No password and no hook: refused at once, and nothing stays open, also where the
  // directory keeps its tables open.
  TDataTable& stranger = NewTable(OpenDirectory(NewSession(), true));
  EXPECT_EQ(ErrorCodeOf([&] { stranger.OpenTable(false, true); }), ZELTIM_NOTSUFFTABLERIGHTS);
  EXPECT_FALSE(stranger.IsOpen());

  // A wrong password, and a hook that gives up.
  TDataSession* wrong = NewSession();
  // Differs from the right password only in the case of its first letter, so passwords must be
  // compared with case.
  wrong->AddPassword("Secret");
  TPasswordSupplier givesUp{wrong, ""};
  wrong->SetPasswordCallback(&givesUp, &TPasswordSupplier::Supply);
  TDataTable& guesser = NewTable(OpenDirectory(wrong));
  EXPECT_EQ(ErrorCodeOf([&] { guesser.OpenTable(false, true); }), ZELTIM_NOTSUFFTABLERIGHTS);
  // Exactly one call: once the hook has returned false it is not asked again.
  EXPECT_EQ(givesUp.Calls, 1);

  // The hook supplies it.
  TDataSession* asked = NewSession();
  TPasswordSupplier supplier{asked, "secret"};
  asked->SetPasswordCallback(&supplier, &TPasswordSupplier::Supply);
  TDataTable& table = NewTable(OpenDirectory(asked));
  table.OpenTable(false, true);
  // One call is enough, since the password it adds to the session is tried before the hook would
  // be asked a second time.
  EXPECT_EQ(supplier.Calls, 1);
  EXPECT_EQ(table.Password(), "secret");
  EXPECT_EQ(IdOf(table, 1), 4711);
  EXPECT_EQ(table.BlobFile().Header().NextEndingBlock, 1);
}

TEST_F(DataTable, DirectoryKeepingTablesOpenKeepsTheFilesButNotTheLocks) {
  TDataTable& creator = NewTable(OpenDirectory(NewSession()));
  CreateSample(creator);
  creator.CloseTable(true, false);
  TDataTable& table = OpenSample(true);
  // False is no refusal here: as the check after the close shows, there is a record lock to give
  // back. The read lock is released separately, which leaves the record lock for the close to
  // clear.
  EXPECT_FALSE(table.LockRecord(1));
  table.ReadUnlockTable();
  table.CloseTable(true, false);
  // With no users left the files stay open for a quick next use, but a lock kept by an unused
  // table would shut out others, so the close drops it.
  EXPECT_TRUE(table.IsOpen());
  EXPECT_EQ(table.UseCount(), 0);
  EXPECT_FALSE(table.RecordIsLocked(1));
  OpenSample().LockRecord(1);  // the byte was given back

  table.OpenTable(false, true);
  EXPECT_EQ(table.UseCount(), 1);
  // A system close closes for good.
  table.CloseTable(true, true);
  EXPECT_TRUE(table.IsOpen());  // still used
  // The client's close brings the use count to 0, and the directory's setting still keeps the
  // files open.
  table.CloseTable(true, false);
  // A system open paired with a system close, now that no client is left. The same system close
  // left the table open above, because a client was still using it.
  table.OpenTable(true, true);
  table.CloseTable(true, true);
  EXPECT_FALSE(table.IsOpen());
}

TEST_F(DataTable, FailedCreationDeletesTheFilesItMade) {
  TIndexDefinition unnamed = MakeAutoPrimaryIndex();
  unnamed.IndexName = "";
  const std::vector<TFieldDefinition> fields = SampleFields(false);
  // All copies start out alike; the loop gives each its own number, name and offset, so that the
  // number of BLOB fields is the one thing wrong with the definition.
  std::vector<TFieldDefinition> blobs(257, SampleField("Note", dtBlob, stMemo));
  for (size_t i = 0; i < blobs.size(); ++i) {
    blobs[i].FieldNum = static_cast<uint16_t>(i + 1);
    blobs[i].FieldName = "Note" + std::to_string(i);
    // The fields lie 9 bytes apart behind the record header: the first at offset 0 of the data,
    // the last, with i = 256, at 2304, which still fits 16 bits.
    blobs[i].Offset = static_cast<uint16_t>(RECORD_HEADER_SIZE + i * 9);
  }
  const struct {
    const char* Case;
    // A reference, so the vectors above must outlive the table of cases.
    const std::vector<TFieldDefinition>& Fields;
    uint8_t Secondaries;
    uint16_t Error;
  } cases[] = {{"257 BLOB fields", blobs, 0, ZELTIM_BLOBLIMIT},
               {"unnamed secondary index", fields, 1, ZELTIM_INDEXNAMEREQUIRED}};
  for (const auto& c : cases) {
    TDataTable& table = NewTable(OpenDirectory(NewSession()));
    TIndexDefinitionSlots indexes{};
    // Slot 0 stays null and is not counted as a secondary index, so a count of 1 makes the
    // creation look at slot 1. The BLOB case passes 0 and does not count this entry.
    indexes[1] = &unnamed;
    EXPECT_EQ(ErrorCodeOf([&] {
                table.CreateTable(0, 0, 0, false, "", "", 1024, 512, 0, c.Fields, c.Secondaries,
                                  indexes, false, false);
              }),
              c.Error)
        << c.Case;
    EXPECT_FALSE(table.IsOpen()) << c.Case;
    EXPECT_EQ(table.UseCount(), 0) << c.Case;
    for (const char* extension : {".dat", ".idx", ".blb"}) {
      EXPECT_FALSE(PlainFileExists(TablePath(extension))) << c.Case << extension;
    }
  }
}

TEST_F(DataTable, FailedCreationLeavesAFileHeldElsewhereAlone) {
  const std::string index = TablePath(".idx");
  WriteFileContents(index, "theirs");
  // The child holds the index file, so the creation fails on a file it did not make. Its clean-up
  // may delete its own files, but must leave this one with its contents.
  TChildProcess holder([&] { return OpenOSFile(index, false, true, false, false) >= 0 ? 1 : 0; });
  ASSERT_EQ(holder.Result(), 1);
  TDataTable& table = NewTable(OpenDirectory(NewSession()));
  EXPECT_EQ(ErrorCodeOf([&] { CreateSample(table); }), ZELTIM_OSEACCES);
  EXPECT_FALSE(PlainFileExists(TablePath(".dat")));
  EXPECT_EQ(ReadFileContents(index), "theirs");
}

// A process killed at any write of a creation that makes only a missing table: the table it
// leaves either opens with the fields it was made with or does not exist and can be made. The
// first write is the data file's header, so a data file named before it was written would be
// found empty and keep the name from every later creation; with a BLOB field, the last write
// is the BLOB file's header, so the opening makes a missing or short BLOB file of a table
// that never held a record.
TEST_F(DataTable, CreationKilledAtAnyWriteLeavesATableThatOpensOrCanBeMade) {
  const std::string folder = FDir.Path();
  for (const bool withBlob : {false, true}) {
    SCOPED_TRACE(withBlob ? "with a BLOB field" : "without BLOB fields");
    const std::vector<TFieldDefinition> fields = SampleFields(withBlob);
    // Used by the killed child and by the parent's second attempt, so both ask for exactly the
    // same table.
    const auto createNew = [&](TDataTable& Table) {
      TIndexDefinitionSlots indexes{};
      Table.SetExclusive(true);
      Table.CreateTable(0, 1, 0, false, "", "Sample", 1024, 512, -1, fields, 0, indexes, false,
                        false, false);
    };
    bool finished = false;
    // Each round kills the creation one write later. If it makes n writes, strikes 1 to n kill the
    // child and strike n + 1 is never reached, which ends the loop. The limit of 64 stops a loop
    // that would never finish, and the check behind it then fails.
    for (int64_t strike = 1; strike <= 64 && !finished; ++strike) {
      SCOPED_TRACE("killed at write " + std::to_string(strike));
      const int outcome = RunInChildProcess([&] {
        ForgetInheritedFiles();
        TDataSession* session = nullptr;
        GetDataEngine()->StartDataSession(session);
        TDataTable table(session->OpenDataDirectory("Main", folder, false, false, true));
        table.SetTableName(SAMPLE_TABLE);
        zplat::TOSFaultPlan plan;
        plan.Calls = zplat::OSFaultBit(zplat::TOSFaultCall::Write);
        plan.Strike = strike;
        // SIGKILL cannot be caught, so no destructor or clean-up runs and the files stay as they
        // were at that write.
        plan.Action = [](zplat::TOSFaultCall) { raise(SIGKILL); };
        // Armed in the child alone and after the table object is set up, so the parent's writes
        // are unaffected and the count starts with the creation.
        zplat::ArmOSFault(std::move(plan));
        createNew(table);
        zplat::DisarmOSFault();
        return 0;
      });
      // 0 comes only from a child that ran to its end, that is, from a creation with fewer writes
      // than the strike number.
      finished = outcome == 0;
      if (!finished) {
        ASSERT_EQ(outcome, -1001) << "the child failed instead of being killed";
      }
      TDataTable& table = NewTable(OpenDirectory(NewSession()));
      // The data file's name decides whether the table exists. Once it is there the table must
      // open; before that a new creation must succeed, whatever other files the killed one left.
      if (PlainFileExists(TablePath(".dat"))) {
        ASSERT_EQ(ErrorCodeOf([&] { table.OpenTable(false, true); }), 0);
      } else {
        ASSERT_FALSE(finished);
        ASSERT_EQ(ErrorCodeOf([&] { createNew(table); }), 0);
      }
      EXPECT_EQ(table.FieldCount(), fields.size());
      EXPECT_EQ(PlainFileExists(TablePath(".blb")), withBlob);
      table.CloseTable(false, false);
      // Destroys the table objects before their files are removed, so that the next strike starts
      // with neither.
      FTables.clear();
      for (const char* extension : {".dat", ".idx", ".blb"}) {
        std::filesystem::remove(TablePath(extension));
      }
    }
    EXPECT_TRUE(finished);
  }
}

// A BLOB file is made anew only for a table that never held a record: any slot, a freed one
// too, may name BLOB blocks that a new file would hand out again.
TEST_F(DataTable, MissingOrShortBlobFileIsMadeAnewOnlyWhileNoRecordWasEverStored) {
  const struct {
    const char* Case;
    bool Remove;
    bool WithRecord;
    bool BytesPastTheHeader;  // record bytes the header does not count, as damage leaves
    uint16_t Error;           // 0: opens with an empty BLOB file
  } cases[] = {{"missing, no record", true, false, false, 0},
               {"short, no record", false, false, false, 0},
               {"missing, a record", true, true, false, ZELTIM_OSENOENT},
               {"short, a record", false, true, false, ZELTIM_READERR},
               {"missing, bytes past the header", true, false, true, ZELTIM_OSENOENT}};
  for (const auto& c : cases) {
    TDataTable& creator = NewTable(OpenDirectory(NewSession()));
    CreateSample(creator, true);
    if (c.WithRecord) AppendRecord(creator, 7);
    creator.CloseTable(true, false);
    if (c.BytesPastTheHeader) {
      const std::string path = TablePath(".dat");
      // Growing the file adds zero bytes behind the header, which still counts no record. The
      // opening must go by the file's real size too, and refuse rather than make a new BLOB file.
      std::filesystem::resize_file(path, std::filesystem::file_size(path) + 64);
    }
    if (c.Remove) {
      std::filesystem::remove(TablePath(".blb"));
    } else {
      std::filesystem::resize_file(TablePath(".blb"), 100);
    }

    TDataTable& table = NewTable(OpenDirectory(NewSession()));
    EXPECT_EQ(ErrorCodeOf([&] { table.OpenTable(false, true); }), c.Error) << c.Case;
    if (c.Error == 0) {
      EXPECT_EQ(std::filesystem::file_size(TablePath(".blb")), BLOB_HEADER_SIZE) << c.Case;
      EXPECT_EQ(table.PhysicalRecordsUsed(), 0) << c.Case;
      table.CloseTable(true, false);
    } else {
      EXPECT_FALSE(table.IsOpen()) << c.Case;
      // A refused opening changes nothing: a missing BLOB file stays missing and a short one is
      // still there.
      EXPECT_EQ(PlainFileExists(TablePath(".blb")), !c.Remove) << c.Case;
    }
    FTables.clear();
    for (const char* extension : {".dat", ".idx", ".blb"}) {
      std::filesystem::remove(TablePath(extension));
    }
  }
}

// A failed write of the new BLOB file's header fails the opening and leaves the table as it
// was found: the next opening makes the file again.
TEST_F(DataTable, FailedWriteOfAMadeAnewBlobFileFailsTheOpeningOnly) {
  TDataTable& creator = NewTable(OpenDirectory(NewSession()));
  CreateSample(creator, true);
  creator.CloseTable(true, false);
  std::filesystem::remove(TablePath(".blb"));

  TDataTable& failing = NewTable(OpenDirectory(NewSession()));
  zplat::TOSFaultPlan plan;
  plan.Calls = zplat::OSFaultBit(zplat::TOSFaultCall::Write);
  // Together with the filter below this means the first write to the BLOB file, not the first
  // write of the opening.
  plan.Strike = 1;
  plan.Error = ENOSPC;
  // Only the BLOB file's writes count: the lock file's own creation writes first.
  const std::string blobPath = TablePath(".blb");
  // Recognizes the file by inode and device, since the hook gets a descriptor and no name. As long
  // as the BLOB file does not exist, stat fails and the write is not counted. The path is captured
  // by value, so the plan can be moved away safely.
  plan.Counts = [blobPath](zplat::TOSFaultCall, int Descriptor) {
    struct stat written {};
    struct stat blob {};
    return fstat(Descriptor, &written) == 0 && stat(blobPath.c_str(), &blob) == 0 &&
           written.st_ino == blob.st_ino && written.st_dev == blob.st_dev;
  };
  zplat::ArmOSFault(std::move(plan));
  const uint16_t error = ErrorCodeOf([&] { failing.OpenTable(false, true); });
  // Read before disarming. It proves that the error came from the planned fault and not from some
  // other cause.
  const bool struck = zplat::OSFaultStruck();
  zplat::DisarmOSFault();
  EXPECT_TRUE(struck);
  EXPECT_NE(error, 0);
  EXPECT_FALSE(failing.IsOpen());
  EXPECT_EQ(failing.UseCount(), 0);

  TDataTable& table = NewTable(OpenDirectory(NewSession()));
  ASSERT_EQ(ErrorCodeOf([&] { table.OpenTable(false, true); }), 0);
  EXPECT_EQ(std::filesystem::file_size(TablePath(".blb")), BLOB_HEADER_SIZE);
  table.CloseTable(true, false);
}

TEST_F(DataTable, RenameMovesEveryFileAndReplacesAnOlderBackup) {
  TDataDirectory* directory = OpenDirectory(NewSession());
  TDataTable& table = NewTable(directory);
  CreateSample(table, true);
  table.CloseTable(true, false);

  // The extension in the new name is not doubled: the files become invoices.dat, invoices.idx and
  // invoices.blb.
  table.RenameTable(directory, "invoices.dat", false);
  for (const char* extension : {".dat", ".idx", ".blb"}) {
    EXPECT_FALSE(PlainFileExists(TablePath(extension))) << extension;
    EXPECT_TRUE(PlainFileExists(FDir.File(std::string("invoices") + extension))) << extension;
  }

  // An older backup already has the target name, so the rename has to replace it instead of
  // failing.
  WriteFileContents(FDir.File("archive.dbk"), "older");
  TDataTable& renamed = NewTable(directory, "invoices");
  const std::string image = ReadFileContents(FDir.File("invoices.dat"));
  // True asks for backup names: .dat, .idx and .blb become .dbk, .ibk and .bbk.
  renamed.RenameTable(directory, "archive", true);
  EXPECT_EQ(ReadFileContents(FDir.File("archive.dbk")), image);
  EXPECT_TRUE(PlainFileExists(FDir.File("archive.ibk")));
  EXPECT_TRUE(PlainFileExists(FDir.File("archive.bbk")));

  TDataTable& archive = NewTable(directory, "archive");
  // Empty files are no valid table, so this also shows that deleting does not need to open it
  // first.
  WriteFileContents(FDir.File("archive.dat"), "");
  WriteFileContents(FDir.File("archive.idx"), "");
  archive.DeleteTable();
  EXPECT_FALSE(PlainFileExists(FDir.File("archive.dat")));
  EXPECT_FALSE(PlainFileExists(FDir.File("archive.idx")));
}

TEST_F(DataTable, IndexBackupRestoresTheIndexAndMovesHome) {
  TTempDir temporary;
  TDataSession* session = NewSession();
  TDataDirectory* directory = OpenDirectory(session);
  TDataDirectory* elsewhere =
      session->OpenDataDirectory("Temp", temporary.Path(), false, false, true);
  TDataTable& table = NewTable(directory);
  CreateSample(table);
  const std::string original = ReadFileContents(TablePath(".idx"));

  // The first round keeps the copy beside the table, the second in another directory. Both start
  // from an index without pages, as each restore brings that state back.
  for (TDataDirectory* backupDirectory : {directory, elsewhere}) {
    table.InternalBackupIndex(backupDirectory);
    const std::string copy = backupDirectory->Directory() + SAMPLE_TABLE + ".ibk";
    EXPECT_EQ(ReadFileContents(copy), original);

    TPage* page = nullptr;
    // Puts one page into the index and writes it out, so that the index on disk differs from the
    // copy and the restore has something to undo. The page must be handed back with PutPage before
    // the flush.
    ASSERT_TRUE(table.GetPage(nullptr, 0, 1, page));
    page->SetIsDirty(true);
    table.PutPage(page);
    table.FlushBuffers(true, false, false, false, false);
    EXPECT_EQ(table.PhysicalPagesUsed(), 1);

    // The last argument is true for the copy in the table's own directory, which is then deleted.
    // With false the copy is moved there instead, so it is gone from its old place in both rounds.
    table.InternalRestoreIndex(backupDirectory, false, backupDirectory == directory);
    EXPECT_EQ(table.PhysicalPagesUsed(), 0);
    // Only the header area is compared, because the file may still be longer than the original by
    // the page added above.
    EXPECT_EQ(ReadFileContents(TablePath(".idx")).substr(0, INDEX_PAGES_START), original);
    EXPECT_FALSE(PlainFileExists(copy));
  }
  // The copy made elsewhere was moved into the table's own directory.
  EXPECT_TRUE(PlainFileExists(TablePath(".ibk")));
}

TEST_F(DataTable, TableReadOnlyOnDiskTakesNoLocksAndWritesNothing) {
  TDataTable& creator = NewTable(OpenDirectory(NewSession()));
  CreateSample(creator);
  AppendRecord(creator, 5);
  creator.CloseTable(true, false);
  for (const char* extension : {".dat", ".idx"}) chmod(TablePath(extension).c_str(), 0444);
  const std::vector<std::string> images = FileImages();

  TDataTable& table = OpenSample();
  EXPECT_TRUE(table.MarkedReadOnly());
  EXPECT_TRUE(table.ReadOnly());
  EXPECT_EQ(table.DataTableLocks(), nullptr);
  // With no lock object there is nothing to lock and no change to report, so the call returns
  // false instead of failing.
  EXPECT_FALSE(table.ReadLockTable());
  // Changes the record in memory. The flush that follows, with all its flags set, must still leave
  // the files on disk as they were.
  SetIdOf(table, 1, 6);
  table.FlushBuffers(true, true, true, true, true);
  // Starting a transaction is passed over quietly rather than refused with an error, so callers
  // must ask InTransaction to know whether one is running.
  table.StartTransaction();
  EXPECT_FALSE(table.InTransaction());
  table.CloseTable(true, false);
  EXPECT_EQ(FileImages(), images);
  for (const char* extension : {".dat", ".idx"}) chmod(TablePath(extension).c_str(), 0644);
}

}  // namespace
}  // namespace zeltim::test
