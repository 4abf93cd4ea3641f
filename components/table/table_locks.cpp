// The table component's locks: the table lock, the record lock test of the active record and
// the table's semaphores, all on the open table's cursor.
#include "components/table/zeltim_table.h"
#include "engine/cursor/core/data_cursor.h"

namespace zeltim {

void TZELTIMTable::LockTable() {
  CheckActive();
  if (FHandle) FHandle->LockTable();
}

void TZELTIMTable::UnlockTable() {
  CheckActive();
  if (FHandle) FHandle->UnlockTable();
}

bool TZELTIMTable::RecordIsLocked() {
  CheckActive();
  if (!FHandle) return false;
  UpdateCursorPos();
  return FHandle->RecordIsLocked();
}

bool TZELTIMTable::TableIsLocked() {
  CheckActive();
  return FHandle && FHandle->TableIsLocked();
}

bool TZELTIMTable::LockSemaphore(int32_t Value) {
  CheckActive();
  return FHandle && FHandle->LockSemaphore(Value);
}

bool TZELTIMTable::UnlockSemaphore(int32_t Value) {
  CheckActive();
  return FHandle && FHandle->UnlockSemaphore(Value);
}

}  // namespace zeltim
