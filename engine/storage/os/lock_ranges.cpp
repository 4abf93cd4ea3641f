#include "engine/storage/os/lock_ranges.h"

#include <limits>

namespace zeltim {

bool TFileLockList::FindLock(int64_t Offset, size_t& Index) const {
  std::lock_guard guard(FLockSection);
  size_t low = 0;
  size_t high = FLocksList.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const int64_t start = FLocksList[middle].Start;
    if (start < Offset) {
      low = middle + 1;
    } else if (start > Offset) {
      high = middle;
    } else {
      Index = middle;
      return true;
    }
  }
  Index = low;
  return false;
}

bool TFileLockList::Lock(int64_t Offset, int64_t LockLength) {
  if (LockLength < 1) return false;
  // A range reaching past the largest offset cannot be represented; refuse it rather than
  // let Finish wrap around.
  if (Offset > std::numeric_limits<int64_t>::max() - (LockLength - 1)) return false;
  const int64_t finish = Offset + (LockLength - 1);

  std::lock_guard guard(FLockSection);
  size_t index = 0;
  if (FindLock(Offset, index)) return false;
  if (index > 0 && FLocksList[index - 1].Finish >= Offset) return false;
  if (index < FLocksList.size() && FLocksList[index].Start <= finish) return false;
  if (FLocksList.capacity() == 0) FLocksList.reserve(INITIAL_LOCK_CAPACITY);
  FLocksList.insert(FLocksList.begin() + static_cast<std::ptrdiff_t>(index),
                    TFileLockEntry{Offset, finish, LockLength});
  return true;
}

bool TFileLockList::Unlock(int64_t Offset, int64_t /*LockLength*/) {
  std::lock_guard guard(FLockSection);
  size_t index = 0;
  if (!FindLock(Offset, index)) return false;
  FLocksList.erase(FLocksList.begin() + static_cast<std::ptrdiff_t>(index));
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
  size_t index = 0;
  if (!FindLock(Offset, index)) return false;
  Entry = FLocksList[index];
  return true;
}

}  // namespace zeltim
