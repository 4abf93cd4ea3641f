// The cursor's public moves and reads: to the beginning and the end, the next, prior and
// current record, a copy of the current record for a new one, a record number and another
// cursor's record. Each runs between the change check and the release of the read lock.
#include <cstring>
#include <vector>

#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/cursor_navigation_tree.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Closes a BLOB value opened for the copy, also when the copy fails.
class TOpenedBlob {
 public:
  TOpenedBlob(TBlobValues& Blobs, uint16_t FieldNum, uint8_t* RecordBuffer)
      : FBlobs(Blobs), FFieldNum(FieldNum), FRecordBuffer(RecordBuffer) {}
  ~TOpenedBlob() {
    try {
      FBlobs.FreeBlob(FFieldNum, FRecordBuffer, false, false);
    } catch (...) {
      // The value was only read; the copy's own failure is the one to report.
    }
  }
  TOpenedBlob(const TOpenedBlob&) = delete;
  TOpenedBlob& operator=(const TOpenedBlob&) = delete;

 private:
  TBlobValues& FBlobs;
  uint16_t FFieldNum;
  uint8_t* FRecordBuffer;
};

}  // namespace

void TDataCursor::CopyCurrentRecord(uint8_t* RecordBuffer) const {
  if (RecordBuffer != nullptr) std::memcpy(RecordBuffer, FCurrentRecord->Buffer(), FRecordSize);
}

void TDataCursor::SetToBegin() {
  TReadLockRelease release(*this);
  CheckForTableChanges();
  MoveToFirstRecord();
  RefreshCurrentRecord(READ_AHEAD_FORWARD);
  VerifyCurrentRecord(READ_AHEAD_FORWARD);
  // Nothing lies before the first record: the step sets BOF and the cursor stays on it.
  SkipRecords(-1);
  RefreshCurrentRecord(READ_AHEAD_BACKWARD);
  VerifyCurrentRecord(READ_AHEAD_BACKWARD);
}

void TDataCursor::SetToEnd() {
  TReadLockRelease release(*this);
  CheckForTableChanges();
  MoveToLastRecord();
  RefreshCurrentRecord(READ_AHEAD_BACKWARD);
  VerifyCurrentRecord(READ_AHEAD_BACKWARD);
  SkipRecords(1);
  RefreshCurrentRecord(READ_AHEAD_FORWARD);
  VerifyCurrentRecord(READ_AHEAD_FORWARD);
}

int32_t TDataCursor::GetNextRecord(uint8_t* RecordBuffer) {
  TReadLockRelease release(*this);
  CheckForTableChanges();
  if (FBOF) {
    MoveToFirstRecord();
  } else {
    SkipRecords(1);
  }
  RefreshCurrentRecord(READ_AHEAD_FORWARD);
  VerifyCurrentRecord(READ_AHEAD_FORWARD);
  if (FEOF) {
    if (RecordBuffer != nullptr) ClearRecord(RecordBuffer);
    return ZELTIM_EOF;
  }
  CopyCurrentRecord(RecordBuffer);
  return 0;
}

int32_t TDataCursor::GetPriorRecord(uint8_t* RecordBuffer) {
  TReadLockRelease release(*this);
  CheckForTableChanges();
  // A record delivered in place of a vanished one concerns forward moves only.
  FDeliverCurrentNext = false;
  if (FEOF) {
    MoveToLastRecord();
  } else {
    SkipRecords(-1);
  }
  RefreshCurrentRecord(READ_AHEAD_BACKWARD);
  VerifyCurrentRecord(READ_AHEAD_BACKWARD);
  if (FBOF) {
    if (RecordBuffer != nullptr) ClearRecord(RecordBuffer);
    return ZELTIM_BOF;
  }
  CopyCurrentRecord(RecordBuffer);
  return 0;
}

int32_t TDataCursor::GetCurrentRecord(uint8_t* RecordBuffer, bool LockIt) {
  TReadLockRelease release(*this);
  CheckForTableChanges();
  int32_t result = 0;
  if (FBOF && FEOF) {
    result = ZELTIM_NOCURRREC;
  } else if (FBOF) {
    result = ZELTIM_BOF;
  } else if (FEOF) {
    result = ZELTIM_EOF;
  }
  if (result != 0) {
    if (RecordBuffer != nullptr) ClearRecord(RecordBuffer);
    return result;
  }
  if (LockIt) StartEdit();
  CopyCurrentRecord(RecordBuffer);
  // Delivered now, the record is no longer the next forward move's.
  if (RecordBuffer != nullptr) FDeliverCurrentNext = false;
  return 0;
}

