// Dropping the filters a query's source tables carry from an earlier execution, before a
// SELECT, INSERT, UPDATE or DELETE reads them again.
#pragma once

namespace zeltim {

class TSourceTable;

// Drops every filter of the source table's open cursor.
void DropSourceCursorFilters(TSourceTable& SourceTable);

}  // namespace zeltim
