// A dataset's use of its database: the use flags, opening the database through its session
// at the first flag and handing it back at the last, the session rebinding before the first
// use, and closing when the database closes.
#include "components/database/zeltim_database.h"
#include "components/dataset/zeltim_db_dataset.h"
#include "components/engine/components_unit.h"
#include "components/engine/engine_instance.h"
#include "components/session/zeltim_session.h"
#include "platform/db/components/database_error.h"
#include "platform/db/components/exception_hook.h"

namespace zeltim {

TZELTIMDBDataSet::TZELTIMDBDataSet(zplat::TComponent* AOwner) : TZELTIMDataSet(AOwner) {}

TZELTIMDBDataSet::~TZELTIMDBDataSet() {
  Destroying();
  try {
    Close();
  } catch (...) {
    zplat::HandleException(this);
  }
  // A flag still held (an operation cut short) must not keep the database counted.
  try {
    LetGoOfDatabase();
  } catch (...) {
    zplat::HandleException(this);
  }
}

TDataDirectory* TZELTIMDBDataSet::DBHandle() const {
  return FDatabase ? FDatabase->Handle() : nullptr;
}

TZELTIMSession* TZELTIMDBDataSet::DBSession() const {
  if (FDatabase) return FDatabase->Session();
  TZELTIMSession* session = nullptr;
  if (TZELTIMEngineInstance* instance = EngineInstance())
    session = instance->FindSession(FSessionName);
  return session ? session : MainSession();
}

TZELTIMDatabase* TZELTIMDBDataSet::OpenDatabase() {
  TZELTIMEngineInstance* instance = EngineInstance();
  if (!instance)
    zplat::DatabaseError("Cannot perform this operation when the engine is not active");
  return instance->GetSessionByName(FSessionName)->OpenDatabase(FDatabaseName);
}

void TZELTIMDBDataSet::CloseDatabase(TZELTIMDatabase* Database) {
  if (Database && Database->Session()) Database->Session()->CloseDatabase(Database);
}

void TZELTIMDBDataSet::RebindDatabaseSession() {
  if (FSessionName.empty() || FDatabaseName.empty()) return;
  TZELTIMEngineInstance* instance = EngineInstance();
  TZELTIMSession* fallback = MainSession();
  if (!instance || !fallback) return;
  TZELTIMSession* session = instance->FindSession(FSessionName);
  if (!session || session == fallback || session->FindDatabase(FDatabaseName)) return;
  TZELTIMDatabase* database = fallback->FindDatabase(FDatabaseName);
  if (database) database->BindSession(true);
}

bool TZELTIMDBDataSet::MarkDatabaseUse(int Flag, bool Value) {
  if (Flag < 0 || Flag > DBFLAG_LAST) return false;
  const uint16_t bit = uint16_t(1u << Flag);
  const bool held = (FDBFlags & bit) != 0;
  if (Value == held) return held;
  if (Value) {
    if (FDBFlags == 0) {
      RebindDatabaseSession();
      TZELTIMDatabase* database = OpenDatabase();
      try {
        database->RegisterClient(this);
      } catch (...) {
        try {
          CloseDatabase(database);
        } catch (...) {
          // The failure to register is the one to report.
        }
        throw;
      }
      FDatabase = database;
    }
    FDBFlags = uint16_t(FDBFlags | bit);
    return held;
  }
  FDBFlags = uint16_t(FDBFlags & ~bit);
  if (FDBFlags == 0) LetGoOfDatabase();
  return held;
}

void TZELTIMDBDataSet::ActivateCursor() {
  MarkDatabaseUse(DBFLAG_OPEN, true);
  TZELTIMDataSet::ActivateCursor();
}

void TZELTIMDBDataSet::DeactivateCursor() {
  try {
    TZELTIMDataSet::DeactivateCursor();
  } catch (...) {
    try {
      MarkDatabaseUse(DBFLAG_OPEN, false);
    } catch (...) {
      // The cursor's own failure is the one to report.
    }
    throw;
  }
  MarkDatabaseUse(DBFLAG_OPEN, false);
}

void TZELTIMDBDataSet::CloseByDatabase() {
  Close();
  ReleasePrepared();
  // An operation cut short still holds a flag: the database going away must not stay
  // referenced, and the operation's release then finds nothing held.
  if (FDatabase && FDatabase->IsDestroying()) LetGoOfDatabase();
}

void TZELTIMDBDataSet::LetGoOfDatabase() {
  TZELTIMDatabase* database = FDatabase;
  FDatabase = nullptr;
  FDBFlags = 0;
  if (!database) return;
  // Let go first: a close that fails must not leave the dataset pointing at a database it
  // no longer counts.
  database->UnRegisterClient(this);
  CloseDatabase(database);
}

}  // namespace zeltim
