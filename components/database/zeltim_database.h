// TZELTIMDatabase, the database component: names one database directory of the engine (a
// folder of tables, or the in-memory database "Memory") for the datasets of a session, opens
// it through the session's engine session while connected, and runs transactions, backups
// and restores over it. Names and paths are UTF-8 with "/" as the delimiter ("\" is read as
// one too).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/connection/custom_connection.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/string_list.h"

namespace zeltim {

class TDataDirectory;
class TZELTIMSession;
class TZELTIMDatabase;
class TZELTIMParams;
class TZELTIMQuery;

using TDatabaseNotifyEvent = std::function<void(TZELTIMDatabase* Sender)>;
using TSteppedProgressEvent =
    std::function<void(TZELTIMDatabase* Sender, const std::string& Step, uint16_t PercentDone)>;
using TLogEvent = std::function<void(TZELTIMDatabase* Sender, const std::string& LogMessage)>;

class TZELTIMDatabase : public zplat::TCustomConnection {
 public:
  // Belongs to AOwner when that is a session component, else to the default session.
  explicit TZELTIMDatabase(zplat::TComponent* AOwner);
  // Disconnects and leaves its session's list.
  ~TZELTIMDatabase() override;

  // The open engine directory, or nullptr.
  TDataDirectory* Handle() const { return FHandle; }
  TZELTIMSession* Session() const { return FSession; }
  bool AcquiredHandle() const { return FAcquiredHandle; }
  // Made by its session for a name, and freed by it when no longer used.
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  // Users counted by the session (OpenDatabase / CloseDatabase).
  int RefCount() const { return FRefCount; }

  // A change of the connection, its events included, is marked as such: the session only
  // counts the uses datasets give back meanwhile.
  void SetConnected(bool Value) override;

  const std::string& DatabaseName() const { return FDatabaseName; }
  // Only while closed; a folder path is refused unless the database is temporary, and the
  // name must not belong to another database of the session.
  void SetDatabaseName(const std::string& Value);
  const std::string& Directory() const { return FDirectory; }
  // Only while closed; stored without trailing delimiters (a lone "/" stays).
  void SetDirectory(const std::string& Value);
  const std::string& SessionName() const { return FSessionName; }
  // Only while closed; the database moves to the session of that name when one exists.
  void SetSessionName(const std::string& Value);
  bool KeepConnection() const { return FKeepConnection; }
  // Switched off while nobody uses the database, it closes.
  void SetKeepConnection(bool Value);
  bool KeepTablesOpen() const { return FKeepTablesOpen; }
  // Only while closed; takes effect at the next connect.
  void SetKeepTablesOpen(bool Value);
  std::string EngineVersion() const;
  void SetEngineVersion(const std::string&) {}  // a constant; writing is ignored

  bool InTransaction() const;

  // An empty name, or a database without session, passes. Another database of the session
  // with that name is an error unless it is an idle temporary one, which is freed.
  void ValidateName(const std::string& Name);
  // Moves to the session named SessionName (empty: the default session) when it differs:
  // Required demands that session ("Session name '%s' is not valid") and activates it, else a
  // missing session changes nothing. Then the name is validated; a refused name is emptied.
  void BindSession(bool Required);

  // Closes every dataset of the database, the last registered first; a dataset bound by name
  // through its CloseByDatabase.
  void CloseDataSets();

  // Tables: null or empty for the whole database, else the transaction covers those tables.
  virtual void StartTransaction(const zplat::TStringList* Tables = nullptr);
  virtual void Commit(bool ForceFlush = true);
  virtual void Rollback();

  // Runs SQL through Query, or through a query of its own freed afterwards, with a copy of
  // Params when given; answers the rows affected. Defined with the query component.
  int Execute(const std::string& SQL, const TZELTIMParams* Params = nullptr,
              TZELTIMQuery* Query = nullptr);

  // Backup and restore report to the progress and log events that are assigned, and only
  // while they run; the answer is the engine's (false after a failure it logged).
  bool Backup(const std::string& BackupName, const std::string& BackupDescription,
              uint8_t Compression, const zplat::TStringList& BackupTables);
  bool BackupInfo(const std::string& BackupName, std::string& BackupDescription,
                  zplat::TDateTime& BackupDateTime, zplat::TStringList& BackupTables);
  bool Restore(const std::string& BackupName, const zplat::TStringList& BackupTables);

  // Takes over a directory opened elsewhere (the wrappers the engine's callbacks run in).
  void AttachDirectory(TDataDirectory* Directory);

  void RequireOpen() const;
  void RequireClosed() const;
  void RequireName() const;

  TSteppedProgressEvent OnBackupProgress, OnRestoreProgress;
  TLogEvent OnBackupLog, OnRestoreLog;
  TDatabaseNotifyEvent OnStartTransaction, OnCommit, OnRollback;

 protected:
  void Loaded() override;
  void Notification(zplat::TComponent* AComponent, zplat::TOperation Operation) override;
  bool GetConnected() const override { return FHandle != nullptr; }
  void ConnectDirectory() override;
  void DisconnectDirectory() override;

 private:
  friend class TZELTIMSession;
  struct TReportGuard;

  // The one way between sessions: leaves the current session's list and joins the new one's,
  // closing first when open.
  void MoveToSession(TZELTIMSession* NewSession);
  // Its session is going away: closed, it moves to Fallback (none: no session) and names
  // the default session.
  void LeaveSession(TZELTIMSession* Fallback) noexcept;
  // Gives the directory back to the engine session (or the one taken over back to its owner)
  // and forgets it and the users counted.
  void ReleaseDirectory();
  // The directory's reports, passed on to the events.
  static void BackupProgress(void* ClientData, const std::string& Step, uint16_t PercentDone);
  static void BackupLog(void* ClientData, const std::string& LogMessage);
  static void RestoreProgress(void* ClientData, const std::string& Step, uint16_t PercentDone);
  static void RestoreLog(void* ClientData, const std::string& LogMessage);

  bool FKeepConnection = true;
  bool FKeepTablesOpen = false;
  bool FTemporary = false;
  int FRefCount = 0;
  bool FAcquiredHandle = false;
  // Depth of connection changes under way.
  int FConnectChanging = 0;
  bool FStreamedConnected = false;
  TDataDirectory* FHandle = nullptr;
  TZELTIMSession* FSession = nullptr;
  std::string FSessionName;
  std::string FDatabaseName;
  std::string FDirectory;
};

}  // namespace zeltim
