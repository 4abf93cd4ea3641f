// Opening the table component: its own cursor on the table in the database's directory, the
// stored index resolved and selected, and the maintenance cursors of table-level operations
// that cannot use the own one. Also whether the table exists at all.
#include <memory>

#include "components/table/table_cursor_scopes.h"
#include "components/table/zeltim_table.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/tables/data_directory.h"
#include "platform/db/components/database_error.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

TDataCursor* TZELTIMTable::CreateCursor() {
  if (FTableName.empty()) DatabaseError("Missing table name");
  FIndexDefs->SetUpdated(false);
  std::unique_ptr<TDataCursor> cursor(OpenMaintenanceCursor(FExclusive, true));
  FReadOnly = cursor->ReadOnly();
  // The index definitions the stored index is resolved with come from this cursor.
  FHandle = cursor.get();
  try {
    const std::string index = ResolveIndexName();
    if (!index.empty()) cursor->SetIndexName(Utf8ToAnsi(index));
  } catch (...) {
    FHandle = nullptr;
    try {
      cursor->CloseCursor(true);
    } catch (...) {
      // The failure to resolve the index is the one to report.
    }
    throw;
  }
  FHandle = nullptr;
  return cursor.release();
}

std::string TZELTIMTable::ResolveIndexName() {
  if (FIndexName.empty()) return {};
  FIndexDefs->Update();
  if (FFieldsIndex) return FIndexDefs->FindIndexForFields(FIndexName)->Name();
  return FIndexName;
}

TDataCursor* TZELTIMTable::OpenMaintenanceCursor(bool ExclusiveUse, bool Open) {
  TDataDirectory* directory = DBHandle();
  if (directory == nullptr) DatabaseError("Cannot perform this operation on a closed database");
  auto cursor = std::make_unique<TDataCursor>(directory);
  cursor->SetTableName(Utf8ToAnsi(FTableName));
  cursor->SetExclusive(ExclusiveUse);
  cursor->SetReadOnly(FReadOnly);
  if (Open) cursor->OpenCursor(false);
  return cursor.release();
}

void TZELTIMTable::CloseMaintenanceCursor(TDataCursor* Cursor) {
  if (Cursor == nullptr || Cursor == FHandle || Cursor == FCachedHandle) return;
  // Freed whatever the close raises; the close's failure passes on.
  std::unique_ptr<TDataCursor> cursor(Cursor);
  cursor->CloseCursor(true);
}

bool TZELTIMTable::Exists() {
  if (Active()) return true;
  if (FTableName.empty()) return false;
  TTableUseFlag flag(*this, DBFLAG_TABLE_OPERATION);
  TDataDirectory* directory = DBHandle();
  const bool exists =
      directory != nullptr && directory->DataTableExists(Utf8ToAnsi(FTableName), false, false);
  flag.Release();
  return exists;
}

}  // namespace zeltim
