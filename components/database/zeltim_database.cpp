#include "components/database/zeltim_database.h"

#include "components/database/database_client.h"
#include "components/database/database_names.h"
#include "components/engine/components_unit.h"
#include "components/engine/engine_instance.h"
#include "components/session/zeltim_session.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/text/path_routines.h"
#include "platform/db/components/database_error.h"
#include "platform/db/components/exception_hook.h"
#include "platform/db/dataset/dataset.h"
#include "platform/win/code_page.h"

namespace zeltim {

namespace {

// Counts a connection change for the scope, also when it ends by an exception.
struct TChangeGuard {
  explicit TChangeGuard(int& Depth) : FDepth(Depth) { ++FDepth; }
  ~TChangeGuard() { --FDepth; }
  TChangeGuard(const TChangeGuard&) = delete;
  TChangeGuard& operator=(const TChangeGuard&) = delete;
  int& FDepth;
};

}  // namespace

TZELTIMDatabase::TZELTIMDatabase(zplat::TComponent* AOwner) : zplat::TCustomConnection(AOwner) {
  TZELTIMSession* session = dynamic_cast<TZELTIMSession*>(AOwner);
  if (!session) session = MainSession();
  if (session) {
    FSessionName = session->SessionName();
    MoveToSession(session);
  }
}

TZELTIMDatabase::~TZELTIMDatabase() {
  Destroying();
  try {
    SetConnected(false);
  } catch (...) {
    zplat::HandleException(this);
  }
  try {
    ReleaseDirectory();  // when the disconnect stopped half way
  } catch (...) {
    zplat::HandleException(this);
  }
  if (FSession) FSession->RemoveDatabase(this);
}

std::string TZELTIMDatabase::EngineVersion() const { return ZELTIM_ENGINE_VERSION; }

void TZELTIMDatabase::RequireOpen() const {
  if (!FHandle) zplat::DatabaseError("Cannot perform this operation on a closed database");
}

void TZELTIMDatabase::RequireClosed() const {
  if (FHandle) zplat::DatabaseError("Cannot perform this operation on an open database");
}

void TZELTIMDatabase::RequireName() const {
  if (FDatabaseName.empty() && !FTemporary) zplat::DatabaseError("Database name is missing");
}

// Properties.

void TZELTIMDatabase::SetDatabaseName(const std::string& Value) {
  const std::string name = NormalizeDatabasePath(Value);
  if (IsLoading()) {
    FDatabaseName = name;
    return;
  }
  if (name == FDatabaseName) return;
  RequireClosed();
  // Only a temporary database, made by its session for a folder, is named by a path.
  if (!FTemporary && IsFolderDatabaseName(name))
    zplat::DatabaseErrorFmt("Database name '%s' is not valid", {name});
  ValidateName(name);
  FDatabaseName = name;
}

void TZELTIMDatabase::SetDirectory(const std::string& Value) {
  std::string folder = NormalizeDatabasePath(Value);
  if (IsLoading()) {
    FDirectory = folder;
    return;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder == FDirectory) return;
  RequireClosed();
  FDirectory = folder;
}

void TZELTIMDatabase::SetSessionName(const std::string& Value) {
  if (IsLoading()) {
    FSessionName = Value;
    return;
  }
  if (Value == FSessionName) return;
  RequireClosed();
  FSessionName = Value;
  BindSession(false);
}

void TZELTIMDatabase::SetKeepConnection(bool Value) {
  if (Value == FKeepConnection) return;
  FKeepConnection = Value;
  if (!Value && FRefCount == 0 && FConnectChanging == 0) Close();
}

void TZELTIMDatabase::SetKeepTablesOpen(bool Value) {
  RequireClosed();
  FKeepTablesOpen = Value;
}

bool TZELTIMDatabase::InTransaction() const { return FHandle && FHandle->InTransaction(); }

// Sessions and names.

void TZELTIMDatabase::MoveToSession(TZELTIMSession* NewSession) {
  if (NewSession == FSession) return;
  // The open directory belongs to the old session's engine session.
  if (FHandle) SetConnected(false);
  if (FSession) {
    FSession->RemoveDatabase(this);
    RemoveFreeNotification(FSession);
  }
  FSession = NewSession;
  if (FSession) {
    FSession->FreeNotification(this);
    FSession->AddDatabase(this);
  }
}

void TZELTIMDatabase::LeaveSession(TZELTIMSession* Fallback) noexcept {
  try {
    SetConnected(false);
  } catch (...) {
    zplat::HandleException(this);
  }
  try {
    ReleaseDirectory();
  } catch (...) {
    zplat::HandleException(this);
  }
  FSessionName.clear();
  MoveToSession(Fallback);
}

void TZELTIMDatabase::ValidateName(const std::string& Name) {
  if (Name.empty() || !FSession) return;
  TZELTIMDatabase* other = FSession->FindDatabase(Name);
  if (!other || other == this) return;
  const bool idle = other->FTemporary && other->FRefCount == 0 && other->FConnectChanging == 0 &&
                    !other->IsDestroying();
  if (!idle) zplat::DatabaseErrorFmt("Database name '%s' already exists", {Name});
  delete other;
}

void TZELTIMDatabase::BindSession(bool Required) {
  if (IsDestroying()) return;
  TZELTIMEngineInstance* instance = EngineInstance();
  TZELTIMSession* session = nullptr;
  if (Required) {
    if (!instance)
      zplat::DatabaseError("Cannot perform this operation when the engine is not active");
    session = instance->GetSessionByName(FSessionName);
  } else if (instance) {
    session = instance->FindSession(FSessionName);
  }
  if (session && session != FSession) MoveToSession(session);
  try {
    ValidateName(FDatabaseName);
  } catch (...) {
    FDatabaseName.clear();
    throw;
  }
  if (Required) FSession->SetActive(true);
}

void TZELTIMDatabase::Loaded() {
  const bool streamed = FStreamedConnected;
  FStreamedConnected = false;
  zplat::TCustomConnection::Loaded();  // connects when Connected was stored true
  if (!streamed) BindSession(false);
}

void TZELTIMDatabase::Notification(zplat::TComponent* AComponent, zplat::TOperation Operation) {
  zplat::TCustomConnection::Notification(AComponent, Operation);
  if (Operation != zplat::TOperation::opRemove || !FSession ||
      AComponent != static_cast<zplat::TComponent*>(FSession))
    return;
  if (AComponent->IsDestroying()) {
    // A dying session moves its databases before it goes; nothing of it may be used now.
    FSession = nullptr;
    FHandle = nullptr;
    return;
  }
  if (FSession == MainSession()) return;
  Close();
  SetSessionName("");
}

// Connecting.

void TZELTIMDatabase::SetConnected(bool Value) {
  if (IsLoading()) {
    FStreamedConnected = Value;
    zplat::TCustomConnection::SetConnected(Value);
    return;
  }
  TChangeGuard changing(FConnectChanging);
  zplat::TCustomConnection::SetConnected(Value);
}

void TZELTIMDatabase::ConnectDirectory() {
  if (FHandle) return;
  RequireName();
  BindSession(true);
  FSession->SetActive(true);
  TDataSession* session = FSession->FHandle;
  const std::string name = zplat::Utf8ToAnsi(FDatabaseName);
  // The in-memory database has no folder, whatever Directory holds.
  const std::string folder =
      IsMemoryDirectory(name) ? std::string() : zplat::Utf8ToAnsi(FDirectory);
  FHandle =
      session->OpenDataDirectory(StripBackslashes(name), folder, FKeepTablesOpen, false, false);
  FAcquiredHandle = false;
}

void TZELTIMDatabase::DisconnectDirectory() {
  if (!FHandle) return;
  CloseDataSets();
  ReleaseDirectory();
}

void TZELTIMDatabase::ReleaseDirectory() {
  if (!FHandle) return;
  TDataDirectory* directory = FHandle;
  FHandle = nullptr;
  FRefCount = 0;
  if (FAcquiredHandle) {
    FAcquiredHandle = false;
    directory->SetCallbackDatabaseObject(nullptr);
  } else if (FSession && FSession->FHandle) {
    // At its last use the directory rolls back, closes its tables and is freed; it is freed
    // also when that fails, and the failure goes on.
    FSession->FHandle->CloseDataDirectory(directory, false);
  }
}

void TZELTIMDatabase::CloseDataSets() {
  // The last registered first; a dataset that stays registered once closed is not visited
  // again.
  for (int i = DataSetCount(); i-- > 0;) {
    if (i >= DataSetCount()) continue;
    zplat::TDataSet* dataSet = DataSets(i);
    // A dataset bound by name also lets go of what it prepared on the database.
    if (auto* client = dynamic_cast<TZELTIMDatabaseClient*>(dataSet)) {
      client->CloseByDatabase();
    } else {
      dataSet->Close();
    }
  }
}

void TZELTIMDatabase::AttachDirectory(TDataDirectory* Directory) {
  FHandle = Directory;
  FAcquiredHandle = true;
  // Set directly: they are the directory's own, not names to check.
  FDatabaseName = zplat::AnsiToUtf8(Directory->Name());
  FDirectory = zplat::AnsiToUtf8(Directory->Directory());
}

}  // namespace zeltim
