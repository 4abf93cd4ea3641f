// TZELTIMSession, the component side of one engine session: registered with the engine
// instance from creation to destruction, named, active while it holds an engine session, the
// keeper of its database components (its own temporary ones and those of forms) and the
// answer to the engine's requests for table passwords.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/engine/property.h"
#include "platform/db/components/component.h"
#include "platform/db/connection/db_session.h"
#include "platform/rtl/string_list.h"

namespace zeltim {

class TDataSession;
class TZELTIMSession;
class TZELTIMDatabase;

enum class TLockProtocol : uint8_t { lpPessimistic, lpOptimistic };
enum class TSessionType : uint8_t { stLocal, stRemote };

using TSessionNotifyEvent = std::function<void(TZELTIMSession* Sender)>;
// The handler adds passwords with AddPassword and sets Continue to have the engine try again.
using TPasswordEvent = std::function<void(TZELTIMSession* Sender, bool& Continue)>;

class TZELTIMSession : public zplat::TComponent, public zplat::IDBSession {
 public:
  // "This auto-session already exists" when the owner holds a session with AutoSessionName.
  explicit TZELTIMSession(zplat::TComponent* AOwner);
  // Frees its temporary databases, moves its other databases, closed, to the default session
  // (or lets them go without a session when this is the default one), then deactivates.
  ~TZELTIMSession() override;

  // The engine session; reading it activates the session.
  TDataSession* Handle();
  bool AcquiredHandle() const { return FAcquiredHandle; }

  bool Active() const { return FHandle != nullptr; }
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  const std::string& SessionName() const { return FSessionName; }
  // Only while inactive and not automatically named; a non-empty name another session has
  // (ignoring case) is refused.
  void SetSessionName(const std::string& Value);
  int32_t SessionNumber() const { return FSessionNumber; }
  bool AutoSessionName() const { return FAutoSessionName; }
  // On: the session is named after the component ("%s_%d", its number + 1), and the owner's
  // databases take that name. Only one session of an owner may be named so.
  void SetAutoSessionName(bool Value);
  // The component's name; an automatically named session takes its new name at once.
  void SetName(const std::string& Value);
  std::string EngineVersion() const;
  void SetEngineVersion(const std::string&) {}  // a constant; writing is ignored

