// Running the query's script: scanning it statement by statement, preparing each statement,
// running it with the packed parameters, and the error guard that decides, by OnQueryError,
// whether the script skips, retries or stops, rolling back a transaction the script started.
#include <string_view>

#include "components/database/zeltim_database.h"
#include "components/query/zeltim_query.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "platform/db/components/database_error.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

namespace {

// Whether a scanned statement holds nothing but blanks and comments (the scanner keeps a
// block comment as its two delimiters).
bool IsEmptyStatement(std::string_view Text) {
  size_t i = 0;
  while (i < Text.size()) {
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    if (c <= 0x20) {
      ++i;
    } else if (Text.substr(i, 2) == "--") {
      while (i < Text.size() && Text[i] != '\n' && Text[i] != '\r') ++i;
    } else if (Text.substr(i, 2) == "/*") {
      const size_t end = Text.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void TZELTIMQuery::ResetPosition() {
  FSQLTextPos = 1;
  FSQLTextLine = 1;
  FSQLTextColumn = 1;
  FSQLLastTextLine = 1;
  FSQLLastTextColumn = 1;
}

void TZELTIMQuery::SavePosition() {
  FSaveSQLTextPos = FSQLTextPos;
  FSaveSQLTextLine = FSQLTextLine;
  FSaveSQLTextColumn = FSQLTextColumn;
  FSaveSQLLastTextLine = FSQLLastTextLine;
  FSaveSQLLastTextColumn = FSQLLastTextColumn;
}

void TZELTIMQuery::RestorePosition() {
  FSQLTextPos = FSaveSQLTextPos;
  FSQLTextLine = FSaveSQLTextLine;
  FSQLTextColumn = FSaveSQLTextColumn;
  FSQLLastTextLine = FSaveSQLLastTextLine;
  FSQLLastTextColumn = FSaveSQLLastTextColumn;
}

void TZELTIMQuery::SQLChanged() {
  ResetPosition();
  if (IsLoading()) {
    ScanSQLText(false);
    return;
  }
  CloseByDatabase();
  ScanSQLText(RebuildParams());
  DataEvent(TDataEvent::dePropertyChange, 0);
}

void TZELTIMQuery::ScanSQLText(bool Rebuild) {
  SavePosition();
  const std::string sql = FSQL.Text();
  if (!Rebuild) {
    FParams->ScanStatement(sql, FSQLTextPos, FSQLTextLine, FSQLTextColumn, FSQLLastTextLine,
                           FSQLLastTextColumn, false, FText);
    return;
  }
  TZELTIMParams fresh(this);
  std::string text;
  fresh.ScanStatement(sql, FSQLTextPos, FSQLTextLine, FSQLTextColumn, FSQLLastTextLine,
                      FSQLLastTextColumn, true, text);
  fresh.AssignValues(*FParams);
  FText = std::move(text);
  FParams->Assign(&fresh);
}

void TZELTIMQuery::SkipEmptyStatements(bool Rebuild) {
  const size_t length = FSQL.Text().size();
  while (IsEmptyStatement(FText) && FSQLTextPos <= length) ScanSQLText(Rebuild);
}

void TZELTIMQuery::SwitchPrepared(bool Value) {
  CheckInactive();
  if (Value == FPrepared) return;
  if (Value) {
    if (IsEmptyStatement(FText)) DatabaseError("No SQL statement available");
    PrepareText(Utf8ToAnsi(FText));
  } else {
    FStmtHandle.reset();
  }
  FPrepared = Value;
}

void TZELTIMQuery::PrepareText(const std::string& AnsiText) {
  TDataDirectory* directory = DBHandle();
  if (directory == nullptr) DatabaseError("Cannot perform this operation on a closed database");
  auto statement = std::make_unique<TQueryStatement>(directory);
  statement->SetWantLiveResult(FRequestLive);
  statement->SetMaxNumOfRows(FMaxRowCount);
  statement->PrepareStatement(AnsiText, FSQLLastTextLine, FSQLLastTextColumn);
  FStmtHandle = std::move(statement);
}

TDataCursor* TZELTIMQuery::RunSQL() {
  if (FSQL.Count() == 0) DatabaseError("No SQL statement available");
  return ExecuteScript();
}

void TZELTIMQuery::RunStatement(TDataCursor*& Result, bool& SeveralStatements,
                                bool& ScriptTransaction, size_t Length) {
  try {
    SwitchPrepared(true);
  } catch (...) {
    if (FSQLTextPos <= Length) SeveralStatements = true;
    throw;
  }
  if (FSQLTextPos <= Length) SeveralStatements = true;

  const uint8_t kind = FStmtHandle->StatementType();
  if (kind >= qtSelect && kind <= qtDelete) {
    if (OnGetParams && FParams->Count() > 0) OnGetParams(this);
    if (DataSource() != nullptr) LoadParamsFromMaster();
  }
  if (BeforeExecute) BeforeExecute(this);
  FPlan.Clear();
  std::string plan;

  TEngineParameters packed;
  const uint16_t count = FParams->MarshalToEngine(packed);
  const std::vector<TFieldDefinition*> definitions = packed.DefinitionList();
  RegisterCallbacks(kind);
  try {
    Result = nullptr;
    FStmtHandle->ExecuteStatement(Result, count, definitions.data(), packed.ValueBuffer.data(),
                                  FGeneratePlan, plan);
  } catch (...) {
    RemoveCallbacks();
    throw;
  }
  RemoveCallbacks();
  // The script's own transaction is known only once its statement ran: a START TRANSACTION
  // refused because the caller already holds one must not make the script roll that back.
  if (kind == qtStartTransaction) ScriptTransaction = true;
  if (kind == qtRollback || kind == qtCommit) ScriptTransaction = false;
  FRowsAffected += FStmtHandle->RowsAffected();
  FExecutionTime += FStmtHandle->ExecutionTime();
  FPlan.SetText(AnsiToUtf8(plan));
}

TDataCursor* TZELTIMQuery::ExecuteScript() {
  size_t length = FSQL.Text().size();
  if (FPrepared && FSQLTextPos <= length) SwitchPrepared(false);
  TDataCursor* result = nullptr;
  FRowsAffected = 0;
  FExecutionTime = 0;
  TAbortAction action = TAbortAction::aaContinue;
  bool severalStatements = false;
  bool scriptTransaction = false;

  // Whatever ends the run by an exception first rolls back the transaction the script
  // started, when it is still active: its locks must not outlive the run.
  auto rollBackScriptTransaction = [&] {
    if (!scriptTransaction) return;
    scriptTransaction = false;
    TZELTIMDatabase* database = Database();
    if (database != nullptr && database->Handle() != nullptr && database->InTransaction())
      database->Rollback();
  };
  try {
    if (!FPrepared) SkipEmptyStatements(RebuildParams());
    for (;;) {
      try {
        RunStatement(result, severalStatements, scriptTransaction, length);
      } catch (Exception& E) {
        result = nullptr;
        if (!OnQueryError) throw;
        OnQueryError(this, E, action);
        if (action == TAbortAction::aaAbort) {
          rollBackScriptTransaction();
          throw EAbort("Operation aborted");
        }
        if (action == TAbortAction::aaRetry) RestorePosition();
      }
      if (AfterExecute) AfterExecute(this);
      if (FSQLTextPos > length) break;
      ScanSQLText(RebuildParams());
      SkipEmptyStatements(RebuildParams());
      if (IsEmptyStatement(FText)) break;
      SwitchPrepared(false);
    }
  } catch (...) {
    try {
      rollBackScriptTransaction();
    } catch (...) {
      // The failure that ended the script is the one to report.
    }
    if (severalStatements) {
      try {
        ResetPosition();
        ScanSQLText(RebuildParams());
      } catch (...) {
        // The failure that ended the script is the one to report.
      }
    }
    throw;
  }
  // A canned result is a copy of the rows, read-only to the query as a read-only cursor is.
  if (result != nullptr && (result->ReadOnly() || !ResultIsLive())) FReadOnly = true;
  if (severalStatements) {
    ResetPosition();
    ScanSQLText(RebuildParams());
  }
  return result;
}

}  // namespace zeltim
