#include "platform/win/os_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/win/file_names.h"
#include "platform/win/folder_listing.h"
#include "platform/win/os_fault.h"
#include "platform/win/os_file_table.h"

namespace zplat {
namespace {

// A descriptor closed on every path out of a routine unless it is released to a handle.
class TDescriptor {
 public:
  explicit TDescriptor(int Descriptor = -1) : FDescriptor(Descriptor) {}
  ~TDescriptor() { Reset(); }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return FDescriptor; }
  bool Valid() const { return FDescriptor >= 0; }
  int Release() { return std::exchange(FDescriptor, -1); }
  // Closes the descriptor, keeping errno, so a failure reported afterwards is still the one
  // that made the routine give up.
  void Reset(int Descriptor = -1) {
    if (FDescriptor >= 0) {
      const int saved = errno;
      close(FDescriptor);
      errno = saved;
    }
    FDescriptor = Descriptor;
  }

 private:
  int FDescriptor;
};

constexpr mode_t ANY_WRITE_BIT = S_IWUSR | S_IWGRP | S_IWOTH;
// Attempts of an opening whose name was deleted or renamed while it was being locked.
constexpr int OPEN_ATTEMPTS = 3;

template <typename T>
T FailWith(int Error, T Result) {
  errno = Error;
  return Result;
}

bool Fail(int Error) { return FailWith(Error, false); }

bool IsPermissionError(int Error) { return Error == EACCES || Error == EPERM || Error == EROFS; }

bool SetShareLock(int Descriptor, short Type) {
  struct flock lock = {};
  lock.l_type = Type;
  lock.l_whence = SEEK_SET;
  lock.l_start = SHARE_MODE_LOCK_BYTE;
  lock.l_len = 1;
  return fcntl(Descriptor, F_OFD_SETLK, &lock) == 0;
}

// Whether a descriptor other than this one holds the file open (for a descriptor that can
// only read and so cannot take the write lock itself).
bool HeldElsewhere(int Descriptor) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = SHARE_MODE_LOCK_BYTE;
  lock.l_len = 1;
  if (fcntl(Descriptor, F_OFD_GETLK, &lock) != 0) return true;
  return lock.l_type != F_UNLCK;
}

// Whether Path still names the file Open describes (the descriptor's own stat): an opening
// that raced with a delete or rename must not hold a file that is no longer under its name.
bool StillNamed(const struct stat& Open, const std::string& Path) {
  struct stat named;
  if (stat(Path.c_str(), &named) != 0) return false;
  return Open.st_dev == named.st_dev && Open.st_ino == named.st_ino;
}

