/*
 * Wraps the platform layer's file calls for the storage engine. Most wrappers hand a failed result
 * to Failed, which records the error with the engine and keeps errno readable, then return the
 * platform's own failure value. The region locks, the timestamp, the plain-file test and the name
 * listing record nothing. After a failure a caller can fetch the cause through LastOSErrorCode or,
 * translated, LastOSErrorToEngineCode, as long as no later call has changed errno.
 */
#include "engine/storage/os_services.h"

#include <cerrno>

#include "engine/storage/data_engine.h"
#include "engine/storage/os_error_map.h"
#include "platform/win/file_info.h"
#include "platform/win/file_locks.h"

namespace zeltim {
namespace {

// Records the failed call's error as the engine's pending operating-system error and hands
// back the failure result.
template <typename T>
T Failed(T Result) {
  // Saved first, because whatever runs inside the engine's OSError may overwrite errno.
  const int error = errno;
  GetDataEngine()->OSError();
  errno = error;  // the caller may still read it, as it would the thread's last error
  return Result;
}

// The name without the extension of its last component.
std::string WithoutExtension(const std::string& Name) {
  // A dot before the last separator belongs to a directory: "a.b/name" comes back whole, while
  // "dir/a.b.c" becomes "dir/a.b". A name such as ".cfg" becomes empty.
  const size_t dot = Name.find_last_of('.');
  const size_t slash = Name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return Name;
  return Name.substr(0, dot);
}

}  // namespace

int32_t LastOSErrorCode() { return errno; }

int32_t LastOSErrorToEngineCode() { return OSErrorToEngineCode(errno); }

TOSHandle OpenOSFile(const std::string& Name, bool ReadOnly, bool Exclusive, bool /*Temporary*/,
                     bool /*Hidden*/) {
  const TOSHandle handle = zplat::FileOpen(Name, ReadOnly, Exclusive);
  return handle < 0 ? Failed(handle) : handle;
}

TOSHandle CreateOSFile(const std::string& Name, bool /*Temporary*/, bool /*Hidden*/) {
  const TOSHandle handle = zplat::FileCreate(Name);
  return handle < 0 ? Failed(handle) : handle;
}

TOSHandle CreateNewOSFile(const std::string& Name, bool /*Temporary*/, bool /*Hidden*/) {
  const TOSHandle handle = zplat::FileCreateNew(Name);
  return handle < 0 ? Failed(handle) : handle;
}

// The right side of || runs when the close fails, so success records no error.
bool CloseOSFile(TOSHandle Handle) { return zplat::FileClose(Handle) || Failed(false); }

bool DeleteOSFile(const std::string& Name) { return zplat::FileDelete(Name) || Failed(false); }

bool RenameOSFile(const std::string& OldName, const std::string& NewName) {
  return zplat::FileRename(OldName, NewName) || Failed(false);
}

// A refused lock returns false without a pending engine error; the caller has to look at errno to
// learn why.
bool LockOSFileRegion(TOSHandle Handle, int64_t Offset, int64_t Length) {
  return zplat::FileLockRegion(Handle, Offset, Length);
}

bool UnlockOSFileRegion(TOSHandle Handle, int64_t Offset, int64_t Length) {
  return zplat::FileUnlockRegion(Handle, Offset, Length);
}

int64_t SeekOSFile(TOSHandle Handle, int64_t Distance, int32_t Origin) {
  const int64_t position = zplat::FileSeek(Handle, Distance, Origin);
  return position < 0 ? Failed(position) : position;
}

int32_t ReadOSFile(TOSHandle Handle, void* Buffer, int32_t Count) {
  // A count below the one asked for is passed on as it is; a negative count is what marks a
  // failure.
  const int32_t count = zplat::FileRead(Handle, Buffer, Count);
  return count < 0 ? Failed(count) : count;
}

int32_t WriteOSFile(TOSHandle Handle, const void* Buffer, int32_t Count) {
  const int32_t count = zplat::FileWrite(Handle, Buffer, Count);
  return count < 0 ? Failed(count) : count;
}

bool TruncateOSFile(TOSHandle Handle) { return zplat::FileTruncate(Handle) || Failed(false); }

bool FlushOSFile(TOSHandle Handle) { return zplat::FileFlush(Handle) || Failed(false); }

int32_t FileReadOnlyState(const std::string& Name) {
  const int32_t state = zplat::ReadOnlyStateOf(Name);
  return state < 0 ? Failed(state) : state;
}

int32_t FileDOSTimestamp(const std::string& Name) { return zplat::DOSTimestampOf(Name); }

bool PlainFileExists(const std::string& Name) { return zplat::IsPlainFile(Name); }

void ListFileNames(std::vector<std::string>& List, const std::string& Mask, bool WithExtension) {
  // Replaces whatever List held. Without extensions the same name can appear twice, as "a.x" and
  // "a.y" both become "a".
  List = zplat::FindFileNames(Mask);
  if (!WithExtension) {
    for (std::string& name : List) name = WithoutExtension(name);
  }
}

}  // namespace zeltim
