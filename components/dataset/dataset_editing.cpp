// Changing records through the cursor: starting an edit, posting an edit or a new record,
// adding a whole record, deleting, cancelling, and the old-record copy that edits, deletes
// and new records keep.
#include <cstring>
#include <vector>

#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/errors/error_codes.h"

namespace zeltim {

using namespace zplat;

void TZELTIMDataSet::BeginRecordEdit() {
  // Read into a buffer of its own first: a start that fails (the record deleted or changed by
  // another process, nothing after it, its lock held elsewhere) must leave the row the user
  // sees and the old record as they were.
  std::vector<uint8_t> image(static_cast<size_t>(FRecordSize));
  const int32_t code = FHandle->GetCurrentRecord(image.data(), true);
  // The row on screen was a record; the cursor finding none where it stood means another
  // writer deleted it, whatever end of the table that leaves the cursor at.
  if (code != ZELTIM_NONE && ReadBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent)
    FHandle->CheckError(ZELTIM_KEYORRECDELETED, "");
  if (code != ZELTIM_NONE) FHandle->CheckError(uint16_t(code), "");
  // The cursor may have come to rest on a neighbour when the buffer's record was gone: that
  // record is not the one to edit. And the record as the user sees it must be the one on
  // disk now: the cursor compares with what it has just read itself, so a change another
  // writer made since the row was shown would otherwise be saved over without a word.
  TBookmark shown;
  ReadBookmarkData(ActiveBuffer(), shown);
  std::vector<uint8_t> now(static_cast<size_t>(BookmarkSize()));
  FHandle->GetBookmark(now.data());
  if (shown.size() != now.size() || std::memcmp(shown.data(), now.data(), now.size()) != 0 ||
      !FHandle->SameRecordHash(ActiveBuffer(), image.data())) {
    FHandle->CancelRecord();
    FHandle->CheckError(ZELTIM_KEYORRECDELETED, "");
  }
  std::memcpy(ActiveBuffer(), image.data(), image.size());
  std::memcpy(FOldRecordBuffer.get(), ActiveBuffer(), size_t(FRecBufSize));
}

void TZELTIMDataSet::WriteRecordToCursor() {
  TZELTIMBaseDataSet::WriteRecordToCursor();
  // The cursor writes its own values (automatic numbers, the record's number) into the
  // buffer; a post that fails keeps the user's values as they were.
  uint8_t* buffer = ActiveBuffer();
  std::vector<uint8_t> image(buffer, buffer + FRecordSize);
  try {
    if (State() == TDataSetState::dsEdit) {
      FHandle->ModifyRecord(buffer, true, true, false);
    } else if (State() == TDataSetState::dsInsert) {
      FHandle->AppendRecord(buffer, true, true, false, false, false);
    }
  } catch (...) {
    std::memcpy(buffer, image.data(), image.size());
    throw;
  }
  // The write closed every open BLOB of the cursor: streams on the old record end here.
  DetachBlobStreams(FOldRecordBuffer.get());
}

void TZELTIMDataSet::AddRecordToCursor(TRecordBuffer Buffer, bool) {
  FHandle->AppendRecord(Buffer, true, true, false, false, false);
}

void TZELTIMDataSet::DeleteCursorRecord() {
  CancelRecordChanges();
  FreeFieldBuffers();
  // The cursor clears the buffer it is given when there is no current record; the row stays.
  std::vector<uint8_t> image(ActiveBuffer(), ActiveBuffer() + FRecordSize);
  FHandle->DeleteRecord(image.data(), true);
}

void TZELTIMDataSet::CancelRecordChanges() {
  // Streams on the old record end with the edit, and free what they opened while it is there.
  DetachBlobStreams(FOldRecordBuffer.get());
  if (State() == TDataSetState::dsEdit) FHandle->CancelRecord();
  TBlobValues(*FHandle).CancelAllBlobs(ActiveBuffer());
}

void TZELTIMDataSet::FireBeforeDelete() {
  std::memcpy(FOldRecordBuffer.get(), ActiveBuffer(), size_t(FRecordSize));
  TZELTIMBaseDataSet::FireBeforeDelete();
}

void TZELTIMDataSet::FireOnNewRecord() {
  uint8_t* buffer = FCopyOnAppend ? StateRecordBuffer() : nullptr;
  if (buffer != nullptr) {
    UpdateCursorPos();
    std::vector<uint8_t> copy(static_cast<size_t>(FRecordSize));
    if (FHandle->CloneCurrentRecord(copy.data()) == ZELTIM_NONE) {
      std::memcpy(buffer, copy.data(), copy.size());
      std::memcpy(FOldRecordBuffer.get(), copy.data(), copy.size());
    } else {
      FHandle->ClearRecord(FOldRecordBuffer.get());
    }
  } else {
    FHandle->ClearRecord(FOldRecordBuffer.get());
  }
  TZELTIMBaseDataSet::FireOnNewRecord();
}

}  // namespace zeltim
