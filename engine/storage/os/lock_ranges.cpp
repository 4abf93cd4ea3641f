#include "engine/storage/os/lock_ranges.h"

#include <cerrno>
#include <iterator>
#include <limits>

namespace zeltim {

bool TFileLockList::FindLock(int64_t Offset, size_t& Index) const {
  std::lock_guard guard(FLockSection);
  const auto found = FLocksList.lower_bound(Offset);
  Index = static_cast<size_t>(std::distance(FLocksList.begin(), found));
  return found != FLocksList.end() && found->first == Offset;
}

bool TFileLockList::Lock(int64_t Offset, int64_t LockLength) {
  // A range reaching past the largest offset cannot be represented; refuse it rather than
  // let Finish wrap around.
  if (LockLength < 1 || Offset > std::numeric_limits<int64_t>::max() - (LockLength - 1)) {
    errno = EINVAL;
    return false;
  }
  const int64_t finish = Offset + (LockLength - 1);

  std::lock_guard guard(FLockSection);
  const auto next = FLocksList.lower_bound(Offset);
  // An overlap is a conflict like one with another process, and is told as such.
  if ((next != FLocksList.end() && next->second.Start <= finish) ||
      (next != FLocksList.begin() && std::prev(next)->second.Finish >= Offset)) {
    errno = EAGAIN;
    return false;
  }
  FLocksList.emplace_hint(next, Offset, TFileLockEntry{Offset, finish, LockLength});
  return true;
}

bool TFileLockList::LockRun(int64_t Offset, int64_t LockLength) {
  if (LockLength < 1 || Offset > std::numeric_limits<int64_t>::max() - (LockLength - 1)) {
    errno = EINVAL;
    return false;
  }
  const int64_t finish = Offset + (LockLength - 1);

  std::lock_guard guard(FLockSection);
  auto next = FLocksList.lower_bound(Offset);
  if ((next != FLocksList.end() && next->second.Start <= finish) ||
      (next != FLocksList.begin() && std::prev(next)->second.Finish >= Offset)) {
    errno = EAGAIN;
    return false;
  }
  for (int64_t start = finish; start >= Offset; --start) {
    next = FLocksList.emplace_hint(next, start, TFileLockEntry{start, start, 1});
  }
  return true;
}

bool TFileLockList::Unlock(int64_t Offset, int64_t /*LockLength*/) {
  std::lock_guard guard(FLockSection);
  return FLocksList.erase(Offset) > 0;
}

bool TFileLockList::CoversRun(int64_t Offset, int64_t LockLength) const {
  std::lock_guard guard(FLockSection);
  int64_t covered = Offset;
  for (auto range = FLocksList.find(Offset);
       range != FLocksList.end() && range->first == covered && covered - Offset < LockLength;
       ++range) {
    covered = range->second.Finish + 1;
  }
  return LockLength > 0 && covered - Offset == LockLength;
}

bool TFileLockList::UnlockRun(int64_t Offset, int64_t LockLength) {
  std::lock_guard guard(FLockSection);
  if (!CoversRun(Offset, LockLength)) return false;
  FLocksList.erase(FLocksList.find(Offset), FLocksList.lower_bound(Offset + LockLength));
  return true;
}

size_t TFileLockList::Count() const {
  std::lock_guard guard(FLockSection);
  return FLocksList.size();
}

void TFileLockList::Clear() {
  std::lock_guard guard(FLockSection);
  FLocksList.clear();
}

bool TFileLockList::RangeAt(int64_t Offset, TFileLockEntry& Entry) const {
  std::lock_guard guard(FLockSection);
  const auto found = FLocksList.find(Offset);
  if (found == FLocksList.end()) return false;
  Entry = found->second;
  return true;
}

}  // namespace zeltim
