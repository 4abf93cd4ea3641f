// Noticing other writers: the table's three header update stamps as the cursor last saw
// them, compared with the table's, and the refresh of the cursor's range and filters that
// follows a change.
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/cache/read_lock_release.h"
#include "engine/storage/engine/planted_faults.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

void TDataCursor::SynchLastUpdateStamps() {
  if (FDataTable == nullptr) return;
  FLastDataUpdateStamp = FDataTable->LastDataUpdateStamp();
  FLastIndexUpdateStamp = FDataTable->LastIndexUpdateStamp();
  FLastBlobUpdateStamp = FDataTable->LastBlobUpdateStamp();
}

bool TDataCursor::PerformChangeDetection() {
  // Nobody else can write a table held exclusively or marked read-only.
  if (!FIsOpen || !TakesLocks()) return false;
  return FLastDataUpdateStamp != FDataTable->LastDataUpdateStamp() ||
         FLastIndexUpdateStamp != FDataTable->LastIndexUpdateStamp() ||
         FLastBlobUpdateStamp != FDataTable->LastBlobUpdateStamp();
}

void TDataCursor::RefreshState() {
  SynchLastUpdateStamps();
  if (FaultPlanted(TPlantedFault::CursorNeverRefreshes)) return;
  RefreshRangeAndFilters();
  RepositionCurrentRecord(true);
}

void TDataCursor::RefreshAfterChange() {
  if (FNoCursorChangeDetection) return;
  if (PerformChangeDetection()) RefreshState();
}

void TDataCursor::CheckForTableChanges() {
  if (!FIsOpen || FaultPlanted(TPlantedFault::CursorNeverRefreshes)) return;
  if (DataSession()->StrictChangeDetection()) {
    ReadLockTable();
  } else {
    RefreshAfterChange();
  }
}

void TDataCursor::ForceRefresh() {
  if (FIsOpen) RefreshState();
}

void TDataCursor::Refresh() {
  if (FaultPlanted(TPlantedFault::CursorNeverRefreshes)) return;
  TReadLockRelease release(*this);
  ReadLockTable();
}

}  // namespace zeltim
