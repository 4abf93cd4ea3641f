// How many blocks the cache asks a cursor to read ahead on a miss of the data file. A cursor
// that positions on a record and reads it pays for that record alone; a walk that keeps
// reading on past its last run asks for runs twice as long each time, up to the file's
// limit, so that a long scan still reads in large steps. The cursor answers how many of the
// asked blocks its walk will visit; the window only chooses how many to ask.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/storage/cache/buffer_cursor.h"

namespace zeltim {

class TReadAheadWindow {
 public:
  // The blocks to ask for on a miss of Block in Direction (forward or backward), at most
  // Limit: twice the last run's asked count when this miss reads on past that run in the
  // same direction, else one. A miss reads on also after a gap past the run, of the run's
  // length plus the gap a run itself may cross: records a filter passes over and blocks that
  // were cached already.
  int32_t Ask(int32_t Block, uint8_t Direction, int32_t Limit) const {
    if (Limit <= 1) return 1;
    const int64_t step = Direction == READ_AHEAD_BACKWARD ? -1 : 1;
    const int64_t beyond = (int64_t{Block} - FFrom) * step;
    const int64_t pastRun = (int64_t{Block} - FUntil) * step;
    const bool readsOn = Direction == FDirection && FAsked > 0 && beyond > 0 &&
                         pastRun <= int64_t{FAsked} + Limit / 4 + 2;
    return readsOn ? static_cast<int32_t>(std::min<int64_t>(Limit, int64_t{FAsked} * 2)) : 1;
  }

  // The miss of Block in Direction asked for Asked blocks and read Count of them from Block on.
  void Ran(int32_t Block, uint8_t Direction, int32_t Asked, int32_t Count) {
    const int32_t step = Direction == READ_AHEAD_BACKWARD ? -1 : 1;
    FDirection = Direction;
    FAsked = Asked;
    FFrom = Block;
    FUntil = Block + std::max(Count, 1) * step;
  }

 private:
  // The last run: its first block, the block just past its end in its direction, and the
  // count asked for it.
  int32_t FFrom = 0;
  int32_t FUntil = 0;
  int32_t FAsked = 0;
  uint8_t FDirection = READ_AHEAD_NONE;
};

}  // namespace zeltim
