// The names that bind a dataset to its database: DatabaseName (a database component's name
// or a folder) and SessionName, changed only while the dataset is closed.
#include "components/database/database_names.h"
#include "components/dataset/zeltim_db_dataset.h"
#include "platform/db/components/database_error.h"
#include "platform/win/code_page.h"

namespace zeltim {

void TZELTIMDBDataSet::SetDatabaseName(const std::string& Value) {
  if (IsLoading()) {
    FDatabaseName = Value;
    return;
  }
  // The name is one the engine can hold: what its code page lacks reads back as "?".
  const std::string name = zplat::AnsiToUtf8(NormalizeDatabasePath(zplat::Utf8ToAnsi(Value)));
  if (name == FDatabaseName) return;
  CheckInactive();
  ReleasePrepared();
  if (FDatabase) zplat::DatabaseError("Cannot perform this operation on an open database");
  FDatabaseName = name;
  DataEvent(zplat::TDataEvent::dePropertyChange, 0);
}

void TZELTIMDBDataSet::SetSessionName(const std::string& Value) {
  if (Value == FSessionName) return;
  CheckInactive();
  ReleasePrepared();
  FSessionName = Value;
  DataEvent(zplat::TDataEvent::dePropertyChange, 0);
}

}  // namespace zeltim
