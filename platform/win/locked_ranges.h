// A set of locked byte ranges that never overlap, where a run of bytes locked at once is kept
// as one range yet unlocks byte by byte. Both the per-handle locks of the file layer and the
// engine's in-process lock list keep their ranges in it; neither takes a lock of its own here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace zplat {

// Every answer treats each byte of a run as a one-byte range of its own: it is found, counted,
// removed and covered as such. Only the storage differs, one map node for the whole run, so
// that a run of thousands of bytes costs one insertion and one erasure. Offsets are signed
// 64-bit; callers make sure that Offset + Length - 1 does not overflow when adding.
class TLockedRanges {
 public:
  // Whether any byte from Offset to Finish (inclusive) is locked.
  bool Overlaps(int64_t Offset, int64_t Finish) const;
  // Adds bytes Offset to Finish, which the caller has checked are free: one range, unlocked
  // only as a whole, or (ByteWise) a run of one-byte ranges.
  void Add(int64_t Offset, int64_t Finish, bool ByteWise);
  // The length of the range that starts at Offset: a whole range's, or 1 for a byte of a run.
  bool LengthAt(int64_t Offset, int64_t& Length) const;
  // Removes the range that starts at Offset; false when none does.
  bool RemoveAt(int64_t Offset);
  // Whether ranges from Offset on cover exactly Length bytes, one after another with no gap
  // and none reaching past the end; and their removal (removing nothing when they do not).
  bool Covers(int64_t Offset, int64_t Length) const;
  bool RemoveCover(int64_t Offset, int64_t Length);
  // True when a range starts at Offset; Index is the number of ranges that start before it.
  // Linear in the ranges before Offset.
  bool IndexOf(int64_t Offset, size_t& Index) const;

  size_t Count() const { return FCount; }
  void Clear();

 private:
  struct TRange {
    int64_t Start = 0;
    bool ByteWise = false;
  };
  // Keyed by each range's last byte: records locked one after another in ascending number
  // lock descending offsets, and each such byte then only moves the start of the run it
  // joins, which is no key.
  using TRanges = std::map<int64_t, TRange>;

  // The number of one-byte or whole ranges a stored range stands for.
  static size_t RangeCount(const TRanges::value_type& Range);
  // Moves a range's last byte to NewFinish, reusing its node; nothing may lie in between.
  void MoveFinish(TRanges::iterator Range, int64_t NewFinish);

  TRanges FRanges;
  size_t FCount = 0;
};

}  // namespace zplat
