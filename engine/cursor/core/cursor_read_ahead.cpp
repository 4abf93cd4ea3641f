// How many records the record cache reads in one go for this cursor: the run of records the
// cursor is about to visit from its current one, never fewer than its read-ahead setting.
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
  if (FIsOpen && Count > 1) {
    if (IsPhysicalNavigation()) {
      if (FCurRecordNumber >= 1)
        count = CountBitmapRun(FFilterBitmap, FCurRecordNumber, Count, forward);
    } else if (FCurrentPage != nullptr && FCurrentPage->NumberOfKeys() > 0 && FCurKeyCounter >= 1) {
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
