// TZELTIMSession, the component side of one engine session: registered with the engine
// instance from creation to destruction, named, and active while it holds an engine session.
// Activation activates the engine and the default session first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/components/component.h"

namespace zeltim {

class TDataSession;
class TZELTIMSession;

using TSessionNotifyEvent = std::function<void(TZELTIMSession* Sender)>;

class TZELTIMSession : public zplat::TComponent {
 public:
  explicit TZELTIMSession(zplat::TComponent* AOwner);
  ~TZELTIMSession() override;

  // The engine session while active, else nullptr.
  TDataSession* Handle() const { return FHandle; }
  bool AcquiredHandle() const { return FAcquiredHandle; }

  bool Active() const { return FHandle != nullptr; }
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  const std::string& SessionName() const { return FSessionName; }
  // Only while inactive; a non-empty name another session has (ignoring case) is refused.
  void SetSessionName(const std::string& Value);
  int32_t SessionNumber() const { return FSessionNumber; }
  const std::string& PrivateDir() const { return FPrivateDir; }

  TSessionNotifyEvent OnStartup;
  TSessionNotifyEvent OnShutdown;

 protected:
  void Loaded() override;

 private:
  void ActivateEngineSession(bool Value);
  void RequireInactive() const;

  TDataSession* FHandle = nullptr;
  bool FAcquiredHandle = false;
  bool FStreamedActive = false;
  std::string FSessionName;
  int32_t FSessionNumber = -1;
  std::string FPrivateDir;
};

}  // namespace zeltim
