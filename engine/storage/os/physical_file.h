// TPhysicalFile, a disk file shared by every user in the process: one operating-system
// handle opened by the first user and closed with the last, positioned transfers per user,
// and byte-range locks that also conflict between users of this one handle.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/os/base_file.h"

namespace zeltim {

class TPhysicalFile : public TBaseFile {
 public:
  explicit TPhysicalFile(TOSErrorRecord* Owner);
  ~TPhysicalFile() override;

  // The size on disk; 0 while no handle is open.
  int64_t FileSize() override;
  // Creates or truncates the file, unshared; with FailIfExists only creates it.
  int32_t CreateNew() override;
  // Only the first opening touches the disk: it reads the read-only attribute and falls back
  // to a read-only opening when a read-write one is refused. Later openings of a file whose
  // handle is read-only report ReadOnly as well.
  int32_t Open() override;
  void Close(int32_t FileHandle) override;
  int32_t Rename(const std::string& NewName) override;
  // A file that was never given its name deletes nothing: the name is someone else's.
  int32_t Delete() override;
  int32_t Publish() override;
  // Transfers at the user's own position; -1 when the operating-system call fails.
  int32_t Read(int32_t FileHandle, void* Buffer, int32_t NumBytes) override;
  // A write of 0 bytes cuts (or extends) the file at the user's position.
  int32_t Write(int32_t FileHandle, const void* Buffer, int32_t NumBytes) override;
  bool Flush(int32_t FileHandle) override;
  bool Reserve(int64_t Size) override;
  // The in-process list first (locks through the shared handle never conflict in the
  // operating system), then the operating system for other processes and handles.
  bool Lock(int64_t Offset, int64_t LockLength) override;
  bool Unlock(int64_t Offset, int64_t LockLength) override;
  bool UnlockRun(int64_t Offset, int64_t LockLength) override;
  // One call to the operating system for the whole run.
  bool LockRun(int64_t Offset, int64_t LockLength) override;

 private:
  // The error of a creation or naming that must not take an existing name: -13060 when the
  // name was taken, else the system's error (recorded either way).
  int32_t NameTakenOrOSError();
  bool HasOSHandle() const { return FHandleOpen; }
  void CloseOSHandle();

  // The operating-system handle shared by all users; meaningful while FHandleOpen (a handle
  // number of 0 is a valid descriptor here, so openness is kept apart).
  int32_t FPhysicalHandle = 0;
  bool FHandleOpen = false;
  bool FHandleReadOnly = false;
  // The last Close of a temporary file deleted it while still holding it.
  bool FDeletedAtClose = false;
  // How far Reserve has made the disk hold the file, through this handle: a reservation reaches
  // ahead, so that a file growing by a record at a time asks the system once in many flushes.
  // A file cut through this handle forgets it; one cut by another process may leave it too
  // high, and a write past the end then finds the disk full only as it is written, which the
  // flush undo takes back like any failed write.
  int64_t FReservedTo = 0;
};

}  // namespace zeltim
