// How many records the record cache reads in one go for this cursor, at most the count the
// cache asks for: the run of records the cursor is about to visit from its current one, or
// the run of the free list while an append fetches its head; never fewer than its read-ahead
// setting. How long a run to ask for is the cache's choice (read_ahead_window.h).
#include <algorithm>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// Records of Bitmap from Current (the first of the run) towards Forward, at most Count; a
// gap of records outside the bitmap is crossed while it is at most Count / 4 + 2 long, and
// only the records in the bitmap count.
int32_t CountBitmapRun(const TDataBitmap& Bitmap, int32_t Current, int32_t Count, bool Forward) {
  const int32_t maxGap = Count / 4 + 2;
  int32_t count = 1;
  int32_t last = Current;
  while (count < Count) {
    int32_t next = last;
    const bool found = Forward ? Bitmap.NextBitSet(next) : Bitmap.PriorBitSet(next);
    if (!found) break;
    const int64_t gap = (Forward ? int64_t{next} - last : int64_t{last} - next) - 1;
    if (gap > maxGap) break;
    ++count;
    last = next;
  }
  return count;
}

}  // namespace

int32_t TDataCursor::CountReadAheadRecords(int32_t Count, uint8_t Direction) {
  const bool forward = Direction != READ_AHEAD_BACKWARD;
  int32_t count = 1;
  if (FFreeListReadAhead.Fetching()) {
    // The head of the free list is read, not the cursor's record: the list is taken to run on
    // in the direction the fetch gave, for as many records as the cache asks.
    count = Count;
  } else if (FIsOpen && Count > 1) {
    if (IsPhysicalNavigation()) {
      if (FCurRecordNumber >= 1)
        count = CountBitmapRun(FFilterBitmap, FCurRecordNumber, Count, forward);
    } else if (FCurrentPage != nullptr && FCurrentPage->NumberOfKeys() > 0 && FCurKeyCounter >= 1 &&
               FCurKeyCounter <= FCurrentPage->NumberOfKeys()) {
      TIndexTree tree(*this, *FDataTable, this);
      count = tree.CountSequentialRecordNumbers(*FCurrentPage, Count, FCurKeyCounter, forward);
    }
  }
  count = std::max({count, FReadAheadRecords, 1});
  ++FTotalReadAheads;
  FTotalSizeReadAheads += count;
  return count;
}

}  // namespace zeltim
