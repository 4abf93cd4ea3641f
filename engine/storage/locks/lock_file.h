// TLockFile, the lock file of one database directory ("zeltim.lck"), on disk or in memory:
// created only when it is missing and held alone while its first table list is written,
// otherwise opened shared (one shared file object per process) for the directory's lifetime.
// It moves the list's bytes and takes the byte-range locks; TDataDirectoryLocks decides what
// they mean.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/files/engine_file.h"
#include "engine/storage/os/os_services.h"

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

  const std::string& FileName() const { return FFile.FileName(); }
  void SetFileName(const std::string& Value) { FFile.SetFileName(Value); }
  bool InMemory() const { return FFile.InMemory(); }
  void SetInMemory(bool Value) { FFile.SetInMemory(Value); }
  void SetHidden(bool Value) { FFile.SetHidden(Value); }

  bool Exists();
  // Creates the file only when no file of its name exists, and holds it alone until
  // CloseFile, so nobody reads a list that is still being written and a list written by
  // someone else is never replaced. False when it cannot.
  bool CreateNewFile();
  // Opens the existing file shared; a read-only file is opened for reading (ReadOnly and
  // MarkedReadOnly set). False when it cannot be opened, or only for reading although it is
  // not read-only (held by its creator a moment ago, or on a medium that refuses writing).
  bool OpenFile();
  void CloseFile();
  bool IsOpen() const { return FCreatedHandle != INVALID_OS_HANDLE || FFile.IsOpen(); }
  bool ReadOnly() const { return FFile.ReadOnly(); }
  bool MarkedReadOnly() const { return FFile.MarkedReadOnly(); }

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

  // Enter and leave the shared file object's section, which keeps a seek and its transfer
  // together against other threads; ReadAt and WriteAt take it themselves, a caller holds it
  // across several.
  void LockFile() { FFile.LockFile(); }
  void UnlockFile() { FFile.UnlockFile(); }

 private:
  [[noreturn]] void RaiseFileError(uint16_t ErrorCode) const;
  // For a failed call on the handle of a creation: records the system's error with the
  // engine first, so the error carries it.
  [[noreturn]] void RaiseOSFileError(uint16_t ErrorCode) const;

  // The shared opening, and a memory file while it is created.
  TEngineFile FFile;
  // A disk file while it is created: the open-file registry can only create a file by
  // emptying one that nobody holds, so creation goes to the operating system directly.
  TOSHandle FCreatedHandle = INVALID_OS_HANDLE;
};

// Holds a lock file's section for a scope.
class TLockFileSection {
 public:
  explicit TLockFileSection(TLockFile& File) : FFile(File) { FFile.LockFile(); }
  ~TLockFileSection() { FFile.UnlockFile(); }
  TLockFileSection(const TLockFileSection&) = delete;
  TLockFileSection& operator=(const TLockFileSection&) = delete;

 private:
  TLockFile& FFile;
};

}  // namespace zeltim
