#include "engine/sql/exec/source_filters.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/join.h"
#include "engine/sql/query/source_table.h"

namespace zeltim {

void DropSourceCursorFilters(TSourceTable& SourceTable) {
  // Handle 0 drops every filter of the cursor.
  if (SourceTable.DataCursor() != nullptr) SourceTable.DataCursor()->DropFilter(0);
}

void TDataQuery::ResetSourceFilters() {
  // A scan expression made for one execution does not outlive it.
  FTempScanExpressionTokens.Set(nullptr);
  // The joins forget their filters first, so that none later resets a handle that is gone
  // or that a new filter took over.
  for (const auto& table : FSourceTables) {
    for (const auto& join : table->Joins()) join->DropJoinFilter();
  }
  for (const auto& table : FSourceTables) {
    if (table->CursorOpen()) DropSourceCursorFilters(*table);
  }
  FSubSelectFilterHandle = 0;
  FSubSelectValues.reset();
}

}  // namespace zeltim
