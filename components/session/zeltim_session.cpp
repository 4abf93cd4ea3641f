#include "components/session/zeltim_session.h"

#include <filesystem>
#include <system_error>

#include "components/database/zeltim_database.h"
#include "components/engine/components_unit.h"
#include "components/engine/engine_instance.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_session.h"
#include "platform/db/components/database_error.h"
#include "platform/db/components/exception_hook.h"
#include "platform/rtl/text_compare.h"
#include "platform/win/code_page.h"

namespace zeltim {

namespace {

std::string TempFolder() {
  std::error_code error;
  std::string folder = std::filesystem::temp_directory_path(error).string();
  if (error || folder.empty()) folder = "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

TZELTIMEngineInstance& Instance() {
  TZELTIMEngineInstance* instance = EngineInstance();
  if (!instance)
    zplat::DatabaseError("Cannot perform this operation when the engine is not active");
  return *instance;
}

// Sets a flag for the scope and clears it at the end, also by an exception.
struct TFlagGuard {
  explicit TFlagGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagGuard() { FFlag = false; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;
  bool& FFlag;
};

}  // namespace

zplat::TComponent* TZELTIMSession::CheckNoAutoSession(zplat::TComponent* AOwner) {
  if (AOwner) {
    for (int i = 0; i < AOwner->ComponentCount(); ++i) {
      auto* session = dynamic_cast<TZELTIMSession*>(AOwner->Components(i));
      if (session && session->AutoSessionName())
        zplat::DatabaseError("This auto-session already exists");
    }
  }
  return AOwner;
}

TZELTIMSession::TZELTIMSession(zplat::TComponent* AOwner)
    : zplat::TComponent(CheckNoAutoSession(AOwner)), FPrivateDir(TempFolder()) {
  Instance().AddSession(this);
}

TZELTIMSession::~TZELTIMSession() {
  Destroying();
  // The databases leave first, while this session can still close them: a database left in
  // the list would keep a reference to a freed session.
  ReleaseDatabases();
  try {
    SetActive(false);
  } catch (...) {
    zplat::HandleException(this);
  }
  if (TZELTIMEngineInstance* instance = EngineInstance()) {
    if (FAutoSessionName) instance->ReleaseSessionNumber(FSessionNumber);
    instance->RemoveSession(this);
  }
  SessionDestroyed(this);
}

TDataSession* TZELTIMSession::Handle() {
  SetActive(true);
  return FHandle;
}

void TZELTIMSession::SetActive(bool Value) {
  if (IsLoading()) {
    FStreamedActive = Value;
    return;
  }
  if (Value != Active()) ActivateEngineSession(Value);
}

void TZELTIMSession::Loaded() {
  zplat::TComponent::Loaded();
  if (FAutoSessionName) PropagateSessionName();
  if (FStreamedActive) SetActive(true);
}

void TZELTIMSession::RequireActive() const {
  if (!Active()) zplat::DatabaseError("Cannot perform this operation on an inactive session");
}

void TZELTIMSession::RequireInactive() const {
  if (Active()) zplat::DatabaseError("Cannot perform this operation on an active session");
}

std::string TZELTIMSession::EngineVersion() const { return ZELTIM_ENGINE_VERSION; }

// Names.

void TZELTIMSession::SetSessionName(const std::string& Value) {
  if (Value == FSessionName) return;
  if (FAutoSessionName && !FUpdatingAutoSessionName)
    zplat::DatabaseError("Cannot perform this operation on the active auto-session");
  RequireInactive();
  if (!Value.empty()) {
    TZELTIMSession* other = Instance().FindSession(Value);
    if (other && other != this)
      zplat::DatabaseErrorFmt("Session name '%s' already exists", {Value});
  }
  FSessionName = Value;
}

void TZELTIMSession::SetAutoSessionName(bool Value) {
  if (Value == FAutoSessionName) return;
  if (Value) {
    RequireInactive();
    if (zplat::TComponent* owner = Owner()) {
      for (int i = 0; i < owner->ComponentCount(); ++i) {
        zplat::TComponent* other = owner->Components(i);
        if (other != this && dynamic_cast<TZELTIMSession*>(other))
          zplat::DatabaseError("The active auto-session can be the only active session");
      }
    }
    FSessionNumber = Instance().AllocateSessionNumber();
    try {
      UpdateAutoSessionName();
    } catch (...) {
      Instance().ReleaseSessionNumber(FSessionNumber);
      FSessionNumber = -1;
      throw;
    }
    FAutoSessionName = true;
  } else {
    Instance().ReleaseSessionNumber(FSessionNumber);
    FSessionNumber = -1;
    FAutoSessionName = false;
  }
}

void TZELTIMSession::SetName(const std::string& Value) {
  zplat::TComponent::SetName(Value);
  if (FAutoSessionName) UpdateAutoSessionName();
}

void TZELTIMSession::UpdateAutoSessionName() {
  {
    TFlagGuard updating(FUpdatingAutoSessionName);
    SetSessionName(Name() + "_" + std::to_string(FSessionNumber + 1));
  }
  PropagateSessionName();
}

void TZELTIMSession::PropagateSessionName() {
  zplat::TComponent* owner = Owner();
  if (!owner) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* database = dynamic_cast<TZELTIMDatabase*>(owner->Components(i));
    if (database && !zplat::SameText(database->SessionName(), FSessionName))
      database->SetSessionName(FSessionName);
  }
}

void TZELTIMSession::Notification(zplat::TComponent* AComponent, zplat::TOperation Operation) {
  zplat::TComponent::Notification(AComponent, Operation);
  if (Operation == zplat::TOperation::opRemove) {
    // A database leaves the list in its destructor; this only makes sure no pointer to a
    // freed one stays. Only the pointer is compared: the component may be half destroyed.
    for (auto it = FDatabases.begin(); it != FDatabases.end(); ++it) {
      if (static_cast<zplat::TComponent*>(*it) == AComponent) {
        FDatabases.erase(it);
        break;
      }
    }
    return;
  }
  if (!FAutoSessionName || IsDestroying()) return;
  if (auto* database = dynamic_cast<TZELTIMDatabase*>(AComponent)) {
    // The database names this session from now on and moves into its list at once.
    database->FSessionName = FSessionName;
    database->MoveToSession(this);
  }
}

// Activation.

void TZELTIMSession::ConfigureEngineSession(TDataSession& Session) {
  Session.SetName(zplat::Utf8ToAnsi(FSessionName + "_" + std::to_string(FSessionNumber)));
  Session.SetPrivateDirectory(zplat::Utf8ToAnsi(FPrivateDir));
  Session.SetStrictChangeDetection(FStrictChangeDetection);
  Session.SetForceBufferFlush(FForceBufferFlush);
  Session.SetLockRetries(FLockRetryCount);
  Session.SetLockWait(FLockWaitTime);
  Session.SetLockProtocol(static_cast<uint8_t>(FLockProtocol));
  Session.SetProgress(FProgressSteps);
  // The engine's callback guard saves and restores this hook around every callback, so a
  // hook a callback installs (the wrappers it runs in) never outlives it. The session is
  // therefore never marked as inside the engine here.
  Session.SetPasswordCallback(this, &TZELTIMSession::PasswordCallback);
}

void TZELTIMSession::ActivateEngineSession(bool Value) {
  if (Value) {
    TZELTIMEngineInstance& instance = Instance();
    instance.SetActive(true);
    // A handler may open a database of this session: that activation skips the event and
    // makes the engine session, and this one then finds the session active.
    if (OnStartup && !FInStartup) {
      TFlagGuard startup(FInStartup);
      OnStartup(this);
      if (Active()) return;
    }
    if (FSessionName.empty()) zplat::DatabaseError("Session name is missing");
    TZELTIMSession* main = MainSession();
    if (main && main != this) main->SetActive(true);
    if (Active()) return;  // a handler of the default session activated this one
    TDataSession* session = nullptr;
    instance.Handle()->StartDataSession(session);
    FHandle = session;
    FAcquiredHandle = false;
    try {
      ConfigureEngineSession(*session);
    } catch (...) {
      try {
        ActivateEngineSession(false);
      } catch (...) {
        // The configuration's failure is the one to report.
      }
      throw;
    }
    return;
  }

  // Databases that took over their directory belong to the engine session, not to this one.
  for (size_t i = FDatabases.size(); i-- > 0;) {
    if (i >= FDatabases.size()) continue;  // a freed database may take others with it
    TZELTIMDatabase* database = FDatabases[i];
    if (database->AcquiredHandle()) continue;
    if (database->Temporary()) {
      if (!database->IsDestroying()) delete database;
    } else {
      database->Close();
    }
  }
  if (FAcquiredHandle) {
    if (FHandle) FHandle->SetCallbackSessionObject(nullptr);
    FAcquiredHandle = false;
  } else if (FHandle) {
    if (TZELTIMEngineInstance* instance = EngineInstance()) {
      instance->Handle()->CloseDataSession(FHandle);
    }
  }
  FHandle = nullptr;
  if (OnShutdown) OnShutdown(this);
}

void TZELTIMSession::AttachEngineSession(TDataSession* Session) {
  FHandle = Session;
  FAcquiredHandle = true;
  // Set directly: the names and settings are the engine session's, not new choices.
  FSessionName = zplat::AnsiToUtf8(Session->Name());
  FPrivateDir = zplat::AnsiToUtf8(Session->PrivateDirectory());
  FStrictChangeDetection = Session->StrictChangeDetection();
  FForceBufferFlush = Session->ForceBufferFlush();
  FLockRetryCount = Session->LockRetries();
  FLockWaitTime = Session->LockWait();
  FLockProtocol =
      Session->LockProtocol() == 0 ? TLockProtocol::lpPessimistic : TLockProtocol::lpOptimistic;
  FProgressSteps = Session->Progress();
  Session->SetPasswordCallback(this, &TZELTIMSession::PasswordCallback);
}

// Settings.

template <typename T, typename Apply>
void TZELTIMSession::ChangeSetting(T& Field, const T& Value, Apply&& ToEngine) {
  if (Field == Value) return;
  Field = Value;
  if (FHandle) ToEngine(*FHandle);
}

void TZELTIMSession::SetForceBufferFlush(bool Value) {
  ChangeSetting(FForceBufferFlush, Value, [&](TDataSession& s) { s.SetForceBufferFlush(Value); });
}

void TZELTIMSession::SetStrictChangeDetection(bool Value) {
  ChangeSetting(FStrictChangeDetection, Value,
                [&](TDataSession& s) { s.SetStrictChangeDetection(Value); });
}

void TZELTIMSession::SetLockRetryCount(uint8_t Value) {
  ChangeSetting(FLockRetryCount, Value, [&](TDataSession& s) { s.SetLockRetries(Value); });
}

void TZELTIMSession::SetLockWaitTime(uint16_t Value) {
  ChangeSetting(FLockWaitTime, Value, [&](TDataSession& s) { s.SetLockWait(Value); });
}

void TZELTIMSession::SetLockProtocol(TLockProtocol Value) {
  ChangeSetting(FLockProtocol, Value,
                [&](TDataSession& s) { s.SetLockProtocol(static_cast<uint8_t>(Value)); });
}

void TZELTIMSession::SetPrivateDir(const std::string& Value) {
  ChangeSetting(FPrivateDir, Value,
                [&](TDataSession& s) { s.SetPrivateDirectory(zplat::Utf8ToAnsi(Value)); });
}

void TZELTIMSession::SetProgressSteps(uint16_t Value) {
  if (Value > 100) return;
  ChangeSetting(FProgressSteps, Value, [&](TDataSession& s) { s.SetProgress(Value); });
}

void TZELTIMSession::SetSessionType(TSessionType Value) {
  if (Value == FSessionType) return;
  RequireInactive();
  FSessionType = Value;
}

}  // namespace zeltim
