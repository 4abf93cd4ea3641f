// TDataCursor, the engine's cursor on one table of a directory: its position, current index,
// range, filters, open BLOBs and read-ahead settings over the shared open table. This
// declares what the storage engine and the expression language call on a cursor; the
// cursor layer completes it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/cursor/cursor_callbacks.h"
#include "engine/storage/blob/blob_cursor.h"
#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/directory_objects.h"
#include "engine/storage/values/handle_objects.h"

namespace zeltim {

class TDataDirectory;
class TDataSession;
class TDataTable;
class TRecord;
struct TIndexDefinition;

// A cursor registers itself with its directory when it is created and unregisters when it
// is freed. The B-tree, index-page and BLOB operations of the storage engine are operations
// of this class too; they work on the inherited key path and on the pages, records and
// blocks the shared table hands out. The block cache reaches the cursor through
// TBufferCursor, the BLOB values through TBlobCursor.
class TDataCursor : public THandleObject,
                    public TDirectoryObject,
                    public TCursorKeyPath,
                    public TBlobCursor {
 public:
  explicit TDataCursor(TDataDirectory* Owner);
  ~TDataCursor() override;

  // Identity.
  TDataDirectory* DataDirectory() const { return FDataDirectory; }
  TDataTable* DataTable() const { return FDataTable; }
  TDataSession* DataSession() const;
  const std::string& TableName() const { return FTableName; }
  const std::string& ErrorTableName() const { return FErrorTableName; }
  // The name every error of the cursor carries: the error table name when one is set.
  std::string ProperTableName() const override {
    return FErrorTableName.empty() ? FTableName : FErrorTableName;
  }
  std::string ProperDataDirectoryName() const override;
  bool IsPhysicalNavigation() const { return FIndexPos == PHYSICAL_INDEX_POS; }

  // Opening and closing.
  void OpenCursor(bool InitializeOnly);
  void CloseCursor(bool FreeIfTemporary);
  // Closes the cursor and drops its record sets; it stays registered with its directory.
  void Reset() override;

  // Table information, from the open table or, on a closed cursor, from the data header.
  int32_t BlobBlockBufferSize();
  int32_t IndexPageBufferSize();
  int32_t LastAutoIncID();
  int32_t TotalRecordCount();
  int32_t PhysicalRecordsUsed();
  int32_t PhysicalPagesUsed();
  int32_t PhysicalBlocksUsed();
  uint16_t PhysicalFieldCount() override;
  uint16_t FieldCount() override { return FFieldCount; }
  // Records visible through the range and the filters.
  int32_t RecordCount() const {
    if (FFiltersInEffect) return FFilterRecordCount;
    if (FBeginSequenceNumber <= 0 || FEndSequenceNumber <= 0) return 0;
    return FEndSequenceNumber - FBeginSequenceNumber + 1;
  }
  // Blocks a BLOB of Size bytes needs from Offset on: 1 for an empty one or an offset at or
  // past its end.
  int32_t BlobBlocksNeeded(int32_t Size, int32_t Offset);

  // Fields and record buffers.
  TFieldDefinition* GetFieldDefinition(uint16_t FieldNum) override;
  TFieldDefinition* GetPhysicalFieldDefinition(uint16_t FieldNum) override;
  TFieldDefinition* GetFieldDefinitionByPos(uint16_t FieldIndex);
  TFieldDefinition* GetPhysicalFieldDefinitionByPos(uint16_t FieldIndex);
  TIndexDefinition* GetIndexDefinition(uint8_t CurIndexPos);
  void GetField(uint16_t FieldNum, const uint8_t* RecordBuffer, void* FieldBuffer, bool& IsBlank);
  void GetPhysicalField(uint16_t FieldNum, const uint8_t* RecordBuffer, void* FieldBuffer,
                        bool& IsBlank);
  void PutField(uint16_t FieldNum, uint8_t* RecordBuffer, const void* FieldBuffer,
                bool WriteToExpressions, bool BlobEmpty);
  void PutPhysicalField(uint16_t FieldNum, uint8_t* RecordBuffer, const void* FieldBuffer,
                        bool BlobEmpty);
  static int32_t GetRecordNo(const uint8_t* RecordBuffer);
  static int32_t GetRecordID(const uint8_t* RecordBuffer);
  void GetKeyValues(const uint8_t* RecordBuffer, uint8_t* KeyBuffer);
  bool IsTextIndexField(uint16_t FieldNum) override;

  // Full-text keys of one field value (a string's text or a memo's bytes), one per word that
  // is not a stop word, in the full-text slot. Insert adds them for the record; Remove
  // deletes those found; Replace turns the old value's keys into the new value's and answers
  // whether any key changed; Check answers whether every key is present and consistent.
  void InsertTextWordKeys(uint16_t FieldNum, const uint8_t* Value, int32_t ValueSize,
                          int32_t RecordID, int32_t RecordNumber);
  void RemoveTextWordKeys(uint16_t FieldNum, const uint8_t* Value, int32_t ValueSize,
                          int32_t RecordID);
  bool ReplaceTextWordKeys(uint16_t FieldNum, const uint8_t* OldValue, int32_t OldValueSize,
                           int32_t OldRecordID, const uint8_t* NewValue, int32_t NewValueSize,
                           int32_t NewRecordID, int32_t RecordNumber);
  bool CheckTextWordKeys(uint16_t FieldNum, const uint8_t* Value, int32_t ValueSize,
                         int32_t RecordID, int32_t RecordNumber);
  bool FetchRecordBuffer(int32_t RecordNum, bool ReadAhead, uint8_t Direction, bool StampOriginal,
                         TRecord*& Record) override;
  void ReleaseRecordBuffer(TRecord* Record) override;

  // BLOB values: the open ones, and the table's BLOB file and signature counter.
  THandleObjects& BlobBuffers() override { return FBlobBuffers; }
  TBlobFile& BlobFile() override;
  int32_t NextBlobSignature() override;

  // Record changes.
  void AppendRecord(uint8_t* RecordBuffer, bool RefreshFilter, bool SetRecordHash,
                    bool SkipKeyChecks, bool SkipAutoInc, bool CopyRecordNo);
  void ModifyRecord(uint8_t* RecordBuffer, bool UnlockIt, bool RefreshFilter, bool SkipKeyChecks);
  void DeleteRecord(uint8_t* RecordBuffer, bool RefreshFilter);

  // Positions.
  void ClearPosition();
  void MoveToFirstRecord();
  void MoveToLastRecord();
  void ResyncPhysicalPosition();
  bool StepToLeftPage(TPage*& Page, bool& Restart, int32_t& KeyCounter);
  bool StepToRightPage(TPage*& Page, bool& Restart, int32_t& KeyCounter);
  void BuildFilterKeys();

  // Change detection and locks. Exclusive cursors and tables flagged read-only on disk take
  // no locks.
  void CheckForTableChanges() override;
  bool TakeReadLock() override;
  void ReadLockTable();
  void ReadUnlockTable() override;
  void WriteLockTable();
  void WriteUnlockTable();
  void LockRecord(int32_t RecordToLock);
  void UnlockRecord(int32_t RecordToUnlock);
  void LockTable();
  void UnlockTable();
  bool LockSemaphore(int32_t SemaphoreToLock);
  bool UnlockSemaphore(int32_t SemaphoreToUnlock);
  bool RecordIsLocked();
  bool TableIsLocked();

  // Read-ahead for the block cache.
  int32_t CountReadAheadRecords(int32_t Count, uint8_t Direction) override;
  int32_t ClampReadAheadBlocks(int32_t Count) override {
    return FReadAheadBlocks < Count ? FReadAheadBlocks : Count;
  }
  int32_t ReadAheadRecords() const { return FReadAheadRecords; }
  void SetReadAheadRecords(int32_t Value) { FReadAheadRecords = Value; }

  // Full-text search of one field value.
  bool TextSearch(uint16_t FieldNum, const std::string& FieldName, const char* SearchWordBuffer,
                  int32_t SearchWordBufferSize, const uint8_t* ValueWordBuffer,
                  int32_t ValueWordBufferSize);
  int32_t TextOccurs(uint16_t FieldNum, const std::string& FieldName, const char* SearchWordBuffer,
                     int32_t SearchWordBufferSize, const uint8_t* ValueWordBuffer,
                     int32_t ValueWordBufferSize);

  // Reports and maintenance.
  void CheckCallbacks(void* NewClientData) override;
  // Hands one line to the log callback, when one is installed. The storage engine's header
  // repairs call it from code that is also built without the rest of the cursor (its tests),
  // where the cursor's type information is missing; the call needs no dynamic type check.
  __attribute__((no_sanitize("vptr"))) void DoLog(const std::string& LogMessage) override {
    if (FLogCallback != nullptr) FLogCallback(FLogClientData, LogMessage);
  }
  void ResetIndexDefinitions();
  void DeleteIndexByPos(uint8_t CurIndexPos, bool AddPrimaryIfNeeded, bool AdjustIndexDefinitions);
  bool RepairTable(bool VerifyOnly, bool FixBlobSignatures, bool SendProgress, bool SendLog,
                   bool ForceIndexRebuild, bool RecoverDeletedRecords);
  void UpgradeTable(bool SendProgress, bool SendLog);

 private:
  // Identity.
  TDataDirectory* FDataDirectory = nullptr;
  TDataTable* FDataTable = nullptr;
  std::string FTableName;
  std::string FErrorTableName;

  // The table's header update stamps as this cursor last saw them.
  int32_t FLastDataUpdateStamp = 0;
  int32_t FLastIndexUpdateStamp = 0;
  int32_t FLastBlobUpdateStamp = 0;

  bool FIsOpen = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FCachedUpdates = false;
  bool FNoCursorChangeDetection = false;

  pSteppedProgressCallback FSteppedProgressCallback = nullptr;
  void* FSteppedProgressClientData = nullptr;
  pLogCallback FLogCallback = nullptr;
  void* FLogClientData = nullptr;
  pProgressCallback FProgressCallback = nullptr;
  void* FProgressClientData = nullptr;
  pDataLostCallback FDataLostCallback = nullptr;
  void* FDataLostClientData = nullptr;

  // The open BLOB buffers of the cursor.
  THandleObjects FBlobBuffers{MAX_BLOB_BUFFERS, false};

  // Visible fields and the size of a record buffer (computed fields included).
  uint16_t FFieldCount = 0;
  uint16_t FRecordSize = 0;

  // Read-ahead: the least records a miss reads for this cursor, the blocks its BLOB reads
  // last asked for (set before each block request), and statistics.
  int32_t FRecordsToRead = 1;
  int32_t FReadAheadRecords = 1;
  int32_t FReadAheadBlocks = 0;
  int32_t FTotalReadAheads = 0;
  int64_t FTotalSizeReadAheads = 0;
};

}  // namespace zeltim
