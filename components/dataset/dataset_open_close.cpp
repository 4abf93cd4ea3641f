// Opening and closing an engine dataset: obtaining and freeing the cursor, the nine steps of
// opening, the active index's key information and switching to another index.
#include <cstring>

#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "platform/db/components/database_error.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

TZELTIMDataSet::TZELTIMDataSet(TComponent* AOwner) : TZELTIMBaseDataSet(AOwner) {}

TZELTIMDataSet::~TZELTIMDataSet() { SetUpdateObject(nullptr); }

void TZELTIMDataSet::ActivateCursor() {
  FHandle = CreateCursor();
  if (FHandle == nullptr) DatabaseError("Error creating table handle");
  TZELTIMBaseDataSet::ActivateCursor();
}

void TZELTIMDataSet::DeactivateCursor() {
  const bool wasCaching = FCachingUpdates && FCachedHandle != nullptr;
  if (wasCaching) {
    // The cached-updates cursor belongs to the updates; the real one is the one to free.
    FHandle = FCachedHandle;
    FCachedHandle = nullptr;
    FCachingUpdates = false;
  }
  try {
    TZELTIMBaseDataSet::DeactivateCursor();
  } catch (...) {
    FreeCursor();
    if (wasCaching) ResumeSettingsAfterClose();
    throw;
  }
  FreeCursor();
  if (wasCaching) ResumeSettingsAfterClose();
}

void TZELTIMDataSet::ResumeSettingsAfterClose() {
  // Closed while caching: the filter settings, the handler and the links kept aside come
  // back for the next open. The cursor is gone, and with it its filters and range; a dataset
  // being destroyed needs none of it (its master may be gone already).
  if (!IsDestroying()) {
    try {
      ResumeFilters();
    } catch (...) {
      // Closing goes on; what could not come back stays cleared.
    }
  }
  FExprFilter = 0;
  FFuncFilter = 0;
}

void TZELTIMDataSet::FreeCursor() {
  if (FHandle == nullptr) return;
  if (FHandle->ResultSet()) {
    // A result set stays with the statement that prepared it.
    FHandle = nullptr;
    return;
  }
  std::unique_ptr<TDataCursor> cursor(FHandle);
  FHandle = nullptr;
  cursor->CloseCursor(true);
}

void TZELTIMDataSet::FireBeforeClose() {
  if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert ||
      State() == TDataSetState::dsSetKey)
    Cancel();
  TZELTIMBaseDataSet::FireBeforeClose();
}

void TZELTIMDataSet::OpenRecordSource() {
  FRecordSize = FHandle->RecordSize();
  SetBookmarkSize(FHandle->BookmarkSize());
  FCanModify = !FHandle->ReadOnly();
  FieldDefs().SetUpdated(false);
  UpdateFieldDefs();
  GetIndexInfo();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  ApplyDisplayLabels();
  ApplyFieldOrigins();
  CalcRecordBufferLayout(false);
  FOldRecordBuffer.reset(new uint8_t[size_t(FRecBufSize)]());
  AllocateKeyBuffers();
  FHandle->SetRecordsToRead(FRemoteReadSize);
  FHandle->SetReadAheadRecords(FLocalReadSize);
  AttachIndexAndLinks();
  // Filtered and Filter set while closed apply from the first record on; a filter that
  // cannot be built fails the open.
  if (Filtered()) ActivateFilters();
  FHandle->SetToBegin();
}

void TZELTIMDataSet::CloseRecordSource() {
  // The cursor drops its filters with itself.
  FExprFilter = 0;
  FFuncFilter = 0;
  FInternalFiltered = false;
  FreeKeyBuffers();
  FOldRecordBuffer.reset();
  FIndexFieldCount = 0;
  FKeySize = 0;
  FCanModify = false;
  FCaseInsIndex = false;
}

void TZELTIMDataSet::AllocateKeyBuffers() {
  const size_t size = size_t(FRecordSize) + KEY_BUFFER_INFO_SIZE;
  for (int i = 0; i < KEY_BUFFER_COUNT; ++i) {
    FKeyBuffers[size_t(i)].reset(new uint8_t[size]());
    FSaveKeyBuffers[size_t(i)].reset(new uint8_t[size]());
    ClearKeyBuffer(FKeyBuffers[size_t(i)].get());
  }
}

void TZELTIMDataSet::FreeKeyBuffers() {
  FKeyBuffer = nullptr;
  for (int i = 0; i < KEY_BUFFER_COUNT; ++i) {
    FKeyBuffers[size_t(i)].reset();
    FSaveKeyBuffers[size_t(i)].reset();
  }
}

void TZELTIMDataSet::GetIndexInfo() {
  if (FHandle == nullptr || FHandle->ResultSet()) {
    FCaseInsIndex = false;
    FIndexFieldCount = 0;
    FKeySize = 0;
    return;
  }
  // The cursor keeps a copy of its current index's definition in its key path.
  FCaseInsIndex = FHandle->FKeyCaseInsensitive;
  FIndexFieldCount = FHandle->FKeyFieldCount;
  FIndexFieldMap = FHandle->FKeyFields;
  FKeySize = FHandle->FKeySize;
}

void TZELTIMDataSet::SwitchToIndex(const std::string& IndexName, bool KeepPosition) {
  if (KeepPosition) UpdateCursorPos();
  // A range holds keys of the index it was set in.
  DropKeyRange();
  FHandle->SetIndexName(Utf8ToAnsi(IndexName));
  FKeySize = 0;
  FCaseInsIndex = false;
  FIndexFieldCount = 0;
  // The bookmark size follows the index: every buffer is made again in the new layout.
  SetBufferListSize(0);
  CalcRecordBufferLayout(true);
  CursorPosChanged();
  try {
    FOldRecordBuffer.reset(new uint8_t[size_t(FRecBufSize)]());
    SetBufferListSize(BufferCount() + 1);
  } catch (...) {
    SetState(TDataSetState::dsInactive);
    try {
      DeactivateCursor();
    } catch (...) {
      // The failure to make the buffers is the one to report.
    }
    throw;
  }
  GetIndexInfo();
}

}  // namespace zeltim
