// TEngineFile, the named file the rest of the engine works with (table files, the lock file,
// backups): it opens, creates, renames and deletes through the open-file registry, raises an
// engine error on any short transfer, stores length-byte strings and copies whole files.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/engine/copy_file_callback.h"

namespace zeltim {

class TBaseFile;

// Every failure is raised through the engine's RaiseError with ProperFileName as the table
// name; short reads raise 9217 and short writes 9218.
class TEngineFile {
 public:
  TEngineFile() = default;
  virtual ~TEngineFile();
  TEngineFile(const TEngineFile&) = delete;
  TEngineFile& operator=(const TEngineFile&) = delete;

  // The name used in error messages; tables return their own proper name.
  virtual std::string ProperFileName() const { return FFileName; }

  virtual void OpenFile();
  virtual void CloseFile();
  virtual void CreateFile();
  // Creates the file only when no file of the name exists, in one step with the test, so
  // that of two creators one fails (13060) and nobody's file is emptied.
  void CreateNewFile();
  // As CreateNewFile, but the file has no name until PublishFile gives it its own (13060 when
  // a file of the name came meanwhile), so that a process killed while it writes the file's
  // first contents leaves nothing under the name.
  void CreateUnnamedFile();
  void PublishFile();
  // Whether the open file still waits for PublishFile to be named.
  bool Unnamed() const;
  virtual void DeleteFile();
  virtual void RenameFile(const std::string& NewName);
  // Writes this open file as a copy stream into a new file NewName of the same registry.
  virtual void CopyToFile(const std::string& NewName, uint8_t Compression, void* ClientData,
                          pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent);
  // Reads the copy stream held by the file FromName (same registry) into this open file.
  virtual void CopyFromFile(const std::string& FromName, void* ClientData,
                            pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent);
  // Appends a copy stream of this file at the other file's position.
  virtual void CopyTo(TEngineFile& EngineFile, uint8_t Compression, void* ClientData,
                      pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent);
  // Reads one copy stream of TotalBytes from the other file's position into this file.
  virtual void CopyFrom(TEngineFile& EngineFile, int64_t TotalBytes, void* ClientData,
                        pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent);
  // Moves the other file's position past one copy stream of TotalBytes.
  virtual void SkipFrom(TEngineFile& EngineFile, int64_t TotalBytes);
  virtual int32_t Read(void* Buffer, int32_t NumBytes, bool IgnoreLessBytes);
  // One length byte, then that many characters; returns the characters read.
  virtual int32_t ReadString(std::string& Buffer, bool IgnoreLessBytes);
  virtual void Write(const void* Buffer, int32_t NumBytes);
  virtual void Flush();
  // Makes the disk hold room for the file to grow to Size bytes, so that writes below Size
  // cannot fail for want of room (9218 when it cannot); the file's size stays as it was.
  void Reserve(int64_t Size);

  // One length byte (at most 255) and that many characters.
  void WriteString(const std::string& Buffer);
  int64_t Seek(int64_t Position, uint16_t From);
  int64_t GetPos();
  int64_t GetSize();
  bool LockRegion(int64_t Offset, int64_t LockLength, bool LockIt);
  // Unlocks at once the neighbouring locked ranges that make up exactly the given bytes.
  bool UnlockRun(int64_t Offset, int64_t LockLength);
  // Locks LockLength bytes from Offset at once, each of which may be unlocked by itself.
  bool LockRun(int64_t Offset, int64_t LockLength);
  bool Exists();
  // Enter and leave the shared file object's section, so that a seek and the transfer after
  // it are not split by another thread.
  void LockFile();
  void UnlockFile();

  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool Value) { FInMemory = Value; }
  TBaseFile* BaseFile() const { return FBaseFile; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  int32_t Handle() const { return FHandle; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool IsOpen() const { return FIsOpen; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  bool Hidden() const { return FHidden; }
  void SetHidden(bool Value) { FHidden = Value; }

 protected:
  // Raises Code (positive) with ProperFileName as the table.
  [[noreturn]] void RaiseFileError(int32_t Code) const;
  // Raises the negated code a registry operation returned, if it is one.
  void CheckResult(int32_t Result) const;

  bool FInMemory = false;
  TBaseFile* FBaseFile = nullptr;
  std::string FFileName;
  int32_t FHandle = 0;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FIsOpen = false;
  bool FTemporary = false;
  bool FHidden = false;
  // Set while CreateNewFile or CreateUnnamedFile runs.
  bool FCreateOnlyNew = false;
  // Set while CreateUnnamedFile runs.
  bool FCreateUnnamed = false;
};

}  // namespace zeltim
