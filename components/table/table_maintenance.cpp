// The table component's table-level operations other than restructuring and index changes:
// emptying, deleting, renaming, copying, optimising, verifying, repairing and upgrading the
// table, each with the engine's reports passed to the events that are assigned.
#include "components/database/database_names.h"
#include "components/database/zeltim_database.h"
#include "components/session/zeltim_session.h"
#include "components/table/table_cursor_scopes.h"
#include "components/table/zeltim_table.h"
#include "engine/cursor/core/data_cursor.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

void TZELTIMTable::EmptyTable() {
  TTableUseFlag flag(*this, DBFLAG_TABLE_OPERATION);
  if (Active() && FHandle != nullptr) {
    CheckBrowseMode();
    FHandle->EmptyTable();
    // No record is left to show: the buffers are emptied and the controls told.
    CursorPosChanged();
    Resync(0);
  } else {
    TTableCursorScope cursor(*this, OpenMaintenanceCursor(true, true));
    cursor->EmptyTable();
    cursor.Close();
  }
  flag.Release();
}

void TZELTIMTable::DeleteTable() {
  WithClosedTableCursor([](TDataCursor& Cursor) { Cursor.DeleteTable(); });
}

void TZELTIMTable::RenameTable(const std::string& NewTableName) {
  std::string renamed;
  WithClosedTableCursor([&](TDataCursor& Cursor) {
    Cursor.RenameTable(Utf8ToAnsi(NewTableName));
    // The name as the cursor keeps it: without folder and data extension.
    Cursor.SetTableName(Utf8ToAnsi(NewTableName));
    renamed = AnsiToUtf8(Cursor.TableName());
  });
  FTableName = renamed;
  DataEvent(TDataEvent::dePropertyChange, 0);
}

void TZELTIMTable::CopyTable(const std::string& NewDatabaseName, const std::string& NewTableName,
                             bool CopyData) {
  // The engine copies into a folder: a database component of the session stands for its own.
  std::string target = NewDatabaseName;
  if (!target.empty() && !IsFolderDatabaseName(target) && !IsMemoryDatabaseName(target)) {
    TZELTIMSession* session = DBSession();
    TZELTIMDatabase* database = session ? session->FindDatabase(target) : nullptr;
    if (database != nullptr && !database->Directory().empty()) target = database->Directory();
  }
  WithSharedCursor(DBFLAG_TABLE_OPERATION, [&](TDataCursor& Cursor) {
    TCursorReports reports(Cursor, this);
    const bool progress = reports.Progress(bool(OnCopyProgress), &CopyProgressRelay);
    Cursor.CopyTable(Utf8ToAnsi(target), Utf8ToAnsi(NewTableName), true, progress, CopyData);
  });
}

void TZELTIMTable::OptimizeTable(const std::string& OptimizeIndexName, bool SuppressBackups) {
  WithClosedTableCursor([&](TDataCursor& Cursor) {
    TCursorReports reports(Cursor, this);
    const bool progress = reports.Progress(bool(OnOptimizeProgress), &OptimizeProgressRelay);
    Cursor.OptimizeTable(Utf8ToAnsi(OptimizeIndexName), SuppressBackups, progress);
  });
}

bool TZELTIMTable::VerifyTable() {
  bool sound = false;
  WithClosedTableCursor([&](TDataCursor& Cursor) {
    TCursorReports reports(Cursor, this);
    const bool progress = reports.SteppedProgress(bool(OnVerifyProgress), &VerifyProgressRelay);
    const bool log = reports.Log(bool(OnVerifyLog), &VerifyLogRelay);
    sound = Cursor.RepairTable(true, false, progress, log, false, false);
  });
  return sound;
}

bool TZELTIMTable::RepairTable(bool ForceIndexRebuild) {
  bool sound = false;
  WithClosedTableCursor([&](TDataCursor& Cursor) {
    TCursorReports reports(Cursor, this);
    const bool progress = reports.SteppedProgress(bool(OnRepairProgress), &RepairProgressRelay);
    const bool log = reports.Log(bool(OnRepairLog), &RepairLogRelay);
    sound = Cursor.RepairTable(false, false, progress, log, ForceIndexRebuild, false);
  });
  return sound;
}

void TZELTIMTable::UpgradeTable() {
  WithClosedTableCursor([&](TDataCursor& Cursor) {
    TCursorReports reports(Cursor, this);
    const bool progress = reports.SteppedProgress(bool(OnUpgradeProgress), &UpgradeProgressRelay);
    const bool log = reports.Log(bool(OnUpgradeLog), &UpgradeLogRelay);
    Cursor.UpgradeTable(progress, log);
  });
}

}  // namespace zeltim
