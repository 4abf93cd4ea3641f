#include "components/session/zeltim_session.h"

#include <filesystem>
#include <system_error>

#include "components/engine/components_unit.h"
#include "components/engine/engine_instance.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_session.h"
#include "platform/db/components/database_error.h"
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

}  // namespace

TZELTIMSession::TZELTIMSession(zplat::TComponent* AOwner)
    : zplat::TComponent(AOwner), FPrivateDir(TempFolder()) {
  Instance().AddSession(this);
}

TZELTIMSession::~TZELTIMSession() {
  Destroying();
  try {
    SetActive(false);
  } catch (...) {
    // A destructor never throws.
  }
  if (TZELTIMEngineInstance* instance = EngineInstance()) instance->RemoveSession(this);
  SessionDestroyed(this);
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
  if (FStreamedActive) SetActive(true);
}

void TZELTIMSession::RequireInactive() const {
  if (Active()) zplat::DatabaseError("Cannot perform this operation on an active session");
}

void TZELTIMSession::SetSessionName(const std::string& Value) {
  if (Value == FSessionName) return;
  RequireInactive();
  if (!Value.empty()) {
    TZELTIMSession* other = Instance().FindSession(Value);
    if (other && other != this)
      zplat::DatabaseErrorFmt("Session name '%s' already exists", {Value});
  }
  FSessionName = Value;
}

void TZELTIMSession::ActivateEngineSession(bool Value) {
  if (Value) {
    Instance().SetActive(true);
    if (OnStartup) OnStartup(this);
    if (FSessionName.empty()) zplat::DatabaseError("Session name is missing");
    TZELTIMSession* main = MainSession();
    if (main && main != this) main->SetActive(true);
    if (Active()) return;  // a handler above activated this session already
    TDataEngine* engine = Instance().Handle();
    TDataSession* session = nullptr;
    engine->StartDataSession(session);
    try {
      session->SetName(zplat::Utf8ToAnsi(FSessionName + "_" + std::to_string(FSessionNumber)));
      session->SetPrivateDirectory(zplat::Utf8ToAnsi(FPrivateDir));
      session->SetInsideEngine(true);
    } catch (...) {
      engine->CloseDataSession(session);
      throw;
    }
    FHandle = session;
  } else {
    if (!FAcquiredHandle) {
      if (TZELTIMEngineInstance* instance = EngineInstance()) {
        instance->Handle()->CloseDataSession(FHandle);
      }
    }
    FAcquiredHandle = false;
    FHandle = nullptr;
    if (OnShutdown) OnShutdown(this);
  }
}

}  // namespace zeltim
