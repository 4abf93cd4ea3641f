// Filters evaluated into record bitmaps: the start set of each filter (all records, the range,
// or the bitmaps of the filters ahead of it), the combined bitmap the cursor shows, and the
// sorted key list kept when very few records pass. The record scan is
// core/filter_record_scan.cpp, the evaluation of a tree core/filter_bitmap_build.cpp.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/cursor_navigation_tree.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/filter_key_entry.h"
#include "engine/cursor/core/scanned_record.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

// Seeds the filter's own bitmap with its candidates, then lets Update narrow it. The context tells
// Update what the seed means: eoNOTDEFINED for all records, eoAND for a set outside which nothing
// need be read. An inactive filter or an empty table leaves the bitmap as it was.
void TDataCursor::UpdateFilterBitmap(TFilter& Filter) {
  if (!Filter.IsActive()) return;
  const int32_t used = PhysicalRecordsUsed();
  if (used <= 0) return;
  FFilterBitmap.SetBitCount(used);
  TDataBitmap& bitmap = Filter.FilterBitmap();
  TExpOperator context = eoNOTDEFINED;
  try {
    if (FRangeInEffect && !IsPhysicalNavigation()) {
      BuildRangeBitmap();
      bitmap.Assign(FRangeBitmap);
      bitmap.WriteBitCount(used);
      context = eoAND;
    } else {
      bitmap.SetBitCount(used);
      bitmap.SetBits();
    }
    // A filter answered fully from indexes gains nothing from a smaller seed, so only the others
    // start from earlier results. With active filters A and B ahead of C, C tests just the records
    // in both A and B.
    if (Filter.OptimizeLevel() != olFull && Filter.UseExistingBitmaps()) {
      bool allSet = context != eoAND;
      for (TFilter* earlier : FFilters) {
        // Only filters ahead in the list count, so their bitmaps must be up to date before this
        // one is evaluated.
        if (earlier == &Filter) break;
        if (!earlier->IsActive()) continue;
        // The first earlier bitmap replaces the all-ones seed. After a range seed allSet is
        // already false, so that bitmap is ANDed and the range is kept.
        if (allSet) {
          bitmap.Assign(earlier->FilterBitmap());
          bitmap.WriteBitCount(used);
          allSet = false;
        } else {
          bitmap.AndBits(earlier->FilterBitmap());
        }
        context = eoAND;
      }
    }
    Filter.Update(context);
  } catch (...) {
    // Nothing the failed evaluation left may show as passing.
    bitmap.SetBitCount(used);
    bitmap.ClearBits();
    throw;
  }
}

// Runs in list order because a later filter may seed itself from the bitmaps of earlier ones. The
// combined set is not formed here; CombineFilterBitmaps must follow.
void TDataCursor::UpdateAllFilterBitmaps() {
  if (!FFiltersInEffect || PhysicalRecordsUsed() <= 0) return;
  FFilterBitmap.SetBitCount(PhysicalRecordsUsed());
  for (TFilter* filter : FFilters) UpdateFilterBitmap(*filter);
}

// Clearing comes before the early return, so without a usable range the bitmap ends up empty.
void TDataCursor::BuildRangeBitmap() {
  const int32_t used = PhysicalRecordsUsed();
  FRangeBitmap.SetBitCount(used);
  FRangeBitmap.ClearBits();
  if (used <= 0 || !FRangeInEffect || IsPhysicalNavigation()) return;
  MarkKeyRange(FBeginBuffer.data(), FEndBuffer.data(), FRangeBitmap);
}

// Intersects the range with every active filter: range records 2, 5, 7 and filter records 5, 7, 9
// give 5, 7 and a count of 2. FRangeBitmap is taken as last built, so it must be current on entry.
void TDataCursor::CombineFilterBitmaps() {
  if (!FFiltersInEffect) return;
  const int32_t used = PhysicalRecordsUsed();
  if (used <= 0) {
    FFilterBitmap.SetBitCount(0);
    FFilterRecordCount = 0;
    return;
  }
  const bool range = FRangeInEffect && !IsPhysicalNavigation();
  // The first set is copied, not ANDed, as FFilterBitmap still holds the previous result and would
  // wrongly keep its exclusions.
  bool first = true;
  if (range) {
    FFilterBitmap.Assign(FRangeBitmap);
    FFilterBitmap.WriteBitCount(used);
    first = false;
  }
  for (TFilter* filter : FFilters) {
    if (!filter->IsActive()) continue;
    if (first) {
      FFilterBitmap.Assign(filter->FilterBitmap());
      FFilterBitmap.WriteBitCount(used);
      first = false;
    } else {
      FFilterBitmap.AndBits(filter->FilterBitmap());
    }
  }
  if (first) {
    // No filter is active (physical order): every record used is in the set and the live
    // ones are counted; navigation passes the deleted ones by their status.
    FFilterBitmap.SetBitCount(used);
    FFilterBitmap.SetBits();
    FFilterRecordCount = TotalRecordCount();
    return;
  }
  FFilterRecordCount = FFilterBitmap.TotalBitsSet();
  if (range) FFilterRecordCount = std::min(FFilterRecordCount, TotalRecordCount());
}

void TDataCursor::BuildFilterKeys() {
  if (!FFiltersInEffect) return;
  // Cleared before any early return, so keys of an older record set never outlive it.
  FFilterKeys.clear();
  const int32_t used = PhysicalRecordsUsed();
  if (IsPhysicalNavigation() || FRangeInEffect || used <= 0 || FFilterRecordCount <= 0) return;
  // 50 passing records of 10000 used give 0.5 percent; a share equal to the threshold still builds
  // the list.
  const double percent = static_cast<double>(FFilterRecordCount) / used * 100.0;
  if (percent > GetDataEngine()->FilterIndexThreshhold()) return;
  // The keys are valid only for the index they were built from, so its position is kept with them.
  FFilterKeyIndexPos = FIndexPos;
  TReadLockRelease release(*this);
  TScannedRecord record(*this);
  int32_t number = 0;
  // NextBitSet itself advances number; the loop has no increment.
  while (FFilterBitmap.NextBitSet(number)) {
    TRecord* fetched = record.Fetch(number);
    if (fetched == nullptr) continue;
    // The key entry is made from the fetched buffer, so it must come before Release.
    FFilterKeys.push_back(FilterKeyEntry(*this, fetched->Buffer()));
    record.Release();
  }
  // Entries with equal keys stay in the order the bitmap gave them.
  std::stable_sort(FFilterKeys.begin(), FFilterKeys.end(),
                   [this](const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
                     return CompareKeys(*this, A.data(), B.data(), FKeySize) < 0;
                   });
}

}  // namespace zeltim
