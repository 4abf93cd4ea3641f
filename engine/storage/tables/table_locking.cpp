// The locks of the shared open table: change detection on the data header's update stamp,
// record, table and semaphore locks in the data file with the session's retries and waits,
// and the read slot and write lock of the table's lock-file entry.
#include <algorithm>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/locks/table_locks.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

// ---- Change detection ----

bool TDataTable::PerformChangeDetection() {
  if (!FDataFile->IsOpen() || !FDataFile->CheckForChanges()) return false;
  // A changed stamp with no flush standing behind it is a flush a killed process left
  // unfinished: it is taken back before anything of the files is trusted. The header is read
  // again whoever took the flush back: the one just read may be that flush's mark, which
  // another process's undo has put back meanwhile.
  TakeBackUnfinishedFlush();
  FDataFile->ReadHeader();
  // Only the data header's stamp is compared: every flush that writes the index or BLOB
  // file writes the data header too.
  FDataFile->FreeBuffers();
  if (FIndexFile->IsOpen()) {
    FIndexFile->FreeBuffers();
    FIndexFile->ReadHeader();
  }
  if (BlobFileInUse()) {
    FBlobFile->FreeBuffers();
    FBlobFile->ReadHeader();
  }
  return true;
}

// ---- Retries ----

template <typename TAttempt>
bool TDataTable::WithRetries(TAttempt&& Attempt, bool ReleaseReadSlotBetween, bool& ChangeFound) {
  const TDataSession& session = *DataSession();
  for (int32_t failures = 0;;) {
    if (Attempt()) return true;
    // Between attempts the read slot is given back, so that a writer holding the lock
    // wanted here can finish; it is taken again (with change detection) before the next.
    if (ReleaseReadSlotBetween) ReadUnlockTable();
    if (++failures > session.LockRetries()) return false;
    SleepMilliseconds(session.LockWait());
    if (ReleaseReadSlotBetween) ChangeFound = ReadLockTable() || ChangeFound;
  }
}

void TDataTable::GrowTo(TDataBitmap& Bitmap, int32_t Bits) {
  if (Bitmap.BitCount() < Bits) Bitmap.SetBitCount(Bits);
}

// ---- Records ----

bool TDataTable::CheckForRecordLock(int32_t RecordNum) const {
  return FRecordLocks.BitSet(RecordNum);
}

bool TDataTable::CheckForTransactionRecordLock(int32_t RecordNum) const {
  return FTransactionRecordLocks.BitSet(RecordNum);
}

bool TDataTable::RecordIsLocked(int32_t RecordNum) const {
  return RecordNum != 0 && CheckForRecordLock(RecordNum);
}

bool TDataTable::LockRecord(int32_t RecordToLock) {
  // The table lock covers every record.
  if (FTableLock || FTransactionTableLock) return false;
  // A number beyond the table's record range would name a byte of the table lock's
  // neighbours (the semaphores).
  if (RecordToLock < 1 || RecordToLock > GetDataEngine()->MaximumNumRecords() ||
      CheckForRecordLock(RecordToLock)) {
    RaiseTableError(ZELTIM_RECLOCKFAILED);
  }
  bool changed = false;
  // A record unlocked earlier in the transaction still has its byte locked: it is taken over.
  if (!CheckForTransactionRecordLock(RecordToLock)) {
    if (!DataSession()->StrictChangeDetection()) changed = ReadLockTable();
    if (!LockRecordsAhead(RecordToLock) &&
        !WithRetries([&] { return FDataFile->LockRecord(RecordToLock); }, true, changed)) {
      RaiseTableError(ZELTIM_RECLOCKFAILED);
    }
  }
  GrowTo(FRecordLocks, RecordToLock);
  FRecordLocks.SetBit(RecordToLock);
  GrowTo(FTransactionRecordLocks, RecordToLock);
  FTransactionRecordLocks.ClearBit(RecordToLock);
  return changed;
}

