// The cursor's access to physical records through the shared table's record cache, and the
// test whether a field belongs to the table's full-text index.
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {
// The status byte of a record on the free list.
constexpr uint8_t DELETED_RECORD_STATUS = 1;
}  // namespace

bool TDataCursor::FetchRecordBuffer(int32_t RecordNum, bool ReadAhead, uint8_t Direction,
                                    bool StampOriginal, TRecord*& Record) {
  if (!FDataTable->GetRecord(this, RecordNum, ReadAhead, Direction, Record)) return false;
  // A live record names itself in bytes 1 to 4, except in a cached-updates copy, where those
  // bytes name the source record (also while the copy is being filled).
  if (StampOriginal && !FCachedUpdates && !FCacheDataCopy &&
      Record->Status() != DELETED_RECORD_STATUS && Record->OriginalNumber() != RecordNum) {
    Record->SetOriginalNumber(RecordNum);
  }
  return true;
}

void TDataCursor::ReleaseRecordBuffer(TRecord* Record) { FDataTable->PutRecord(Record); }

bool TDataCursor::IsTextIndexField(uint16_t FieldNum) {
  if (!FIsOpen || FieldNum == 0) return false;
  const TIndexDefinition* text = FDataTable->GetIndexDefinition(TEXT_INDEX_POS);
  if (text == nullptr) return false;
  for (uint16_t field : text->KeyFields) {
    if (field == 0) break;
    if (field == FieldNum) return true;
  }
  return false;
}

}  // namespace zeltim
