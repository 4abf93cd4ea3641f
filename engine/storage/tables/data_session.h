// TDataSession, one user's context inside the engine: the settings that govern how its tables
// are locked, flushed and checked for changes, the private folder for temporary tables, the
// table passwords supplied so far and the registry of the database directories it has open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/crypto/md5.h"
#include "engine/storage/engine/engine_callbacks.h"
#include "engine/storage/engine/property.h"
#include "engine/storage/os/thread_timer.h"
#include "engine/storage/tables/data_password.h"
#include "engine/storage/values/handle_objects.h"

namespace zeltim {

class TDataEngine;
class TDataDirectory;

// Directories one session can hold open at a time.
constexpr int32_t MAX_SESSION_DATA_DIRECTORIES = 512;

class TDataSession {
 public:
  explicit TDataSession(TDataEngine* Owner);
  // Resets and frees the open directories, then frees every password.
  virtual ~TDataSession();
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  TDataEngine* DataEngine() const { return FDataEngine; }
  bool IsRemote() const { return false; }
  bool IsServer() const { return false; }

  // The folder of the session's temporary tables and files; when none is stored, the current
  // folder. Writing an empty value clears the stored folder; any other value is stored
  // trimmed and ending in a delimiter. Writing also lets go of the private directory. The
  // first session of the process on a folder (the system's temporary folder at creation, or
  // the one written) removes the temporary files that processes no longer running left there
  // (temp_workspace.h).
  std::string PrivateDirectory() const;
  void SetPrivateDirectory(const std::string& Value);

  // The share of a long operation between two progress reports, in percent.
  uint16_t ProgressPercent() const;

  // Table passwords. Texts compare byte for byte, so passwords differing in case are two.
  // AddPassword ignores an empty text or one already held, and brings a deleted password
  // back as the same object.
  void AddPassword(const std::string& Value);
  void DeletePassword(const std::string& Value);
  void DeleteAllPasswords();
  bool CheckForPassword(const std::string& Value) const;
  TDataPassword* GetDataPassword(const std::string& Value) const;
  // The first password whose CompareDigest of Value is true, or nullptr.
  TDataPassword* FindPasswordForDigest(const TMD5Digest& Value) const;
  // As GetDataPassword and FindPasswordForDigest, but while nothing is found the user is asked
  // (AskForPassword) and the search repeated; nullptr once the user gives up or no password
  // hook is installed. The caller then raises 10498 with its table's names.
  TDataPassword* GetDataPasswordOrAsk(const std::string& Value);
  TDataPassword* FindPasswordForDigestOrAsk(const TMD5Digest& Value);
  // The passwords in force in the order added, and those deleted, which live on until the
  // session goes.
  const std::vector<std::unique_ptr<TDataPassword>>& PasswordList() const { return FPasswordList; }
  const std::vector<std::unique_ptr<TDataPassword>>& PasswordStack() const {
    return FPasswordStack;
  }

  // Hooks.
  void SetPasswordCallback(void* ClientData, pPasswordCallback Callback);
  void SetProcedureProgressCallback(void* ClientData, pProcedureProgressCallback Callback);
  // The password hook's answer; false at once when none is installed.
  bool AskForPassword();

  // An engine callback of this session is running. Entering saves the password hook and
  // leaving restores it, so whatever a callback installs is undone when it returns.
  bool InsideEngine() const { return FInsideEngine; }
  void SetInsideEngine(bool Value);

  // The object the dataset layer attaches to run callbacks in; the session owns it.
  TCallbackObject* CallbackSessionObject() const { return FCallbackSessionObject.get(); }
  void SetCallbackSessionObject(std::unique_ptr<TCallbackObject> Value);

