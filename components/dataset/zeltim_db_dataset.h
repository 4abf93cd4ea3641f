// TZELTIMDBDataSet, a dataset bound by name to a database component of a session component:
// it holds the database only while something of it needs the database (an open cursor, a
// prepared statement, a table-level operation, reading definitions), each use one flag; the
// first flag opens the database through its session and the last one hands it back.
#pragma once

#include <cstdint>
#include <string>

#include "components/database/database_client.h"
#include "components/dataset/zeltim_dataset.h"

namespace zeltim {

class TDataDirectory;
class TZELTIMDatabase;
class TZELTIMSession;

// The database-use flags, bit numbers in FDBFlags.
// An open dataset (and a query running a statement that gives no result).
constexpr int DBFLAG_OPEN = 0;
// A prepared query, from its preparation until it is unprepared.
constexpr int DBFLAG_PREPARED = 1;
// A table-level operation of the table component, for its duration.
constexpr int DBFLAG_TABLE_OPERATION = 3;
// Reading the table's field definitions.
constexpr int DBFLAG_FIELD_DEFS = 4;
// Reading index definitions, adding and deleting indexes.
constexpr int DBFLAG_INDEX_DEFS = 5;
// Flags above this one are not held by anything.
constexpr int DBFLAG_LAST = 15;

class TZELTIMDBDataSet : public TZELTIMDataSet, public TZELTIMDatabaseClient {
 public:
  explicit TZELTIMDBDataSet(zplat::TComponent* AOwner = nullptr);
  // Closes, and gives back a database that a flag still holds; failures go to the
  // application's exception handler.
  ~TZELTIMDBDataSet() override;

  // The database in use while any flag is held; nullptr otherwise.
  TZELTIMDatabase* Database() const { return FDatabase; }
  uint16_t DBFlags() const { return FDBFlags; }
  // The database's engine directory; nullptr without a database.
  TDataDirectory* DBHandle() const;
  // The database's session; without a database the session named SessionName when there is
  // one (an empty name: the default session), else the default session.
  TZELTIMSession* DBSession() const;

  // The name of a database component, or a folder (a name with a path part). Written with
  // "\" delimiters, it reads back with "/".
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& Value);
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& Value);

  // The database for DatabaseName, opened through the session named SessionName, with one
  // more user counted by that session.
  TZELTIMDatabase* OpenDatabase();
  // One user less of Database, counted by its session; nothing without a database.
  void CloseDatabase(TZELTIMDatabase* Database);

  // The database closes: the dataset closes and lets go of what it prepared; when the
  // database is being freed, also of the database.
  void CloseByDatabase() override;

  // From an SQL parameter: its value read as a table stream and appended to the table
  // (LoadFromStream); other sources as the framework's.
  void Assign(zplat::TPersistent* Source) override;

 protected:
  // To an SQL parameter: the dataset saved as a table stream (SaveToStream) becomes its BLOB
  // value; other targets as the framework's.
  void AssignTo(zplat::TPersistent* Dest) override;
  // Sets (Value true) or clears one flag and answers whether it was held before. The first
  // flag set opens the database and registers the dataset as its client; clearing the last
  // one lets the database go before its session closes it, so a failure of that close
  // passes on with nothing held. Flags above DBFLAG_LAST change nothing and answer false.
  virtual bool MarkDatabaseUse(int Flag, bool Value);
  // Before the first use: a database component of the default session that names a session
  // existing by now moves there, when that session has no database of the name yet.
  void RebindDatabaseSession();
  // A dataset that prepares statements lets go of them here: before its database binding
  // changes and when its database closes it. Nothing here.
  virtual void ReleasePrepared() {}

  void ActivateCursor() override;
  void DeactivateCursor() override;

 private:
  // No flag and no database held any more, no longer the database's client; then the
  // database's session counts one use less, and a failure of that passes on.
  void LetGoOfDatabase();

  uint16_t FDBFlags = 0;
  TZELTIMDatabase* FDatabase = nullptr;
  std::string FDatabaseName;
  std::string FSessionName;
};

}  // namespace zeltim
