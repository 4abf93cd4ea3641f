/*
 * Manages the names and resources of a table in a query. Requests from column nodes go on to the
 * table's cursor, and without one they give false or 0. An open cursor locks the table, directory
 * and correlation names, so naming has to come before opening. The destructor works from the joins
 * through the cursor to the directory, giving up each resource before the one it depends on.
 */
#include "engine/sql/query/source_table.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/sql/query/join.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

namespace {

int CompareOrders(uint16_t Order1, uint16_t Order2) {
  return Order1 < Order2 ? -1 : (Order1 > Order2 ? 1 : 0);
}

}  // namespace

TSourceTable::~TSourceTable() {
  FreeJoins();
  FJoinScanTokens.Set(nullptr);
  if (FDataCursor != nullptr) {
    // A destructor raises nothing: a failing close still frees the cursor.
    try {
      FDataCursor->CloseCursor(true);
    } catch (...) {
    }
    delete FDataCursor;
    FDataCursor = nullptr;
  }
  // The directory goes last because the cursor was opened on it. False failures aside, the pointer
  // is cleared, so this use is given back once.
  if (FDataDirectory != nullptr) {
    try {
      FDataDirectory->DataSession()->CloseDataDirectory(FDataDirectory, false);
    } catch (...) {
    }
    FDataDirectory = nullptr;
  }
}

TSourceTable* TSourceTable::Of(const TExpToken* Node) {
  return Node != nullptr ? dynamic_cast<TSourceTable*>(Node->DataSource()) : nullptr;
}

bool TSourceTable::DataSourceTextSearch(uint16_t FieldNumber, const std::string& FieldName,
                                        std::string_view SearchWords, std::string_view Value) {
  return FDataCursor != nullptr &&
         FDataCursor->DataSourceTextSearch(FieldNumber, FieldName, SearchWords, Value);
}

int32_t TSourceTable::DataSourceTextOccurs(uint16_t FieldNumber, const std::string& FieldName,
                                           std::string_view SearchWords, std::string_view Value) {
  return FDataCursor != nullptr
             ? FDataCursor->DataSourceTextOccurs(FieldNumber, FieldName, SearchWords, Value)
             : 0;
}

int32_t TSourceTable::DataSourceLastAutoIncID() {
  return FDataCursor != nullptr ? FDataCursor->LastAutoIncID() : 0;
}

// A cursor that is held but closed counts as not open, so the names can still be changed then.
bool TSourceTable::CursorOpen() const { return FDataCursor != nullptr && FDataCursor->IsOpen(); }

void TSourceTable::SetDataCursor(TDataCursor* Value) {
  // Without this test, setting the cursor already held would free it and keep a pointer to freed
  // memory.
  if (Value == FDataCursor) return;
  delete FDataCursor;
  FDataCursor = Value;
}

void TSourceTable::SetTableName(const std::string& Value) {
  if (CursorOpen()) return;
  const std::string name = ForwardToBackslashes(Value);
  const std::string extension = GetDataEngine()->DataExtension();
  std::string tableName;
  std::string directoryName;
  if (HasPathPart(name)) {
    tableName = BareFileName(name, extension);
    const size_t last = name.find_last_of("/:");
    const std::string path = StripTrailingBackslashes(name.substr(0, last));
    directoryName = IsMemoryDirectory(path) ? MEMORY_DIRECTORY_NAME : path;
  } else {
    tableName = RemoveFileExt(name, extension);
  }
  // Both parts are compared, because the same table name in another directory is a different
  // table.
  if (tableName == FTableName && directoryName == FDirectoryName) return;
  FTableName = tableName;
  FDirectoryName = directoryName;
  // Only an empty correlation name is filled in. Naming a new table "orders" and then "items"
  // leaves "orders" as its correlation name, and a name set beforehand is kept as well.
  if (FAliasName.empty()) FAliasName = FTableName;
}

// While the cursor is open the call is ignored without an error, as in SetTableName.
void TSourceTable::SetAliasName(const std::string& Value) {
  if (CursorOpen() || Value == FAliasName) return;
  FAliasName = Value;
}

// Tables with equal orders compare as 0, as new ones do because they start at order 0; their
// relative place then depends on the sort used.
int CompareSourceTablesByOutputOrder(const TSourceTable* Item1, const TSourceTable* Item2) {
  return CompareOrders(Item1->OutputOrder(), Item2->OutputOrder());
}

int CompareSourceTablesByJoinOrder(const TSourceTable* Item1, const TSourceTable* Item2) {
  return CompareOrders(Item1->JoinOrder(), Item2->JoinOrder());
}

}  // namespace zeltim
