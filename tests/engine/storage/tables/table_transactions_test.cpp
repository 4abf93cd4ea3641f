// Writing a shared open table: the order in which a flush reaches the three files (seen
// through files that record every write), and transactions, which leave the files untouched
// until the commit and whose rollback forgets every change.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/locks/lock_offsets.h"
#include "engine/storage/tables/data_table.h"
#include "tests/engine/storage/tables/table_test_fixture.h"

namespace zeltim::test {
namespace {

// What a recording file saw: which file, and a header, definitions, blocks or an operating
// system flush.
using TWriteLog = std::vector<std::string>;

std::string WhatIsWritten(int64_t Position, int64_t HeaderSize) {
  if (Position == 0) return "header";
  return Position < HeaderSize ? "definitions" : "blocks";
}

// A write named FailOn fails, unwritten and unlogged. A write is logged once made, so that the
// mark a flush writes on the data header before its first write shows first.
template <typename TFile>
class TRecordingFile : public TFile {
 public:
  template <typename... TArgs>
  TRecordingFile(TWriteLog& Log, const std::string& FailOn, std::string Name, TArgs... Args)
      : TFile(Args...), FLog(Log), FFailOn(FailOn), FName(std::move(Name)) {}
  void Write(const void* Buffer, int32_t NumBytes) override {
    if (NumBytes <= 0) {
      TFile::Write(Buffer, NumBytes);
      return;
    }
    const std::string what = FName + " " + WhatIsWritten(this->GetPos(), this->HeaderSize());
    if (what == FFailOn) throw std::runtime_error("write failed");
    TFile::Write(Buffer, NumBytes);
    FLog.push_back(what);
  }
  void Flush() override {
    FLog.push_back(FName + " flush");
    TFile::Flush();
  }

 private:
  TWriteLog& FLog;
  const std::string& FFailOn;
  std::string FName;
};

// A table whose three files record their writes.
class TRecordingTable : public TDataTable {
 public:
  TRecordingTable(TDataDirectory* Owner, TWriteLog& Log, const std::string& FailOn)
      : TDataTable(Owner) {
    ReplaceFiles(std::make_unique<TRecordingFile<TDataFile>>(Log, FailOn, "data", this),
                 std::make_unique<TRecordingFile<TIndexFile>>(Log, FailOn, "index", this, this),
                 std::make_unique<TRecordingFile<TBlobFile>>(Log, FailOn, "blob", this, 0));
  }
};

class TableTransactions : public TableTest {
 protected:
  TRecordingTable& OpenRecording(TDataSession* Session) {
    FTables.push_back(std::make_unique<TRecordingTable>(OpenDirectory(Session), FLog, FFailOn));
    auto& table = static_cast<TRecordingTable&>(*FTables.back());
    table.SetTableName(SAMPLE_TABLE);
    table.OpenTable(false, true);
    FLog.clear();
    return table;
  }

  void CreateWithBlob() {
    TDataTable& creator = NewTable(OpenDirectory(NewSession()));
    CreateSample(creator, true);
    creator.CloseTable(true, false);
  }

  // Makes a new block of each kind dirty; Kinds holds 'd', 'i' and 'b' for the files.
  static void DirtyNewBlocks(TDataTable& Table, const std::string& Kinds) {
    if (Kinds.find('d') != std::string::npos) AppendRecord(Table, 1);
    if (Kinds.find('i') != std::string::npos) {
      TPage* page = nullptr;
      ASSERT_TRUE(Table.GetPage(nullptr, 0, Table.PhysicalPagesUsed() + 1, page));
      page->SetIsDirty(true);
      Table.PutPage(page);
    }
    if (Kinds.find('b') != std::string::npos) {
      TBlock* block = nullptr;
      ASSERT_TRUE(Table.GetBlock(nullptr, Table.PhysicalBlocksUsed() + 1, false, 0, block));
      block->SetLength(10);
      Table.PutBlock(block);
    }
  }

