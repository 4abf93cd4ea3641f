// Locked byte ranges kept the plain way, one map entry per range and one per byte of a run:
// the reference that the lock lists of the engine and of the file layer are checked against.
// Offsets in the tests stay small, so no sum here can overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

namespace zeltim::test {

class TByteMapLocks {
 public:
  // Adds the range (Run: one range per byte) unless it overlaps; the caller checks lengths.
  bool Lock(int64_t Offset, int64_t Length, bool Run) {
    const int64_t finish = Offset + Length - 1;
    const auto next = FRanges.lower_bound(Offset);
    if ((next != FRanges.end() && next->first <= finish) ||
        (next != FRanges.begin() && std::prev(next)->second >= Offset)) {
      return false;
    }
    if (!Run) {
      FRanges[Offset] = finish;
    } else {
      for (int64_t byte = Offset; byte <= finish; ++byte) FRanges[byte] = byte;
    }
    return true;
  }
  bool Unlock(int64_t Offset) { return FRanges.erase(Offset) > 0; }
  bool CoversRun(int64_t Offset, int64_t Length) const {
    int64_t covered = Offset;
    for (auto range = FRanges.find(Offset);
         range != FRanges.end() && range->first == covered && covered - Offset < Length; ++range) {
      covered = range->second + 1;
    }
    return Length > 0 && covered - Offset == Length;
  }
  // The lengths up to Longest that CoversRun accepts from Offset.
  std::vector<int64_t> CoveredLengths(int64_t Offset, int64_t Longest) const {
    std::vector<int64_t> lengths;
    for (int64_t length = 1; length <= Longest; ++length) {
      if (CoversRun(Offset, length)) lengths.push_back(length);
    }
    return lengths;
  }
  bool UnlockRun(int64_t Offset, int64_t Length) {
    if (!CoversRun(Offset, Length)) return false;
    FRanges.erase(FRanges.find(Offset), FRanges.lower_bound(Offset + Length));
    return true;
  }
  bool FindLock(int64_t Offset, size_t& Index) const {
    const auto found = FRanges.lower_bound(Offset);
    Index = static_cast<size_t>(std::distance(FRanges.begin(), found));
    return found != FRanges.end() && found->first == Offset;
  }
  // The length of the range that starts at Offset.
  bool LengthAt(int64_t Offset, int64_t& Length) const {
    const auto found = FRanges.find(Offset);
    if (found == FRanges.end()) return false;
    Length = found->second - Offset + 1;
    return true;
  }
  // Whether any range holds byte Offset.
  bool Holds(int64_t Offset) const {
    const auto after = FRanges.upper_bound(Offset);
    return after != FRanges.begin() && std::prev(after)->second >= Offset;
  }
  size_t Count() const { return FRanges.size(); }
  void Clear() { FRanges.clear(); }

 private:
  std::map<int64_t, int64_t> FRanges;  // start -> finish
};

}  // namespace zeltim::test
