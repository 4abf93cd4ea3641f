// The process's table of open file handles: each handle number stands for one descriptor
// (one open file description, which holds the file's share-mode lock), the access the caller
// asked for and the byte ranges locked through it. Handle numbers are positive, count up and
// are not reused while open, so a stale number never reaches another file.
#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>

#include "platform/win/locked_ranges.h"

namespace zplat {

struct TOSFileEntry {
  int Descriptor = -1;
  // Whether the caller asked for writing; the descriptor may be open read-write anyway, so
  // that write locks work on files opened for reading.
  bool WriteAccess = false;
  std::mutex LockSection;  // guards Locks
  TLockedRanges Locks;     // ranges locked through this handle
};

// An open handle's entry, kept from closing while the reference lives.
class TOSFileRef {
 public:
  TOSFileRef(std::shared_lock<std::shared_mutex> Guard, TOSFileEntry* Entry)
      : FGuard(std::move(Guard)), FEntry(Entry) {}
  explicit operator bool() const { return FEntry != nullptr; }
  TOSFileEntry* operator->() const { return FEntry; }

 private:
  std::shared_lock<std::shared_mutex> FGuard;
  TOSFileEntry* FEntry;
};

// Enters a descriptor and returns its new handle number.
int32_t RegisterOSFile(int Descriptor, bool WriteAccess);
// The entry of Handle; an empty reference with errno EBADF when no such handle is open.
TOSFileRef FindOSFile(int32_t Handle);
// Removes Handle and returns its descriptor, still open; -1 with errno EBADF when unknown.
int UnregisterOSFile(int32_t Handle);

}  // namespace zplat
