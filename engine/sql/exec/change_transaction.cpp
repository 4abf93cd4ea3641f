// What INSERT, UPDATE and DELETE share at execution: the dispatch on the kind, the
// change detection of the target's cursors switched off while the rows change, and the
// statement's own transaction on the target table, committed every so many rows, ended
// with the statement, and rolled back on an abort or an error. A transaction the target's
// directory is in already belongs to the caller and is never ended here.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "platform/win/locale_text.h"

namespace zeltim {

bool TDataQuery::ExecuteChanges() {
  TSourceTable* target = MasterSourceTable();
  if (target == nullptr || !target->CursorOpen()) {
    ExecuteError("Internal error: the statement has no target table");
  }
  if (FQueryStatement->ParametersCount() > 0) {
    // The parameters have their types now.
    VerifyUpdateValues(true);
    VerifyWhereExpression(true);
    VerifyScanExpression(true);
    VerifyJoins(true);
  }
  bool insertSelect = false;
  for (const auto& subQuery : FSubQueries) {
    if (subQuery->SubSelectType() == TSubSelectType::stInsertSelect) insertSelect = true;
  }
  // INSERT ... VALUES reads no table; the others show the tables they read and change.
  if (FQueryType != qtInsert || insertSelect) AddTablesInvolved();
  // IDENT_CURRENT() and LASTAUTOINC() see what others appended since the last execution.
  RefreshExtraTables();
  switch (FQueryType) {
    case qtInsert:
      return insertSelect ? ExecuteInsertSelect() : ExecuteInsertValues();
    case qtUpdate:
      return ExecuteUpdate();
    default:
      return ExecuteDelete();
  }
}

void TDataQuery::SetNoCursorChangeDetection(bool Value) {
  const TSourceTable& target = *MasterSourceTable();
  for (const auto& table : FSourceTables) {
    if (!table->CursorOpen() || table->DataDirectory() != target.DataDirectory()) continue;
    if (zplat::CompareNoCase(table->TableName(), target.TableName()) != 0) continue;
    table->DataCursor()->SetNoCursorChangeDetection(Value);
  }
}

bool TDataQuery::StartChangeTransaction() {
  TSourceTable& target = *MasterSourceTable();
  TDataDirectory& directory = *target.DataDirectory();
  if (directory.InTransaction()) return false;
  if (!FCommitIntervalSet && FCommitInterval <= 0) {
    const TDataEngine& engine = *GetDataEngine();
    const int32_t recordSize = std::max<int32_t>(target.DataCursor()->PhysicalRecordSize(), 1);
    FCommitInterval =
        std::min(engine.MaxDataBufferSize() * 2 / recordSize, engine.MaxDataBufferCount());
  }
  if (FTransactionTables == nullptr) {
    FTransactionTables = std::make_unique<zplat::TStringList>();
  } else {
    FTransactionTables->Clear();
  }
  FTransactionTables->Add(target.TableName());
  const std::vector<std::string> tables{target.TableName()};
  directory.StartTransaction(false, &tables);
  return true;
}

void TDataQuery::ChangeTransactionStep(bool OwnTransaction, int32_t Changed) {
  TSourceTable& target = *MasterSourceTable();
  // An interval below 1 (COMMIT INTERVAL 0, or settings that give 0) commits every row.
  const int32_t interval = std::max(FCommitInterval, 1);
  const bool due = Changed % interval == 0;
  if (!OwnTransaction) FRowsAffected = Changed;
  if (!due || (!OwnTransaction && !FCommitIntervalSet)) return;
  TDataDirectory& directory = *target.DataDirectory();
  // A target outside a restricted outer transaction changes without one: nothing to commit.
  if (!directory.InTransaction()) return;
  directory.CommitTransaction(FCommitFlush, false, false);
  target.DataCursor()->SynchLastUpdateStamps();
  FRowsAffected = Changed;
}

void TDataQuery::EndChangeTransaction(bool OwnTransaction, bool Aborted, int32_t Changed) {
  if (!OwnTransaction) return;
  TDataDirectory& directory = *MasterSourceTable()->DataDirectory();
  if (Aborted) {
    // The rows of earlier interval commits stay, and so does their count.
    directory.RollbackTransaction(false);
    return;
  }
  try {
    directory.CommitTransaction(FCommitFlush, true, false);
  } catch (...) {
    // A commit that could not write leaves its transaction open; the statement's own is given
    // up with it, or every later statement would take itself for part of it and write nothing.
    try {
      if (directory.InTransaction()) directory.RollbackTransaction(false);
    } catch (...) {
      // The commit's failure is the one reported.
    }
    throw;
  }
  FRowsAffected = Changed;
}

void TDataQuery::RollbackChangeTransaction(bool OwnTransaction) {
  if (!OwnTransaction) return;
  TDataDirectory& directory = *MasterSourceTable()->DataDirectory();
  if (directory.InTransaction()) directory.RollbackTransaction(false);
}

}  // namespace zeltim
