// The free-record list of the data file: deleted records are linked from the header's head
// through bytes 1 to 4, and an append takes the head before growing the file. The list is
// read from the file, so a head that is not free or links outside the file is refused
// rather than handing a live record to the append.
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

bool TDataCursor::AllocateRecord(TRecord*& Record) {
  Record = nullptr;
  const int32_t head = NextFreeRecordNumber();
  const int32_t used = PhysicalRecordsUsed();
  TRecord* record = nullptr;
  if (!FetchRecordBuffer(head, false, 0, false, record)) return false;
  if (head <= used) {
    const int32_t next = record->OriginalNumber();
    if (record->Status() != RECORD_FREE || next < 0 || next > used || next == head) {
      ReleaseRecordBuffer(record);
      RaiseCursorError(ZELTIM_FILECORRUPT);
    }
    SetNextFreeRecordNumber(next);
  }
  record->SetOriginalNumber(head);
  Record = record;
  return true;
}

void TDataCursor::ReleaseRecord(TRecord* Record) {
  Record->SetStatus(RECORD_FREE);
  // In a cached-updates copy bytes 1 to 4 name the source record; linking the record would
  // let the next append reuse it and follow the source number as the list.
  if (FCachedUpdates) return;
  const int32_t head = NextFreeRecordNumber();
  Record->SetNextFreeNumber(head == PhysicalRecordsUsed() + 1 ? 0 : head);
  SetNextFreeRecordNumber(Record->Number());
}

}  // namespace zeltim
