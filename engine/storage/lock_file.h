// TLockFile, the lock file of one database directory ("zeltim.lck"): created only when it is
// missing and held alone while its first table list is written, otherwise opened shared for
// the directory's lifetime. It moves the list's bytes and takes the protocol's byte-range
// locks; TDataDirectoryLocks decides what they mean.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "engine/storage/os_services.h"

namespace zeltim {

// The list image: update count and list size (both signed 32-bit, little-endian), then the
// entries, each a length byte and that many bytes of the table name.
constexpr int32_t LOCK_FILE_HEADER_SIZE = 8;
constexpr int64_t UPDATE_COUNT_OFFSET = 0;
constexpr int64_t LIST_SIZE_OFFSET = 4;
// The list size counts its own four bytes.
constexpr int32_t EMPTY_LIST_SIZE = 4;

class TLockFile {
 public:
  TLockFile() = default;
  ~TLockFile();
  TLockFile(const TLockFile&) = delete;
  TLockFile& operator=(const TLockFile&) = delete;

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  bool Hidden() const { return FHidden; }
  void SetHidden(bool Value) { FHidden = Value; }

  bool Exists() const;
  // Creates the file only when no file of its name exists, and holds it alone until
  // CloseFile, so nobody reads a list that is still being written and a list written by
  // someone else is never replaced. False when it cannot (the engine's pending
  // operating-system error says why).
  bool CreateNewFile();
  // Opens the existing file shared. A file that can only be read (no write permission, or a
  // medium that refuses writing) is opened for reading: ReadOnly is then set, and
  // MarkedReadOnly too when the file itself is read-only. False when it cannot be opened.
  bool OpenFile();
  void CloseFile();
  bool IsOpen() const { return FHandle != INVALID_OS_HANDLE; }
  bool ReadOnly() const { return FReadOnly; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }

  // The size in bytes; 0 when closed.
  int64_t GetSize();
  // Exactly NumBytes from Position; a short transfer raises 9217 (reading) or 9218 (writing)
  // with the file's name.
  void ReadAt(int64_t Position, void* Buffer, int32_t NumBytes);
  void WriteAt(int64_t Position, const void* Buffer, int32_t NumBytes);
  // Cuts the file to nothing (9218 on failure).
  void Empty();
  // Writes the file through to the disk (9218 on failure).
  void Flush();

  // One attempt to lock or unlock the range; false when any byte of it is locked through
  // any handle, this one included, or when the file is closed.
  bool LockRegion(int64_t Offset, int64_t LockLength, bool LockIt);

  // The section that keeps a seek and its transfer together against other threads; ReadAt
  // and WriteAt take it themselves, a caller holds it across several.
  std::recursive_mutex& Section() { return FSection; }

 private:
  [[noreturn]] void RaiseFileError(uint16_t ErrorCode) const;

  std::string FFileName;
  bool FHidden = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  TOSHandle FHandle = INVALID_OS_HANDLE;
  std::recursive_mutex FSection;
};

}  // namespace zeltim
