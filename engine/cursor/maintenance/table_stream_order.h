// The physical order a mode-2 stream is written and applied in: every record by its number,
// whatever index, range or filters the cursor has, which come back afterwards.
#pragma once

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/index/index_header.h"

namespace zeltim {

class TDataCursor::TStreamOrderScope {
 public:
  explicit TStreamOrderScope(TDataCursor& Cursor)
      : FCursor(Cursor),
        FIndexPos(Cursor.FIndexPos),
        FBeginBuffer(Cursor.FBeginBuffer),
        FEndBuffer(Cursor.FEndBuffer),
        FRangeInEffect(Cursor.FRangeInEffect),
        FFiltersInEffect(Cursor.FFiltersInEffect) {
    if (FIndexPos != PHYSICAL_INDEX_POS) Cursor.SelectIndexPos(PHYSICAL_INDEX_POS);
    Cursor.ClearRange();
    Cursor.FFiltersInEffect = true;
    Cursor.RefreshRangeAndFilters();
  }
  // Restores also after a failure; a failure of the restore itself is not reported, since
  // the failure that ended the work matters more and the next refresh repeats it.
  ~TStreamOrderScope() {
    try {
      if (FCursor.FIndexPos != FIndexPos) FCursor.SelectIndexPos(FIndexPos);
      FCursor.FBeginBuffer = FBeginBuffer;
      FCursor.FEndBuffer = FEndBuffer;
      FCursor.FRangeInEffect = FRangeInEffect;
      FCursor.FFiltersInEffect = FFiltersInEffect;
      FCursor.RefreshRangeAndFilters();
    } catch (...) {
    }
  }
  TStreamOrderScope(const TStreamOrderScope&) = delete;
  TStreamOrderScope& operator=(const TStreamOrderScope&) = delete;

 private:
  TDataCursor& FCursor;
  uint8_t FIndexPos;
  TKeyBuffer FBeginBuffer;
  TKeyBuffer FEndBuffer;
  bool FRangeInEffect;
  bool FFiltersInEffect;
};

}  // namespace zeltim
