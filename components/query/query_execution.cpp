// ExecSQL, and the reports of the running statement passed on to the query's events: which
// ones a statement gets depends on its kind, and all are taken off again after it ran.
#include "components/query/zeltim_query.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"

namespace zeltim {

using namespace zplat;

// Runs the script through RunSQL under the open flag, then either opens the dataset on the cursor
// the run returned or gives the flag back. The query must be closed on entry, since CheckInactive
// comes before anything is changed.
void TZELTIMQuery::ExecSQL() {
  CheckInactive();
  MarkDatabaseUse(DBFLAG_OPEN, true);
  try {
    TDataCursor* result = RunSQL();
    if (FStmtHandle && FStmtHandle->StatementType() == qtSelect) {
      // The dataset opens on the result the run already has; the open flag stays with it.
      FUseExistingHandle = true;
      // CreateCursor hands out this pointer while FUseExistingHandle is set, so Open does not run
      // the script a second time.
      FHandle = result;
      try {
        Open();
      } catch (...) {
        FUseExistingHandle = false;
        throw;
      }
      // Cleared on both paths, or a later Open would take the old FHandle instead of running the
      // SQL again.
      FUseExistingHandle = false;
    } else {
      // Nothing was opened, so the flag goes back. If it was the last one, MarkDatabaseUse also
      // frees the statement.
      MarkDatabaseUse(DBFLAG_OPEN, false);
    }
  } catch (...) {
    // The pointer is dropped before the flag, because clearing the last flag frees the statement
    // and the result that stays with it.
    FHandle = nullptr;
    try {
      MarkDatabaseUse(DBFLAG_OPEN, false);
    } catch (...) {
      // The run's failure is the one to report.
    }
    throw;
  }
}

void TZELTIMQuery::RegisterCallbacks(uint8_t StatementKind) {
  TQueryStatement& statement = *FStmtHandle;
  // A void pointer loses its type, so the address handed over has to be that of the TZELTIMDataSet
  // base: the relays cast back to exactly that type before going down to the query.
  void* client = static_cast<TZELTIMDataSet*>(this);
  // Each of these helpers sets a callback only when the event has a handler, so a statement nobody
  // listens to runs without one.
  auto progress = [&](const TDataSetProgressEvent& Event, pProgressCallback Relay) {
    if (Event) statement.SetProgressCallback(client, Relay);
  };
  auto stepped = [&](const TDataSetSteppedProgressEvent& Event, pSteppedProgressCallback Relay) {
    if (Event) statement.SetSteppedProgressCallback(client, Relay);
  };
  auto log = [&](const TDataSetLogEvent& Event, pLogCallback Relay) {
    if (Event) statement.SetLogCallback(client, Relay);
  };
  auto dataLost = [&] {
    if (OnDataLost) statement.SetDataLostCallback(client, &DataLostRelay);
  };
  switch (StatementKind) {
    case qtSelect:
    case qtInsert:
    case qtUpdate:
    case qtDelete:
      // The relay for these four kinds carries an Abort flag, which the plain progress relays
      // lack.
      if (OnQueryProgress) statement.SetAbortProgressCallback(client, &QueryProgressRelay);
      break;
    case qtAlterTable:
      progress(OnAlterProgress, &AlterProgressRelay);
      dataLost();
      break;
    case qtOptimizeTable:
      progress(OnOptimizeProgress, &OptimizeProgressRelay);
      break;
    case qtExportTable:
      progress(OnExportProgress, &ExportProgressRelay);
      break;
    case qtImportTable:
      progress(OnImportProgress, &ImportProgressRelay);
      break;
    case qtVerifyTable:
      stepped(OnVerifyProgress, &VerifyProgressRelay);
      log(OnVerifyLog, &VerifyLogRelay);
      break;
    case qtRepairTable:
      stepped(OnRepairProgress, &RepairProgressRelay);
      log(OnRepairLog, &RepairLogRelay);
      break;
    case qtUpgradeTable:
      stepped(OnUpgradeProgress, &UpgradeProgressRelay);
      log(OnUpgradeLog, &UpgradeLogRelay);
      break;
    case qtCreateIndex:
      progress(OnIndexProgress, &IndexProgressRelay);
      dataLost();
      break;
    default:
      break;
  }
}

// Clears all five callbacks whatever the statement's kind, so RegisterCallbacks need not record
// which ones it set. RunStatement calls it after success and after failure alike.
void TZELTIMQuery::RemoveCallbacks() {
  if (!FStmtHandle) return;
  FStmtHandle->SetAbortProgressCallback(nullptr, nullptr);
  FStmtHandle->SetProgressCallback(nullptr, nullptr);
  FStmtHandle->SetSteppedProgressCallback(nullptr, nullptr);
  FStmtHandle->SetDataLostCallback(nullptr, nullptr);
  FStmtHandle->SetLogCallback(nullptr, nullptr);
}

void TZELTIMQuery::QueryProgressRelay(void* ClientData, uint16_t PercentDone, bool& Abort) {
  auto* query = static_cast<TZELTIMQuery*>(static_cast<TZELTIMDataSet*>(ClientData));
  // Abort is passed on by reference, so what the handler writes reaches the caller of the relay.
  if (query->OnQueryProgress) query->OnQueryProgress(query, PercentDone, Abort);
}

void TZELTIMQuery::SaveProgressRelay(void* ClientData, uint16_t PercentDone) {
  auto* query = static_cast<TZELTIMQuery*>(static_cast<TZELTIMDataSet*>(ClientData));
  if (query->OnSaveProgress) query->OnSaveProgress(query, PercentDone);
}

}  // namespace zeltim
