// Deleting the current record: checked against the caller's copy of it, its keys removed
// from every index, its BLOBs emptied and the record put on the free-record list, all or
// nothing.
#include <algorithm>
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

void TDataCursor::DeleteRecord(uint8_t* RecordBuffer, bool RefreshFilter) {
  CheckNotReadOnly();
  if (!FIsOpen) RaiseCursorError(ZELTIM_NOCURRREC);
  const int32_t number = CurrentRecordNumber();
  struct TReleaseOldBlobs {
    TDataCursor& Cursor;
    ~TReleaseOldBlobs() {
      if (!Cursor.FSuppressTriggers && Cursor.FDataTable->HasBlobFields()) {
        try {
          TBlobValues(Cursor).ReleaseBlobHandles(Cursor.FLastRecord->Buffer(), false);
        } catch (...) {
        }
      }
      EmptyRecord(*Cursor.FLastRecord);
    }
  } releaseOldBlobs{*this};
  RunRecordChange(
      3, number, RecordBuffer,
      [&] {
        std::copy_n(FCurrentRecord->Buffer(), FRecordSize, FLastRecord->Buffer());
        FLastRecord->SetNumber(number);
        RunTrigger(4, number, FCurrentRecord->Buffer(), FLastRecord->Buffer());
      },
      [&](bool& Stored) { InternalDelete(RecordBuffer, number, RefreshFilter, Stored); },
      [&] {
        EmptyRecord(*FScratchRecord);
        FScratchRecord->SetNumber(number);
        RunTrigger(5, number, FScratchRecord->Buffer(), FLastRecord->Buffer());
      });
}

void TDataCursor::InternalDelete(uint8_t* RecordBuffer, int32_t RecordNumber, bool RefreshFilter,
                                 bool& Stored) {
  // Without a current record there is nothing to lock: the caller learns so first.
  if ((FBOF && FEOF) || RecordNumber < 1) {
    if (RecordBuffer != nullptr) ClearRecord(RecordBuffer);
    RaiseCursorError(ZELTIM_NOCURRREC);
  }
  TWriteLockHold writeLock(*this);
  TRecordLockHold recordLock(*this, RecordNumber);

  std::vector<uint8_t>& old = FStoredBefore;
  {
    TStoredRecordHold current(*this);
    if (RecordNumber > PhysicalRecordsUsed() ||
        !FetchRecordBuffer(RecordNumber, false, 0, false, current.get()) ||
        current->Status() == RECORD_FREE ||
        (!FExclusive && RecordBuffer != nullptr &&
         !SameRecordHash(RecordBuffer, current->Buffer()))) {
      RaiseCursorError(ZELTIM_KEYORRECDELETED);
    }
    old.assign(current->Buffer(), current->Buffer() + FDataTable->RecordSize());
  }

  const bool hasBlobs = FDataTable->HasBlobFields();
  bool blobsWritten = false;
  {
    TTableChange change(*FDataTable);
    TStoredRecordHold slot(*this);
    if (!FetchRecordBuffer(RecordNumber, false, 0, false, slot.get())) {
      RaiseCursorError(ZELTIM_FILECORRUPT);
    }
    DeleteRecordKeys(old.data());
    FDataTable->DecRecordCount();
    // The BLOBs are emptied in a copy of the record: the free record names no chain, and its
    // chains join the free list once it is written.
    uint8_t* scratch = FScratchRecord->Buffer();
    std::copy_n(old.data(), old.size(), scratch);
    TBlobValues blobs(*this);
    if (hasBlobs) blobs.DeleteAllBlobs(scratch);
    DeleteTextIndexKeys(scratch);
    std::optional<TBlobValueStates> blobStates;
    if (hasBlobs) {
      blobStates.emplace(blobs, scratch, true);
      blobs.UpdateBlobSignatures(scratch, true);
      blobsWritten = blobs.WriteDirtyBlobs(scratch, true);
      blobs.UpdateBlobBlocks(scratch, false, true);
    }
    CopyToStored(scratch, slot->Buffer());
    ReleaseRecord(slot.get());
    // The record as it stays in the free list.
    CopyToStored(slot->Buffer(), scratch);
    // Written inside the change, so that a failed write takes back the change as well.
    slot.Release();
    FlushBuffers(false, false, true, true, blobsWritten);
    if (blobStates) blobStates->Keep();
    change.Commit();
    Stored = true;
  }
  SetCurrentFromStored(FScratchRecord->Buffer(), RecordNumber);
  if (hasBlobs) TBlobValues(*this).FreeAllBlobs(true);

  if (RefreshFilter) {
    RefreshRangeAndFilterDelete(true, old.data());
    RepositionCurrentRecord();
  } else if (FFiltersInEffect) {
    // Without the refresh the set still counts the record, but no step has to fetch it again
    // to find it deleted: a statement that deletes every record of its set would otherwise
    // read them all once more, backward, when its last step finds the end.
    FFilterBitmap.ClearBit(RecordNumber);
  }
}

}  // namespace zeltim
