// Guards for the table locks a cursor operation holds, so that every way out of the
// operation, errors included, gives the lock back: a read lock left behind shuts out the
// writers of other processes.
#pragma once

#include "engine/cursor/core/data_cursor.h"

namespace zeltim {

// Gives back the table read lock that the change check (or a read on the way) took. A failure
// to unlock is not reported from here: the operation's own failure, if any, is the one to
// report.
class TReadLockRelease {
 public:
  explicit TReadLockRelease(TDataCursor& Cursor) : FCursor(Cursor) {}
  ~TReadLockRelease() {
    try {
      FCursor.ReadUnlockTable();
    } catch (...) {
    }
  }
  TReadLockRelease(const TReadLockRelease&) = delete;
  TReadLockRelease& operator=(const TReadLockRelease&) = delete;

 private:
  TDataCursor& FCursor;
};

}  // namespace zeltim
