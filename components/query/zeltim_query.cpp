// The query component's life, its settings and what its prepared statement answers; opening
// on the script's result, and the statement's lifetime tied to the database-use flags.
#include "components/query/zeltim_query.h"

#include "components/engine/engine_instance.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/query_statement.h"
#include "platform/db/components/database_error.h"
#include "platform/db/components/exception_hook.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

TZELTIMQuery::TZELTIMQuery(TComponent* AOwner)
    : TZELTIMDBDataSet(AOwner),
      FParams(new TZELTIMParams(this)),
      FDataLink(new TZELTIMQueryDataLink(this)) {
  // Hooked up only in the body, when FParams exists: SQLChanged scans the text into it.
  FSQL.OnChange = [this](TStringList*) { SQLChanged(); };
}

TZELTIMQuery::~TZELTIMQuery() {
  Destroying();
  try {
    // A destructor must not let an exception out, so a failure while closing goes to
    // HandleException instead.
    CloseByDatabase();
  } catch (...) {
    HandleException(this);
  }
  // FSQL is declared before FParams and so destroyed after it; the handler must not run on members
  // already gone.
  FSQL.OnChange = nullptr;
}

void TZELTIMQuery::SetSQL(const TStringList& Value) {
  if (Value.Text() == FSQL.Text()) return;
  CloseByDatabase();
  // The update bracket joins Clear and AddStrings into one change, so SQLChanged does not scan the
  // emptied list in between. The failure path ends the bracket as well, to keep the calls paired.
  FSQL.BeginUpdate();
  try {
    FSQL.Clear();
    FSQL.AddStrings(Value);
  } catch (...) {
    FSQL.EndUpdate();
    throw;
  }
  FSQL.EndUpdate();
}

void TZELTIMQuery::SetPrepared(bool Value) {
  if (Value) {
    Prepare();
  } else {
    UnPrepare();
  }
}

void TZELTIMQuery::Prepare() {
  MarkDatabaseUse(DBFLAG_PREPARED, true);
  try {
    SwitchPrepared(true);
  } catch (...) {
    try {
      MarkDatabaseUse(DBFLAG_PREPARED, false);
    } catch (...) {
      // The preparation's failure is the one to report.
    }
    throw;
  }
}

void TZELTIMQuery::UnPrepare() {
  // Goes first because it throws on an open query, which leaves the flag and the statement as they
  // were.
  SwitchPrepared(false);
  MarkDatabaseUse(DBFLAG_PREPARED, false);
}

bool TZELTIMQuery::MarkDatabaseUse(int Flag, bool Value) {
  // True only when Flag is the single use left. For Flag 1 the mask is 2: DBFlags of 2 frees the
  // statement, while 3 keeps it for the other use. The range test comes first to keep the shift
  // valid.
  if (!Value && Flag >= 0 && Flag <= DBFLAG_LAST && DBFlags() == uint16_t(1u << Flag)) {
    // The statement lives on the database's directory: it goes before the database does.
    FreeStatement();
  }
  return TZELTIMDBDataSet::MarkDatabaseUse(Flag, Value);
}

void TZELTIMQuery::FreeStatement() {
  FStmtHandle.reset();
  FPrepared = false;
}

TSQLStatementType TZELTIMQuery::SQLStatementType() const {
  if (!FStmtHandle) return TSQLStatementType::stUnknown;
  return ConvertStatementType(FStmtHandle->StatementType());
}

void TZELTIMQuery::SetMaxRowCount(int32_t Value) {
  if (Value == FMaxRowCount) return;
  FMaxRowCount = Value;
  // Without a statement the stored value is enough, since PrepareText passes it to the next one.
  if (FStmtHandle) FStmtHandle->SetMaxNumOfRows(Value);
}

void TZELTIMQuery::SetReadOnly(bool Value) {
  // Setting the same value returns before CheckInactive, so it is accepted on an open query too.
  if (Value == FReadOnly) return;
  CheckInactive();
  FReadOnly = Value;
}

std::string TZELTIMQuery::EngineVersion() const { return ZELTIM_ENGINE_VERSION; }

std::string TZELTIMQuery::TableName() const {
  return FStmtHandle ? AnsiToUtf8(FStmtHandle->TableName()) : std::string();
}

int32_t TZELTIMQuery::LocaleID() const { return FStmtHandle ? FStmtHandle->LocaleID() : 0; }

bool TZELTIMQuery::ResultIsLive() const { return FStmtHandle && FStmtHandle->IsLiveResult(); }

TDataCursor* TZELTIMQuery::CreateCursor() {
  if (FUseExistingHandle) return FHandle;
  return RunSQL();
}

void TZELTIMQuery::FreeCursor() {
  // The statement owns its result table, so only the pointer is dropped here; other cursors go to
  // the inherited method.
  if (FHandle != nullptr && FStmtHandle && FHandle == FStmtHandle->ResultTable()) {
    FHandle = nullptr;
    return;
  }
  TZELTIMDBDataSet::FreeCursor();
}

}  // namespace zeltim
