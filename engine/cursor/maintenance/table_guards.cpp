// The four guards every table-maintenance operation of a cursor starts with: the cursor's
// opening mode and state, and the settling of a transaction running on its directory.
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_directory.h"

namespace zeltim {

void TDataCursor::CheckExclusive() {
  if (!FExclusive) RaiseCursorError(ZELTIM_NEEDEXCLACCESS);
}

void TDataCursor::CheckNotReadOnly() {
  if (FReadOnly) RaiseCursorError(ZELTIM_OSEACCES);
}

void TDataCursor::CheckNotOpen() {
  if (FIsOpen) RaiseCursorError(ZELTIM_TABLEOPEN);
}

void TDataCursor::CheckTransaction() {
  // A result set of its own lives outside the directory's transactions.
  if (FResultSet && !FSourceTable) return;
  FDataDirectory->CheckTransaction();
}

}  // namespace zeltim
