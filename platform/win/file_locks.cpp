#include "platform/win/file_locks.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/win/os_file_table.h"

namespace zplat {
namespace {

bool SetRangeLock(int Descriptor, short Type, int64_t Offset, int64_t Length) {
  struct flock lock = {};
  lock.l_type = Type;
  lock.l_whence = SEEK_SET;
  lock.l_start = Offset;
  lock.l_len = Length;
  return fcntl(Descriptor, F_OFD_SETLK, &lock) == 0;
}

// Locks Length bytes from Offset through Handle, as one range or (ByteWise) as a run of
// one-byte ranges; the system holds one range either way.
bool LockRange(TOSHandle Handle, int64_t Offset, int64_t Length, bool ByteWise,
               short Type = F_WRLCK) {
  if (Offset < 0 || Length < 1 || Offset > SHARE_MODE_LOCK_BYTE - Length) {
    errno = EINVAL;
    return false;
  }
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return false;
  std::lock_guard guard(file->LockSection);
  // Locks of one open file description never conflict with each other, so the handle's own
  // ranges are checked here.
  const int64_t finish = Offset + (Length - 1);
  if (file->Locks.Overlaps(Offset, finish)) {
    errno = EAGAIN;
    return false;
  }
  if (!SetRangeLock(file->Descriptor, Type, Offset, Length)) return false;
  // Unlocking a single byte of a run later splits the system's range there.
  file->Locks.Add(Offset, finish, ByteWise);
  return true;
}

}  // namespace

bool FileLockRegion(TOSHandle Handle, int64_t Offset, int64_t Length) {
  return LockRange(Handle, Offset, Length, false);
}

bool FileLockRegionShared(TOSHandle Handle, int64_t Offset, int64_t Length) {
  return LockRange(Handle, Offset, Length, false, F_RDLCK);
}

bool FileLockRun(TOSHandle Handle, int64_t Offset, int64_t Length) {
  return LockRange(Handle, Offset, Length, true);
}

bool FileUnlockRegion(TOSHandle Handle, int64_t Offset, int64_t Length) {
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return false;
  std::lock_guard guard(file->LockSection);
  int64_t held = 0;
  if (!file->Locks.LengthAt(Offset, held) || held != Length) {
    errno = ENOLCK;
    return false;
  }
  if (!SetRangeLock(file->Descriptor, F_UNLCK, Offset, Length)) return false;
  file->Locks.RemoveAt(Offset);
  return true;
}

bool FileUnlockRun(TOSHandle Handle, int64_t Offset, int64_t Length) {
  if (Offset < 0 || Length < 1 || Offset > SHARE_MODE_LOCK_BYTE - Length) {
    errno = EINVAL;
    return false;
  }
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return false;
  std::lock_guard guard(file->LockSection);
  if (!file->Locks.Covers(Offset, Length)) {
    errno = ENOLCK;
    return false;
  }
  if (!SetRangeLock(file->Descriptor, F_UNLCK, Offset, Length)) return false;
  file->Locks.RemoveCover(Offset, Length);
  return true;
}

}  // namespace zplat
