// How many records the record cache reads in one go for this cursor: the run of records the
// cursor is about to visit from its current one, as long as its scan so far warrants, or the
// run of the free list while an append fetches its head; never fewer than its read-ahead
// setting.
#include <algorithm>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// Records of Bitmap from Current (the first of the run) towards Forward, at most Count; a
// gap of records outside the bitmap is crossed while it is at most Count / 4 + 2 long.
int32_t CountBitmapRun(const TDataBitmap& Bitmap, int32_t Current, int32_t Count, bool Forward) {
  const int32_t maxGap = Count / 4 + 2;
  int32_t count = 1;
  int32_t last = Current;
  while (count < Count) {
    int32_t next = last;
    const bool found = Forward ? Bitmap.NextBitSet(next) : Bitmap.PriorBitSet(next);
    if (!found) break;
    const int32_t gap = (Forward ? next - last : last - next) - 1;
    if (gap > maxGap) break;
    // The records of the gap are read too, so they count against the run's length.
    count += gap + 1;
    last = next;
  }
  return std::min(count, Count);
}

}  // namespace

int32_t TDataCursor::CountReadAheadRecords(int32_t Count, uint8_t Direction) {
  const bool forward = Direction != READ_AHEAD_BACKWARD;
  int32_t count = 1;
  if (FFreeListReadAhead.Fetching()) {
    // The records the list is expected to run through next, whatever the cursor stands on.
    count = FFreeListReadAhead.NextRun(Count);
  } else if (FIsOpen && Count > 1) {
    const bool physical = IsPhysicalNavigation();
    const bool onKey = !physical && FCurrentPage != nullptr && FCurrentPage->NumberOfKeys() > 0 &&
                       FCurKeyCounter >= 1 && FCurKeyCounter <= FCurrentPage->NumberOfKeys();
    const int32_t start = physical ? FCurRecordNumber
                          : onKey  ? FCurrentPage->GetRecordNumber(FCurKeyCounter)
                                   : 0;
    if (start >= 1) {
      // A cursor that positions and reads a record or two pays for those alone; a scan that
      // keeps reading on past its last run reads runs twice as long each time, up to Count,
      // so that a long scan still reads in large steps. A scan reads on also after a gap
      // past the run, of the run's length plus the gap a run itself may cross: the records
      // a filter passes over and blocks that were cached already.
      const int32_t step = forward ? 1 : -1;
      const int64_t beyond = int64_t{start - FReadAheadFrom} * step;
      const int64_t pastRun = int64_t{start - FReadAheadUntil} * step;
      const bool readsOn = Direction == FReadAheadDirection && FReadAheadWindow > 0 && beyond > 0 &&
                           pastRun <= int64_t{FReadAheadWindow} + Count / 4 + 2;
      const int32_t window =
          readsOn ? static_cast<int32_t>(std::min<int64_t>(Count, int64_t{FReadAheadWindow} * 2))
                  : 1;
      if (window > 1) {
        if (physical) {
          count = CountBitmapRun(FFilterBitmap, start, window, forward);
        } else {
          TIndexTree tree(*this, *FDataTable, this);
          count = tree.CountSequentialRecordNumbers(*FCurrentPage, window, FCurKeyCounter, forward);
        }
      }
      FReadAheadDirection = Direction;
      FReadAheadWindow = window;
      FReadAheadFrom = start;
      FReadAheadUntil = start + count * step;
    }
  }
  count = std::max({count, FReadAheadRecords, 1});
  ++FTotalReadAheads;
  FTotalSizeReadAheads += count;
  return count;
}

}  // namespace zeltim
