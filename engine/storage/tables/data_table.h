// TDataTable, the one open physical table of a directory inside a process: every cursor and
// statement on the table shares it, and through it the table's data, index and BLOB files
// with their block caches, the locks this process holds on the table, its link to the
// directory's lock file, its part in a transaction and its change detection.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/storage/blob/blob_block.h"
#include "engine/storage/blob/blob_file.h"
#include "engine/storage/btree/index_page_store.h"
#include "engine/storage/cache/buffer_cursor.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/index/index_header.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/index/index_table_layout.h"
#include "engine/storage/records/data_file.h"
#include "engine/storage/records/data_file_owner.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/rollback/rollback_file.h"
#include "engine/storage/rollback/rollback_undo.h"
#include "engine/storage/tables/data_password.h"
#include "engine/storage/values/data_bitmap.h"
#include "platform/rtl/date_time.h"

namespace zeltim {

class TDataCursor;
class TDataDirectory;
class TDataSession;
class TDataTableLocks;

// Semaphores of a table are numbered 1 to this.
constexpr int32_t SEMAPHORE_LOCK_COUNT = 1024;
// Bits the record-lock bitmaps start with; they grow to the highest record locked.
constexpr int32_t INITIAL_RECORD_LOCK_BITS = 8192;

// The definitions a table is created with: slot 0 the primary index (nullptr for the
// automatic one on the record ID), 1 to the secondary count the secondary indexes, 31 the
// full-text index (nullptr for none).
using TIndexDefinitionSlots = std::array<const TIndexDefinition*, INDEX_SLOT_COUNT>;

// Use counts: OpenTable without SystemOpen counts one use, CloseTable without it drops one;
// the files close when no use is left and no transaction holds the table, unless the
// directory keeps its tables open. A table opened exclusively, or whose files are read-only
// on disk, has no lock-file entry and takes no locks.
//
// The lock bitmaps and flags say what this object holds, and every lock operation consults
// them first, so the object never asks for a lock it holds already, and never releases one
// it does not hold (another table object of the process may hold it through the same file).
// Inside a transaction an unlocked record or table keeps its bytes locked until the
// transaction ends (FTransactionRecordLocks, FTransactionTableLock).
//
// The object takes no lock of its own: the callers of one session use it from one thread at
// a time. Errors name the table by ProperTableName and the database by the directory's
// ProperDataDirectoryName.
class TDataTable : public TDataFileOwner, public TIndexTableLayout, public TIndexPageStore {
 public:
  explicit TDataTable(TDataDirectory* Owner);
  // Closes the table as a last counted use would; a table still open after that (still used
  // or in a transaction) gives back its locks and closes its files all the same.
  virtual ~TDataTable();
  TDataTable(const TDataTable&) = delete;
  TDataTable& operator=(const TDataTable&) = delete;