int32_t TDataCursor::CloneCurrentRecord(uint8_t* RecordBuffer) {
  TReadLockRelease release(*this);
  CheckForTableChanges();
  RefreshCurrentRecord(READ_AHEAD_NONE);
  VerifyCurrentRecord(READ_AHEAD_NONE);
  if (FBOF && FEOF) return ZELTIM_NOCURRREC;
  if (RecordBuffer == nullptr) return 0;
  ClearRecord(RecordBuffer);
  // The source: a private image of the current record, so that opening its BLOBs (which
  // puts handles into the record buffer) leaves the cursor's own copy alone.
  std::vector<uint8_t> source(FCurrentRecord->Buffer(), FCurrentRecord->Buffer() + FRecordSize);
  TBlobValues blobs(*this);
  for (uint16_t position = 1; position <= FFieldDefinitions.size(); ++position) {
    const TFieldDefinition& field = FFieldDefinitions[position - 1];
    if (field.Hidden || source[field.Offset] == 0) continue;
    // A copy appended later takes a new value of its own.
    if (field.DataType == dtInteger && field.SubType == stAutoInc) continue;
    if (field.DataType != dtBlob) {
      std::memcpy(RecordBuffer + field.Offset, source.data() + field.Offset,
                  size_t{field.DataSize} + 1);
      continue;
    }
    int32_t size = 0;
    blobs.OpenBlob(position, source.data(), BLOB_OPEN_READ, false, false, size);
    TOpenedBlob opened(blobs, position, source.data());
    std::vector<uint8_t> value(static_cast<size_t>(size));
    int32_t actual = 0;
    if (size > 0) blobs.GetBlob(position, source.data(), 0, value.data(), size, actual, false);
    int32_t newSize = 0;
    blobs.OpenBlob(position, RecordBuffer, BLOB_OPEN_READ_WRITE, false, false, newSize);
    if (actual > 0) blobs.PutBlob(position, RecordBuffer, 0, value.data(), actual, false);
  }
  return 0;
}

bool TDataCursor::SetToRecordNumber(int32_t Value) {
  TReadLockRelease release(*this);
  CheckForTableChanges();
  FDeliverCurrentNext = false;
  {
    TNavigationTree tree(*this);
    tree.GoToSequenceNumber(Value);
  }
  RefreshCurrentRecord(READ_AHEAD_FORWARD);
  VerifyCurrentRecord(READ_AHEAD_FORWARD);
  return RecordNumber() == Value;
}

void TDataCursor::SetToDataCursor(TDataCursor& SourceDataCursor) {
  TReadLockRelease release(*this);
  CheckForTableChanges();
  const uint8_t* source = SourceDataCursor.CurrentRecordBuffer();
  if (IsPhysicalNavigation()) {
    // Key searches have no meaning in physical order: the record number names the record.
    const int32_t number = SourceDataCursor.PhysicalRecordNumber();
    FDeliverCurrentNext = false;
    if (number > 0) {
      TNavigationTree tree(*this);
      tree.GoToPhysicalRecord(number);
    }
    RefreshCurrentRecord(READ_AHEAD_NONE);
    VerifyCurrentRecord(READ_AHEAD_NONE);
    if (number <= 0 || FBOF || FEOF || FCurRecordNumber != number) {
      RaiseCursorError(ZELTIM_RECNOTFOUND);
    }
    return;
  }
  TKeyBuffer key{};
  if (source != nullptr) GetKeyValues(source, key.data());
  const bool found = source != nullptr && PositionOnKey(key.data(), false, false);
  if (found) {
    RefreshCurrentRecord(READ_AHEAD_NONE);
    VerifyCurrentRecord(READ_AHEAD_NONE);
  }
  if (!found || FBOF || FEOF) RaiseCursorError(ZELTIM_RECNOTFOUND);
  TKeyBuffer current{};
  GetKeyValues(FCurrentRecord->Buffer(), current.data());
  if (CompareKeys(*this, current.data(), key.data(), FKeySize) != 0) {
    RaiseCursorError(ZELTIM_RECNOTFOUND);
  }
}

void TDataCursor::CheckError(uint16_t ErrorCode, const std::string& ErrorMsg) const {
  if (ErrorCode == 0) return;
  GetDataEngine()->RaiseError(ErrorCode, {.DatabaseName = ProperDataDirectoryName(),
                                          .TableName = ProperTableName(),
                                          .Message = ErrorMsg});
}

}  // namespace zeltim
