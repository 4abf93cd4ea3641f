// Taking over the position of another table component on the same table.
#include "components/database/database_names.h"
#include "components/table/zeltim_table.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/text/path_routines.h"
#include "platform/db/components/database_error.h"
#include "platform/rtl/text_compare.h"

namespace zeltim {

using namespace zplat;

namespace {

// The table's data file name, as the engine names it.
std::string DataFileName(const std::string& TableName) {
  const std::string& extension = GetDataEngine()->DataExtension();
  return ForceFileExt(TableName, extension, extension);
}

}  // namespace

void TZELTIMTable::GotoCurrent(TZELTIMTable* Table) {
  if (Table == nullptr) DatabaseError("Source and destination tables are incompatible");
  CheckActive();
  Table->CheckActive();
  CheckBrowseMode();
  Table->CheckBrowseMode();
  if (!SameDatabaseName(DatabaseName(), Table->DatabaseName()) ||
      !SameText(DataFileName(FTableName), DataFileName(Table->TableName())))
    DatabaseError("Source and destination tables are incompatible");
  Table->UpdateCursorPos();
  FHandle->SetToDataCursor(*Table->Handle());
  if (BeforeScroll) BeforeScroll(this);
  Resync(TResyncMode(rmExact | rmCenter));
  if (AfterScroll) AfterScroll(this);
}

}  // namespace zeltim
