// Choosing the cursor's current index by slot or by name: the range goes, the range's
// sequence numbers and the filters are recomputed for the new order, and the cursor finds its
// record again in it.
#include <string>

#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/records/record_buffer.h"
#include "platform/rtl/text_compare.h"

namespace zeltim {

void TDataCursor::SetIndexPos(uint8_t Value) {
  if (!FIsOpen || Value == FIndexPos) return;
  // Only slots that hold an index of the table: a higher one would load an empty definition
  // and walk a tree that is not there, and 32 to 254 lie past the table's 32 slots.
  if (Value != PHYSICAL_INDEX_POS && Value != TEXT_INDEX_POS && Value > IndexCount()) {
    GetDataEngine()->RaiseError(ZELTIM_INVALIDINDEXNAME, {.DatabaseName = ProperDataDirectoryName(),
                                                          .TableName = ProperTableName(),
                                                          .IndexName = std::to_string(Value)});
  }
  ChangeIndex(Value);
}

void TDataCursor::SetIndexName(const std::string& Value) {
  if (!FIsOpen) return;
  if (zplat::SameText(Value, FIndexName) && !IsPhysicalNavigation()) return;
  // The full-text slot and physical order are chosen by number only; the primary index's
  // name is empty, so the empty name selects it.
  const uint8_t count = IndexCount();
  for (uint8_t slot = 0; slot <= count; ++slot) {
    const TIndexDefinition* definition = GetIndexDefinition(slot);
    if (definition != nullptr && zplat::SameText(definition->IndexName, Value)) {
      if (slot != FIndexPos) ChangeIndex(slot);
      return;
    }
  }
  GetDataEngine()->RaiseError(ZELTIM_INVALIDINDEXNAME, {.DatabaseName = ProperDataDirectoryName(),
                                                        .TableName = ProperTableName(),
                                                        .IndexName = Value});
}

void TDataCursor::ChangeIndex(uint8_t Value) {
  TReadLockRelease release(*this);
  CheckForTableChanges();
  ClearRange();
  SelectIndexPos(Value);
  // In physical order the position is the record number alone: that of the current record.
  if (IsPhysicalNavigation() && FCurrentRecord != nullptr) {
    FCurRecordNumber = FCurrentRecord->Number();
  }
  // Physical order always reads through the filter set, as does any order with active
  // filters.
  UpdateFiltersInEffect();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

void TDataCursor::ClearRange() {
  FBeginBuffer.fill(0);
  FEndBuffer.fill(0);
  FBeginSequenceNumber = 1;
  FEndSequenceNumber = FIsOpen ? TotalRecordCount() : 0;
  FRangeInEffect = false;
}

}  // namespace zeltim
