// The cursor's locks and buffer flushes, over those of the shared table. Exclusive and
// marked read-only cursors take no locks (the semaphores and the two queries excepted);
// a lock that finds the table changed by another writer refreshes the cursor.
#include <exception>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

bool TDataCursor::TakeReadLock() {
  if (!FIsOpen || !TakesLocks()) return false;
  return FDataTable->ReadLockTable();
}

void TDataCursor::ReadLockTable() {
  if (!FIsOpen || !TakesLocks()) return;
  // Callback filters, whose answers may depend on anything outside the table, are asked
  // again on every lock.
  const bool changed = FDataTable->ReadLockTable();
  if (changed || PerformChangeDetection() || HasActiveCallbackFilter()) RefreshState();
}

void TDataCursor::ReadUnlockTable() {
  if (FIsOpen && TakesLocks()) FDataTable->ReadUnlockTable();
}

bool TDataCursor::OperationHoldsReadLock() const {
  return FIsOpen && TakesLocks() && FDataTable->StrictChangeDetection() &&
         FDataTable->HoldsReadLock();
}

void TDataCursor::WriteLockTable() {
  if (!FIsOpen || !TakesLocks()) return;
  const bool changed = FDataTable->WriteLockTable();
  if (changed || PerformChangeDetection()) RefreshState();
}

void TDataCursor::WriteUnlockTable() {
  if (FIsOpen && TakesLocks()) FDataTable->WriteUnlockTable();
}

void TDataCursor::LockRecord(int32_t RecordToLock) {
  if (!FIsOpen || !TakesLocks()) return;
  const bool changed = FDataTable->LockRecord(RecordToLock == 0 ? FCurRecordNumber : RecordToLock);
  if (changed || PerformChangeDetection()) RefreshState();
}

void TDataCursor::UnlockRecord(int32_t RecordToUnlock) {
  if (!FIsOpen || !TakesLocks()) return;
  FDataTable->UnlockRecord(RecordToUnlock == 0 ? FCurRecordNumber : RecordToUnlock);
}

void TDataCursor::LockTable() {
  if (!FIsOpen || !TakesLocks()) return;
  const bool changed = FDataTable->LockTable();
  if (changed || PerformChangeDetection()) RefreshState();
}

void TDataCursor::UnlockTable() {
  if (FIsOpen && TakesLocks()) FDataTable->UnlockTable();
}

bool TDataCursor::LockSemaphore(int32_t SemaphoreToLock) {
  return FIsOpen && FDataTable->LockSemaphore(SemaphoreToLock);
}

bool TDataCursor::UnlockSemaphore(int32_t SemaphoreToUnlock) {
  return FIsOpen && FDataTable->UnlockSemaphore(SemaphoreToUnlock);
}

bool TDataCursor::RecordIsLocked() {
  return FIsOpen && FDataTable->RecordIsLocked(FCurRecordNumber);
}

bool TDataCursor::TableIsLocked() { return FIsOpen && FDataTable->TableIsLocked(); }

void TDataCursor::FlushBuffers(bool ForceFlush, bool AdjustBuffers, bool ForceDataHeader,
                               bool ForceIndexHeader, bool ForceBlobHeader) {
  if (!FIsOpen) return;
  try {
    if (!FExclusive || ForceFlush) {
      FDataTable->FlushBuffers(AdjustBuffers, ForceDataHeader, ForceIndexHeader, ForceBlobHeader,
                               false);
    } else {
      FDataTable->UpdateHeaderStamps(ForceDataHeader, ForceIndexHeader, ForceBlobHeader);
    }
  } catch (...) {
    // What was written is the cursor's own, whatever stopped the rest.
    SynchLastUpdateStamps();
    throw;
  }
  SynchLastUpdateStamps();
}

void TDataCursor::FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes) {
  if (FIsOpen) FDataTable->FreeBuffers(AdjustBuffers, ReadHeaders, ReadIndexes);
}

void TDataCursor::FlushOSBuffers() {
  if (FIsOpen) FDataTable->FlushOSBuffers();
}

}  // namespace zeltim
