// What saving and loading a table stream share on the cursor: the physical order a mode-2
// stream is written and applied in (every record by its number, whatever index, range or
// filters the cursor has, which come back afterwards) and the progress reports.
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

// Reports PercentDone when it has moved on by the session's step since the last report.
class TStreamProgress {
 public:
  explicit TStreamProgress(TDataCursor& Cursor)
      : FCursor(Cursor), FStep(Cursor.ProgressPercent()) {}
  void Report(int64_t Done, int64_t Total) {
    if (Total <= 0) return;
    const auto percent = static_cast<int32_t>(Done * 100 / Total);
    if (percent >= FLast + FStep && percent != FLast) {
      FLast = percent;
      FCursor.DoProgress(static_cast<uint16_t>(percent));
    }
  }
  void Finish() {
    if (FLast != 100) FCursor.DoProgress(100);
  }

 private:
  TDataCursor& FCursor;
  int32_t FStep;
  int32_t FLast = 0;
};

}  // namespace zeltim
