// Copying a SELECT's delivered result into a new table: the source cursor itself for a live
// result, the result table otherwise, with its visible columns, indexes and rows.
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/source_table.h"

namespace zeltim {

void TDataQuery::SaveResultToTable(const std::string& DataDirectoryName,
                                   const std::string& TableName) {
  TDataCursor* cursor = FResultTable;
  if (FInPlaceResult && MasterSourceTable() != nullptr) cursor = MasterSourceTable()->DataCursor();
  if (cursor == nullptr || !cursor->IsOpen()) {
    ExecuteError("There is no result to save to the table " + TableName);
  }
  // The statement hears the copy's progress whatever its caller asked.
  cursor->SetProgressCallback(this, QueryProgressCallback);
  cursor->CopyTable(DataDirectoryName, TableName, true, true, true);
}

}  // namespace zeltim
