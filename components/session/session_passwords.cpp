// The session's table passwords and its answer to the engine's request for one.
#include "components/engine/components_unit.h"
#include "components/engine/engine_instance.h"
#include "components/session/zeltim_session.h"
#include "engine/storage/tables/data_session.h"
#include "platform/db/connection/db_session.h"
#include "platform/win/code_page.h"

namespace zeltim {

void TZELTIMSession::AddPassword(const std::string& Password) {
  // FHandle is used without a null check, so this must come first; it raises a database error when
  // the session is inactive.
  RequireActive();
  FHandle->AddPassword(zplat::Utf8ToAnsi(Password));
}

void TZELTIMSession::RemovePassword(const std::string& Password) {
  RequireActive();
  FHandle->DeletePassword(zplat::Utf8ToAnsi(Password));
}

void TZELTIMSession::RemoveAllPasswords() {
  RequireActive();
  FHandle->DeleteAllPasswords();
}

// ClientData has to be the session that was registered together with this callback.
bool TZELTIMSession::PasswordCallback(void* ClientData) {
  return static_cast<TZELTIMSession*>(ClientData)->GetPassword();
}

bool TZELTIMSession::GetPassword() {
  if (OnPassword) {
    // A handler that leaves Continue alone refuses, and the dialog is not tried after it.
    bool Continue = false;
    OnPassword(this, Continue);
    return Continue;
  }
  TZELTIMEngineInstance* instance = EngineInstance();
  const zplat::TPasswordDialog& dialog = zplat::PasswordDialog();
  // The dialog is only a fallback for a client engine that has one installed; otherwise the
  // request is refused.
  if (instance && instance->EngineType() == TEngineType::etClient && dialog) return dialog(*this);
  return false;
}

}  // namespace zeltim
