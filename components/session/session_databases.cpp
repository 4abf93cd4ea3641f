// The session's database components: finding one by name, making a temporary one for a name
// no component has, counting users, and letting them go.
#include <algorithm>
#include <memory>
#include <vector>

#include "components/database/database_names.h"
#include "components/database/zeltim_database.h"
#include "components/engine/components_unit.h"
#include "components/session/zeltim_session.h"
#include "engine/storage/tables/data_directory.h"
#include "platform/win/code_page.h"

namespace zeltim {

void TZELTIMSession::AddDatabase(TZELTIMDatabase* Database) {
  if (std::find(FDatabases.begin(), FDatabases.end(), Database) == FDatabases.end())
    FDatabases.push_back(Database);
}

void TZELTIMSession::RemoveDatabase(TZELTIMDatabase* Database) {
  auto found = std::find(FDatabases.begin(), FDatabases.end(), Database);
  if (found != FDatabases.end()) FDatabases.erase(found);
}

TZELTIMDatabase* TZELTIMSession::LookupDatabase(const std::string& DatabaseName) const {
  const std::string name = NormalizeDatabasePath(DatabaseName);
  for (TZELTIMDatabase* database : FDatabases) {
    if (SameDatabaseName(database->DatabaseName(), name)) return database;
  }
  return FindDatabase(name);
}

TZELTIMDatabase* TZELTIMSession::FindDatabase(const std::string& DatabaseName) const {
  const std::string name = NormalizeDatabasePath(DatabaseName);
  for (TZELTIMDatabase* database : FDatabases) {
    if (database->DatabaseName().empty() && !database->Temporary()) continue;
    if (SameDatabaseName(database->DatabaseName(), name)) return database;
  }
  return nullptr;
}

TZELTIMDatabase* TZELTIMSession::OpenDatabase(const std::string& DatabaseName) {
  SetActive(true);
  TZELTIMDatabase* database = LookupDatabase(DatabaseName);
  std::unique_ptr<TZELTIMDatabase> made;
  if (!database) {
    made = std::make_unique<TZELTIMDatabase>(this);
    made->SetTemporary(true);
    made->SetDatabaseName(DatabaseName);
    if (IsFolderDatabaseName(made->DatabaseName())) made->SetDirectory(made->DatabaseName());
    made->SetKeepConnection(FKeepConnections);
    database = made.get();
  }
  database->Open();
  made.release();  // the session owns it as its component from now on
  ++database->FRefCount;
  return database;
}

void TZELTIMSession::CloseDatabase(TZELTIMDatabase* Database) {
  if (!Database || Database->FRefCount == 0) return;
  if (--Database->FRefCount > 0 || Database->KeepConnection()) return;
  // Datasets give their uses back while their database connects or disconnects; freeing or
  // closing it then would pull it away from under that change. An idle temporary database
  // left so goes with the session's next DropConnections, deactivation or a new database of
  // its name.
  if (Database->FConnectChanging > 0) return;
  if (Database->Temporary()) {
    if (!Database->IsDestroying()) delete Database;
  } else {
    Database->Close();
  }
}

void TZELTIMSession::DropConnections() {
  for (size_t i = FDatabases.size(); i-- > 0;) {
    if (i >= FDatabases.size()) continue;
    TZELTIMDatabase* database = FDatabases[i];
    if (database->Temporary() && database->FRefCount == 0 && database->FConnectChanging == 0 &&
        !database->IsDestroying())
      delete database;
  }
}

void TZELTIMSession::GetDatabaseNames(zplat::TStringList& List) const {
  zplat::TStringList names;
  names.SetSorted(true);
  names.SetDuplicates(zplat::TDuplicates::dupIgnore);
  for (TZELTIMDatabase* database : FDatabases) {
    if (!database->Temporary()) names.Add(database->DatabaseName());
  }
  List.BeginUpdate();
  try {
    List.Clear();
    List.AddStrings(names);
  } catch (...) {
    List.EndUpdate();
    throw;
  }
  List.EndUpdate();
}

void TZELTIMSession::GetTableNames(const std::string& DatabaseName, zplat::TStringList& List) {
  List.BeginUpdate();
  try {
    List.Clear();
    TZELTIMDatabase* database = OpenDatabase(DatabaseName);
    std::vector<std::string> names;
    try {
      database->Handle()->ListTableNames(names, false);
    } catch (...) {
      CloseDatabase(database);
      throw;
    }
    CloseDatabase(database);
    for (const std::string& name : names) List.Add(zplat::AnsiToUtf8(name));
  } catch (...) {
    List.EndUpdate();
    throw;
  }
  List.EndUpdate();
}

void TZELTIMSession::ReleaseDatabases() noexcept {
  // Temporary databases are this session's own.
  for (size_t i = FDatabases.size(); i-- > 0;) {
    if (i >= FDatabases.size()) continue;
    TZELTIMDatabase* database = FDatabases[i];
    if (!database->Temporary() || database->IsDestroying()) continue;
    delete database;
  }
  // The others belong to forms: they live on, closed, in the default session; when this is
  // the default session they live on without one.
  TZELTIMSession* fallback = MainSession();
  if (fallback == this || (fallback && fallback->IsDestroying())) fallback = nullptr;
  while (!FDatabases.empty()) FDatabases.back()->LeaveSession(fallback);
}

}  // namespace zeltim
