// Writing a table's rollback file: one write per record, so that a kill leaves at most the
// last record torn, and that record's overwrite never happened.
#include "engine/storage/rollback/rollback_file.h"

#include <cerrno>
#include <cstring>

namespace zeltim {

std::string FolderOfFile(const std::string& Name) {
  const size_t slash = Name.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : Name.substr(0, slash + 1);
}

bool TRollbackFile::Create(const std::string& Name, const TRollbackHeader& Header) {
  Close();
  FCreateFailedWriting = false;
  const zplat::TOSHandle handle = zplat::FileCreateUnnamed(Name);
  if (handle == zplat::INVALID_OS_HANDLE) return false;
  FHandle = handle;
  FName = Name;
  FCommitID = Header.CommitID;
  const auto image = EncodeRollbackHeader(Header);
  if (zplat::FileWrite(FHandle, image.data(), static_cast<int32_t>(image.size())) !=
          static_cast<int32_t>(image.size()) ||
      !zplat::FilePublish(FHandle, Name)) {
    const int error = errno;
    FCreateFailedWriting = true;
    Close();
    errno = error == 0 ? EIO : error;
    return false;
  }
  FUnsynced = true;
  FNameSynced = false;
  return true;
}

bool TRollbackFile::Append(TRollbackFileKind Kind, int64_t Position, const uint8_t* Bytes,
                           int32_t Length) {
  if (Length <= 0) return true;
  const auto size = static_cast<size_t>(Length);
  const auto start = EncodeRollbackRecordStart(Kind, Position, static_cast<uint32_t>(Length));
  const auto end = EncodeRollbackRecordEnd(start, std::span(Bytes, size));
  FRecord.resize(start.size() + size + end.size());
  std::memcpy(FRecord.data(), start.data(), start.size());
  std::memcpy(FRecord.data() + start.size(), Bytes, size);
  std::memcpy(FRecord.data() + start.size() + size, end.data(), end.size());
  const auto total = static_cast<int32_t>(FRecord.size());
  if (zplat::FileWrite(FHandle, FRecord.data(), total) != total) {
    if (errno == 0) errno = ENOSPC;
    return false;
  }
  FUnsynced = true;
  return true;
}

bool TRollbackFile::Sync() {
  if (!FUnsynced) return true;
  if (!zplat::FileFlush(FHandle)) return false;
  if (!FNameSynced) {
    if (!zplat::FolderFlush(FolderOfFile(FName))) return false;
    FNameSynced = true;
  }
  FUnsynced = false;
  return true;
}

bool TRollbackFile::Remove(bool SyncFolder) {
  if (!IsOpen()) return true;
  if (!zplat::FileDeleteHeld(FHandle, FName)) return false;
  Close();
  return !SyncFolder || zplat::FolderFlush(FolderOfFile(FName));
}

void TRollbackFile::Close() noexcept {
  if (FHandle == zplat::INVALID_OS_HANDLE) return;
  zplat::FileClose(FHandle);
  FHandle = zplat::INVALID_OS_HANDLE;
}

}  // namespace zeltim
