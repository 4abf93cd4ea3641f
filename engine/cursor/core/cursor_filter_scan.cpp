// Filters evaluated into record bitmaps: the start set of each filter (all records, the range,
// or the bitmaps of the filters ahead of it), the record scan that tests a tree or callback
// record by record, the field callback that loads a record's values into a tree, the
// combined bitmap the cursor shows, and the sorted key list kept when very few records pass.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/core/cursor_navigation_tree.h"
#include "engine/cursor/core/data_cursor.h"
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

namespace {

// A record of the table's cache, fetched for one test and given back on every way out.
class TScannedRecord {
 public:
  explicit TScannedRecord(TDataCursor& Cursor) : FCursor(Cursor) {}
  ~TScannedRecord() { Release(); }
  TScannedRecord(const TScannedRecord&) = delete;
  TScannedRecord& operator=(const TScannedRecord&) = delete;

  // A fetch that finds the table changed reads once more.
  TRecord* Fetch(int32_t RecordNum) {
    Release();
    if (!FCursor.FetchRecordBuffer(RecordNum, false, 0, false, FRecord)) {
      FCursor.FetchRecordBuffer(RecordNum, false, 0, false, FRecord);
    }
    return FRecord;
  }
  void Release() {
    if (FRecord != nullptr) FCursor.ReleaseRecordBuffer(FRecord);
    FRecord = nullptr;
  }

 private:
  TDataCursor& FCursor;
  TRecord* FRecord = nullptr;
};

// Closes a BLOB value the field callback opened, also when reading it fails.
class TFilterBlobGuard {
 public:
  TFilterBlobGuard(TBlobValues& Blobs, uint16_t FieldNum, uint8_t* RecordBuffer)
      : FBlobs(Blobs), FFieldNum(FieldNum), FRecordBuffer(RecordBuffer) {}
  ~TFilterBlobGuard() {
    try {
      FBlobs.FreeBlob(FFieldNum, FRecordBuffer, true, true);
    } catch (...) {
      // The read's own failure is the one to report; the value was only read.
    }
  }
  TFilterBlobGuard(const TFilterBlobGuard&) = delete;
  TFilterBlobGuard& operator=(const TFilterBlobGuard&) = delete;

