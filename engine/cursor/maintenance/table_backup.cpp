// Keeping a closed table's files under the backup extensions, and moving a closed table's
// files into another directory under another name.
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/tables/data_directory.h"

namespace zeltim {

void TDataCursor::InternalBackupTable() {
  CheckNotOpen();
  FDataDirectory->RenameDataTable(FTableName, FDataDirectory, FTableName, true);
}

void TDataCursor::InternalRestoreTable(TDataDirectory* ActualDataDirectory,
                                       const std::string& ActualTableName) {
  CheckNotOpen();
  FDataDirectory->RenameDataTable(FTableName, ActualDataDirectory, ActualTableName, false);
}

}  // namespace zeltim