  TWriteLog FLog;
  std::string FFailOn;
};

TEST_F(TableTransactions, FlushWritesTheFilesInTheirFixedOrder) {
  CreateWithBlob();
  TDataTable& table = OpenRecording(NewSession());
  DirtyNewBlocks(table, "dib");
  TFieldDefinition renamed = *table.GetFieldDefinitionByPos(2);
  renamed.FieldName = "Title";
  table.UpdateFieldDefinitionByPos(2, renamed);
  table.FlushBuffers(false, false, false, false, true);
  // The data header's stamp first: the mark that tells other processes the files change.
  EXPECT_EQ(FLog, (TWriteLog{"data header", "blob blocks", "blob header", "blob flush",
                             "data blocks", "data header", "data definitions", "data flush",
                             "index blocks", "index header", "index flush"}));

  // Nothing changed: nothing written, unless a header is forced.
  FLog.clear();
  table.FlushBuffers(true, false, false, false, true);
  EXPECT_TRUE(FLog.empty());
  table.FlushBuffers(true, false, false, true, false);
  EXPECT_EQ(FLog, (TWriteLog{"data header", "blob header", "data header"}));
}

// A chain a change retired joins the free list after the records are written, never before;
// a flush that fails after it went through gives it back as retired, its link as it was.
TEST_F(TableTransactions, RetiredChainsAreFreedAfterTheDataFile) {
  CreateWithBlob();
  TDataTable& table = OpenRecording(NewSession());
  for (int i = 0; i < 3; ++i) DirtyNewBlocks(table, "b");
  auto headerOf = [&](int32_t Number) {
    TBlock* block = nullptr;
    EXPECT_TRUE(table.GetBlock(nullptr, Number, false, 0, block));
    const TBlockHeader header = block->Header();
    table.PutBlock(block);
    return header;
  };
  auto sign = [&](int32_t Number, int32_t Signature) {
    TBlock* block = nullptr;
    ASSERT_TRUE(table.GetBlock(nullptr, Number, false, 0, block));
    block->SetSignature(Signature);
    table.PutBlock(block);
  };
  auto nextOf = [&](int32_t Number) { return headerOf(Number).NextNumber; };
  sign(1, 41);
  sign(3, 43);
  table.BlobFile().RetireChains({{3, 3}});
  table.FlushBuffers(false, false, false, false, false);
  const int32_t head = table.BlobFile().Header().NextFreeBlock;
  EXPECT_EQ(head, 3);
  // A freed first block carries no signature a record may name.
  EXPECT_EQ(headerOf(3).Signature, 0);

  FLog.clear();
  FFailOn = "index blocks";
  table.BlobFile().RetireChains({{1, 2}});
  DirtyNewBlocks(table, "dib");
  EXPECT_ANY_THROW(table.FlushBuffers(false, false, false, false, false));
  // The freeing writes the last block's link, then the first block without its signature.
  EXPECT_EQ(FLog, (TWriteLog{"data header", "blob blocks", "blob header", "data blocks",
                             "data header", "blob blocks", "blob blocks", "blob header"}));
  EXPECT_EQ(table.BlobFile().Header().NextFreeBlock, head);
  EXPECT_EQ(nextOf(2), 0);
  EXPECT_EQ(headerOf(1).Signature, 41);
  EXPECT_TRUE(table.BlobFile().HasRetiredChains());

  // Written again: blocks 2 and 1 with their link and signature as they were, and the new
  // block 4, apart; then freed as before.
  FLog.clear();
  FFailOn.clear();
  table.FlushBuffers(false, false, false, false, false);
  EXPECT_EQ(FLog, (TWriteLog{"data header", "blob blocks", "blob blocks", "blob blocks",
                             "blob header", "data blocks", "data header", "blob blocks",
                             "blob blocks", "blob header", "index blocks", "index header"}));
  EXPECT_EQ(table.BlobFile().Header().NextFreeBlock, 1);
  EXPECT_EQ(nextOf(2), head);
  EXPECT_EQ(headerOf(1).Signature, 0);
  EXPECT_FALSE(table.BlobFile().HasRetiredChains());
}

TEST_F(TableTransactions, FlushOfIndexOrBlobBlocksRewritesTheDataHeader) {
  CreateWithBlob();
  TDataTable& table = OpenRecording(NewSession());
  for (const std::string kind : {"i", "b"}) {
    const int32_t stamp = table.LastDataUpdateStamp();
    FLog.clear();
    DirtyNewBlocks(table, kind);
    table.FlushBuffers(false, false, false, false, false);
    const std::string file = kind == "i" ? "index" : "blob";
    EXPECT_EQ(FLog, (TWriteLog{"data header", file + " blocks", file + " header", "data header"}));
    EXPECT_EQ(table.LastDataUpdateStamp(), stamp + 1);
  }
  // Another process sees the change by the data header alone.
  TDataTable& other = OpenSample();
  EXPECT_EQ(other.PhysicalPagesUsed(), 1);
  EXPECT_EQ(other.PhysicalBlocksUsed(), 1);
}

TEST_F(TableTransactions, OperatingSystemFlushOnRequestOrAfterEveryWrite) {
  CreateWithBlob();
  TDataSession* session = NewSession();
  TDataTable& table = OpenRecording(session);
  table.FlushOSBuffers();
  EXPECT_EQ(FLog, (TWriteLog{"data flush", "index flush", "blob flush"}));

  session->SetForceBufferFlush(true);
  FLog.clear();
  table.FlushOSBuffers();  // every write flushed already
  EXPECT_TRUE(FLog.empty());
  DirtyNewBlocks(table, "d");
  table.FlushBuffers(false, false, false, false, false);
  EXPECT_EQ(FLog, (TWriteLog{"data header", "data blocks", "data header", "data flush"}));
}

class TableTransactionFiles : public TableTransactions, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    TableTransactions::TearDown();
    GetDataEngine()->SetMaxDataBufferCount(8192);
  }
};

