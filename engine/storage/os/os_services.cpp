/*
 * Passes the engine's file operations to the platform layer and hands back its results, keeping no
 * state of its own. Failures stay in errno, which LastOSErrorCode, LastOSErrorToEngineCode and
 * LockConflictFailure read later, so those must be called before anything else can change it. An
 * unnamed file goes through CreateUnnamedOSFile, is written by handle, and gets its name from
 * PublishOSFile.
 */
#include "engine/storage/os/os_services.h"

#include <cerrno>

#include "engine/storage/errors/os_error_map.h"
#include "platform/win/file_info.h"
#include "platform/win/file_locks.h"
#include "platform/win/file_names.h"
#include "platform/win/os_folder.h"

namespace zeltim {
namespace {

// The name without the extension of its last component.
std::string WithoutExtension(const std::string& Name) {
  const size_t dot = Name.find_last_of('.');
  const size_t slash = Name.find_last_of("/\\");
  // A dot counts only after the last separator: "a.b/c" is returned whole, while "a/b.c.d" becomes
  // "a/b.c".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return Name;
  return Name.substr(0, dot);
}

}  // namespace

int32_t LastOSErrorCode() { return errno; }

int32_t LastOSErrorToEngineCode() { return OSErrorToEngineCode(errno); }

TOSHandle OpenOSFile(const std::string& Name, bool ReadOnly, bool Exclusive, bool /*Temporary*/,
                     bool /*Hidden*/) {
  return zplat::FileOpen(Name, ReadOnly, Exclusive);
}

TOSHandle OpenOSFileAsAllowed(const std::string& Name, bool ReadOnly, bool Exclusive,
                              bool& MarkedReadOnly, bool& Writable) {
  return zplat::FileOpenAsAllowed(Name, ReadOnly, Exclusive, MarkedReadOnly, Writable);
}

TOSHandle CreateOSFile(const std::string& Name, bool Temporary, bool /*Hidden*/) {
  // Only here does Temporary choose another call; the other open and create functions ignore it.
  return Temporary ? zplat::FileCreateAsGiven(Name) : zplat::FileCreate(Name);
}

TOSHandle CreateNewOSFile(const std::string& Name, bool /*Temporary*/, bool /*Hidden*/) {
  return zplat::FileCreateNew(Name);
}

TOSHandle CreateUnnamedOSFile(const std::string& Name) { return zplat::FileCreateUnnamed(Name); }

bool PublishOSFile(TOSHandle Handle, const std::string& Name) {
  return zplat::FilePublish(Handle, Name);
}

bool OSFileIsNamed(TOSHandle Handle) { return zplat::FileIsNamed(Handle); }

bool CloseOSFile(TOSHandle Handle) { return zplat::FileClose(Handle); }

bool DeleteOSFile(const std::string& Name) { return zplat::FileDelete(Name); }

bool DeleteHeldOSFile(TOSHandle Handle, const std::string& Name) {
  return zplat::FileDeleteHeld(Handle, Name);
}

bool RenameOSFile(const std::string& OldName, const std::string& NewName) {
  return zplat::FileRename(OldName, NewName);
}

bool ReplaceOSFile(const std::string& OldName, const std::string& NewName) {
  return zplat::FileReplace(OldName, NewName);
}

bool LockOSFileRegion(TOSHandle Handle, int64_t Offset, int64_t Length) {
  return zplat::FileLockRegion(Handle, Offset, Length);
}

bool UnlockOSFileRegion(TOSHandle Handle, int64_t Offset, int64_t Length) {
  return zplat::FileUnlockRegion(Handle, Offset, Length);
}

bool UnlockOSFileRun(TOSHandle Handle, int64_t Offset, int64_t Length) {
  return zplat::FileUnlockRun(Handle, Offset, Length);
}

bool LockOSFileRun(TOSHandle Handle, int64_t Offset, int64_t Length) {
  return zplat::FileLockRun(Handle, Offset, Length);
}

// Two numbers are tested because POSIX lets a refused lock report either. TFileLockList sets
// EAGAIN for an overlap too, so a conflict inside the process is recognised the same way, while
// its EINVAL for a bad range is not.
bool LockConflictFailure() { return errno == EAGAIN || errno == EACCES; }

int64_t SeekOSFile(TOSHandle Handle, int64_t Distance, int32_t Origin) {
  return zplat::FileSeek(Handle, Distance, Origin);
}

int32_t ReadOSFile(TOSHandle Handle, void* Buffer, int32_t Count) {
  return zplat::FileRead(Handle, Buffer, Count);
}

// Users of a disk file share one system handle, so a seek followed by ReadOSFile must run under
// one hold of the file section; here the position travels with the call.
int32_t ReadOSFileAt(TOSHandle Handle, int64_t Position, void* Buffer, int32_t Count) {
  return zplat::FileReadAt(Handle, Position, Buffer, Count);
}

int32_t WriteOSFile(TOSHandle Handle, const void* Buffer, int32_t Count) {
  return zplat::FileWrite(Handle, Buffer, Count);
}

int32_t WriteOSFileAt(TOSHandle Handle, int64_t Position, const void* Buffer, int32_t Count) {
  return zplat::FileWriteAt(Handle, Position, Buffer, Count);
}

// Can make the file longer, which TBaseFile::Reserve promises not to do; a caller reserving room
// must therefore keep the size apart from the allocation.
bool AllocateOSFile(TOSHandle Handle, int64_t Offset, int64_t Length) {
  return zplat::FileAllocate(Handle, Offset, Length);
}

bool TruncateOSFile(TOSHandle Handle) { return zplat::FileTruncate(Handle); }

bool TruncateOSFileAt(TOSHandle Handle, int64_t Size) {
  return zplat::FileTruncateAt(Handle, Size);
}

bool FlushOSFile(TOSHandle Handle) { return zplat::FileFlush(Handle); }

// Flushing a file does not by itself make its folder entry durable, so a rename or a creation
// needs this call as well.
bool FlushOSFolder(const std::string& Folder) { return zplat::FolderFlush(Folder); }

bool CreateOSFolder(const std::string& Folder) { return zplat::FolderCreate(Folder); }

bool RemoveOSFolder(const std::string& Folder) { return zplat::FolderRemove(Folder); }

// Three answers, so compare with 1: used as a bool, the -1 of a file that cannot be examined would
// read as read-only.
int32_t FileReadOnlyState(const std::string& Name) { return zplat::ReadOnlyStateOf(Name); }

int32_t FileDOSTimestamp(const std::string& Name) { return zplat::DOSTimestampOf(Name); }

bool PlainFileExists(const std::string& Name) { return zplat::IsPlainFile(Name); }

// Test for a value first: an empty result means unknown, while a held false means that none of the
// names is a plain file.
std::optional<bool> AnyPlainFileOfNames(std::span<const std::string> Names) {
  return zplat::AnyPlainFileInFolder(Names);
}

void ListFileNames(std::vector<std::string>& List, const std::string& Mask, bool WithExtension) {
  List = zplat::FindFileNames(Mask);
  if (!WithExtension) {
    // Shortened names are not merged: with a mask that matches both, "orders.dat" and "orders.idx"
    // leave "orders" in the list twice.
    for (std::string& name : List) name = WithoutExtension(name);
  }
}

}  // namespace zeltim
