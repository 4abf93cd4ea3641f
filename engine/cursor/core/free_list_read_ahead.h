// The read-ahead of a cursor's appends that take their records from the free list. The list
// is linked through the freed records themselves, so each append must read the head to learn
// the next one; a list that runs through the file in order (records freed by a walk, say)
// would otherwise cost one read per append once the cache no longer holds them. When the
// head lies close past the one taken before, the list is taken to go on that way, and a miss
// reads a run of records in that direction, twice as long after each miss that continues it.
// Only which records are read in one go changes: the list, the records handed out and every
// byte written stay as they were.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/storage/cache/buffer_cursor.h"

namespace zeltim {

class TFreeListReadAhead {
 public:
  // The direction in which to read ahead from Head, the head about to be taken: the way from
  // the head taken last when it is at most MaxGap records on; none otherwise. A change of
  // direction, or none, starts the runs again from their shortest.
  uint8_t DirectionTo(int32_t Head, int32_t MaxGap) {
    uint8_t direction = READ_AHEAD_NONE;
    if (FLastHead > 0 && Head > FLastHead && Head - FLastHead <= MaxGap) {
      direction = READ_AHEAD_FORWARD;
    } else if (FLastHead > 0 && Head < FLastHead && FLastHead - Head <= MaxGap) {
      direction = READ_AHEAD_BACKWARD;
    }
    if (direction != FDirection || direction == READ_AHEAD_NONE) FWindow = 0;
    FDirection = direction;
    return direction;
  }

  // The records a miss on the head reads, at most Count: twice the last run, at least two.
  int32_t NextRun(int32_t Count) {
    FWindow = std::max(1, std::min(Count, std::max(2, FWindow * 2)));
    return FWindow;
  }

  // Head was taken from the list.
  void Taken(int32_t Head) { FLastHead = Head; }

  // While true, a miss of the cursor's asks NextRun for its run.
  bool Fetching() const { return FFetching; }
  void SetFetching(bool Value) { FFetching = Value; }

 private:
  int32_t FLastHead = 0;
  uint8_t FDirection = READ_AHEAD_NONE;
  int32_t FWindow = 0;
  bool FFetching = false;
};

}  // namespace zeltim