// Shared tables in a transaction of their own, and exclusive ones whose cache is too small
// for the transaction's blocks.
TEST_P(TableTransactionFiles, FilesStayAsTheyWereUntilTheCommit) {
  const bool exclusive = GetParam();
  GetDataEngine()->SetMaxDataBufferCount(2);
  TDataTable& creator = NewTable(OpenDirectory(NewSession()));
  CreateSample(creator, true);
  for (int32_t id : {1, 2, 3}) AppendRecord(creator, id);
  creator.CloseTable(true, false);

  TDataTable& table = NewTable(OpenDirectory(NewSession()));
  table.SetExclusive(exclusive);
  table.OpenTable(false, true);
  table.DataDirectory()->SetRestrictedTransaction(true);
  // An exclusive table's change before the transaction is written when the transaction
  // starts, so the rollback keeps it.
  if (exclusive) SetIdOf(table, 2, 22);
  const int32_t idBefore = exclusive ? 22 : 2;

  for (bool commit : {false, true}) {
    table.StartTransaction();
    EXPECT_TRUE(table.InTransaction());
    const std::vector<std::string> before = FileImages();
    const int32_t stamp = table.LastDataUpdateStamp();
    const int32_t lastRecordID = table.GetLastRecordID();
    for (int32_t id = 100; id < 140; ++id) AppendRecord(table, id);
    SetIdOf(table, 1, 11);
    DirtyNewBlocks(table, "ib");
    table.FlushBuffers(true, true, true, true, true);
    EXPECT_EQ(FileImages(), before) << commit;
    EXPECT_EQ(table.LastDataUpdateStamp(), stamp + 1) << commit;
    EXPECT_EQ(table.RecordCount(), 43) << commit;

    if (!commit) {
      table.RollbackTransaction();
      EXPECT_FALSE(table.InTransaction());
      EXPECT_EQ(FileImages(), before);
      EXPECT_EQ(table.RecordCount(), 3);
      EXPECT_EQ(table.GetLastRecordID(), lastRecordID);
      EXPECT_EQ(table.PhysicalRecordsUsed(), 3);
      EXPECT_EQ(table.PhysicalPagesUsed(), 0);
      EXPECT_EQ(table.PhysicalBlocksUsed(), 0);
      EXPECT_EQ(table.LastDataUpdateStamp(), stamp);
      EXPECT_EQ(IdOf(table, 1), 1);
      EXPECT_EQ(IdOf(table, 2), idBefore);
    } else {
      table.CommitTransaction(true, true);
      EXPECT_FALSE(table.InTransaction());
      EXPECT_NE(FileImages(), before);
    }
  }
  table.CloseTable(true, false);
  TDataTable& reader = OpenSample();
  EXPECT_EQ(reader.RecordCount(), 43);
  EXPECT_EQ(IdOf(reader, 1), 11);
  EXPECT_EQ(IdOf(reader, 2), idBefore);
  EXPECT_EQ(IdOf(reader, 43), 139);
  EXPECT_EQ(reader.PhysicalPagesUsed(), 1);
}

