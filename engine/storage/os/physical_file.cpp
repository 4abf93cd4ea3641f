#include "engine/storage/os/physical_file.h"

#include <algorithm>
#include <cerrno>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/os/os_services.h"

namespace zeltim {

namespace {

// The steps in which a reservation reaches ahead of what a flush asked for.
constexpr int64_t RESERVE_STEP = 64 * 1024;

}  // namespace

TPhysicalFile::TPhysicalFile(TOSErrorRecord* Owner) : TBaseFile(Owner) {}

TPhysicalFile::~TPhysicalFile() {
  std::lock_guard guard(FFileSection);
  CloseOSHandle();
}

void TPhysicalFile::CloseOSHandle() {
  if (!FHandleOpen) return;
  CloseOSFile(FPhysicalHandle);
  FPhysicalHandle = 0;
  FHandleOpen = false;
  FReservedTo = 0;
  // Closing the handle releases its locks in the operating system; the list follows.
  FLocksList.Clear();
}

int64_t TPhysicalFile::FileSize() {
  std::lock_guard guard(FFileSection);
  if (!FHandleOpen) return 0;
  const int64_t size = SeekOSFile(FPhysicalHandle, 0, 2);
  return size < 0 ? 0 : size;
}

int32_t TPhysicalFile::CreateNew() {
  std::lock_guard guard(FFileSection);
  CloseOSHandle();
  FUnnamed = false;
  FDeletedAtClose = false;
  const bool unnamed = FFailIfExists && FKeepUnnamed;
  const int32_t handle = unnamed         ? CreateUnnamedOSFile(FFileName)
                         : FFailIfExists ? CreateNewOSFile(FFileName, FTemporary, FHidden)
                                         : CreateOSFile(FFileName, FTemporary, FHidden);
  if (handle < 0) return FFailIfExists ? NameTakenOrOSError() : -FErrorRecord->OSError();
  FPhysicalHandle = handle;
  FHandleOpen = true;
  FUnnamed = unnamed && !OSFileIsNamed(handle);
  FHandleReadOnly = false;
  FReadOnly = false;
  FMarkedReadOnly = false;
  const int32_t result = TBaseFile::CreateNew();
  if (result < 0 && FUseCount == 0) CloseOSHandle();
  return result;
}

int32_t TPhysicalFile::Open() {
  std::lock_guard guard(FFileSection);
  if (FUseCount == 0) {
    CloseOSHandle();
    FUnnamed = false;
    FDeletedAtClose = false;
    // A file marked read-only, or one writing is refused for (a read-only medium, no write
    // rights), is opened for reading.
    bool writable = false;
    const int32_t handle =
        OpenOSFileAsAllowed(FFileName, FReadOnly, FExclusive, FMarkedReadOnly, writable);
    if (handle < 0) return -FErrorRecord->OSError();
    if (!writable) FReadOnly = true;
    FPhysicalHandle = handle;
    FHandleOpen = true;
    FHandleReadOnly = FReadOnly;
  } else if (FHandleReadOnly) {
    // The shared handle cannot write, whatever this user asked for.
    FReadOnly = true;
  }
  const int32_t result = TBaseFile::Open();
  if (result < 0 && FUseCount == 0) CloseOSHandle();
  return result;
}

void TPhysicalFile::Close(int32_t FileHandle) {
  std::lock_guard guard(FFileSection);
  TBaseFile::Close(FileHandle);
  if (FUseCount > 0) return;
  // A temporary file goes with its last user. Held exclusively, it is deleted before its
  // handle closes, so nobody can open it in between and no second opening is needed.
  if (FTemporary && FExclusive && FHandleOpen && !FUnnamed && !FHandleReadOnly) {
    FDeletedAtClose = DeleteHeldOSFile(FPhysicalHandle, FFileName);
  }
  CloseOSHandle();
}

int32_t TPhysicalFile::Rename(const std::string& NewName) {
  std::lock_guard guard(FFileSection);
  if (!RenameOSFile(FFileName, NewName)) return -FErrorRecord->OSError();
  FFileName = NewName;
  return 0;
}

int32_t TPhysicalFile::Delete() {
  std::lock_guard guard(FFileSection);
  if (FUnnamed || FDeletedAtClose) return 0;
  if (!DeleteOSFile(FFileName)) return -FErrorRecord->OSError();
  return 0;
}

int32_t TPhysicalFile::NameTakenOrOSError() {
  const bool taken = LastOSErrorCode() == EEXIST;
  const int32_t code = FErrorRecord->OSError();
  return taken ? -ZELTIM_TABLEEXISTS : -code;
}

int32_t TPhysicalFile::Publish() {
  std::lock_guard guard(FFileSection);
  if (!FUnnamed) return 0;
  if (!PublishOSFile(FPhysicalHandle, FFileName)) return NameTakenOrOSError();
  FUnnamed = false;
  return 0;
}

int32_t TPhysicalFile::Read(int32_t FileHandle, void* Buffer, int32_t NumBytes) {
  std::lock_guard guard(FFileSection);
  const int index = FindHandle(FileHandle);
  if (index < 0 || NumBytes <= 0 || !FHandleOpen) return 0;
  int64_t& position = FHandlesList[index].Position;
  if (position < 0) return 0;
  // One call at the user's own position: every transfer of the shared handle names its
  // position, so the handle's own need not move.
  const int32_t count = ReadOSFileAt(FPhysicalHandle, position, Buffer, NumBytes);
  if (count < 0) {
    FErrorRecord->OSError();
    return -1;
  }
  position += count;
  return count;
}

int32_t TPhysicalFile::Write(int32_t FileHandle, const void* Buffer, int32_t NumBytes) {
  std::lock_guard guard(FFileSection);
  const int index = FindHandle(FileHandle);
  if (index < 0 || NumBytes < 0 || !FHandleOpen) return 0;
  if (FHandleReadOnly) return -1;  // the shared handle was opened for reading only
  int64_t& position = FHandlesList[index].Position;
  if (position < 0) return 0;
  // At the user's own position, as a read is: a write of no bytes ends the file there.
  if (NumBytes == 0) {
    FReservedTo = std::min(FReservedTo, position);
    if (!TruncateOSFileAt(FPhysicalHandle, position)) {
      FErrorRecord->OSError();
      return -1;
    }
    return 0;
  }
  const int32_t count = WriteOSFileAt(FPhysicalHandle, position, Buffer, NumBytes);
  if (count < 0) {
    FErrorRecord->OSError();
    return -1;
  }
  position += count;
  return count;
}

bool TPhysicalFile::Flush(int32_t /*FileHandle*/) {
  std::lock_guard guard(FFileSection);
  if (!FHandleOpen) return false;
  if (FlushOSFile(FPhysicalHandle)) return true;
  FErrorRecord->OSError();
  return false;
}

bool TPhysicalFile::Reserve(int64_t Size) {
  std::lock_guard guard(FFileSection);
  if (!FHandleOpen || FHandleReadOnly) return false;
  if (Size <= FReservedTo) return true;
  const int64_t size = SeekOSFile(FPhysicalHandle, 0, 2);
  if (size < 0) {
    FErrorRecord->OSError();
    return false;
  }
  if (Size <= size) {
    FReservedTo = size;
    return true;
  }
  // Ahead to the next step when the disk has room for it, else just what was asked.
  const int64_t ahead = (Size / RESERVE_STEP + 1) * RESERVE_STEP;
  for (const int64_t to : {ahead, Size}) {
    if (AllocateOSFile(FPhysicalHandle, size, to - size)) {
      FReservedTo = to;
      return true;
    }
    if (errno != ENOSPC) break;
  }
  FErrorRecord->OSError();
  return false;
}

bool TPhysicalFile::Lock(int64_t Offset, int64_t LockLength) {
  std::lock_guard guard(FFileSection);
  if (!FHandleOpen) {
    errno = EBADF;
    return false;
  }
  if (!FLocksList.Lock(Offset, LockLength)) return false;
  if (LockOSFileRegion(FPhysicalHandle, Offset, LockLength)) return true;
  // The caller tells a conflict from other failures by errno.
  const int error = errno;
  FLocksList.Unlock(Offset, LockLength);
  errno = error;
  return false;
}

bool TPhysicalFile::LockRun(int64_t Offset, int64_t LockLength) {
  std::lock_guard guard(FFileSection);
  if (!FHandleOpen) {
    errno = EBADF;
    return false;
  }
  if (!FLocksList.LockRun(Offset, LockLength)) return false;
  if (LockOSFileRun(FPhysicalHandle, Offset, LockLength)) return true;
  const int error = errno;
  FLocksList.UnlockRun(Offset, LockLength);
  errno = error;
  return false;
}

bool TPhysicalFile::Unlock(int64_t Offset, int64_t LockLength) {
  std::lock_guard guard(FFileSection);
  // As the operating system does, only the exact range that was locked can be unlocked.
  TFileLockEntry entry;
  if (!FHandleOpen || !FLocksList.RangeAt(Offset, entry) || entry.Length != LockLength) {
    return false;
  }
  if (!UnlockOSFileRegion(FPhysicalHandle, Offset, LockLength)) return false;
  FLocksList.Unlock(Offset, LockLength);
  return true;
}

bool TPhysicalFile::UnlockRun(int64_t Offset, int64_t LockLength) {
  std::lock_guard guard(FFileSection);
  if (!FHandleOpen || !FLocksList.CoversRun(Offset, LockLength)) return false;
  if (!UnlockOSFileRun(FPhysicalHandle, Offset, LockLength)) return false;
  FLocksList.UnlockRun(Offset, LockLength);
  return true;
}

}  // namespace zeltim