bool TDataTable::LockRecordsAhead(int32_t RecordToLock) {
  // The transaction byte keeps every other writer out until the transaction ends, so the
  // records past the end of the file can only be appended by this transaction. Their bytes
  // are locked a run at a time, one system call for many appends, and stay locked, as those
  // of records unlocked in the transaction do, until the commit or rollback gives back the
  // whole run in one call too. A run twice as long as the last keeps both the calls and the
  // bytes locked needlessly few.
  constexpr int32_t FIRST_RUN = 8;
  constexpr int32_t LONGEST_RUN = 4096;
  if (!FInTransaction || FDataTableLocks == nullptr ||
      !FDataTableLocks->LockStates().Contains(lsTransLocked) ||
      RecordToLock != FDataFile->IOBlocksUsed() + 1) {
    return false;
  }
  const int32_t run = std::clamp(FRecordsAheadRun, FIRST_RUN, LONGEST_RUN);
  const int32_t last = static_cast<int32_t>(
      std::min<int64_t>(int64_t{RecordToLock} + run - 1, GetDataEngine()->MaximumNumRecords()));
  if (last <= RecordToLock || !FDataFile->LockRecords(RecordToLock, last)) return false;
  FRecordsAheadRun = std::min(LONGEST_RUN, run * 2);
  GrowTo(FTransactionRecordLocks, last);
  for (int32_t ahead = RecordToLock + 1; ahead <= last; ++ahead) {
    FTransactionRecordLocks.SetBit(ahead);
  }
  return true;
}

void TDataTable::UnlockRecord(int32_t RecordToUnlock) {
  if (FTableLock || FTransactionTableLock) return;
  if (RecordToUnlock < 1 ||
      (!CheckForRecordLock(RecordToUnlock) && !CheckForTransactionRecordLock(RecordToUnlock))) {
    RaiseTableError(ZELTIM_UNLOCKFAILED);
  }
  if (FInTransaction) {
    // The byte stays locked until the transaction ends, so nobody changes the record the
    // transaction wrote before it is committed or rolled back.
    GrowTo(FTransactionRecordLocks, RecordToUnlock);
    FTransactionRecordLocks.SetBit(RecordToUnlock);
  } else {
    if (!FDataFile->UnlockRecord(RecordToUnlock)) RaiseTableError(ZELTIM_UNLOCKFAILED);
    FTransactionRecordLocks.ClearBit(RecordToUnlock);
  }
  FRecordLocks.ClearBit(RecordToUnlock);
}

void TDataTable::UnlockAll(bool TransactionLocks) {
  const TDataBitmap& records = TransactionLocks ? FTransactionRecordLocks : FRecordLocks;
  // Outside a transaction each byte goes back to the system, and a run of neighbouring
  // records (a transaction's appends leave one) goes in one call; should that fail, the
  // run's records go one by one.
  const bool releasing = !FInTransaction && !FTableLock && !FTransactionTableLock;
  if (TransactionLocks && !releasing) {
    // The records kept for the transaction stay kept: unlocking one changes nothing but the
    // ordinary lock bit of a record also held that way. Only those are visited, so that a
    // commit inside a long transaction (a statement's interval commits) costs the records
    // held now, not every record the transaction has kept so far.
    if (!FTableLock && !FTransactionTableLock) {
      for (int32_t record = 0; FRecordLocks.NextBitSet(record);) {
        if (FTransactionRecordLocks.BitSet(record)) FRecordLocks.ClearBit(record);
      }
    }
    if (FTransactionTableLock) UnlockTable();
    return;
  }
  for (int32_t record = 0; records.NextBitSet(record);) {
    int32_t last = record;
    if (releasing) {
      while (records.BitSet(last + 1)) ++last;
    }
    if (last > record && FDataFile->UnlockRecords(record, last)) {
      for (int32_t unlocked = record; unlocked <= last; ++unlocked) {
        FTransactionRecordLocks.ClearBit(unlocked);
        FRecordLocks.ClearBit(unlocked);
      }
    } else {
      for (int32_t unlocked = record; unlocked <= last; ++unlocked) UnlockRecord(unlocked);
    }
    record = last;
  }
  if (TransactionLocks ? FTransactionTableLock : FTableLock) UnlockTable();
}

