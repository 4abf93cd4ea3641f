// The database's transactions over its directory, with their events around the engine's
// calls: OnStartTransaction before the start, OnCommit and OnRollback after the end.
#include <string>
#include <vector>

#include "components/database/zeltim_database.h"
#include "engine/storage/tables/data_directory.h"
#include "platform/db/components/database_error.h"
#include "platform/win/code_page.h"

namespace zeltim {

void TZELTIMDatabase::StartTransaction(const zplat::TStringList* Tables) {
  RequireOpen();
  // Tested before the event, so OnStartTransaction never runs for a start that is refused here.
  if (FHandle->InTransaction())
    zplat::DatabaseErrorFmt("Database '%s' already has an active transaction", {FDatabaseName});
  // An exception from the handler leaves here before the engine is called, so no transaction is
  // started.
  if (OnStartTransaction) OnStartTransaction(this);
  std::vector<std::string> names;
  if (Tables) {
    for (const std::string& table : Tables->Items()) names.push_back(zplat::Utf8ToAnsi(table));
  }
  // A null Tables and an empty list both end as nullptr, which makes the transaction cover the
  // whole database.
  FHandle->StartTransaction(false, names.empty() ? nullptr : &names);
}

void TZELTIMDatabase::Commit(bool ForceFlush) {
  RequireOpen();
  if (!FHandle->InTransaction())
    zplat::DatabaseErrorFmt("Database '%s' has no active transaction", {FDatabaseName});
  FHandle->CommitTransaction(ForceFlush, true, false);
  // Reached only when the engine's commit did not throw, so a failed commit raises no event.
  if (OnCommit) OnCommit(this);
}

void TZELTIMDatabase::Rollback() {
  RequireOpen();
  if (!FHandle->InTransaction())
    zplat::DatabaseErrorFmt("Database '%s' has no active transaction", {FDatabaseName});
  FHandle->RollbackTransaction(false);
  // As with Commit, an exception from the engine skips the event.
  if (OnRollback) OnRollback(this);
}

}  // namespace zeltim
