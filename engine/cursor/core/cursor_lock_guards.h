// Guards of the cursor's table locks: the read lock that a public read or search takes with
// its change check (or on the way) is given back on every way out, errors included.
#pragma once

#include "engine/cursor/core/data_cursor.h"

namespace zeltim {

// Releases the table read lock when the operation ends: a lock left behind shuts out the
// writers of other processes.
class TReadLockRelease {
 public:
  explicit TReadLockRelease(TDataCursor& Cursor) : FCursor(Cursor) {}
  ~TReadLockRelease() {
    try {
      FCursor.ReadUnlockTable();
    } catch (...) {
      // The operation's own failure, if any, is the one to report.
    }
  }
  TReadLockRelease(const TReadLockRelease&) = delete;
  TReadLockRelease& operator=(const TReadLockRelease&) = delete;

 private:
  TDataCursor& FCursor;
};

}  // namespace zeltim
