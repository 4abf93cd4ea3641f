// Opening a query's source tables and the tables LASTAUTOINC() and IDENT_CURRENT() name, the
// current-row buffers the row loops read into, the refresh of the named tables before each
// execution, and whether a table is the one the statement changes.
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/text/folder_names.h"
#include "engine/storage/text/path_routines.h"
#include "platform/win/locale_text.h"

namespace zeltim {

void TDataQuery::OpenSourceTables() {
  for (size_t i = 0; i < FSourceTables.size(); ++i) {
    TSourceTable& table = *FSourceTables[i];
    table.SetJoinOrder(static_cast<uint16_t>(i + 1));
    table.Open(this, FWantLiveResult);
  }
  if (!FLocaleIDSet && !FSourceTables.empty()) {
    FLocaleID = FSourceTables.front()->DataCursor()->LocaleID();
  }
}

void TDataQuery::OpenExtraTables() {
  for (const auto& table : FExtraTables) table->Open(this, false);
}

void TDataQuery::RefreshExtraTables() {
  for (const auto& table : FExtraTables) {
    TDataCursor* cursor = table->DataCursor();
    if (cursor == nullptr || !cursor->IsOpen()) {
      ExecuteError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    }
    // The counters others moved since the last execution.
    cursor->Refresh();
  }
}

void TDataQuery::InitializeRecordBuffers() {
  for (const auto& table : FSourceTables) table->InitializeCurRecordBuffer();
}

bool TDataQuery::IsStatementTarget(const TSourceTable& Table) const {
  const TDataQuery* top = FQueryStatement->DataQuery();
  if (top == nullptr || top == this) return false;
  const uint8_t kind = top->QueryType();
  if (kind != qtInsert && kind != qtUpdate && kind != qtDelete) return false;
  const TSourceTable* target = top->MasterSourceTable();
  const TDataDirectory* directory = Table.DataDirectory();
  if (target == nullptr || directory == nullptr) return false;
  if (zplat::CompareNoCase(target->TableName(), Table.TableName()) != 0) return false;
  // The target is not open yet (a query is prepared after those it holds): its directory is
  // resolved from its name as its opening will resolve it.
  const TDataDirectory* own = FQueryStatement->DataDirectory();
  const std::string& name = target->DirectoryName();
  const bool inMemory = name.empty() ? own->InMemory() : IsMemoryDirectory(name);
  if (inMemory != directory->InMemory()) return false;
  if (inMemory) return true;
  return SameFolder(name.empty() ? own->Directory() : AddTrailingBackslash(name),
                    directory->Directory());
}

}  // namespace zeltim