// Holds the plain file Path so that no opening comes while its name moves; EACCES when another
// holds it already. Moving a name needs no write access to the file: one that can only be read
// is tested for holders instead.
bool HoldForRename(const std::string& Path, TDescriptor& Held) {
  Held.Reset(open(Path.c_str(), O_RDWR | O_CLOEXEC));
  if (Held.Valid()) {
    return SetShareLock(Held.Get(), F_WRLCK) || (errno == EBADF ? Fail(EACCES) : false);
  }
  if (!IsPermissionError(errno)) return false;
  Held.Reset(open(Path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!Held.Valid()) return false;
  return !HeldElsewhere(Held.Get()) || Fail(EACCES);
}

// What an opening learnt of its file.
struct TOpened {
  // The file has no write permission bit.
  bool MarkedReadOnly = false;
  // The descriptor was opened for writing.
  bool ReadWrite = false;
};

// Opens Path for a caller that will share it (or not, with Exclusive) and takes the share-mode
// lock. Write access checks the permission bits, since root's open() ignores them.
bool OpenLocked(const std::string& Path, bool ReadOnly, bool Exclusive, TDescriptor& Result,
                TOpened* Facts = nullptr) {
  for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
    bool readWrite = true;
    TDescriptor fd(open(Path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.Valid() && ReadOnly && IsPermissionError(errno)) {
      fd.Reset(open(Path.c_str(), O_RDONLY | O_CLOEXEC));
      readWrite = false;
    }
    if (!fd.Valid()) return errno == EISDIR ? Fail(EACCES) : false;
    struct stat st;
    if (fstat(fd.Get(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return Fail(EACCES);
    if (!ReadOnly && (st.st_mode & ANY_WRITE_BIT) == 0) return Fail(EACCES);
    if (!SetShareLock(fd.Get(), Exclusive ? F_WRLCK : F_RDLCK)) {
      // A read-only descriptor cannot hold the write lock of an exclusive opening.
      return errno == EBADF ? Fail(EACCES) : false;
    }
    if (!StillNamed(st, Path)) continue;
    if (Facts != nullptr) {
      Facts->MarkedReadOnly = (st.st_mode & ANY_WRITE_BIT) == 0;
      Facts->ReadWrite = readWrite;
    }
    Result.Reset(fd.Release());
    return true;
  }
  return Fail(ENOENT);
}

// The folder Path lies in.
std::string FolderOf(const std::string& Path) {
  const size_t slash = Path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : Path.substr(0, slash));
}

// Makes a file without a name in the folder of Path, held exclusively; false when the file
// system cannot make one.
bool CreateUnnamedLocked(const std::string& Path, TDescriptor& Result) {
  TDescriptor unnamed(open(FolderOf(Path).c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666));
  if (!unnamed.Valid() || !SetShareLock(unnamed.Get(), F_WRLCK)) return false;
  Result.Reset(unnamed.Release());
  return true;
}

// Gives the unnamed file open on Descriptor the name Path, failing with EEXIST when Path
// exists.
bool LinkUnnamed(int Descriptor, const std::string& Path) {
  const std::string self = "/proc/self/fd/" + std::to_string(Descriptor);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, Path.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  NoteNameMade(Path);
  return true;
}

// Makes a new file at Path held exclusively, failing with EEXIST when Path exists. The file is
// made without a name, locked, and only then linked under Path, so that no other opening can
// find it before it is held: one that did would read it empty, and its share-mode lock would
// make the creation fail and leave the empty file behind for every later opening to stumble
// on. A file system that cannot make unnamed files, or cannot link them, gets the file named
// first and locked next, with that window.
bool CreateLocked(const std::string& Path, TDescriptor& Result) {
  TDescriptor unnamed;
  if (CreateUnnamedLocked(Path, unnamed)) {
    if (LinkUnnamed(unnamed.Get(), Path)) {
      Result.Reset(unnamed.Release());
      return true;
    }
    if (errno == EEXIST) return false;
  }
  TDescriptor fd(open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.Valid()) NoteNameMade(Path);
  if (!fd.Valid() || !SetShareLock(fd.Get(), F_WRLCK)) return false;
  Result.Reset(fd.Release());
  return true;
}

// Makes the disk hold the range without moving the end of the file: a flush reserves room
// for its blocks before writing any, and a file grown ahead of its contents would show a
// reader, or a repair after a kill, zeros where records were never written. File systems
// that cannot allocate ahead get no reservation; a write there may then fail for room and is
// taken back like any failed write.
bool AllocateRange(int Descriptor, int64_t Offset, int64_t Length) {
  for (;;) {
    if (fallocate(Descriptor, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(Offset),
                  static_cast<off_t>(Length)) == 0) {
      return true;
    }
    if (errno == EINTR) continue;
    return errno == EOPNOTSUPP || errno == ENOSYS;
  }
}

// Whether the fault seam fails this call on a name (errno then set).
bool NameCallFails(TOSFaultCall Call) { return OSFaultArmed() && OSFaultAt(Call, -1).Fail; }

TOSHandle Register(TDescriptor& Descriptor, bool WriteAccess) {
  posix_fadvise(Descriptor.Get(), 0, 0, POSIX_FADV_RANDOM);  // the engine reads by blocks
  return RegisterOSFile(Descriptor.Release(), WriteAccess);
}

// FileCreateNew past the fault seam.
TOSHandle CreateNewAtName(std::string_view Name) {
  std::string path;
  if (!SystemPathOf(Name, path)) return INVALID_OS_HANDLE;
  TDescriptor fd;
  if (!CreateLocked(path, fd)) {
    return errno == EISDIR ? FailWith(EACCES, INVALID_OS_HANDLE) : INVALID_OS_HANDLE;
  }
  return Register(fd, true);
}

// FileCreate on the system path the name resolved to.
TOSHandle CreateAtPath(const std::string& Path) {
  for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
    TDescriptor fd;
    if (CreateLocked(Path, fd)) return Register(fd, true);
    if (errno != EEXIST) {
      return errno == EISDIR ? FailWith(EACCES, INVALID_OS_HANDLE) : INVALID_OS_HANDLE;
    }
    fd.Reset(open(Path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.Valid() && errno == ENOENT) continue;  // deleted in between: create it again
    if (!fd.Valid()) {
      return errno == EISDIR ? FailWith(EACCES, INVALID_OS_HANDLE) : INVALID_OS_HANDLE;
    }
    struct stat st;
    if (fstat(fd.Get(), &st) != 0) return INVALID_OS_HANDLE;
    if ((st.st_mode & ANY_WRITE_BIT) == 0) {
      return FailWith(EACCES, INVALID_OS_HANDLE);  // a read-only file is not replaced
    }
    if (!SetShareLock(fd.Get(), F_WRLCK)) return INVALID_OS_HANDLE;
    if (!StillNamed(st, Path)) continue;
    if (ftruncate(fd.Get(), 0) != 0) return INVALID_OS_HANDLE;
    return Register(fd, true);
  }
  return FailWith(ENOENT, INVALID_OS_HANDLE);
}

}  // namespace

TOSHandle FileOpen(std::string_view Name, bool ReadOnly, bool Exclusive) {
  if (NameCallFails(TOSFaultCall::Open)) return INVALID_OS_HANDLE;
  std::string path;
  TDescriptor fd;
  if (!SystemPathOf(Name, path) || !OpenLocked(path, ReadOnly, Exclusive, fd)) {
    return INVALID_OS_HANDLE;
  }
  return Register(fd, !ReadOnly);
}

TOSHandle FileOpenAsAllowed(std::string_view Name, bool ReadOnly, bool Exclusive,
                            bool& MarkedReadOnly, bool& Writable) {
  MarkedReadOnly = false;
  Writable = false;
  if (NameCallFails(TOSFaultCall::Open)) return INVALID_OS_HANDLE;
  std::string path;
  TDescriptor fd;
  TOpened facts;
  if (!SystemPathOf(Name, path) || !OpenLocked(path, true, Exclusive, fd, &facts)) {
    // A file that cannot even be examined reads as missing, whatever stopped the look.
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) errno = ENOENT;
    return INVALID_OS_HANDLE;
  }
  MarkedReadOnly = facts.MarkedReadOnly;
  Writable = !ReadOnly && !facts.MarkedReadOnly && facts.ReadWrite;
  return Register(fd, Writable);
}

TOSHandle FileCreate(std::string_view Name) {
  if (NameCallFails(TOSFaultCall::Open)) return INVALID_OS_HANDLE;
  std::string path;
  return SystemPathOf(Name, path) ? CreateAtPath(path) : INVALID_OS_HANDLE;
}

TOSHandle FileCreateAsGiven(std::string_view Name) {
  if (NameCallFails(TOSFaultCall::Open)) return INVALID_OS_HANDLE;
  std::string path;
  return SystemPathAsGiven(Name, path) ? CreateAtPath(path) : INVALID_OS_HANDLE;
}

TOSHandle FileCreateNew(std::string_view Name) {
  if (NameCallFails(TOSFaultCall::Open)) return INVALID_OS_HANDLE;
  return CreateNewAtName(Name);
}

TOSHandle FileCreateUnnamed(std::string_view Name) {
  if (NameCallFails(TOSFaultCall::Open)) return INVALID_OS_HANDLE;
  std::string path;
  // A name taken already fails here, before the caller writes anything; FilePublish decides.
  struct stat existing;
  if (SystemPathAndStatOf(Name, path, existing, false)) return FailWith(EEXIST, INVALID_OS_HANDLE);
  if (path.empty()) return INVALID_OS_HANDLE;
  TDescriptor fd;
  if (CreateUnnamedLocked(path, fd)) return Register(fd, true);
  return CreateNewAtName(Name);
}

bool FileIsNamed(TOSHandle Handle) {
  TOSFileRef file = FindOSFile(Handle);
  struct stat st;
  return file && fstat(file->Descriptor, &st) == 0 && st.st_nlink > 0;
}

bool FilePublish(TOSHandle Handle, std::string_view Name) {
  if (FileIsNamed(Handle)) return true;  // named at its creation
  if (NameCallFails(TOSFaultCall::Rename)) return false;
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return false;
  std::string path;
  if (!SystemPathOf(Name, path)) return false;
  return LinkUnnamed(file->Descriptor, path);
}

bool FileClose(TOSHandle Handle) {
  const int descriptor = UnregisterOSFile(Handle);
  if (descriptor < 0) return false;
  return close(descriptor) == 0;
}

bool FileDelete(std::string_view Name) {
  if (NameCallFails(TOSFaultCall::Delete)) return false;
  std::string path;
  if (!SystemPathOf(Name, path)) return false;
  // Holding the file exclusively while removing its name keeps every opening out: one that
  // came first makes the lock fail, one that comes later finds the name gone.
  TDescriptor fd;
  if (!OpenLocked(path, false, true, fd)) return false;
  if (unlink(path.c_str()) != 0) return false;
  NoteNameRemoved(path);
  return true;
}

bool FileDeleteHeld(TOSHandle Handle, std::string_view Name) {
  if (NameCallFails(TOSFaultCall::Delete)) return false;
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return Fail(EBADF);
  if (!file->WriteAccess) return Fail(EACCES);
  std::string path;
  struct stat named, held;
  if (!SystemPathAndStatOf(Name, path, named)) return false;
  if (fstat(file->Descriptor, &held) != 0) return false;
  if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) return Fail(ENOENT);
  if (unlink(path.c_str()) != 0) return false;
  NoteNameRemoved(path);
  return true;
}

