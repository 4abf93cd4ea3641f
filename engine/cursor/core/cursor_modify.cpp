// Modifying the current record: checked against the record as the edit found it (under the
// optimistic protocol) and against the unique indexes, then stored with the keys that
// changed replaced and its changed BLOBs written, all or nothing.
#include <optional>
#include <vector>

#include "engine/cursor/core/cursor_change_undo.h"
#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

void TDataCursor::ModifyRecord(uint8_t* RecordBuffer, bool UnlockIt, bool RefreshFilter,
                               bool SkipKeyChecks) {
  CheckNotReadOnly();
  if (!FIsOpen || RecordBuffer == nullptr || FBOF || FEOF) RaiseCursorError(ZELTIM_NOCURRREC);
  const int32_t number = CurrentRecordNumber();
  // The before-change record's BLOBs that trigger code opened are released on every way out.
  struct TReleaseOldBlobs {
    TDataCursor& Cursor;
    ~TReleaseOldBlobs() {
      if (Cursor.FSuppressTriggers || !Cursor.FDataTable->HasBlobFields()) return;
      try {
        TBlobValues(Cursor).ReleaseBlobHandles(Cursor.FLastRecord->Buffer(), false);
      } catch (...) {
      }
    }
  } releaseOldBlobs{*this};
  RunRecordChange(
      1, number, RecordBuffer, [&] { RunTrigger(2, number, RecordBuffer, FLastRecord->Buffer()); },
      [&](bool& Stored) {
        InternalModify(RecordBuffer, number, UnlockIt, RefreshFilter, SkipKeyChecks, Stored);
      },
      [&] { RunTrigger(3, number, FScratchRecord->Buffer(), FLastRecord->Buffer()); });
  EmptyRecord(*FLastRecord);
}

void TDataCursor::InternalModify(uint8_t* RecordBuffer, int32_t RecordNumber, bool UnlockIt,
                                 bool RefreshFilter, bool SkipKeyChecks, bool& Stored) {
  TWriteLockHold writeLock(*this);
  // The edit's own lock covers the record under the pessimistic protocol; otherwise (and
  // for a change without an edit start) the record is locked for the moment of the change.
  const bool editLocked =
      !OptimisticLocking() && FEditRecordNumber != 0 && FEditRecordNumber == RecordNumber;
  std::optional<TRecordLockHold> recordLock;
  if (!editLocked) recordLock.emplace(*this, RecordNumber);

  std::vector<uint8_t>& old = FStoredBefore;
  {
    TStoredRecordHold current(*this);
    if (RecordNumber < 1 || RecordNumber > PhysicalRecordsUsed() ||
        !FetchRecordBuffer(RecordNumber, false, 0, false, current.get())) {
      RaiseCursorError(ZELTIM_KEYORRECDELETED);
    }
    const uint8_t* stored = current->Buffer();
    // The record as the edit found it must be the record as it is now.
    const bool editStarted = FLastRecord->Number() == RecordNumber;
    if (current->Status() == RECORD_FREE || (!FExclusive && !editLocked && editStarted &&
                                             !SameRecordHash(FLastRecord->Buffer(), stored))) {
      RaiseCursorError(ZELTIM_KEYORRECDELETED);
    }
    old.assign(stored, stored + FDataTable->RecordSize());
  }

  uint8_t* scratch = FScratchRecord->Buffer();
  std::copy_n(RecordBuffer, FRecordSize, scratch);
  FScratchRecord->SetNumber(RecordNumber);
  // A cached-updates copy keeps the source record's number and hash as they were stored,
  // whatever the caller's buffer holds there: they name the record its changes go to.
  PutRecordNo(FCachedUpdates ? GetRecordNo(old.data()) : RecordNumber, scratch);
  PutRecordStatus(FCachedUpdates ? RECORD_CACHED : RECORD_IN_USE, scratch);
  if (FHasValidityChecks) CheckRecordValidity(scratch);
  if (!FSuppressRecordIDs) PutRecordID(GetRecordID(old.data()), scratch);
  PutRecordHash(FCachedUpdates ? GetRecordHash(old.data()) : CalcRecordHash(scratch), scratch);

  const bool hasBlobs = FDataTable->HasBlobFields();
  bool keysChanged = false;
  bool blobsWritten = false;
  {
    TTableChange change(*FDataTable);
    // Fetched again inside the change, so that the journal keeps the record as it was.
    TStoredRecordHold record(*this);
    if (!FetchRecordBuffer(RecordNumber, false, 0, false, record.get())) {
      RaiseCursorError(ZELTIM_FILECORRUPT);
    }
    uint8_t* stored = record->Buffer();
    CopyToStored(scratch, stored);
    record->SetIsDirty(true);
    // Taken before the chains are settled, so that a failed change leaves every open value as
    // the caller had it.
    TBlobValues blobs(*this);
    std::optional<TBlobValueStates> blobStates;
    if (hasBlobs) {
      blobStates.emplace(blobs, stored, true);
      blobs.KeepStoredChains(old.data(), stored);
    }
    SetRecordID(stored, true);
    keysChanged = ReplaceRecordKeys(stored, old.data(), RecordNumber, !SkipKeyChecks);
    if (UpdateTextIndexKeys(stored, old.data())) keysChanged = true;
    if (hasBlobs) {
      blobs.UpdateBlobSignatures(stored, true);
      blobsWritten = blobs.WriteDirtyBlobs(stored, true);
      blobs.UpdateBlobBlocks(stored, false, true);
    }
    CopyToStored(stored, scratch);
    // Written inside the change, so that a failed write takes back the change as well.
    record.Release();
    FlushBuffers(false, false, true, keysChanged, blobsWritten);
    if (blobStates) blobStates->Keep();
    change.Commit();
    Stored = true;
  }
  SetCurrentFromStored(scratch, RecordNumber);
  if (hasBlobs) TBlobValues(*this).FreeAllBlobs(true);

  if (!OptimisticLocking() && UnlockIt && FEditRecordNumber != 0) {
    const int32_t edited = FEditRecordNumber;
    FEditRecordNumber = 0;
    UnlockRecord(edited);
  }
  if (RefreshFilter) {
    RefreshRangeAndFilterUpdate(true, FCurrentRecord->Buffer(), old.data());
    RepositionCurrentRecord();
  }
}

}  // namespace zeltim