INSTANTIATE_TEST_SUITE_P(SharedAndExclusive, TableTransactionFiles, ::testing::Bool());

TEST_F(TableTransactions, CommitWithoutReleasingLocksWritesAndKeepsThem) {
  CreateWithBlob();
  TDataTable& table = OpenSample();
  TDataTable& other = OpenSample();
  table.DataDirectory()->SetRestrictedTransaction(true);
  table.StartTransaction();
  AppendRecord(table, 1);
  table.LockRecord(1);
  table.UnlockRecord(1);
  table.FlushBuffers(false, false, false, false, false);

  table.CommitTransaction(false, false);
  EXPECT_TRUE(table.InTransaction());
  EXPECT_TRUE(table.CheckForTransactionRecordLock(1));
  EXPECT_EQ(ErrorCodeOf([&] { other.LockRecord(1); }), ZELTIM_RECLOCKFAILED);
  // Written: another reader sees it once it may read, after the transaction.
  SetIdOf(table, 1, 2);
  table.RollbackTransaction();  // forgets only what came after the commit
  EXPECT_EQ(table.RecordCount(), 1);
  EXPECT_EQ(IdOf(table, 1), 1);
  EXPECT_FALSE(other.LockRecord(1));
  other.ReadUnlockTable();
  EXPECT_EQ(other.RecordCount(), 1);
}

// A data file that refuses every write while Refuse is set, as a full disk would.
class TRefusingDataFile : public TDataFile {
 public:
  TRefusingDataFile(TDataTable* Owner, const bool& Refuse) : TDataFile(Owner), FRefuse(Refuse) {}
  void Write(const void* Buffer, int32_t NumBytes) override {
    if (FRefuse && NumBytes > 0) RaiseEngineError(ZELTIM_WRITEERR, {.TableName = FileName()});
    TDataFile::Write(Buffer, NumBytes);
  }

 private:
  const bool& FRefuse;
};

class TRefusingTable : public TDataTable {
 public:
  TRefusingTable(TDataDirectory* Owner, const bool& Refuse) : TDataTable(Owner) {
    ReplaceFiles(std::make_unique<TRefusingDataFile>(this, Refuse), nullptr, nullptr);
  }
};

// The table stays in the transaction with the locks kept for it, so that the directory can
// commit again or roll back; either releases them.
TEST_F(TableTransactions, CommitThatCannotWriteKeepsTheTransactionAndItsLocks) {
  CreateWithBlob();
  TDataTable& other = OpenSample();
  const TDataEngine& engine = *GetDataEngine();
  for (bool retry : {false, true}) {
    SCOPED_TRACE(retry);
    bool refuse = false;
    FTables.push_back(std::make_unique<TRefusingTable>(OpenDirectory(NewSession()), refuse));
    TDataTable& table = *FTables.back();
    table.SetTableName(SAMPLE_TABLE);
    table.OpenTable(false, true);
    table.DataDirectory()->SetRestrictedTransaction(true);
    const TLockBytes transByte = TableTransBytes(engine, table.DataTableLocks()->TableID());
    const int32_t count = table.RecordCount();
    const std::vector<std::string> before = FileImages();

    table.StartTransaction();
    const int32_t record = AppendRecord(table, 1);
    table.LockRecord(record);
    table.ReadUnlockTable();
    table.UnlockRecord(record);
    refuse = true;
    EXPECT_EQ(ErrorCodeOf([&] { table.CommitTransaction(false, true); }), ZELTIM_WRITEERR);
    EXPECT_TRUE(table.InTransaction());
    EXPECT_TRUE(table.CheckForTransactionRecordLock(record));
    EXPECT_EQ(ErrorCodeOf([&] { other.LockRecord(record); }), ZELTIM_RECLOCKFAILED);
    EXPECT_FALSE(OthersCanLock({transByte}));
    EXPECT_EQ(FileImages(), before);

    refuse = false;
    if (retry) {
      table.CommitTransaction(false, true);
      EXPECT_EQ(table.RecordCount(), count + 1);
      EXPECT_NE(FileImages(), before);
    } else {
      table.RollbackTransaction();
      EXPECT_EQ(table.RecordCount(), count);
      EXPECT_EQ(FileImages(), before);
    }
    EXPECT_FALSE(table.InTransaction());
    EXPECT_FALSE(table.CheckForTransactionRecordLock(record));
    EXPECT_TRUE(OthersCanLock({transByte}));
    other.LockRecord(record);
    other.ReadUnlockTable();
    other.UnlockRecord(record);
    table.CloseTable(true, false);
  }
}

