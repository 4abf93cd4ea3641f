// Holds one of a directory's directory-wide locks (its transaction bytes, or the write ranges
// of all its tables) for a scope, so that every way out of an operation gives it back.
#pragma once

#include "engine/storage/locks/directory_locks.h"

namespace zeltim {

class TDirectoryLockGuard {
 public:
  using TStep = void (TDataDirectoryLocks::*)();

  // Takes the lock with Lock (its failure, such as 10229, goes up); Unlock gives it back.
  TDirectoryLockGuard(TDataDirectoryLocks& Locks, TStep Lock, TStep Unlock)
      : FLocks(Locks), FUnlock(Unlock) {
    (FLocks.*Lock)();
  }
  ~TDirectoryLockGuard() {
    try {
      (FLocks.*FUnlock)();
    } catch (...) {
      // An unlock that fails leaves nothing to do; the lock goes with the lock file's handle.
    }
  }
  TDirectoryLockGuard(const TDirectoryLockGuard&) = delete;
  TDirectoryLockGuard& operator=(const TDirectoryLockGuard&) = delete;

 private:
  TDataDirectoryLocks& FLocks;
  TStep FUnlock;
};

}  // namespace zeltim
