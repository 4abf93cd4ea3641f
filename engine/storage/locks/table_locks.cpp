/*
 * Encodes and decodes one name entry of the table list, and takes and releases that table's locks
 * through the owning TDataDirectoryLocks, which does the locking and retrying. FLockStates
 * remembers what is held and decides whether a call has anything to do; here a flag is set only
 * after its lock succeeded. The locked bytes follow from FTableID, which must therefore be set
 * before the first lock and stay the same until the last unlock.
 */
#include "engine/storage/locks/table_locks.h"

#include <algorithm>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/locks/directory_locks.h"

namespace zeltim {
namespace {

// The length is stored in one byte, so a 300-byte name takes 256 bytes in the list and loses its
// last 45.
constexpr size_t MAX_ENTRY_NAME_LENGTH = 255;

}  // namespace

std::string TDataTableLocks::ProperDataDirectoryName() const {
  return FDataDirectoryLocks->ProperDataDirectoryName();
}

// An entry of length 5 needs 6 available bytes; with only 5 the answer is -1 and FTableName stays
// as it was.
int32_t TDataTableLocks::Read(const uint8_t* Buffer, int32_t Available) {
  if (Available < 1) return -1;
  const int32_t length = Buffer[0];
  if (length > Available - 1) return -1;
  FTableName.assign(reinterpret_cast<const char*>(Buffer + 1), static_cast<size_t>(length));
  return length + 1;
}

int32_t TDataTableLocks::EntrySize() const {
  return static_cast<int32_t>(1 + std::min(FTableName.size(), MAX_ENTRY_NAME_LENGTH));
}

int32_t TDataTableLocks::Write(uint8_t* Buffer) const {
  const size_t length = std::min(FTableName.size(), MAX_ENTRY_NAME_LENGTH);
  Buffer[0] = static_cast<uint8_t>(length);
  std::copy_n(FTableName.data(), length, Buffer + 1);
  return static_cast<int32_t>(length + 1);
}

bool TDataTableLocks::ReadLock() {
  if (!FLockStates.Empty()) return false;
  const TDataEngine& engine = *GetDataEngine();
  // The drawn slot lands in FReadLockSlot, which ReadUnlock needs to free the same byte.
  if (!FDataDirectoryLocks->LockRandomSlot(TableReadSlotBase(engine, FTableID),
                                           engine.ReadLockRetries(), engine.ReadLockWaitTime(),
                                           FReadLockSlot)) {
    RaiseTableError(ZELTIM_READLOCK);
  }
  FLockStates.Include(lsReadLocked);
  return true;
}

void TDataTableLocks::ReadUnlock() {
  if (!FLockStates.Contains(lsReadLocked)) return;
  if (!FDataDirectoryLocks->UnlockSlot(TableReadSlotBase(*GetDataEngine(), FTableID),
                                       FReadLockSlot)) {
    RaiseTableError(ZELTIM_READUNLOCK);
  }
  FLockStates.Exclude(lsReadLocked);
}

// A read slot held by this entry lies inside the write range and would block it, so ReadUnlock has
// to come first. When the transaction byte is held already, only the range is taken and the answer
// is false.
bool TDataTableLocks::WriteLock(bool TransLock) {
  if (FLockStates.Contains(lsWriteLocked)) return false;
  const TDataEngine& engine = *GetDataEngine();
  const TLockBytes transBytes = TableTransBytes(engine, FTableID);
  bool tookTransByte = false;
  if (TransLock && !FLockStates.Contains(lsTransLocked)) {
    if (!FDataDirectoryLocks->LockRange(transBytes, engine.WriteLockRetries(),
                                        engine.WriteLockWaitTime())) {
      RaiseTableError(ZELTIM_WRITELOCK);
    }
    FLockStates.Include(lsTransLocked);
    tookTransByte = true;
  }
  if (!FDataDirectoryLocks->LockRange(TableWriteBytes(engine, FTableID), engine.WriteLockRetries(),
                                      engine.WriteLockWaitTime())) {
    // Only a transaction byte taken here is given back: one held before belongs to a running
    // transaction and stays held with it.
    if (tookTransByte) {
      FDataDirectoryLocks->UnlockRange(transBytes);
      FLockStates.Exclude(lsTransLocked);
    }
    RaiseTableError(ZELTIM_WRITELOCK);
  }
  FLockStates.Include(lsWriteLocked);
  return tookTransByte;
}

// Passing WriteLock's answer as TransUnlock frees a transaction byte which that call took and
// keeps one that was held before it.
void TDataTableLocks::WriteUnlock(bool TransUnlock) {
  if (!FLockStates.Contains(lsWriteLocked)) return;
  const TDataEngine& engine = *GetDataEngine();
  if (!FDataDirectoryLocks->UnlockRange(TableWriteBytes(engine, FTableID))) {
    RaiseTableError(ZELTIM_WRITEUNLOCK);
  }
  FLockStates.Exclude(lsWriteLocked);
  if (TransUnlock && FLockStates.Contains(lsTransLocked)) {
    if (!FDataDirectoryLocks->UnlockRange(TableTransBytes(engine, FTableID))) {
      RaiseTableError(ZELTIM_WRITEUNLOCK);
    }
    FLockStates.Exclude(lsTransLocked);
  }
}

bool TDataTableLocks::TransLock() {
  if (FLockStates.Contains(lsTransLocked)) return false;
  const TDataEngine& engine = *GetDataEngine();
  if (!FDataDirectoryLocks->LockRange(TableTransBytes(engine, FTableID), engine.TransLockRetries(),
                                      engine.TransLockWaitTime())) {
    RaiseDatabaseError(ZELTIM_TRANSLOCK);
  }
  FLockStates.Include(lsTransLocked);
  return true;
}

// Does not look at lsWriteLocked: a write range still held stays locked and needs its own
// WriteUnlock.
void TDataTableLocks::TransUnlock() {
  if (!FLockStates.Contains(lsTransLocked)) return;
  if (!FDataDirectoryLocks->UnlockRange(TableTransBytes(*GetDataEngine(), FTableID))) {
    RaiseDatabaseError(ZELTIM_TRANSUNLOCK);
  }
  FLockStates.Exclude(lsTransLocked);
}

void TDataTableLocks::RaiseTableError(uint16_t ErrorCode) const {
  RaiseEngineError(ErrorCode, {.DatabaseName = ProperDataDirectoryName(), .TableName = FTableName});
}

// Serves TransLock and TransUnlock; the same byte failing in WriteLock or WriteUnlock goes through
// RaiseTableError, which adds the table's name.
void TDataTableLocks::RaiseDatabaseError(uint16_t ErrorCode) const {
  RaiseEngineError(ErrorCode, {.DatabaseName = ProperDataDirectoryName()});
}

}  // namespace zeltim