  // Settings of the engine session: stored while inactive, and given to the engine session at
  // once while active.
  bool ForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool Value);
  bool StrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool Value);
  uint8_t LockRetryCount() const { return FLockRetryCount; }
  void SetLockRetryCount(uint8_t Value);
  uint16_t LockWaitTime() const { return FLockWaitTime; }
  void SetLockWaitTime(uint16_t Value);
  TLockProtocol LockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(TLockProtocol Value);
  const std::string& PrivateDir() const { return FPrivateDir; }
  void SetPrivateDir(const std::string& Value);
  uint16_t ProgressSteps() const { return FProgressSteps; }
  // A value above 100 is ignored.
  void SetProgressSteps(uint16_t Value);
  // Copied to the temporary databases the session makes.
  bool KeepConnections() const { return FKeepConnections; }
  void SetKeepConnections(bool Value) { FKeepConnections = Value; }
  TSessionType SessionType() const { return FSessionType; }
  // Only while inactive.
  void SetSessionType(TSessionType Value);

  // Databases: every database component of the session, in order of creation or binding.
  int DatabaseCount() const { return int(FDatabases.size()); }
  TZELTIMDatabase* Databases(int Index) const { return FDatabases.at(size_t(Index)); }
  // An open database of this session for the name, with one more user: a database component
  // of that name, or a temporary one made for it (freed again when it fails to open).
  TZELTIMDatabase* OpenDatabase(const std::string& DatabaseName);
  // One user less. At the last, with KeepConnection off, a temporary database is freed and
  // any other closed; while the database connects or disconnects it is only counted.
  void CloseDatabase(TZELTIMDatabase* Database);
  // The first database, in list order, that is named (or temporary) and has the name; folder
  // names compare as the engine compares folders.
  TZELTIMDatabase* FindDatabase(const std::string& DatabaseName) const;
  // Frees every temporary database nobody uses, last to first.
  void DropConnections();
  // The names of the session's non-temporary databases, sorted, each once.
  void GetDatabaseNames(zplat::TStringList& List) const;
  // The table names of the database's folder, the database opened for the look.
  void GetTableNames(const std::string& DatabaseName, zplat::TStringList& List);

  // Table passwords of the engine session; only while active.
  void AddPassword(const std::string& Password) override;
  void RemovePassword(const std::string& Password) override;
  void RemoveAllPasswords() override;
  // The engine's request for a password it lacks: OnPassword when assigned, else the
  // platform's password dialog when the engine runs as a client and the hook is set, else
  // false. True makes the engine search the session's passwords again.
  bool GetPassword();

  // Takes over an engine session made elsewhere (the wrappers the engine's callbacks run in).
  void AttachEngineSession(TDataSession* Session);

  void RequireActive() const;
  void RequireInactive() const;

  TSessionNotifyEvent OnStartup;
  TSessionNotifyEvent OnShutdown;
  TPasswordEvent OnPassword;

  // Settings and events of a remote session, which this system never runs: kept and read back.
  TSessionNotifyEvent OnRemoteLogin, OnRemoteTimeout, OnRemoteSendProgress, OnRemoteReceiveProgress,
      OnRemoteTrace, OnRemoteReconnect, OnRemoteProcedureProgress;
  ZELTIM_PROPERTY(bool, RemoteEncryption) = false;
  ZELTIM_PROPERTY(std::string, RemoteEncryptionPassword);
  ZELTIM_PROPERTY(uint8_t, RemoteCompression) = 0;
  ZELTIM_PROPERTY(std::string, RemoteHost);
  ZELTIM_PROPERTY(std::string, RemoteAddress);
  ZELTIM_PROPERTY(int32_t, RemotePort) = 12005;
  ZELTIM_PROPERTY(std::string, RemoteService);
  ZELTIM_PROPERTY(bool, RemoteTrace) = false;
  ZELTIM_PROPERTY(std::string, RemoteUser);
  ZELTIM_PROPERTY(std::string, RemotePassword);
  ZELTIM_PROPERTY(uint16_t, RemoteTimeout) = 300;
  ZELTIM_PROPERTY(bool, RemotePing) = false;
  ZELTIM_PROPERTY(uint16_t, RemotePingInterval) = 60;

 protected:
  void Loaded() override;
  void Notification(zplat::TComponent* AComponent, zplat::TOperation Operation) override;

 private:
  friend class TZELTIMDatabase;

  static zplat::TComponent* CheckNoAutoSession(zplat::TComponent* AOwner);
  static bool PasswordCallback(void* ClientData);
  void ActivateEngineSession(bool Value);
  void ConfigureEngineSession(TDataSession& Session);
  void UpdateAutoSessionName();
  void PropagateSessionName();
  template <typename T, typename Apply>
  void ChangeSetting(T& Field, const T& Value, Apply&& ToEngine);
  // The database list, changed only by the database's move between sessions.
  void AddDatabase(TZELTIMDatabase* Database);
  void RemoveDatabase(TZELTIMDatabase* Database);
  TZELTIMDatabase* LookupDatabase(const std::string& DatabaseName) const;
  void ReleaseDatabases() noexcept;

  TDataSession* FHandle = nullptr;
  bool FAcquiredHandle = false;
  std::vector<TZELTIMDatabase*> FDatabases;
  bool FStreamedActive = false;
  bool FKeepConnections = true;
  bool FAutoSessionName = false;
  bool FUpdatingAutoSessionName = false;
  // Set while OnStartup runs, so an activation the handler asks for does not fire it again.
  bool FInStartup = false;
  std::string FSessionName;
  int32_t FSessionNumber = -1;
  std::string FPrivateDir;
  uint16_t FProgressSteps = 20;
  bool FForceBufferFlush = false;
  bool FStrictChangeDetection = false;
  uint8_t FLockRetryCount = 15;
  uint16_t FLockWaitTime = 100;
  TLockProtocol FLockProtocol = TLockProtocol::lpPessimistic;
  TSessionType FSessionType = TSessionType::stLocal;
};

}  // namespace zeltim
