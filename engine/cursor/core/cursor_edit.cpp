// Starting and abandoning an edit of the current record. Under the pessimistic protocol the
// record is locked from the start of the edit until it is posted or cancelled; under the
// optimistic one the start only checks that the record is still as the caller read it.
#include <algorithm>

#include "engine/cursor/core/cursor_change_undo.h"
#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

void TDataCursor::StartEdit() {
  const int32_t number = CurrentRecordNumber();
  std::copy_n(FCurrentRecord->Buffer(), FRecordSize, FLastRecord->Buffer());
  FLastRecord->SetNumber(number);
  const bool pessimistic = !OptimisticLocking();
  bool lockedHere = false;
  if (pessimistic && FEditRecordNumber != number) {
    if (FEditRecordNumber != 0) {
      // An edit of another record was left without a post or cancel.
      const int32_t previous = FEditRecordNumber;
      FEditRecordNumber = 0;
      UnlockRecord(previous);
    }
    {
      TReadLockRelease release(*this);
      LockRecord(number);
    }
    FEditRecordNumber = number;
    lockedHere = true;
  }
  if (FExclusive) return;
  bool changed = true;
  {
    TStoredRecordHold stored(*this);
    if (number >= 1 && number <= PhysicalRecordsUsed() &&
        FetchRecordBuffer(number, false, 0, false, stored.get())) {
      changed = stored->Status() == RECORD_FREE ||
                !SameRecordHash(stored->Buffer(), FLastRecord->Buffer());
    }
  }
  if (!changed) return;
  if (lockedHere) {
    FEditRecordNumber = 0;
    UnlockRecord(number);
  }
  EmptyRecord(*FLastRecord);
  RaiseCursorError(ZELTIM_KEYORRECDELETED);
}

void TDataCursor::CancelRecord() {
  if (FEditRecordNumber != 0) {
    const int32_t edited = FEditRecordNumber;
    FEditRecordNumber = 0;
    if (FIsOpen) UnlockRecord(edited);
  }
  if (FLastRecord != nullptr) EmptyRecord(*FLastRecord);
}

}  // namespace zeltim
