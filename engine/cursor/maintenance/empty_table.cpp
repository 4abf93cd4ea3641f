// Emptying the open table through a cursor: every record, key and BLOB goes, the table's
// definitions and full-text parameters stay; and discarding the index file's contents before
// the indexes are rebuilt.
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

void TDataCursor::EmptyTable() {
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  if (!FIsOpen) RaiseCursorError(ZELTIM_OSENOENT);
  // The parameters live in the index file, which is emptied too: they are read first and
  // stored again at once, so that the emptied table is never seen without them.
  GetTextIndexParams();
  FDataTable->EmptyTable();
  FTextParamsDirty = true;
  WriteTextIndexParams();
  FlushBuffers(true, false, true, true, true);
  RefreshRangeAndFilters();
  FBOF = true;
  FEOF = false;
}

void TDataCursor::EmptyIndex() {
  if (!FIsOpen) RaiseCursorError(ZELTIM_OSENOENT);
  FDataTable->EmptyIndex();
}

}  // namespace zeltim
