// The record set kept true after this cursor appended, changed or deleted one record: that
// record's bits in the range and filter bitmaps and its entry in the sorted filter-key list
// corrected without evaluating any other record. Changes of other cursors reach the bitmaps
// only through a refresh.
#include <algorithm>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/filter_key_entry.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/record_buffer.h"

namespace zeltim {

void TDataCursor::RefreshRangeAndFilterUpdate(bool /*RecordUpdated*/, const uint8_t* RecordBuffer,
                                              const uint8_t* OldRecordBuffer) {
  CalcRangeSequenceNumbers();
  if (!FFiltersInEffect) return;
  const int32_t number = FCurrentRecord->Number();
  UpdateFiltersForRecord(number, RecordBuffer);
  CombineFilterBitmaps();
  UpdateFilterKeyForRecord(number, RecordBuffer, OldRecordBuffer);
}

void TDataCursor::RefreshRangeAndFilterDelete(bool /*RecordDeleted*/, const uint8_t* RecordBuffer) {
  CalcRangeSequenceNumbers();
  if (!FFiltersInEffect) return;
  RemoveRecordFromFilters(FCurrentRecord->Number());
  CombineFilterBitmaps();
  RemoveFilterKey(RecordBuffer);
}

void TDataCursor::UpdateFiltersForRecord(int32_t RecordNum, const uint8_t* RecordBuffer) {
  const int32_t used = PhysicalRecordsUsed();
  if (!FFiltersInEffect || used <= 0) return;
  FFilterBitmap.WriteBitCount(used);
  if (FRangeInEffect && !IsPhysicalNavigation()) {
    TKeyBuffer key{};
    GetKeyValues(RecordBuffer, key.data());
    const bool inside = CompareKeys(*this, key.data(), FBeginBuffer.data(), FKeySize) >= 0 &&
                        CompareKeys(*this, key.data(), FEndBuffer.data(), FKeySize) <= 0;
    FRangeBitmap.WriteBitCount(used);
    if (inside) {
      FRangeBitmap.SetBit(RecordNum);
    } else {
      FRangeBitmap.ClearBit(RecordNum);
    }
  }
  for (TFilter* filter : FFilters) {
    if (filter->IsActive()) filter->UpdateRecord(RecordNum, RecordBuffer);
  }
}

void TDataCursor::UpdateFilterKeyForRecord(int32_t RecordNum, const uint8_t* RecordBuffer,
                                           const uint8_t* OldRecordBuffer) {
  if (!FFiltersInEffect || FFilterKeys.empty()) return;
  if (FFilterKeyIndexPos != FIndexPos) {
    // Built for another order: navigation does not use it, and keys of this order would
    // not sort with its entries.
    FFilterKeys.clear();
    return;
  }
  if (OldRecordBuffer != nullptr) RemoveFilterKey(OldRecordBuffer);
  if (PhysicalRecordsUsed() <= 0 || FFilterRecordCount <= 0 || !FFilterBitmap.BitSet(RecordNum)) {
    return;
  }
  std::vector<uint8_t> key = FilterKeyEntry(*this, RecordBuffer);
  // After the entries with an equal key, as a build in record order would have put it.
  const auto at =
      std::upper_bound(FFilterKeys.begin(), FFilterKeys.end(), key,
                       [this](const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
                         return CompareKeys(*this, A.data(), B.data(), FKeySize) < 0;
                       });
  FFilterKeys.insert(at, std::move(key));
}

void TDataCursor::RemoveRecordFromFilters(int32_t RecordNum) {
  const int32_t used = PhysicalRecordsUsed();
  if (!FFiltersInEffect || used <= 0) return;
  if (FRangeInEffect && !IsPhysicalNavigation()) FRangeBitmap.ClearBit(RecordNum);
  for (TFilter* filter : FFilters) {
    if (filter->IsActive()) filter->DeleteRecord(RecordNum);
  }
  // The combination that follows counts afresh; this keeps the count true until then.
  if (FFilterRecordCount > 0) --FFilterRecordCount;
}

void TDataCursor::RemoveFilterKey(const uint8_t* RecordBuffer) {
  if (!FFiltersInEffect || FFilterKeys.empty() || RecordBuffer == nullptr) return;
  if (FFilterKeyIndexPos != FIndexPos) {
    FFilterKeys.clear();
    return;
  }
  TKeyBuffer key{};
  GetKeyValues(RecordBuffer, key.data());
  int32_t position = 0;
  if (FindFilterKey(key.data(), position)) {
    FFilterKeys.erase(FFilterKeys.begin() + position);
  }
}

}  // namespace zeltim
