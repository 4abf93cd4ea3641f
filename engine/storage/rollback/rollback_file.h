// TRollbackFile, the writer's side of a table's rollback file: made at a flush's first write,
// held exclusively while the flush runs (the hold tells other processes its writer lives),
// and removed once the flush stands. Each call answers false with errno set on failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/rollback/rollback_image.h"
#include "platform/win/os_file.h"

namespace zeltim {

class TRollbackFile {
 public:
  TRollbackFile() = default;
  // Closes the handle and leaves the file for the next process that locks the table.
  ~TRollbackFile() { Close(); }
  TRollbackFile(const TRollbackFile&) = delete;
  TRollbackFile& operator=(const TRollbackFile&) = delete;

  bool IsOpen() const { return FHandle != zplat::INVALID_OS_HANDLE; }
  const std::string& Name() const { return FName; }
  uint64_t CommitID() const { return FCommitID; }

  // Makes the file Name with Header, held from before it has its name: nobody finds it unheld
  // while its writer lives. Fails with EEXIST when a file of the name is there.
  bool Create(const std::string& Name, const TRollbackHeader& Header);
  // Whether the last Create failed at writing the header rather than at making the file.
  bool CreateFailedWriting() const { return FCreateFailedWriting; }
  // Appends the Length bytes at Position of the file of Kind, about to be overwritten.
  bool Append(TRollbackFileKind Kind, int64_t Position, const uint8_t* Bytes, int32_t Length);
  // Puts what was appended since the last sync on the disk, and the file's name with it the
  // first time.
  bool Sync();
  // Removes the file, then closes it; with SyncFolder the removal is on the disk on return.
  bool Remove(bool SyncFolder);
  void Close() noexcept;

 private:
  zplat::TOSHandle FHandle = zplat::INVALID_OS_HANDLE;
  std::string FName;
  uint64_t FCommitID = 0;
  bool FUnsynced = false;
  bool FNameSynced = false;
  bool FCreateFailedWriting = false;
  // One record's image, kept from one append to the next.
  std::vector<uint8_t> FRecord;
};

// The folder part of a file name, with its last delimiter.
std::string FolderOfFile(const std::string& Name);

}  // namespace zeltim
