// TBaseFile, the shared file object behind every open engine file: the handles of its users
// with their positions, the size, the in-process lock ranges and the two sections. The
// registry of open files keeps one per file name; disk and memory files derive from it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/storage/os/lock_ranges.h"
#include "engine/storage/os/os_error_record.h"

namespace zeltim {

// One open handle: the number given to its user (counted up from 1, never given twice in the
// life of the file object) and the handle's own position in the file.
struct TFileHandleEntry {
  int32_t Handle = 0;
  int64_t Position = 0;
};

// Results: Open and CreateNew give a new handle number (1 or more) or a negated engine error
// code; Rename and Delete give 0 or a negated code; Read and Write the number of bytes moved
// (disk files -1 on a failed call); Lock, Unlock and Flush whether they succeeded. Handle
// numbers that are not open are harmless: Read, Write and Seek give 0, Close ignores them.
//
// Every user has a position of its own, so one user's seek never moves another's. The file
// section is re-entrant: a user may hold it (LockFileSection, or a guard on FileSection())
// across a seek and the transfer after it while the operations enter it again.
class TBaseFile {
 public:
  explicit TBaseFile(TOSErrorRecord* Owner);
  virtual ~TBaseFile();
  TBaseFile(const TBaseFile&) = delete;
  TBaseFile& operator=(const TBaseFile&) = delete;

  virtual int64_t FileSize();
  virtual int32_t CreateNew();
  virtual int32_t Open();
  virtual void Close(int32_t FileHandle);
  virtual int32_t Rename(const std::string& NewName);
  virtual int32_t Delete();
  // Gives the file made by a CreateNew with KeepUnnamed its name (0), or answers -13060 when
  // a file of the name came meanwhile. Files that are named at their creation have nothing to
  // do: a memory file lives in this process's registry, so no kill can leave it half made.
  virtual int32_t Publish();
  // The base Read and Write keep only the positions and the size; the derived files move
  // the bytes.
  virtual int32_t Read(int32_t FileHandle, void* Buffer, int32_t NumBytes);
  virtual int32_t Write(int32_t FileHandle, const void* Buffer, int32_t NumBytes);
  virtual bool Flush(int32_t FileHandle);
  // The disk holds room for the file to grow to Size bytes, so that writes below Size cannot
  // run out of room; the file's size stays as it was, so that nothing but written bytes ever
  // lies within it. The base holds no bytes and has nothing to reserve.
  virtual bool Reserve(int64_t Size);
  // From 0 sets the position, 1 moves it by Position, 2 sets it to the size plus Position;
  // any other From leaves it. The result is the new position, 0 for a handle not open.
  virtual int64_t Seek(int32_t FileHandle, int64_t Position, uint16_t From);
  virtual bool Lock(int64_t Offset, int64_t LockLength);
  virtual bool Unlock(int64_t Offset, int64_t LockLength);
  // Unlocks at once the ranges that together cover exactly LockLength bytes from Offset;
  // false, unlocking nothing, when the ranges held do not.
  virtual bool UnlockRun(int64_t Offset, int64_t LockLength);
  // Locks LockLength bytes from Offset at once as one-byte ranges, each of which may be
  // unlocked by itself; false, locking nothing, when any of them is locked already.
  virtual bool LockRun(int64_t Offset, int64_t LockLength);

  void LockFileSection() { FFileSection.lock(); }
  void UnlockFileSection() { FFileSection.unlock(); }
  std::recursive_mutex& FileSection() { return FFileSection; }

  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  bool Hidden() const { return FHidden; }
  void SetHidden(bool Value) { FHidden = Value; }
  // The next CreateNew makes the file only when no file of the name exists, in one step
  // with the test, and answers -13060 when one does.
  bool FailIfExists() const { return FFailIfExists; }
  void SetFailIfExists(bool Value) { FFailIfExists = Value; }
  // With FailIfExists, the next CreateNew makes the file without a name until Publish, so that
  // no other process finds it before its creator has written it.
  bool KeepUnnamed() const { return FKeepUnnamed; }
  void SetKeepUnnamed(bool Value) { FKeepUnnamed = Value; }
  // Made without a name and not yet published. A file system that cannot make unnamed files
  // names the file at its creation, which its creator then deletes on failure as any other.
  bool Unnamed() const { return FUnnamed; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  uint16_t UseCount() const { return FUseCount; }
  size_t LockCount() const { return FLocksList.Count(); }

 protected:
  // Index of the handle in FHandlesList; -1 when it is not open. The caller holds the file
  // section.
  int FindHandle(int32_t FileHandle) const;

  TOSErrorRecord* FErrorRecord;
  std::recursive_mutex FFileSection;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FTemporary = false;
  bool FHidden = false;
  bool FFailIfExists = false;
  bool FKeepUnnamed = false;
  // Kept past the closing of the handle, so that a temporary file's deletion at its closing
  // leaves the name alone.
  bool FUnnamed = false;
  std::string FFileName;
  int64_t FFileSize = 0;
  TFileLockList FLocksList;
  uint16_t FUseCount = 0;
  std::vector<TFileHandleEntry> FHandlesList;
  int32_t FLastHandle = 0;
};

// A registry list: the file objects it owns, sorted by name.
using TFileList = std::vector<std::unique_ptr<TBaseFile>>;

}  // namespace zeltim