bool FileRename(std::string_view OldName, std::string_view NewName) {
  if (NameCallFails(TOSFaultCall::Rename)) return false;
  std::string from, given, found;
  if (!SystemPathOf(OldName, from) || !SystemPathKeepingLeaf(NewName, given) ||
      !SystemPathOf(NewName, found)) {
    return false;
  }
  struct stat source;
  if (lstat(from.c_str(), &source) != 0) return false;
  TDescriptor held;
  if (S_ISREG(source.st_mode) && !HoldForRename(from, held)) return false;
  // A target that exists in another case is the same name to Windows, unless it is the source
  // itself and only the case changes.
  std::string target = given;
  struct stat existing;
  if (lstat(found.c_str(), &existing) == 0) {
    const bool sameFile = existing.st_dev == source.st_dev && existing.st_ino == source.st_ino;
    if (!sameFile || found == given) return Fail(EEXIST);
  }
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    NoteNameRemoved(from);
    NoteNameMade(target);
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace flag: a new link fails when the target exists.
  if (S_ISDIR(source.st_mode)) return false;
  if (link(from.c_str(), target.c_str()) != 0) return false;
  NoteNameMade(target);
  if (unlink(from.c_str()) != 0) return false;
  NoteNameRemoved(from);
  return true;
}

