// Filters answered by reading records: the scan that tests a tree or a callback record by
// record in physical order, dropping the deleted records from a bitmap, the test of one
// record, and the field callback that loads a record's values into a tree. Long walks give
// the table read lock back regularly, so that writers of other processes are not shut out.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_restore.h"
#include "engine/cursor/core/scanned_record.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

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

// Physical order for the length of a walk over record numbers, the cursor's index, position
// and filter state back afterwards, also after an error.
class TPhysicalWalk {
 public:
  explicit TPhysicalWalk(TDataCursor& Cursor) : FRestore(Cursor) {
    Cursor.SelectIndexPos(PHYSICAL_INDEX_POS);
  }

 private:
  TIndexSlotRestore FRestore;
};

}  // namespace

void TDataCursor::ScanRecordsIntoBitmap(TDataBitmap& Bitmap, TExpToken* Node,
                                        pFilterFunction Callback, void* ClientData,
                                        TExpOperator UpperOperator) {
  if (Bitmap.BitCount() <= 0) return;
  // Under eoAND the set bits are the candidates; otherwise every record is one.
  const bool candidates = UpperOperator == eoAND;
  if (!candidates) Bitmap.SetBits();
  TPhysicalWalk order(*this);
  TReadLockPacer pacer(*this, candidates ? Bitmap.TotalBitsSet() : Bitmap.BitCount());
  TScannedRecord record(*this, !candidates);
  int32_t number = 0;
  while (Bitmap.NextBitSet(number)) {
    TRecord* fetched = record.Fetch(number);
    if (fetched == nullptr || fetched->Status() == RECORD_FREE) {
      Bitmap.ClearBit(number);
    } else {
      try {
        EvaluateRecordForBitmap(fetched->Buffer(), number, Callback, ClientData, Node, Bitmap);
      } catch (const std::exception& E) {
        // A record that vanished while it was tested simply does not pass.
        if (!IsVanishedRecord(E)) throw;
        Bitmap.ClearBit(number);
      }
    }
    record.Release();
    pacer.Visited();
  }
}

void TDataCursor::RemoveDeletedFromBitmap(TDataBitmap& Bitmap) {
  if (Bitmap.BitCount() <= 0) return;
  TPhysicalWalk order(*this);
  TReadLockPacer pacer(*this, Bitmap.TotalBitsSet());
  TScannedRecord record(*this);
  int32_t number = 0;
  while (Bitmap.NextBitSet(number)) {
    TRecord* fetched = record.Fetch(number);
    if (fetched == nullptr || fetched->Status() == RECORD_FREE) Bitmap.ClearBit(number);
    record.Release();
    pacer.Visited();
  }
}

bool TDataCursor::EvaluateRecordForBitmap(const uint8_t* RecordBuffer, int32_t RecordNum,
                                          pFilterFunction Callback, void* ClientData,
                                          TExpToken* Node, TDataBitmap& Bitmap) {
  bool passes = false;
  if (Callback != nullptr) {
    if (FHasExpressionFields) {
      // The caller sees the record as navigation shows it, computed fields included; the
      // cache's record holds only the stored fields and is never written here.
      std::vector<uint8_t> shown(FRecordSize, 0);
      const size_t stored = std::min<size_t>(FDataTable->RecordSize(), FRecordSize);
      std::copy_n(RecordBuffer, stored, shown.data());
      CalculateExpressionFields(shown.data());
      passes = Callback(ClientData, this, FRecordSize, shown.data(), RecordNum);
    } else {
      passes = Callback(ClientData, this, FRecordSize, RecordBuffer, RecordNum);
    }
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
    // The text taken from the record's bytes where they lie: a scan tests every record, and
    // a copy of the whole field on the way would cost an allocation each time.
    isBlank = !FieldHasValue(record, *field);
    const auto* text = reinterpret_cast<const char*>(FieldValue(record, *field));
    const size_t length = strnlen(text, field->DataSize);
    FieldToken->SetDataSize(static_cast<int32_t>(length + 1));
    std::memcpy(FieldToken->Value(), text, length);
    FieldToken->Value()[length] = 0;
  } else {
    if (FieldToken->DataSize() < field->DataSize) FieldToken->SetDataSize(field->DataSize);
    cursor->GetPhysicalField(number, record, FieldToken->Value(), isBlank);
  }
  FieldToken->SetIsNull(isBlank);
  return true;
}

}  // namespace zeltim
