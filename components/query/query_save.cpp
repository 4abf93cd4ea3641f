// Copying the open query's result into a new table.
#include "components/query/zeltim_query.h"
#include "engine/sql/query/query_statement.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

void TZELTIMQuery::SaveToTable(const std::string& NewDatabaseName,
                               const std::string& NewTableName) {
  // Without a statement or an open cursor the call returns silently and no table is made.
  if (!FStmtHandle || FHandle == nullptr) return;
  // Read once, so that the callback and the argument of SaveResultToTable agree even if the event
  // changes during the copy.
  const bool progress = bool(OnSaveProgress);
  if (progress)
    FStmtHandle->SetProgressCallback(static_cast<TZELTIMDataSet*>(this), &SaveProgressRelay);
  try {
    FStmtHandle->SaveResultToTable(Utf8ToAnsi(NewDatabaseName), Utf8ToAnsi(NewTableName), progress);
  } catch (...) {
    // Taken off on failure too, as the statement outlives this call.
    FStmtHandle->SetProgressCallback(nullptr, nullptr);
    throw;
  }
  FStmtHandle->SetProgressCallback(nullptr, nullptr);
}

}  // namespace zeltim
