// The read-ahead of a cursor's appends that take their records from the free list. The list
// is linked through the freed records themselves, so each append must read the head to learn
// the next one; a list that runs through the file in order (records freed by a walk, say)
// would otherwise cost one read per append once the cache no longer holds them. When the
// head lies close past the one taken before, the list is taken to go on that way, and a miss
// reads a run of records in that direction, as long as the cache's window for the list asks
// (twice as long after each miss that continues it). Only which records are read in one go
// changes: the list, the records handed out and every byte written stay as they were.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/storage/cache/buffer_cursor.h"
#include "engine/storage/cache/read_ahead_window.h"

namespace zeltim {

class TFreeListReadAhead {
 public:
  // The direction in which to read ahead from Head, the head about to be taken: the way from
  // the head taken last when it is at most MaxGap records on; none otherwise.
  uint8_t DirectionTo(int32_t Head, int32_t MaxGap) const {
    if (FLastHead > 0 && Head > FLastHead && Head - FLastHead <= MaxGap) return READ_AHEAD_FORWARD;
    if (FLastHead > 0 && Head < FLastHead && FLastHead - Head <= MaxGap) return READ_AHEAD_BACKWARD;
    return READ_AHEAD_NONE;
  }

  // Head was taken from the list.
  void Taken(int32_t Head) { FLastHead = Head; }

  // While true, a miss of the cursor's reads along the list, in runs the cache chooses with
  // Window, kept apart from the runs of the cursor's walks.
  bool Fetching() const { return FFetching; }
  void SetFetching(bool Value) { FFetching = Value; }
  TReadAheadWindow& Window() { return FWindow; }

 private:
  int32_t FLastHead = 0;
  TReadAheadWindow FWindow;
  bool FFetching = false;
};

}  // namespace zeltim
