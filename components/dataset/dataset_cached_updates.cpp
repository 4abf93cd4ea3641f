// Cached updates: the dataset switches to the real cursor's private copy of its visible
// records, with its own filters, range and links kept aside; applying writes the copy's
// changes into the table, with the handler asked about every change the table refuses;
// applying and cancelling both end on the real cursor with everything brought back.
#include <exception>

#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"

namespace zeltim {

using namespace zplat;

namespace {

// The relay as the real cursor's cache-error callback for one application of the changes.
class TCacheErrorReports {
 public:
  TCacheErrorReports(TDataCursor& Cursor, void* ClientData, bool Wanted,
                     TDataCursor::pCacheErrorCallback Relay)
      : FCursor(Cursor), FWanted(Wanted) {
    if (FWanted) FCursor.SetCacheErrorCallback(ClientData, Relay);
  }
  ~TCacheErrorReports() {
    if (FWanted) FCursor.SetCacheErrorCallback(nullptr, nullptr);
  }
  TCacheErrorReports(const TCacheErrorReports&) = delete;
  TCacheErrorReports& operator=(const TCacheErrorReports&) = delete;

 private:
  TDataCursor& FCursor;
  bool FWanted;
};

// The engine's operation codes: 0 append, 1 change, 2 delete.
TUpdateType UpdateTypeOf(uint8_t OperationType) {
  switch (OperationType) {
    case 0:
      return TUpdateType::utInsert;
    case 2:
      return TUpdateType::utDelete;
    default:
      return TUpdateType::utUpdate;
  }
}

}  // namespace

void TZELTIMDataSet::BeginCachedUpdates() {
  CheckActive();
  if (FCachingUpdates) return;
  // A pending edit belongs to the real cursor (its record is locked there).
  CheckBrowseMode();
  TDataCursor* real = FHandle;
  bool suspended = false;
  try {
    FCachedHandle = real;
    FHandle = real->GetCachedUpdatesCursor();
    FCachingUpdates = true;
    suspended = true;
    SuspendFilters();
    CursorPosChanged();
    UpdateCursorPos();
    Resync(0);
  } catch (...) {
    // Every step undone: a dataset left caching over the real cursor, or with its filters
    // kept aside, would apply nothing and show every record.
    EndCachedUpdates();
    try {
      if (suspended) ResumeFilters();
    } catch (...) {
      // The first failure is the one to report.
    }
    try {
      real->CloseCachedUpdates();
      CursorPosChanged();
      UpdateCursorPos();
      Resync(0);
    } catch (...) {
    }
    throw;
  }
}

void TZELTIMDataSet::ApplyCachedUpdates() {
  if (!FCachingUpdates) return;
  // A record that fails to post stays in the copy with the other changes.
  CheckBrowseMode();
  try {
    TCacheErrorReports reports(*FCachedHandle, this, bool(OnCachedUpdateError), &CacheErrorRelay);
    FHandle->ApplyCachedUpdatesToCursor(*FCachedHandle, false);
  } catch (...) {
    // Caching ends also after a failure; the failure is the one to report.
    try {
      CancelCachedUpdates();
    } catch (...) {
    }
    throw;
  }
  CancelCachedUpdates();
}

void TZELTIMDataSet::CancelCachedUpdates() {
  if (!FCachingUpdates) return;
  // Each step runs whatever the one before it did, so that the dataset always ends on the
  // real cursor with its filters, range and links back; the first failure is reported.
  std::exception_ptr failure;
  auto step = [&failure](auto&& Step) {
    try {
      Step();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  step([this] {
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert ||
        State() == TDataSetState::dsSetKey)
      Cancel();
  });
  step([this] { DropFiltersAndRange(); });
  EndCachedUpdates();
  step([this] { ResumeFilters(); });
  step([this] {
    FHandle->Refresh();
    CursorPosChanged();
    UpdateCursorPos();
    Resync(0);
  });
  if (failure) std::rethrow_exception(failure);
}

void TZELTIMDataSet::EndCachedUpdates() {
  if (FCachedHandle != nullptr) FHandle = FCachedHandle;
  FCachedHandle = nullptr;
  FCachingUpdates = false;
}

void TZELTIMDataSet::CacheErrorRelay(void* ClientData, int32_t RecordNumber, uint16_t,
                                     uint8_t* RecordBuffer, uint8_t* OldRecordBuffer,
                                     const std::exception& E, uint8_t OperationType, bool Retrying,
                                     uint8_t& Response) {
  TZELTIMDataSet* dataSet = static_cast<TZELTIMDataSet*>(ClientData);
  Response = 0;
  if (!dataSet->OnCachedUpdateError) return;
  TZELTIMRecord* record =
      dataSet->PrepareCacheErrorRecord(RecordNumber, RecordBuffer, OldRecordBuffer, Retrying);
  TUpdateAction action = TUpdateAction::uaFail;
  dataSet->OnCachedUpdateError(dataSet, record, E, UpdateTypeOf(OperationType), action);
  Response = MapUpdateAction(action);
}

uint8_t TZELTIMDataSet::MapUpdateAction(TUpdateAction Action) {
  switch (Action) {
    case TUpdateAction::uaAbort:
      return 1;
    case TUpdateAction::uaRetry:
      return 2;
    case TUpdateAction::uaSkip:
    case TUpdateAction::uaApplied:
      return 3;
    case TUpdateAction::uaFail:
      break;
  }
  return 0;
}

}  // namespace zeltim
