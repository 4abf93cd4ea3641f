// Deleting and renaming a closed table's files through a cursor, once its header has shown
// that the files are a table of this engine the session may open.
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/records/data_header.h"
#include "engine/storage/tables/data_directory.h"

namespace zeltim {

void TDataCursor::DeleteTable() {
  CheckTransaction();
  CheckNotOpen();
  TDataHeader header;
  std::string password;
  GetDataHeader(header, password);
  FDataDirectory->DeleteDataTable(FTableName);
}

void TDataCursor::RenameTable(const std::string& NewTableName) {
  CheckTransaction();
  CheckNotOpen();
  TDataHeader header;
  std::string password;
  GetDataHeader(header, password);
  FDataDirectory->RenameDataTable(FTableName, FDataDirectory, NewTableName, false);
}

}  // namespace zeltim