 private:
  TBlobValues& FBlobs;
  uint16_t FFieldNum;
  uint8_t* FRecordBuffer;
};

bool IsVanishedRecord(const std::exception& E) {
  const auto* engine = dynamic_cast<const EZELTIMEngineError*>(&E);
  return engine != nullptr && engine->ErrorCode() == ZELTIM_KEYORRECDELETED;
}

}  // namespace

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
    if (Filter.OptimizeLevel() != olFull && Filter.UseExistingBitmaps()) {
      bool allSet = context != eoAND;
      for (TFilter* earlier : FFilters) {
        if (earlier == &Filter) break;
        if (!earlier->IsActive()) continue;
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

void TDataCursor::UpdateAllFilterBitmaps() {
  if (!FFiltersInEffect || PhysicalRecordsUsed() <= 0) return;
  FFilterBitmap.SetBitCount(PhysicalRecordsUsed());
  for (TFilter* filter : FFilters) UpdateFilterBitmap(*filter);
}

void TDataCursor::BuildRangeBitmap() {
  const int32_t used = PhysicalRecordsUsed();
  FRangeBitmap.SetBitCount(used);
  FRangeBitmap.ClearBits();
  if (used <= 0 || !FRangeInEffect || IsPhysicalNavigation()) return;
  MarkKeyRange(FBeginBuffer.data(), FEndBuffer.data(), FRangeBitmap);
}

void TDataCursor::ScanRecordsIntoBitmap(TDataBitmap& Bitmap, TExpToken* Node,
                                        pFilterFunction Callback, void* ClientData,
                                        TExpOperator UpperOperator) {
  if (Bitmap.BitCount() <= 0) return;
  // Every record is a candidate unless the bitmap holds the candidates already.
  if (UpperOperator != eoAND) Bitmap.SetBits();
  TScannedRecord record(*this);
  int32_t number = 0;
  while (Bitmap.NextBitSet(number)) {
    TRecord* fetched = record.Fetch(number);
    if (fetched == nullptr || fetched->Status() == RECORD_FREE) {
      Bitmap.ClearBit(number);
      continue;
    }
    try {
      EvaluateRecordForBitmap(fetched->Buffer(), number, Callback, ClientData, Node, Bitmap);
    } catch (const std::exception& E) {
      // A record that vanished while it was tested simply does not pass.
      if (!IsVanishedRecord(E)) throw;
      Bitmap.ClearBit(number);
    }
    record.Release();
  }
}

void TDataCursor::RemoveDeletedFromBitmap(TDataBitmap& Bitmap) {
  TScannedRecord record(*this);
  int32_t number = 0;
  while (Bitmap.NextBitSet(number)) {
    TRecord* fetched = record.Fetch(number);
    if (fetched == nullptr || fetched->Status() == RECORD_FREE) Bitmap.ClearBit(number);
    record.Release();
  }
}

bool TDataCursor::EvaluateRecordForBitmap(const uint8_t* RecordBuffer, int32_t RecordNum,
                                          pFilterFunction Callback, void* ClientData,
                                          TExpToken* Node, TDataBitmap& Bitmap) {
  bool passes = false;
  if (Callback != nullptr) {
    passes = Callback(ClientData, this, FRecordSize, RecordBuffer, RecordNum);
  } else if (Node != nullptr) {
    EvaluateExpression(*Node, RecordBuffer, this, &TDataCursor::EvaluateFieldToken, FLocaleID);
    passes = FilterResultPasses(*Node);
  }
  if (!passes) Bitmap.ClearBit(RecordNum);
  return passes;
}

bool TDataCursor::EvaluateFieldToken(void* ClientData, const void* RecordData,
                                     TExpToken* FieldToken) {
  auto* cursor = static_cast<TDataCursor*>(ClientData);
  if (FieldToken->DataSource() == nullptr) FieldToken->SetDataSource(cursor);
  const auto* record = static_cast<const uint8_t*>(RecordData);
  const uint16_t number = FieldToken->FieldNumber();
  TFieldDefinition* field = cursor->GetPhysicalFieldDefinitionByNumber(number);
  if (field == nullptr || record == nullptr) {
    FieldToken->SetIsNull(true);
    return true;
  }
  bool isBlank = true;
  if (field->DataType == dtBlob) {
    const bool memo = field->SubType == stMemo;
    cursor->GetPhysicalField(number, record, nullptr, isBlank);
    if (isBlank) {
      FieldToken->SetDataSize(memo ? 1 : 0);
      if (memo) FieldToken->Value()[0] = 0;
    } else {
      // Opening puts a handle into the field and closing puts the reference back, so the
      // buffer ends as it was.
      auto* buffer = const_cast<uint8_t*>(record);
      TBlobValues blobs(*cursor);
      int32_t size = 0;
      blobs.OpenBlob(number, buffer, BLOB_OPEN_READ, true, true, size);
      TFilterBlobGuard open(blobs, number, buffer);
      FieldToken->SetDataSize(size + (memo ? 1 : 0));
      int32_t actual = 0;
      if (size > 0) blobs.GetBlob(number, buffer, 0, FieldToken->Value(), size, actual, true);
      if (memo) FieldToken->Value()[actual] = 0;
    }
  } else if (field->DataType == dtString) {
    std::vector<char> text(size_t{field->DataSize} + 1, 0);
    cursor->GetPhysicalField(number, record, text.data(), isBlank);
    const size_t length = strnlen(text.data(), field->DataSize);
    FieldToken->SetDataSize(static_cast<int32_t>(length + 1));
    std::memcpy(FieldToken->Value(), text.data(), length);
    FieldToken->Value()[length] = 0;
  } else {
    if (FieldToken->DataSize() < field->DataSize) FieldToken->SetDataSize(field->DataSize);
    cursor->GetPhysicalField(number, record, FieldToken->Value(), isBlank);
  }
  FieldToken->SetIsNull(isBlank);
  return true;
}

void TDataCursor::CombineFilterBitmaps() {
  if (!FFiltersInEffect) return;
  const int32_t used = PhysicalRecordsUsed();
  if (used <= 0) {
    FFilterBitmap.SetBitCount(0);
    FFilterRecordCount = 0;
    return;
  }
  const bool range = FRangeInEffect && !IsPhysicalNavigation();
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
  FFilterKeys.clear();
  const int32_t used = PhysicalRecordsUsed();
  if (IsPhysicalNavigation() || FRangeInEffect || used <= 0 || FFilterRecordCount <= 0) return;
  const double percent = static_cast<double>(FFilterRecordCount) / used * 100.0;
  if (percent > GetDataEngine()->FilterIndexThreshhold()) return;
  FFilterKeyIndexPos = FIndexPos;
  TScannedRecord record(*this);
  int32_t number = 0;
  while (FFilterBitmap.NextBitSet(number)) {
    TRecord* fetched = record.Fetch(number);
    if (fetched == nullptr) continue;
    std::vector<uint8_t> key(MAX_KEY_BUFFER_SIZE, 0);
    GetKeyValues(fetched->Buffer(), key.data());
    FFilterKeys.push_back(std::move(key));
    record.Release();
  }
  std::stable_sort(FFilterKeys.begin(), FFilterKeys.end(),
                   [this](const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
                     return CompareKeys(*this, A.data(), B.data(), FKeySize) < 0;
                   });
}

}  // namespace zeltim
