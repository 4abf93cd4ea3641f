// Appending a record: the new record takes the head of the free-record list (or the next
// number at the end of the file), gets its automatic values, is checked, stored, keyed in
// every index and given its BLOBs, all or nothing.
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

void TDataCursor::AppendRecord(uint8_t* RecordBuffer, bool RefreshFilter, bool SetRecordHash,
                               bool SkipKeyChecks, bool SkipAutoInc, bool CopyRecordNo) {
  CheckNotReadOnly();
  if (!FIsOpen || RecordBuffer == nullptr) RaiseCursorError(ZELTIM_NOCURRREC);
  int32_t number = 0;
  RunRecordChange(
      0, -1, RecordBuffer,
      [&] {
        EmptyRecord(*FLastRecord);
        RunTrigger(0, -1, RecordBuffer, FLastRecord->Buffer());
      },
      [&](bool& Stored) {
        number = InternalAppend(RecordBuffer, RefreshFilter, SetRecordHash, SkipKeyChecks,
                                SkipAutoInc, CopyRecordNo, Stored);
      },
      [&] { RunTrigger(1, number, FScratchRecord->Buffer(), FLastRecord->Buffer()); });
  EmptyRecord(*FLastRecord);
}

int32_t TDataCursor::InternalAppend(uint8_t* RecordBuffer, bool RefreshFilter, bool SetRecordHash,
                                    bool SkipKeyChecks, bool SkipAutoInc, bool CopyRecordNo,
                                    bool& Stored) {
  TWriteLockHold writeLock(*this);
  const int32_t number = NextFreeRecordNumber();
  TRecordLockHold recordLock(*this, number);

  // The work is done in the scratch record; the caller's buffer keeps what it holds.
  uint8_t* scratch = FScratchRecord->Buffer();
  std::copy_n(RecordBuffer, FRecordSize, scratch);
  FScratchRecord->SetNumber(number);
  // Bytes 1 to 4 of a stored record name the record itself; in a cached-updates copy the
  // source record, none for a record appended there.
  if (!CopyRecordNo) PutRecordNo(FCachedUpdates ? 0 : number, scratch);
  PutRecordStatus(FCachedUpdates ? RECORD_CACHED : RECORD_IN_USE, scratch);
  if (!SkipAutoInc && FHasAutoIncFields) SetAutoIncFields(scratch, false);
  if (FHasValidityChecks) CheckRecordValidity(scratch);
  SetRecordID(scratch, false);
  if (SetRecordHash) PutRecordHash(CalcRecordHash(scratch), scratch);

  const bool hasBlobs = FDataTable->HasBlobFields();
  bool blobsWritten = false;
  {
    TTableChange change(*FDataTable);
    TStoredRecordHold slot(*this);
    // Under the write lock nobody else writes: a reported change means a damaged table.
    if (!AllocateRecord(slot.get())) RaiseCursorError(ZELTIM_FILECORRUPT);
    if (slot->Number() != number) RaiseCursorError(ZELTIM_FILECORRUPT);
    // The slot's old BLOB chains stay with it, for the new values to reuse.
    std::vector<uint8_t> oldSlot;
    if (hasBlobs) oldSlot.assign(slot->Buffer(), slot->Buffer() + FDataTable->RecordSize());
    uint8_t* stored = slot->Buffer();
    CopyToStored(scratch, stored);
    slot->SetIsDirty(true);
    // Taken before the chains are settled, so that a failed change leaves every open value as
    // the caller had it.
    TBlobValues blobs(*this);
    std::optional<TBlobValueStates> blobStates;
    if (hasBlobs) {
      blobStates.emplace(blobs, stored, true);
      blobs.KeepStoredChains(oldSlot.data(), stored);
    }

    FDataTable->IncRecordCount();
    if (FHasAutoIncFields) SetAutoIncFields(stored, true);
    SetRecordID(stored, true);
    InsertRecordKeys(stored, number, !SkipKeyChecks);
    AddTextIndexKeys(stored);
    if (hasBlobs) {
      blobs.UpdateBlobSignatures(stored, true);
      blobsWritten = blobs.WriteDirtyBlobs(stored, true);
      blobs.UpdateBlobBlocks(stored, false, true);
    }
    CopyToStored(stored, scratch);
    // Written inside the change, so that a failed write takes back the change as well.
    slot.Release();
    FlushBuffers(false, false, true, true, blobsWritten);
    if (blobStates) blobStates->Keep();
    change.Commit();
    Stored = true;
  }
  SetCurrentFromStored(scratch, number);
  if (hasBlobs) TBlobValues(*this).FreeAllBlobs(true);
  PutRecordNo(number, RecordBuffer);

  if (RefreshFilter) {
    RefreshRangeAndFilterUpdate(true, FCurrentRecord->Buffer(), nullptr);
    RepositionCurrentRecord();
  }
  return number;
}

}  // namespace zeltim
