// Keeping a copy of the open table's index file while its indexes are rebuilt.
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

void TDataCursor::InternalBackupIndex(TDataDirectory* TempDataDirectory) {
  FDataTable->InternalBackupIndex(TempDataDirectory);
}

void TDataCursor::InternalRestoreIndex(TDataDirectory* TempDataDirectory, bool RemoveOnly,
                                       bool RemoveBackup) {
  FDataTable->InternalRestoreIndex(TempDataDirectory, RemoveOnly, RemoveBackup);
}

}  // namespace zeltim
