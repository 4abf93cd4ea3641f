// Shared set-up of the lock-file tests: an initialised engine with short lock retries, a fresh
// folder, and a look from another process at which bytes of a lock file are free.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/locks/directory_locks.h"
#include "engine/storage/os/os_services.h"
#include "tests/support/child_process.h"
#include "tests/support/engine_error_code.h"
#include "tests/support/temp_dir.h"

namespace zeltim::test {

class LockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TDataEngine& engine = *GetDataEngine();
    engine.Reset();
    engine.SetLargeFileSupport(false);
    engine.Initialize("zeltim.lck");
    // A lock that cannot be had fails after a few short waits instead of 98 seconds.
    engine.SetReadLockRetries(3);
    engine.SetWriteLockRetries(3);
    engine.SetTransLockRetries(3);
    engine.SetReadLockWaitTime(1);
    engine.SetWriteLockWaitTime(1);
    engine.SetTransLockWaitTime(1);
  }

  void TearDown() override {
    TDataEngine& engine = *GetDataEngine();
    engine.SetReadLockRetries(32768);
    engine.SetWriteLockRetries(32768);
    engine.SetTransLockRetries(32768);
    engine.SetReadLockWaitTime(3);
    engine.SetWriteLockWaitTime(3);
    engine.SetTransLockWaitTime(3);
    engine.Reset();
    engine.SetLargeFileSupport(false);
  }

  std::string LockFilePath() const { return FDir.File("zeltim.lck"); }

  // Whether another process can lock every one of the ranges in the lock file now, that is,
  // whether nobody holds any byte of them.
  bool OthersCanLock(std::initializer_list<TLockBytes> Ranges) const {
    const std::string path = LockFilePath();
    const std::vector<TLockBytes> ranges(Ranges);
    return RunInChildProcess([&] {
             const TOSHandle handle = OpenOSFile(path, false, false, false, false);
             if (handle < 0) return -1;
             for (const TLockBytes& range : ranges) {
               if (!LockOSFileRegion(handle, range.Offset, range.Length)) return 0;
             }
             return 1;
           }) == 1;
  }

  TTempDir FDir;
};

// For the body of a forked child that uses the engine: the parent's open files are dropped
// from the registry, as a process of its own would never have had them.
inline void ForgetInheritedFiles() {
  TDataEngine& engine = *GetDataEngine();
  engine.Reset();
  engine.Initialize("zeltim.lck");
}

}  // namespace zeltim::test