  // Directories. OpenDataDirectory reuses a directory of the same folder (and, with
  // CompareNames, the same name) and counts one more use, or opens a new one with one use.
  // CloseDataDirectory drops one use and frees the directory after its last. NoRemoteCall
  // plays no part in a local session.
  THandleObjects& DataDirectories() { return FDataDirectories; }
  bool HasOpenDirectories() const;
  TDataDirectory* OpenDataDirectory(const std::string& DataDirectoryName,
                                    const std::string& DataDirectoryPath, bool KeepSharedTablesOpen,
                                    bool NoRemoteCall, bool CompareNames);
  void CloseDataDirectory(TDataDirectory* ExistingDataDirectory, bool NoRemoteCall);
  // The directory that statements make their temporary results in, with one use counted
  // for the caller, which CloseDataDirectory gives back: on disk a folder of this process's
  // own inside the private folder (temp_workspace.h), so that the results a killed process
  // held are removed by a later start there and a live one's never are. The session keeps
  // it, and its lock file open, from its first use until the private folder changes or the
  // session goes, so that a statement does not open and free it each time. It is the
  // session's own: OpenDataDirectory never answers it, so that an open of the same folder
  // gets a directory object of its own with its own settings, as when none is kept.
  TDataDirectory* OpenPrivateDataDirectory();

  // Created disabled; no operation of a local session enables it.
  TThreadTimer& PingTimer() { return FPingTimer; }

 private:
  TDataEngine* FDataEngine;
  ZELTIM_PROPERTY(std::string, Name);
  THandleObjects FDataDirectories{MAX_SESSION_DATA_DIRECTORIES, false};
  std::string FPrivateDirectory;
  // Progress reports a long operation makes.
  ZELTIM_PROPERTY(uint16_t, Progress) = 20;
  std::vector<std::unique_ptr<TDataPassword>> FPasswordList;
  std::vector<std::unique_ptr<TDataPassword>> FPasswordStack;
  // Also write the operating system's file caches through after each flush of a table.
  ZELTIM_PROPERTY(bool, ForceBufferFlush) = false;
  // A cursor read-locks its table, and so sees other users' changes, before each read.
  ZELTIM_PROPERTY(bool, StrictChangeDetection) = false;

  // Locking of records and tables: attempts, milliseconds between them, and the protocol
  // (0 pessimistic, 1 optimistic).
  ZELTIM_PROPERTY(uint8_t, LockRetries) = 15;
  ZELTIM_PROPERTY(uint16_t, LockWait) = 100;
  ZELTIM_PROPERTY(uint8_t, LockProtocol) = 0;

  bool FInsideEngine = false;
  TThreadTimer FPingTimer;
  THook<pPasswordCallback> FPassword;
  THook<pPasswordCallback> FSavePassword;
  THook<pProcedureProgressCallback> FProcedureProgress;
  std::unique_ptr<TCallbackObject> FCallbackSessionObject;
  // The auto-increment value last given to a new record in this session.
  ZELTIM_PROPERTY(int32_t, SessionLastAutoInc) = 0;

  // The kept private directory, or nullptr, and the private folder it was made for.
  TDataDirectory* FPrivateDataDirectory = nullptr;
  std::string FPrivateDataFolder;

  template <typename Find>
  TDataPassword* FindOrAsk(Find&& Search);
  void ResetDataDirectories(bool ResetCursors) noexcept;
  // A new directory in the registry with one use; Folder as OpenDataDirectory completes it.
  TDataDirectory* AddDataDirectory(const std::string& Name, const std::string& Folder,
                                   bool KeepSharedTablesOpen);
  // The kept private directory serves the private folder Folder in a state a directory
  // opened afresh would be in.
  bool PrivateDataDirectoryFits(const std::string& Folder) const;
  // A new private directory for the private folder Name (Folder as OpenDataDirectory
  // completes it), with the session's use counted.
  TDataDirectory* NewPrivateDataDirectory(const std::string& Name, const std::string& Folder);
  // Gives back the session's use of the kept private directory, which goes with its last use.
  void DropPrivateDataDirectory() noexcept;
};

}  // namespace zeltim