TEST_F(TableTransactions, StartThatCannotReadTheHeaderGivesBackTheTransactionByte) {
  CreateWithBlob();
  TDataTable& table = OpenSample();
  table.DataDirectory()->SetRestrictedTransaction(true);
  std::filesystem::resize_file(TablePath(".dat"), 100);
  EXPECT_NE(ErrorCodeOf([&] { table.StartTransaction(); }), 0);
  EXPECT_FALSE(table.InTransaction());
  EXPECT_TRUE(table.DataTableLocks()->LockStates().Empty());
  EXPECT_TRUE(
      OthersCanLock({TableTransBytes(*GetDataEngine(), table.DataTableLocks()->TableID())}));
}

TEST_F(TableTransactions, RollbackThatCannotReadTheHeadersStillGivesBackItsLocks) {
  CreateWithBlob();
  TDataTable& table = OpenSample();
  table.DataDirectory()->SetRestrictedTransaction(true);
  const TLockBytes transByte = TableTransBytes(*GetDataEngine(), table.DataTableLocks()->TableID());
  table.StartTransaction();
  const int32_t record = AppendRecord(table, 1);
  table.LockRecord(record);
  table.ReadUnlockTable();
  table.UnlockRecord(record);
  ASSERT_TRUE(table.CheckForTransactionRecordLock(record));

  std::filesystem::resize_file(TablePath(".dat"), 100);
  EXPECT_NE(ErrorCodeOf([&] { table.RollbackTransaction(); }), 0);
  EXPECT_FALSE(table.InTransaction());
  EXPECT_FALSE(table.CheckForTransactionRecordLock(record));
  EXPECT_TRUE(table.DataTableLocks()->LockStates().Empty());
  EXPECT_TRUE(OthersCanLock({transByte}));
}

TEST_F(TableTransactions, EmptiedTableHasNoRecordsAndNoBlocks) {
  CreateWithBlob();
  TDataTable& table = OpenSample();
  for (int32_t id : {1, 2}) AppendRecord(table, id);
  DirtyNewBlocks(table, "ib");
  table.FlushBuffers(true, false, false, false, false);
  const int32_t lastRecordID = table.GetLastRecordID();
  ASSERT_EQ(lastRecordID, 2);

  table.EmptyTable();
  table.FlushBuffers(true, false, false, false, false);
  EXPECT_EQ(table.DataFile().BufferCount(), 0);
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(table.PhysicalRecordsUsed(), 0);
  EXPECT_EQ(table.PhysicalPagesUsed(), 0);
  EXPECT_EQ(table.PhysicalBlocksUsed(), 0);
  EXPECT_EQ(std::filesystem::file_size(TablePath(".blb")), 512u);
  EXPECT_EQ(AppendRecord(table, 9), 1);

  DirtyNewBlocks(table, "i");
  table.EmptyIndex();
  EXPECT_EQ(table.PhysicalPagesUsed(), 0);
  EXPECT_EQ(table.IndexFile().BufferCount(), 0);
}

}  // namespace
}  // namespace zeltim::test