bool FileReplace(std::string_view OldName, std::string_view NewName) {
  if (NameCallFails(TOSFaultCall::Rename)) return false;
  std::string from, target;
  if (!SystemPathOf(OldName, from) || !SystemPathOf(NewName, target)) return false;
  struct stat source, existing;
  if (lstat(from.c_str(), &source) != 0) return false;
  if (!S_ISREG(source.st_mode)) return Fail(EACCES);
  TDescriptor heldSource, heldTarget;
  if (!HoldForRename(from, heldSource)) return false;
  if (lstat(target.c_str(), &existing) == 0) {
    // A read-only file is not replaced, as a creation would not replace it.
    if (!S_ISREG(existing.st_mode) || (existing.st_mode & ANY_WRITE_BIT) == 0) return Fail(EACCES);
    if (existing.st_dev == source.st_dev && existing.st_ino == source.st_ino) return true;
    if (!HoldForRename(target, heldTarget)) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  if (rename(from.c_str(), target.c_str()) != 0) return false;
  NoteNameRemoved(from);
  NoteNameMade(target);
  return true;
}

int64_t FileSeek(TOSHandle Handle, int64_t Distance, int32_t Origin) {
  static constexpr int WHENCE[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return -1;
  if (Origin < 0 || Origin > 2) return FailWith<int64_t>(EINVAL, -1);
  return lseek(file->Descriptor, Distance, WHENCE[Origin]);
}

int32_t FileRead(TOSHandle Handle, void* Buffer, int32_t Count) {
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return -1;
  if (Count < 0) return FailWith(EINVAL, -1);
  if (OSFaultArmed() && OSFaultAt(TOSFaultCall::Read, file->Descriptor).Fail) return -1;
  auto* out = static_cast<char*>(Buffer);
  int32_t done = 0;
  while (done < Count) {
    ssize_t n = read(file->Descriptor, out + done, static_cast<size_t>(Count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;  // end of file
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t FileReadAt(TOSHandle Handle, int64_t Offset, void* Buffer, int32_t Count) {
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return -1;
  if (Count < 0 || Offset < 0) return FailWith(EINVAL, -1);
  if (OSFaultArmed() && OSFaultAt(TOSFaultCall::Read, file->Descriptor).Fail) return -1;
  auto* out = static_cast<char*>(Buffer);
  int32_t done = 0;
  while (done < Count) {
    ssize_t n = pread(file->Descriptor, out + done, static_cast<size_t>(Count - done),
                      static_cast<off_t>(Offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;  // end of file
    done += static_cast<int32_t>(n);
  }
  return done;
}

namespace {

// FileWrite at the current position (Offset -1) or from Offset.
int32_t WriteTo(TOSHandle Handle, int64_t Offset, const void* Buffer, int32_t Count) {
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return -1;
  if (!file->WriteAccess) return FailWith(EACCES, -1);
  if (Count < 0) return FailWith(EINVAL, -1);
  // A struck write moves its short part and then fails, as a disk that fills up halfway does.
  TOSFaultOutcome fault;
  if (OSFaultArmed()) fault = OSFaultAt(TOSFaultCall::Write, file->Descriptor);
  const int error = errno;
  const int32_t limit = fault.Fail ? std::min(Count, fault.ShortBytes) : Count;
  const auto* in = static_cast<const char*>(Buffer);
  int32_t done = 0;
  while (done < limit) {
    const size_t left = static_cast<size_t>(limit - done);
    ssize_t n = Offset < 0
                    ? write(file->Descriptor, in + done, left)
                    : pwrite(file->Descriptor, in + done, left, static_cast<off_t>(Offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return FailWith(EIO, -1);
    done += static_cast<int32_t>(n);
  }
  if (fault.Fail) return FailWith(error, -1);
  return done;
}

}  // namespace

int32_t FileWrite(TOSHandle Handle, const void* Buffer, int32_t Count) {
  return WriteTo(Handle, -1, Buffer, Count);
}

int32_t FileWriteAt(TOSHandle Handle, int64_t Offset, const void* Buffer, int32_t Count) {
  if (Offset < 0) return FailWith(EINVAL, -1);
  return WriteTo(Handle, Offset, Buffer, Count);
}

bool FileAllocate(TOSHandle Handle, int64_t Offset, int64_t Length) {
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return false;
  if (!file->WriteAccess) return Fail(EACCES);
  if (Offset < 0 || Length < 0 || Length > INT64_MAX - Offset) return Fail(EINVAL);
  if (Length == 0) return true;
  TOSFaultOutcome fault;
  if (OSFaultArmed()) fault = OSFaultAt(TOSFaultCall::Extend, file->Descriptor);
  const int error = errno;
  // A struck allocation takes its short part, as one that ran out of room halfway.
  const int64_t length = fault.Fail ? std::min<int64_t>(Length, fault.ShortBytes) : Length;
  if (length > 0 && !AllocateRange(file->Descriptor, Offset, length)) return false;
  return fault.Fail ? Fail(error) : true;
}

bool FileTruncate(TOSHandle Handle) { return FileTruncateAt(Handle, -1); }

bool FileTruncateAt(TOSHandle Handle, int64_t Size) {
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return false;
  if (!file->WriteAccess) return Fail(EACCES);
  if (OSFaultArmed() && OSFaultAt(TOSFaultCall::Truncate, file->Descriptor).Fail) return false;
  const off_t size = Size < 0 ? lseek(file->Descriptor, 0, SEEK_CUR) : static_cast<off_t>(Size);
  return size >= 0 && ftruncate(file->Descriptor, size) == 0;
}

bool FileFlush(TOSHandle Handle) {
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return false;
  // Flushing needs write access on Windows too.
  if (!file->WriteAccess) return Fail(EACCES);
  if (OSFaultArmed() && OSFaultAt(TOSFaultCall::Sync, file->Descriptor).Fail) return false;
  return fsync(file->Descriptor) == 0;
}

bool FolderFlush(std::string_view Folder) {
  std::string path;
  if (!SystemPathOf(Folder, path)) return false;
  if (OSFaultArmed() && OSFaultAt(TOSFaultCall::Sync, -1).Fail) return false;
  TDescriptor folder;
  folder.Reset(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.Valid() && fsync(folder.Get()) == 0;
}

}  // namespace zplat
