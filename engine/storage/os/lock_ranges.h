// The in-process list of locked byte ranges of one shared file object. Memory files lock
// through it alone; disk files check it before the operating system, because every user of a
// disk file shares one operating-system handle and locks through one handle never conflict.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/win/locked_ranges.h"

namespace zeltim {

// One locked range: bytes Start to Finish (= Start + Length - 1).
struct TFileLockEntry {
  int64_t Start = 0;
  int64_t Finish = 0;
  int64_t Length = 0;
};

// Ranges sorted by Start (signed 64-bit) that never overlap. Every operation takes the
// list's own section, so the list may be used from any thread. Adding and removing a range
// take logarithmic time wherever it lies: record locks are taken at falling offsets, so a
// transaction's locks would otherwise each go in front of all the others.
class TFileLockList {
 public:
  TFileLockList() = default;
  TFileLockList(const TFileLockList&) = delete;
  TFileLockList& operator=(const TFileLockList&) = delete;

  // Adds the range unless it overlaps a locked one; true when added. A length below 1 is
  // refused: such a range covers no byte and could not be removed by its start alone.
  bool Lock(int64_t Offset, int64_t LockLength);
  // Adds LockLength one-byte ranges from Offset unless any of them overlaps a locked one, so
  // that each byte can later be removed by itself or the bytes together as a run. They are
  // kept as one stored range, so a long run costs no more than a single lock.
  bool LockRun(int64_t Offset, int64_t LockLength);
  // Removes the range that starts exactly at Offset (a byte of a run by itself); LockLength is
  // not compared.
  bool Unlock(int64_t Offset, int64_t LockLength);
  // Whether the ranges from Offset on cover exactly LockLength bytes, one after another with
  // no gap; and the removal of all of them (false, removing nothing, when they do not).
  bool CoversRun(int64_t Offset, int64_t LockLength) const;
  bool UnlockRun(int64_t Offset, int64_t LockLength);
  // True and the entry's index when a range starts at Offset; otherwise false and the index
  // where a range starting there would be inserted. Each byte of a run counts as a range, in
  // the index as in Count(). Linear in the ranges before Offset.
  bool FindLock(int64_t Offset, size_t& Index) const;

  size_t Count() const;
  void Clear();
  // The range that starts at Offset, when there is one (disk files compare its length on
  // unlocking, as the operating system does).
  bool RangeAt(int64_t Offset, TFileLockEntry& Entry) const;

 private:
  // Lock and LockRun: a whole range, or (ByteWise) a run of one-byte ranges.
  bool Add(int64_t Offset, int64_t LockLength, bool ByteWise);

  mutable std::mutex FLockSection;
  zplat::TLockedRanges FLocksList;
};

}  // namespace zeltim
