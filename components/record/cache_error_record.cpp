// The record object a dataset's cached-update error handler receives. It belongs to the real
// cursor the changes are applied to and is kept there between calls, so that a retry of the
// same record keeps what the handler changed. Defined here rather than with the cached updates:
// the dataset area sits below the record objects.
#include "components/dataset/zeltim_dataset.h"
#include "components/record/zeltim_record.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_values.h"

namespace zeltim {

TZELTIMRecord* TZELTIMDataSet::PrepareCacheErrorRecord(int32_t RecordNumber,
                                                       uint8_t* RecordBuffer,
                                                       uint8_t* OldRecordBuffer, bool Retrying) {
  TDataCursor* cursor = FCachedHandle != nullptr ? FCachedHandle : FHandle;
  if (cursor == nullptr) return nullptr;
  auto* record = dynamic_cast<TZELTIMRecord*>(cursor->CacheCallbackRecordObject());
  if (record == nullptr) {
    auto made = std::make_unique<TZELTIMRecord>();
    record = made.get();
    cursor->SetCacheCallbackRecordObject(std::move(made));
  } else if (Retrying && record->IsEditing() && record->Shows(RecordBuffer)) {
    // The engine tries the same record again with the handler's earlier changes in it.
    return record;
  }
  // An edit left from an earlier call ends. Posting it would write nothing more (its values
  // went into that call's buffer as they were set), and that buffer may be gone by now.
  if (record->IsEditing()) record->DropEdit();
  // A stored record's BLOBs may be replaced or removed by the change: the cursor keeps copies
  // for the handler. A new record (no record number) has none in the table yet.
  if (RecordNumber > 0 && cursor->BlobFieldCount() > 0)
    TBlobValues(*cursor).CreateBlobCopies(RecordBuffer, true);
  record->AttachRecord(cursor, RecordNumber, true, RecordBuffer, OldRecordBuffer);
  record->BeginEdit();
  return record;
}

}  // namespace zeltim
