#include "engine/storage/os/lock_ranges.h"

#include <cerrno>
#include <limits>

namespace zeltim {
namespace {

// The last byte of a range, or false (errno EINVAL) for a length below 1 or a range reaching
// past the largest offset, which could not be represented without Finish wrapping around.
bool RangeFinish(int64_t Offset, int64_t LockLength, int64_t& Finish) {
  if (LockLength < 1 || Offset > std::numeric_limits<int64_t>::max() - (LockLength - 1)) {
    errno = EINVAL;
    return false;
  }
  Finish = Offset + (LockLength - 1);
  return true;
}

}  // namespace

bool TFileLockList::FindLock(int64_t Offset, size_t& Index) const {
  std::lock_guard guard(FLockSection);
  return FLocksList.IndexOf(Offset, Index);
}

bool TFileLockList::Lock(int64_t Offset, int64_t LockLength) {
  return Add(Offset, LockLength, false);
}

bool TFileLockList::LockRun(int64_t Offset, int64_t LockLength) {
  return Add(Offset, LockLength, true);
}

bool TFileLockList::Add(int64_t Offset, int64_t LockLength, bool ByteWise) {
  int64_t finish = 0;
  if (!RangeFinish(Offset, LockLength, finish)) return false;
  std::lock_guard guard(FLockSection);
  // An overlap is a conflict like one with another process, and is told as such.
  if (FLocksList.Overlaps(Offset, finish)) {
    errno = EAGAIN;
    return false;
  }
  FLocksList.Add(Offset, finish, ByteWise);
  return true;
}

bool TFileLockList::Unlock(int64_t Offset, int64_t /*LockLength*/) {
  std::lock_guard guard(FLockSection);
  return FLocksList.RemoveAt(Offset);
}

bool TFileLockList::CoversRun(int64_t Offset, int64_t LockLength) const {
  std::lock_guard guard(FLockSection);
  return FLocksList.Covers(Offset, LockLength);
}

bool TFileLockList::UnlockRun(int64_t Offset, int64_t LockLength) {
  std::lock_guard guard(FLockSection);
  return FLocksList.RemoveCover(Offset, LockLength);
}

size_t TFileLockList::Count() const {
  std::lock_guard guard(FLockSection);
  return FLocksList.Count();
}

void TFileLockList::Clear() {
  std::lock_guard guard(FLockSection);
  FLocksList.Clear();
}

bool TFileLockList::RangeAt(int64_t Offset, TFileLockEntry& Entry) const {
  std::lock_guard guard(FLockSection);
  int64_t length = 0;
  if (!FLocksList.LengthAt(Offset, length)) return false;
  Entry = TFileLockEntry{Offset, Offset + (length - 1), length};
  return true;
}

}  // namespace zeltim