  // ---- Identity, counts and flags ----
  TDataDirectory* DataDirectory() const { return FDataDirectory; }
  TDataSession* DataSession() const;
  uint16_t UseCount() const { return FUseCount; }
  uint16_t ClientUseCount() const { return FClientUseCount; }
  void IncUseCount();
  void DecUseCount();
  void IncClientUseCount();
  void DecClientUseCount();
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& Value) { FTableName = Value; }
  const std::string& ErrorTableName() const { return FErrorTableName; }
  void SetErrorTableName(const std::string& Value) { FErrorTableName = Value; }
  bool IsOpen() const { return FIsOpen; }
  bool Exclusive() const override { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool MarkedReadOnly() const override { return FMarkedReadOnly; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  bool MissingIndex() const { return FMissingIndex; }
  bool InTransaction() const override { return FInTransaction; }
  bool WrittenTo() const override { return FWrittenTo; }
  void SetWrittenTo(bool Value) override { FWrittenTo = Value; }
  // The lock-file entry; nullptr while closed, and for exclusive and marked read-only tables.
  TDataTableLocks* DataTableLocks() const { return FDataTableLocks; }
  TDataFile& DataFile() { return *FDataFile; }
  TIndexFile& IndexFile() { return *FIndexFile; }
  TBlobFile& BlobFile() { return *FBlobFile; }
  TDataPassword& DataPassword() { return *FDataPassword; }

  std::string ProperTableName() const override;
  std::string ProperDataDirectoryName() const override;
  bool StrictChangeDetection() const override;
  bool ForceBufferFlush() const override;
  bool HoldsReadLock() const override;
  void BeforeFlushWrite() override;
  void BeforeEachFlushWrite() override;
  void KeepForRollback(TBufferedFileKind Kind, int64_t Position, const uint8_t* Bytes,
                       int32_t Length) override;

  // ---- Lifecycle and files (table_files.cpp) ----
  void Reset() {}
  // Names and flags of the three files: the directory's path and the table name with each
  // file's extension (the temporary ones for a temporary table), the table's exclusive and
  // read-only flags, the directory's in-memory flag, and the delete-on-close flag only with
  // UseTemporaryFlag on a temporary table. A result set's index file on disk caches all.
  void AssignTableParams(bool UseTemporaryFlag, bool IsResultSet);
  // Opens the files (a missing or short index file is created anew, empty, and MissingIndex
  // set), joins the lock file and reads the headers under the table's read slot. Unless
  // SystemOpen, counts a use, also when the table is open already. A failing open closes
  // what it opened and lets the error through.
  void OpenTable(bool SystemOpen, bool DoHeaderChecks);
  // Unless SystemOpen drops a use; after the last one (outside a transaction) writes an
  // exclusive table's buffers, releases every lock and closes the files, unless the
  // directory keeps its shared tables open.
  void CloseTable(bool FreeIfTemporary, bool SystemOpen);
  // Creates the files and leaves the table open with one use. LastAutoIncID -1 counts as 0.
  // A failure deletes the files this call created. Without OverwriteExisting the data file
  // is made only when it does not exist, in one step with the test (13060 otherwise), so
  // that of two processes creating one table the second leaves the first's files alone.
  void CreateTable(int32_t LocaleID, uint16_t UserMajorVersion, uint16_t UserMinorVersion,
                   bool Encrypted, const std::string& Password, const std::string& Description,
                   int32_t IndexPageSize, int32_t BlobBlockSize, int32_t LastAutoIncID,
                   std::span<const TFieldDefinition> FieldDefinitions, uint8_t SecondaryCount,
                   const TIndexDefinitionSlots& IndexDefinitions, bool UseTemporaryFlag,
                   bool IsResultSet, bool OverwriteExisting = true);
  // Deletes the data and index files and the BLOB file when there is one.
  void DeleteTable();
  // Renames each existing file to NewDataDirectory's path and NewTableName, with its own
  // extension or, with BackupExtensions, its backup extension (replacing an older backup).
  void RenameTable(TDataDirectory* NewDataDirectory, const std::string& NewTableName,
                   bool BackupExtensions);
  // Writes the buffers and copies the index file to the table's name with the index backup
  // extension in TempDataDirectory.
  void InternalBackupIndex(TDataDirectory* TempDataDirectory);
  // Unless RemoveOnly, overwrites the index file from the backup copy (and takes up its
  // header and definitions). Then with RemoveBackup deletes the copy; without, moves it
  // into the table's own directory when it lies in another one.
  void InternalRestoreIndex(TDataDirectory* TempDataDirectory, bool RemoveOnly, bool RemoveBackup);

  // Headers of the open files; the BLOB file's only when the table has BLOB fields.
  void ReadHeaders();
  void CheckHeaders();
  void RepairHeaders(TBufferCursor* DataCursor, bool VerifyOnly, bool& DataValid, bool& IndexValid,
                     bool& BlobValid);
  void ClearHeaders();
  void ClearIndexHeader();
  // The digest is that of NewPassword when NewEncrypted, else 16 zero bytes.
  void UpdateDataHeader(int32_t NewLocaleID, uint16_t NewUserMajorVersion,
                        uint16_t NewUserMinorVersion, bool NewEncrypted,
                        const std::string& NewPassword, const std::string& NewDescription,
                        int32_t NewIndexPageSize, int32_t NewBlobBlockSize,
                        int32_t NewLastAutoIncID);
  void GetDataHeader(TDataHeader& Header) const;
  void GetIndexHeader(TIndexHeader& Header) const;
  // Leaves Header as it is for a table without BLOB fields.
  void GetBlobHeader(TBlobHeader& Header) const;

  // ---- Locks and change detection (table_locking.cpp) ----
  // Re-reads the data header; when its update stamp changed (another writer), drops every
  // buffer of the table, re-reads the index and BLOB headers and answers true.
  bool PerformChangeDetection();
  bool CheckForRecordLock(int32_t RecordNum) const;
  bool CheckForTransactionRecordLock(int32_t RecordNum) const;
  bool RecordIsLocked(int32_t RecordNum) const;
  bool TableIsLocked() const { return FTableLock; }
  // Locks a record with the session's retries and waits, holding the table's read slot
  // around each attempt (left held for the caller's ReadUnlockTable). 10258 for a number
  // outside the table, a record this object holds, or one still locked after the retries.
  // False without a lock call while the table lock is held. True when change detection
  // found the table changed.
  bool LockRecord(int32_t RecordToLock);
  // 10242 for a record this object does not hold or a failed unlock.
  void UnlockRecord(int32_t RecordToUnlock);
  // Every record and the table lock held (TransactionLocks false), or those kept for the
  // transaction (true).
  void UnlockAll(bool TransactionLocks);
  // 10241 while this object holds the table lock or record locks, or when the table stays
  // locked after the retries. Takes over a table lock kept by the transaction.
  bool LockTable();
  void UnlockTable();
  // False for numbers outside 1 to 1,024, for a semaphore held already or still locked after
  // the retries; never raises.
  bool LockSemaphore(int32_t SemaphoreToLock);
  bool UnlockSemaphore(int32_t SemaphoreToUnlock);
  void UnlockAllSemaphores();
  // The read slot and the write lock of the lock-file entry; true when they were newly taken
  // and change detection found a change. Nothing without an entry or under the table lock.
  bool ReadLockTable();
  void ReadUnlockTable();
  bool WriteLockTable();
  void WriteUnlockTable();

  // ---- Passwords and encryption ----
  // Takes up the session's password whose digest is stored in the header, asking for one
  // while none fits; 10498 when none is given.
  void VerifyDigest(const TMD5Digest& Value) override;
  // Takes up the session's password of that text, asking while the session has none; the
  // digest of the password enciphered under itself, as tables store it. 10498 when none.
  TMD5Digest GetDigestForPassword(const std::string& Value);
  TDataPassword* CheckForDigest(const TMD5Digest& Value) const;
  TDataPassword* GetDataPassword(const std::string& Value) const;
  bool AskForPassword();
  bool Encrypted() const override;
  // The engine's cipher under the table's password; 10498 when the table has none.
  void Encrypt(void* Buffer, int32_t BufferSize) override;
  void Decrypt(void* Buffer, int32_t BufferSize) override;
  const std::string& Password() const { return FDataPassword->Password(); }

  // ---- Blocks of the three files (false: the table changed, start over) ----
  bool GetPage(TBufferCursor* DataCursor, uint8_t DefinitionPos, int32_t PageNum,
               TPage*& PageToGet) override;
  bool GetRecord(TBufferCursor* DataCursor, int32_t RecordNum, bool ReadAhead, uint8_t Direction,
                 TRecord*& RecordToGet);
  bool GetBlock(TBufferCursor* DataCursor, int32_t BlockNum, bool ReadAhead, uint8_t Direction,
                TBlock*& BlockToGet);
  void PutPage(TPage* Page) override;
  void PutRecord(TRecord* Record);
  void PutBlock(TBlock* Block);
  // Buffers of the file's kind outside its cache.
  std::unique_ptr<TPage> CreatePage(uint8_t IndexPos) override;
  std::unique_ptr<TRecord> CreateRecord();
  void FreePage(std::unique_ptr<TPage>& Page) { Page.reset(); }
  void FreeRecord(std::unique_ptr<TRecord>& Record) { Record.reset(); }

  // ---- Header values and definitions of the data file ----
  int32_t GetLastRecordID() const { return FDataFile->GetLastRecordID(); }
  void SetLastRecordID(int32_t Value) { FDataFile->SetLastRecordID(Value); }
  int32_t GetNextRecordID() { return FDataFile->GetNextRecordID(); }
  int32_t GetLastAutoIncID() const { return FDataFile->GetLastAutoIncID(); }
  void SetLastAutoIncID(int32_t Value) { FDataFile->SetLastAutoIncID(Value); }
  int32_t GetLastBlobSignature() const { return FDataFile->GetLastBlobSignature(); }
  void SetLastBlobSignature(int32_t Value) { FDataFile->SetLastBlobSignature(Value); }
  int32_t GetNextBlobSignature() { return FDataFile->GetNextBlobSignature(); }
  int32_t GetNextFreeRecordNumber() const { return FDataFile->GetNextFreeRecordNumber(); }
  void SetNextFreeRecordNumber(int32_t Value) { FDataFile->SetNextFreeRecordNumber(Value); }
  void IncRecordCount() { FDataFile->IncRecordCount(); }
  void DecRecordCount() { FDataFile->DecRecordCount(); }
  TFieldDefinition* GetFieldDefinitionByPos(uint16_t FieldIndex) {
    return FDataFile->GetFieldDefinitionByPos(FieldIndex);
  }
  // For the index file: fields 1 to FieldCount only.
  const TFieldDefinition* GetFieldDefinitionByPos(uint16_t FieldIndex) const override;
  TFieldDefinition* GetFieldDefinitionByNumber(uint16_t FieldNum) {
    return FDataFile->GetFieldDefinitionByNumber(FieldNum);
  }
  TFieldDefinition* GetFieldDefinitionByName(const std::string& NameOfField) {
    return FDataFile->GetFieldDefinitionByName(NameOfField);
  }
  uint16_t GetFieldNumber(const std::string& NameOfField) {
    return FDataFile->GetFieldNumber(NameOfField);
  }
  void UpdateFieldDefinitionByPos(uint16_t FieldIndex, const TFieldDefinition& Buffer) {
    FDataFile->UpdateFieldDefinitionByPos(FieldIndex, Buffer);
  }

  // ---- Header values and definitions of the index and BLOB files ----
  int32_t GetRootPageNumber(uint8_t IndexPos) const override {
    return FIndexFile->GetRootPageNumber(IndexPos);
  }
  void SetRootPageNumber(uint8_t IndexPos, int32_t Value) override {
    FIndexFile->SetRootPageNumber(IndexPos, Value);
  }
  int32_t GetDataRootPageNumber(uint8_t IndexPos) const override {
    return FIndexFile->GetDataRootPageNumber(IndexPos);
  }
  void SetDataRootPageNumber(uint8_t IndexPos, int32_t Value) override {
    FIndexFile->SetDataRootPageNumber(IndexPos, Value);
  }
  int32_t GetNextFreePageNumber() const override { return FIndexFile->GetNextFreePageNumber(); }
  int32_t FreePageListHead() const override { return FIndexFile->GetHeader().NextFreePage; }
  void SetNextFreePageNumber(int32_t Value) override { FIndexFile->SetNextFreePageNumber(Value); }
  TIndexDefinition* GetIndexDefinition(uint8_t IndexPos) override {
    return FIndexFile->GetIndexDefinition(IndexPos);
  }
  void SetIndexDefinition(uint8_t IndexPos, const TIndexDefinition* Buffer) {
    FIndexFile->SetIndexDefinition(IndexPos, Buffer);
  }
  void UpdateIndexDefinition(uint8_t IndexPos, const TIndexDefinition* Buffer) {
    FIndexFile->UpdateIndexDefinition(IndexPos, Buffer);
  }
  bool IndexExists(const std::string& NewName) const { return FIndexFile->IndexExists(NewName); }
  void AddPrimaryIndex(const TIndexDefinition* NewIndexDefinition) {
    FIndexFile->AddPrimaryIndex(NewIndexDefinition);
  }
  void AddSecondaryIndex(const TIndexDefinition* NewIndexDefinition) {
    FIndexFile->AddSecondaryIndex(NewIndexDefinition);
  }
  void DeleteIndex(uint8_t IndexPos, bool AdjustIndexDefinitions) {
    FIndexFile->DeleteIndex(IndexPos, AdjustIndexDefinitions);
  }
  int32_t GetNextFreeBlockNumber() const { return FBlobFile->GetNextFreeBlockNumber(); }
  void SetNextFreeBlockNumber(int32_t Value) { FBlobFile->SetNextFreeBlockNumber(Value); }

  // ---- Properties of the headers and the caches ----
  int32_t RecordCount() const override { return FDataFile->RecordCount(); }
  void SetRecordCount(int32_t Value) { FDataFile->SetRecordCount(Value); }
  uint16_t FieldCount() const override { return FDataFile->FieldCount(); }
  uint16_t BlobFieldCount() const { return FDataFile->BlobFieldCount(); }
  bool HasBlobFields() const { return BlobFieldCount() > 0; }
  uint16_t RecordSize() const { return FDataFile->RecordLength(); }
  uint16_t RecordBufferSize() const { return FDataFile->RecordLength(); }
  int32_t BlobBlockSize() const { return FDataFile->BlobBlockSize(); }
  int32_t IndexPageSize() const override { return FDataFile->IndexPageSize(); }
  int32_t BlobBlockBufferSize() const { return FBlobFile->BufferSize(); }
  int32_t IndexPageBufferSize() const override { return FIndexFile->BufferSize(); }
  int32_t LocaleID() const { return FDataFile->LocaleID(); }
  uint16_t UserMajorVersion() const { return FDataFile->UserMajorVersion(); }
  uint16_t UserMinorVersion() const { return FDataFile->UserMinorVersion(); }
  uint8_t VersionNum() const { return FDataFile->VersionNum(); }
  const std::string& Description() const { return FDataFile->Description(); }
  zplat::TDateTime LastUpdated() const { return FDataFile->LastUpdated(); }
  uint8_t IndexCount() const { return FIndexFile->IndexCount(); }
  void SetIndexCount(uint8_t Value) { FIndexFile->SetIndexCount(Value); }
  bool AutoPrimaryIndex() const { return FIndexFile->AutoPrimaryIndex(); }
  int32_t LastDataUpdateStamp() const { return FDataFile->LastUpdateStamp(); }
  int32_t LastIndexUpdateStamp() const { return FIndexFile->LastUpdateStamp(); }
  int32_t LastBlobUpdateStamp() const;
  int32_t PhysicalRecordsUsed() const override { return FDataFile->IOBlocksUsed(); }
  int32_t PhysicalPagesUsed() const override { return FIndexFile->IOBlocksUsed(); }
  int32_t PhysicalBlocksUsed() const { return FBlobFile->IOBlocksUsed(); }
  int64_t DataFileSize() const { return FDataFile->FileSize(); }
  int64_t IndexFileSize() const { return FIndexFile->FileSize(); }
  int64_t BlobFileSize() const;
  int32_t DataCacheHits() const { return FDataFile->CacheHits(); }
  int32_t DataCacheMisses() const { return FDataFile->CacheMisses(); }
  int32_t DataReads() const { return FDataFile->Reads(); }
  int32_t DataWrites() const { return FDataFile->Writes(); }
  int32_t IndexCacheHits() const { return FIndexFile->CacheHits(); }
  int32_t IndexCacheMisses() const { return FIndexFile->CacheMisses(); }
  int32_t IndexReads() const { return FIndexFile->Reads(); }
  int32_t IndexWrites() const { return FIndexFile->Writes(); }
  int32_t BlobCacheHits() const { return FBlobFile->CacheHits(); }
  int32_t BlobCacheMisses() const { return FBlobFile->CacheMisses(); }
  int32_t BlobReads() const { return FBlobFile->Reads(); }
  int32_t BlobWrites() const { return FBlobFile->Writes(); }

  // ---- Writing and transactions (table_transactions.cpp) ----
  // Writes what changed, file by file in a fixed order: the BLOB file's blocks (the new
  // chains of changed values) and header, then its operating-system flush; data blocks, data
  // header, field definitions and the data file's flush; the BLOB file again when changes
  // retired chains, which then join its free list; the index file with its definitions; then
  // the data header once more when only an index or BLOB header was written, so that its
  // stamp tells other processes. A process killed at any write thus leaves each record with
  // values whole as before or as after its change. The headers
  // are written when forced, when blocks were written or when they changed. The operating
  // system's buffers of a file that was written are flushed with ForceOSFlush or the
  // session's ForceBufferFlush. Nothing for a read-only table; inside a transaction only the
  // forced headers' stamps rise in memory.
  //
  // All or nothing: before the first byte is written each file is grown to the end of the
  // highest block it is to take, the disk holding all of it, so that a full disk fails the
  // flush before anything changed; a write that fails after that (an I/O error, a short write,
  // a failed sync) is taken back: the bytes overwritten are written back and the files cut to
  // their old lengths, and the caches hold everything the flush was to write as unwritten
  // again (see TBufferedFile::RollbackFlushUndo). Either way the files hold what they held
  // before, and the failure goes on up as the write error.
  void FlushBuffers(bool AdjustBuffers, bool ForceDataHeader, bool ForceIndexHeader,
                    bool ForceBlobHeader, bool ForceOSFlush);
  void UpdateHeaderStamps(bool UpdateDataHeader, bool UpdateIndexHeader, bool UpdateBlobHeader);
  // Drops every buffer of the open files unwritten; optionally trims the caches and re-reads
  // the headers (and the index definitions) from the files.
  void FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes);
  // The operating system's flush of every open file, unless the table is read-only or the
  // session flushes after every write anyway.
  void FlushOSBuffers();
  // The flush undo of every open file (TBufferedFile::OpenFlushUndo): a flush inside it keeps
  // what it overwrites until the outermost commit, so that a caller writing several tables
  // can take all of them back when a later one fails. A rollback puts every file back.
  void OpenFlushUndo();
  void CommitFlushUndo() noexcept;
  // False when a file could not be put back.
  bool RollbackFlushUndo() noexcept;
  // ---- The rollback file (table_rollback.cpp) ----
  // Whether a flush of the table keeps a rollback file: not for a table in memory, nor for a
  // temporary one, which no other process ever opens and which a killed process leaves unused.
  bool UsesRollbackFile() const;
  std::string RollbackFileName() const;
  // Takes back a flush a killed process left unfinished, when there is one (see
  // TakeBackUnfinishedFlush); true when the files changed. Run before the headers read are
  // trusted: at open, and whenever change detection finds the stamp changed.
  bool TakeBackUnfinishedFlush();
  // Clears the rollback file of a finished flush: the flush then stands. Raises when it
  // cannot; the flush is then to be taken back.
  void EndRollbackFile();
  // Closes the rollback file as the table closes, removing it when no other process has it
  // open. Never raises.
  void ReleaseRollbackFile() noexcept;
  // Removes the table's rollback file when it holds no unfinished flush and no process has it
  // open: before the table is deleted or renamed.
  void RemoveClearedRollbackFile();
  // Removes a rollback file left under the name of a table just made: it was left by an
  // earlier table of that name whose files went another way, and played on the new files it
  // would cut and overwrite them. Nothing of the new table has been flushed yet.
  void RemoveLeftoverRollbackFile();
  // The commit over several tables the next flush belongs to (0: none): its rollback file
  // carries the id and stays until the outermost commit of the flush undo.
  void SetRollbackCommitID(uint64_t CommitID) { FRollbackCommitID = CommitID; }
  // Joins the directory's transaction: an exclusive table first writes its buffers, a
  // restricted transaction takes the table's transaction byte. From then on nothing of the
  // table reaches its files before the commit.
  void StartTransaction();
  // Writes the transaction's changes (under the table's write range in a restricted
  // transaction). With ReleaseLocks the transaction ends and the locks kept for it are
  // released; without, the table stays in the transaction with its locks. A commit that
  // fails leaves the table in the transaction with every lock it held.
  void CommitTransaction(bool ForceFlush, bool ReleaseLocks);
  // The same in two steps, for a directory that commits several tables whole or not at all.
  // CommitWrite writes the changes and keeps the write range a restricted transaction takes
  // for them; CommitRelease gives it back and does the rest. UndoCommitWrite, after the
  // writes were taken back (RollbackFlushUndo), puts the table back in the transaction with
  // every lock it held.
  void CommitWrite(bool ForceFlush, bool ReleaseLocks);
  void UndoCommitWrite() noexcept;
  void CommitRelease(bool ReleaseLocks);
  // Forgets the transaction's changes: drops the buffers, re-reads the headers and releases
  // the locks kept for the transaction.
  void RollbackTransaction();
  // Cuts the files back to their headers and empties the counters; the buffers are dropped.
  void EmptyTable();
  void EmptyIndex();

 protected:
  // Puts file objects of the same kinds in place of the table's own before anything is
  // opened, for a table whose files must do more than store (such as recording what they
  // write). They must be made for this table.
  void ReplaceFiles(std::unique_ptr<TDataFile> NewDataFile,
                    std::unique_ptr<TIndexFile> NewIndexFile,
                    std::unique_ptr<TBlobFile> NewBlobFile);

 private:
  [[noreturn]] void RaiseTableError(uint16_t Code) const;
  // The three files, once a swap of them a crash left half done is finished.
  void OpenTableFiles();
  // Opens the index file, creating it anew when it is missing or too short to hold its header
  // and definitions; sets MissingIndex then.
  void OpenIndexFile();
  // Opens the BLOB file, creating it anew when it is missing or too short to hold its header
  // and the data file has never held a record.
  void OpenBlobFile();
  // Whether File's file on disk is too short to hold its header.
  static bool FileIsShort(TBufferedFile& File);
  // After a failed open: the use counted, the locks and the files given back.
  void AbandonOpen(bool SystemOpen) noexcept;
  // Releases whatever the object holds and closes the files, raising nothing.
  void ReleaseAndCloseQuietly() noexcept;
  void CloseFiles();
  bool BlobFileInUse() const { return HasBlobFields() && FBlobFile->IsOpen(); }
  // One file's share of FlushBuffers; true when its header was written.
  bool FlushFile(TBufferedFile& File, bool ForceHeader, bool ForceOSFlush,
                 const std::function<bool()>& WriteDefinitions);
  // Calls Action on each open file: data, index, then BLOB file.
  template <typename TAction>
  void ForEachOpenFile(TAction&& Action) {
    if (FDataFile->IsOpen()) Action(static_cast<TBufferedFile&>(*FDataFile));
    if (FIndexFile->IsOpen()) Action(static_cast<TBufferedFile&>(*FIndexFile));
    if (BlobFileInUse()) Action(static_cast<TBufferedFile&>(*FBlobFile));
  }
  bool MustFlushOS(bool ForceOSFlush) const;
  // Whether a commit writes under the table's own write range (a restricted transaction).
  bool HoldsCommitWriteRange() const;
  void GiveBackCommitWriteRange() noexcept;
  bool InRestrictedTransaction() const;
  // Repeats Attempt with the session's retries and waits; false when every attempt failed.
  template <typename TAttempt>
  bool WithRetries(TAttempt&& Attempt, bool ReleaseReadSlotBetween, bool& ChangeFound);
  static void GrowTo(TDataBitmap& Bitmap, int32_t Bits);

  // ---- Appends inside a transaction that holds the table (table_locking.cpp) ----
  // Locks the byte of RecordToLock, the next record at the end of the file, together with
  // those of the records after it in one call, the latter kept as transaction locks for the
  // next appends to take over; false, locking nothing, when the table is not held so or the
  // call fails.
  bool LockRecordsAhead(int32_t RecordToLock);
  // The length of the next run, doubling with each run of the transaction.
  int32_t FRecordsAheadRun = 0;

  TDataDirectory* FDataDirectory;
  uint16_t FUseCount = 0;
  uint16_t FClientUseCount = 0;
  std::string FTableName;
  std::string FErrorTableName;
  bool FIsOpen = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FTemporary = false;
  TDataTableLocks* FDataTableLocks = nullptr;
  TDataBitmap FRecordLocks;
  TDataBitmap FTransactionRecordLocks;
  bool FTableLock = false;
  bool FTransactionTableLock = false;
  TDataBitmap FSemaphoreLocks;
  std::unique_ptr<TDataFile> FDataFile;
  std::unique_ptr<TIndexFile> FIndexFile;
  std::unique_ptr<TBlobFile> FBlobFile;
  bool FMissingIndex = false;
  bool FInTransaction = false;
  // CommitWrite wrote the transaction; CommitRelease is to follow.
  bool FCommitWritten = false;
  bool FWrittenTo = false;
  std::unique_ptr<TDataPassword> FDataPassword;
  // The rollback file of the running flush, from its first write on.
  TRollbackFile FRollbackFile;
  uint64_t FRollbackCommitID = 0;
  // Set while the flush's rollback file is being begun and its mark written.
  bool FMarkingFlush = false;
};

}  // namespace zeltim
