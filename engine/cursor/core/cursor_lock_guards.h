// Guards for the table locks a cursor operation holds, so that every way out of the
// operation, errors included, gives the lock back: a read lock left behind shuts out the
// writers of other processes.
#pragma once

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/cache/read_lock_release.h"

namespace zeltim {

// The table's write lock of one change, given back when the change ends; inside a
// transaction, whose locks cover the table, only the change check.
class TWriteLockHold {
 public:
  explicit TWriteLockHold(TDataCursor& Cursor) : FCursor(Cursor) {
    if (FCursor.InTransaction()) {
      FCursor.RefreshAfterChange();
    } else {
      FCursor.WriteLockTable();
      FLocked = true;
    }
  }
  ~TWriteLockHold() {
    if (!FLocked) return;
    try {
      FCursor.WriteUnlockTable();
    } catch (...) {
    }
  }
  TWriteLockHold(const TWriteLockHold&) = delete;
  TWriteLockHold& operator=(const TWriteLockHold&) = delete;

 private:
  TDataCursor& FCursor;
  bool FLocked = false;
};

// The lock of one record number, released by that number even when the lock's refresh
// moved the cursor to another record. The read slot the lock takes is given back at once.
class TRecordLockHold {
 public:
  TRecordLockHold(TDataCursor& Cursor, int32_t RecordNumber)
      : FCursor(Cursor), FRecordNumber(RecordNumber) {
    {
      TReadLockRelease release(FCursor);
      FCursor.LockRecord(FRecordNumber);
    }
    FLocked = true;
  }
  ~TRecordLockHold() { Release(); }
  TRecordLockHold(const TRecordLockHold&) = delete;
  TRecordLockHold& operator=(const TRecordLockHold&) = delete;
  void Release() noexcept {
    if (!FLocked) return;
    FLocked = false;
    try {
      FCursor.UnlockRecord(FRecordNumber);
    } catch (...) {
    }
  }

 private:
  TDataCursor& FCursor;
  int32_t FRecordNumber;
  bool FLocked = false;
};

}  // namespace zeltim