// ---- The table ----

bool TDataTable::LockTable() {
  int32_t anyRecord = 0;
  if (FTableLock || FRecordLocks.NextBitSet(anyRecord) ||
      FTransactionRecordLocks.NextBitSet(anyRecord)) {
    RaiseTableError(ZELTIM_LOCKED);
  }
  bool changed = false;
  if (FTransactionTableLock) {
    // The bytes are still locked from earlier in the transaction: the lock is taken over,
    // so that the commit does not release a lock its caller holds again.
    FTransactionTableLock = false;
  } else {
    if (!WithRetries([&] { return FDataFile->LockTable(); }, false, changed)) {
      RaiseTableError(ZELTIM_LOCKED);
    }
    if (FDataTableLocks != nullptr && FDataTableLocks->LockStates().Empty()) {
      changed = PerformChangeDetection();
    }
  }
  FTableLock = true;
  return changed;
}

void TDataTable::UnlockTable() {
  if (!FTableLock && !FTransactionTableLock) RaiseTableError(ZELTIM_UNLOCKFAILED);
  if (FInTransaction) {
    FTransactionTableLock = true;
  } else {
    if (!FDataFile->UnlockTable()) RaiseTableError(ZELTIM_UNLOCKFAILED);
    FTransactionTableLock = false;
  }
  FTableLock = false;
}

// ---- Semaphores ----

bool TDataTable::LockSemaphore(int32_t SemaphoreToLock) {
  if (SemaphoreToLock < 1 || SemaphoreToLock > SEMAPHORE_LOCK_COUNT) return false;
  // Held already: another attempt could only fail against this object's own lock.
  if (FSemaphoreLocks.BitSet(SemaphoreToLock)) return false;
  bool unused = false;
  if (!WithRetries([&] { return FDataFile->LockSemaphore(SemaphoreToLock); }, false, unused)) {
    return false;
  }
  FSemaphoreLocks.SetBit(SemaphoreToLock);
  return true;
}

bool TDataTable::UnlockSemaphore(int32_t SemaphoreToUnlock) {
  if (SemaphoreToUnlock < 1 || SemaphoreToUnlock > SEMAPHORE_LOCK_COUNT) return false;
  // Not held here: the byte may be another table object's of this process, on the same file.
  if (!FSemaphoreLocks.BitSet(SemaphoreToUnlock)) return false;
  if (!FDataFile->UnlockSemaphore(SemaphoreToUnlock)) return false;
  FSemaphoreLocks.ClearBit(SemaphoreToUnlock);
  return true;
}

void TDataTable::UnlockAllSemaphores() {
  for (int32_t semaphore = 0; FSemaphoreLocks.NextBitSet(semaphore);) UnlockSemaphore(semaphore);
}

// ---- Read slot and write lock ----

bool TDataTable::ReadLockTable() {
  if (FDataTableLocks == nullptr || FTableLock || !FDataTableLocks->ReadLock()) return false;
  try {
    return PerformChangeDetection();
  } catch (...) {
    // The caller learns of no slot, so it would never give it back.
    FDataTableLocks->ReadUnlock();
    throw;
  }
}

void TDataTable::ReadUnlockTable() {
  if (FDataTableLocks != nullptr && !FTableLock) FDataTableLocks->ReadUnlock();
}

bool TDataTable::HoldsReadLock() const {
  return FTableLock || (FDataTableLocks != nullptr && !FDataTableLocks->LockStates().Empty());
}

bool TDataTable::WriteLockTable() {
  if (FDataTableLocks == nullptr || FTableLock || !FDataTableLocks->WriteLock(!FInTransaction)) {
    return false;
  }
  try {
    return PerformChangeDetection();
  } catch (...) {
    FDataTableLocks->WriteUnlock(!FInTransaction);
    throw;
  }
}

void TDataTable::WriteUnlockTable() {
  if (FDataTableLocks != nullptr && !FTableLock) FDataTableLocks->WriteUnlock(!FInTransaction);
}

}  // namespace zeltim
