// The free-record list of the data file: deleted records are linked from the header's head
// through bytes 1 to 4, and an append takes the head before growing the file. The list is
// read from the file, so a head that is not free or links outside the file is refused
// rather than handing a live record to the append. A list that runs through the file in
// order is read in runs along it (free_list_read_ahead.h).
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/cache/buffer_cursor.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/data_file.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// Marks the fetch of the list's head for the cache's read-ahead, however the fetch ends.
class THeadFetch {
 public:
  explicit THeadFetch(TFreeListReadAhead& ReadAhead) : FReadAhead(ReadAhead) {
    FReadAhead.SetFetching(true);
  }
  ~THeadFetch() { FReadAhead.SetFetching(false); }
  THeadFetch(const THeadFetch&) = delete;
  THeadFetch& operator=(const THeadFetch&) = delete;

 private:
  TFreeListReadAhead& FReadAhead;
};

}  // namespace

bool TDataCursor::AllocateRecord(TRecord*& Record) {
  Record = nullptr;
  const int32_t head = NextFreeRecordNumber();
  const int32_t used = PhysicalRecordsUsed();
  TRecord* record = nullptr;
  // A list that runs through the file is read in runs along it; the gap allowed between
  // two heads is the one a scan's run may cross.
  uint8_t direction = READ_AHEAD_NONE;
  if (head <= used) {
    direction =
        FFreeListReadAhead.DirectionTo(head, FDataTable->DataFile().ReadAheadBuffers() / 4 + 2);
  }
  {
    THeadFetch fetch(FFreeListReadAhead);
    if (!FetchRecordBuffer(head, direction != READ_AHEAD_NONE, direction, false, record)) {
      return false;
    }
  }
  if (head <= used) {
    const int32_t next = record->OriginalNumber();
    if (record->Status() != RECORD_FREE || next < 0 || next > used || next == head) {
      ReleaseRecordBuffer(record);
      RaiseCursorError(ZELTIM_FILECORRUPT);
    }
    SetNextFreeRecordNumber(next);
    FFreeListReadAhead.Taken(head);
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
