// The guard that puts a cursor back on its index and position.
#include "engine/cursor/core/index_slot_restore.h"

#include "engine/storage/tables/data_table.h"

namespace zeltim {

TIndexSlotRestore::TIndexSlotRestore(TDataCursor& Cursor)
    : FCursor(Cursor),
      FIndexPos(Cursor.FIndexPos),
      FFiltersInEffect(Cursor.FFiltersInEffect),
      FCurKeyCounter(Cursor.FCurKeyCounter),
      FSequenceNumber(Cursor.FSequenceNumber),
      FBOF(Cursor.FBOF),
      FEOF(Cursor.FEOF),
      FCurRecordNumber(Cursor.FCurRecordNumber) {
  if (Cursor.FCurrentPage != nullptr && Cursor.DataTable() != nullptr &&
      FIndexPos != PHYSICAL_INDEX_POS && FIndexPos != NO_INDEX_POS) {
    FPage = Cursor.DataTable()->CreatePage(FIndexPos);
    FPage->Copy(*Cursor.FCurrentPage);
  }
}

TIndexSlotRestore::~TIndexSlotRestore() {
  if (FCursor.FIndexPos == FIndexPos) return;
  try {
    FCursor.SelectIndexPos(FIndexPos);
    if (FPage != nullptr && FCursor.FCurrentPage != nullptr) FCursor.FCurrentPage->Copy(*FPage);
  } catch (...) {
    // Selecting a slot copies its definition and the page copy is of the same size, so
    // neither fails in practice; the work's own error is the one to report.
  }
  FCursor.FFiltersInEffect = FFiltersInEffect;
  FCursor.FCurKeyCounter = FCurKeyCounter;
  FCursor.FSequenceNumber = FSequenceNumber;
  FCursor.FBOF = FBOF;
  FCursor.FEOF = FEOF;
  FCursor.FCurRecordNumber = FCurRecordNumber;
}

}  // namespace zeltim
