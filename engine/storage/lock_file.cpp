/*
 * Wraps one operating-system handle to a lock file and offers positioned transfers and byte-range
 * locks on it. The name and the hidden flag must be set before CreateNewFile or OpenFile, which
 * both close an earlier handle first. Transfers seek and then move bytes under FSection, and
 * failures there raise engine errors, whereas opening and locking answer false.
 */
#include "engine/storage/lock_file.h"

#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"

namespace zeltim {

TLockFile::~TLockFile() { CloseFile(); }

bool TLockFile::Exists() const { return PlainFileExists(FFileName); }

bool TLockFile::CreateNewFile() {
  CloseFile();
  FHandle = CreateNewOSFile(FFileName, false, FHidden);
  // Clears what an earlier OpenFile may have left; a newly created file is writable.
  FReadOnly = FMarkedReadOnly = false;
  return IsOpen();
}

bool TLockFile::OpenFile() {
  CloseFile();
  const int32_t state = FileReadOnlyState(FFileName);
  if (state < 0) {
    GetDataEngine()->OSError();
    return false;
  }
  FMarkedReadOnly = FReadOnly = state == 1;
  FHandle = OpenOSFile(FFileName, FReadOnly, false, false, FHidden);
  if (!IsOpen() && !FReadOnly) {
    // A medium or folder that refuses writing still lets the list be read.
    FHandle = OpenOSFile(FFileName, true, false, false, FHidden);
    // Set only if the second attempt worked. FMarkedReadOnly stays false, which tells this case
    // from a file that is itself read-only.
    FReadOnly = IsOpen();
  }
  return IsOpen();
}

void TLockFile::CloseFile() {
  if (!IsOpen()) return;
  CloseOSFile(FHandle);
  // Resetting the handle lets CloseFile run again, as the destructor does, without closing twice.
  FHandle = INVALID_OS_HANDLE;
}

int64_t TLockFile::GetSize() {
  if (!IsOpen()) return 0;
  std::lock_guard guard(FSection);
  // Seeking to the end yields the size but moves the file position, which is why each transfer
  // seeks for itself.
  const int64_t size = SeekOSFile(FHandle, 0, 2);
  return size < 0 ? 0 : size;
}

void TLockFile::ReadAt(int64_t Position, void* Buffer, int32_t NumBytes) {
  std::lock_guard guard(FSection);
  if (!IsOpen() || SeekOSFile(FHandle, Position, 0) != Position ||
      ReadOSFile(FHandle, Buffer, NumBytes) != NumBytes) {
    RaiseFileError(ZELTIM_READERR);
  }
}

void TLockFile::WriteAt(int64_t Position, const void* Buffer, int32_t NumBytes) {
  std::lock_guard guard(FSection);
  if (!IsOpen() || SeekOSFile(FHandle, Position, 0) != Position ||
      WriteOSFile(FHandle, Buffer, NumBytes) != NumBytes) {
    RaiseFileError(ZELTIM_WRITEERR);
  }
}

void TLockFile::Empty() {
  std::lock_guard guard(FSection);
  // The seek comes first because truncation cuts at the current position.
  if (!IsOpen() || SeekOSFile(FHandle, 0, 0) != 0 || !TruncateOSFile(FHandle)) {
    RaiseFileError(ZELTIM_WRITEERR);
  }
}

void TLockFile::Flush() {
  if (!IsOpen() || !FlushOSFile(FHandle)) RaiseFileError(ZELTIM_WRITEERR);
}

// Makes a single attempt and does not wait; retrying is up to the caller.
bool TLockFile::LockRegion(int64_t Offset, int64_t LockLength, bool LockIt) {
  if (!IsOpen()) return false;
  return LockIt ? LockOSFileRegion(FHandle, Offset, LockLength)
                : UnlockOSFileRegion(FHandle, Offset, LockLength);
}

void TLockFile::RaiseFileError(uint16_t ErrorCode) const {
  RaiseEngineError(ErrorCode, {.TableName = FFileName});
}

}  // namespace zeltim
