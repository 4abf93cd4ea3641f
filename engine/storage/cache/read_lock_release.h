// The guard that gives back, on every way out of a step, the table read lock the step's change
// check (or a read on the way) took: a read lock left behind shuts out the writers of other
// processes.
#pragma once

#include "engine/storage/cache/buffer_cursor.h"

namespace zeltim {

// Under strict change detection the reads of an operation rely on the lock its change check
// took, so a step that runs inside the operation (a range cleared on the way, keys counted for
// a filter, a BLOB value opened) leaves that lock held: only the guard that found none held
// gives it back. Without strict change detection every guard gives it back; the next read
// takes it again and learns of changes then. A failure to unlock is not reported from here:
// the step's own failure, if any, is the one to report, and the slot stays marked held, so the
// next release tries again.
class TReadLockRelease {
 public:
  explicit TReadLockRelease(TBufferCursor& Cursor)
      : FCursor(Cursor), FKeep(Cursor.OperationHoldsReadLock()) {}
  ~TReadLockRelease() {
    if (FKeep) return;
    try {
      FCursor.ReadUnlockTable();
    } catch (...) {
    }
  }
  TReadLockRelease(const TReadLockRelease&) = delete;
  TReadLockRelease& operator=(const TReadLockRelease&) = delete;

 private:
  TBufferCursor& FCursor;
  bool FKeep;
};

}  // namespace zeltim
