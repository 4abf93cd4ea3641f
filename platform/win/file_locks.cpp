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

// Whether [Offset, Offset + Length) overlaps a range in Locks (sorted by start, disjoint).
bool Overlaps(const std::map<int64_t, int64_t>& Locks, int64_t Offset, int64_t Length) {
  auto after = Locks.lower_bound(Offset);
  if (after != Locks.end() && after->first - Offset < Length) return true;
  if (after == Locks.begin()) return false;
  auto before = std::prev(after);
  return Offset - before->first < before->second;
}

}  // namespace

bool FileLockRegion(TOSHandle Handle, int64_t Offset, int64_t Length) {
  if (Offset < 0 || Length < 1 || Offset > SHARE_MODE_LOCK_BYTE - Length) {
    errno = EINVAL;
    return false;
  }
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return false;
  std::lock_guard guard(file->LockSection);
  // Locks of one open file description never conflict with each other, so the handle's own
  // ranges are checked here.
  if (Overlaps(file->Locks, Offset, Length)) {
    errno = EAGAIN;
    return false;
  }
  if (!SetRangeLock(file->Descriptor, F_WRLCK, Offset, Length)) return false;
  file->Locks.emplace(Offset, Length);
  return true;
}

bool FileLockRun(TOSHandle Handle, int64_t Offset, int64_t Length) {
  if (Offset < 0 || Length < 1 || Offset > SHARE_MODE_LOCK_BYTE - Length) {
    errno = EINVAL;
    return false;
  }
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return false;
  std::lock_guard guard(file->LockSection);
  if (Overlaps(file->Locks, Offset, Length)) {
    errno = EAGAIN;
    return false;
  }
  if (!SetRangeLock(file->Descriptor, F_WRLCK, Offset, Length)) return false;
  // The system keeps one range; unlocking a single byte of it later splits it there.
  auto hint = file->Locks.lower_bound(Offset);
  for (int64_t k = Length - 1; k >= 0; --k) hint = file->Locks.emplace_hint(hint, Offset + k, 1);
  return true;
}

bool FileUnlockRegion(TOSHandle Handle, int64_t Offset, int64_t Length) {
  TOSFileRef file = FindOSFile(Handle);
  if (!file) return false;
  std::lock_guard guard(file->LockSection);
  auto it = file->Locks.find(Offset);
  if (it == file->Locks.end() || it->second != Length) {
    errno = ENOLCK;
    return false;
  }
  if (!SetRangeLock(file->Descriptor, F_UNLCK, Offset, Length)) return false;
  file->Locks.erase(it);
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
  const auto first = file->Locks.find(Offset);
  auto next = first;
  int64_t covered = Offset;
  while (next != file->Locks.end() && next->first == covered && covered - Offset < Length) {
    covered += next->second;
    ++next;
  }
  if (first == file->Locks.end() || covered != Offset + Length) {
    errno = ENOLCK;
    return false;
  }
  if (!SetRangeLock(file->Descriptor, F_UNLCK, Offset, Length)) return false;
  file->Locks.erase(first, next);
  return true;
}

}  // namespace zplat
