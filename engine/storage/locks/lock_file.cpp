#include "engine/storage/locks/lock_file.h"

#include <cerrno>
#include <mutex>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"

namespace zeltim {
namespace {

// Memory files exist only in the registry, which would empty an unheld one when asked to
// create it: the test for a missing file and its creation are kept together by this section.
std::mutex& MemoryCreationSection() {
  static std::mutex section;
  return section;
}

}  // namespace

TLockFile::~TLockFile() { CloseFile(); }

bool TLockFile::Exists() { return FFile.Exists(); }

bool TLockFile::CreateNewFile() {
  CloseFile();
  if (!InMemory()) {
    FCreatedHandle = CreateNewOSFile(FileName(), false, FFile.Hidden());
    return FCreatedHandle != INVALID_OS_HANDLE;
  }
  std::lock_guard guard(MemoryCreationSection());
  if (FFile.Exists()) return false;
  try {
    FFile.CreateFile();
  } catch (const EZELTIMEngineError&) {
    return false;
  }
  return true;
}

bool TLockFile::OpenFile() {
  CloseFile();
  FFile.SetExclusive(false);
  FFile.SetReadOnly(false);
  try {
    FFile.OpenFile();
  } catch (const EZELTIMEngineError&) {
    return false;
  }
  // A read-write opening that was refused falls back to reading. For a lock file that is not
  // read-only that means its creator held it a moment ago, or a medium that refuses writing:
  // either way not an opening to work with, so the caller tries again.
  if (FFile.ReadOnly() && !FFile.MarkedReadOnly()) {
    FFile.CloseFile();
    return false;
  }
  return true;
}

void TLockFile::CloseFile() {
  if (FCreatedHandle != INVALID_OS_HANDLE) {
    CloseOSFile(FCreatedHandle);
    FCreatedHandle = INVALID_OS_HANDLE;
  }
  FFile.CloseFile();
}

int64_t TLockFile::GetSize() {
  if (FCreatedHandle != INVALID_OS_HANDLE) {
    const int64_t size = SeekOSFile(FCreatedHandle, 0, 2);
    return size < 0 ? 0 : size;
  }
  return FFile.GetSize();
}

void TLockFile::ReadAt(int64_t Position, void* Buffer, int32_t NumBytes) {
  if (FCreatedHandle != INVALID_OS_HANDLE) {
    errno = 0;  // a short count is no system error
    if (SeekOSFile(FCreatedHandle, Position, 0) != Position ||
        ReadOSFile(FCreatedHandle, Buffer, NumBytes) != NumBytes) {
      RaiseOSFileError(ZELTIM_READERR);
    }
    return;
  }
  TLockFileSection section(*this);
  if (FFile.Seek(Position, 0) != Position) RaiseFileError(ZELTIM_READERR);
  FFile.Read(Buffer, NumBytes, false);
}

void TLockFile::WriteAt(int64_t Position, const void* Buffer, int32_t NumBytes) {
  if (FCreatedHandle != INVALID_OS_HANDLE) {
    errno = 0;  // a short count is no system error
    if (SeekOSFile(FCreatedHandle, Position, 0) != Position ||
        WriteOSFile(FCreatedHandle, Buffer, NumBytes) != NumBytes) {
      RaiseOSFileError(ZELTIM_WRITEERR);
    }
    return;
  }
  TLockFileSection section(*this);
  if (FFile.Seek(Position, 0) != Position) RaiseFileError(ZELTIM_WRITEERR);
  FFile.Write(Buffer, NumBytes);
}

void TLockFile::Empty() {
  if (FCreatedHandle != INVALID_OS_HANDLE) {
    if (SeekOSFile(FCreatedHandle, 0, 0) != 0 || !TruncateOSFile(FCreatedHandle)) {
      RaiseOSFileError(ZELTIM_WRITEERR);
    }
    return;
  }
  if (!FFile.IsOpen()) RaiseFileError(ZELTIM_WRITEERR);
  TLockFileSection section(*this);
  FFile.Seek(0, 0);
  FFile.Write(nullptr, 0);  // a write of nothing cuts the file at the position
}

void TLockFile::Flush() {
  if (FCreatedHandle != INVALID_OS_HANDLE) {
    if (!FlushOSFile(FCreatedHandle)) RaiseOSFileError(ZELTIM_WRITEERR);
    return;
  }
  if (!FFile.IsOpen()) RaiseFileError(ZELTIM_WRITEERR);
  FFile.Flush();
}

bool TLockFile::LockRegion(int64_t Offset, int64_t LockLength, bool LockIt) {
  return FFile.LockRegion(Offset, LockLength, LockIt);
}

void TLockFile::RaiseFileError(uint16_t ErrorCode) const {
  RaiseEngineError(ErrorCode, {.TableName = FileName()});
}

void TLockFile::RaiseOSFileError(uint16_t ErrorCode) const {
  GetDataEngine()->OSError();
  RaiseFileError(ErrorCode);
}

}  // namespace zeltim
