// Backup and restore of the database's directory. The directory reports to this component
// only while the call runs, and only the kinds of report an event is assigned for.
#include <string>
#include <vector>

#include "components/database/zeltim_database.h"
#include "engine/storage/tables/data_directory.h"
#include "platform/win/code_page.h"

namespace zeltim {

namespace {

// The engine works with 8-bit names while the components hold UTF-8, so each table name is
// converted here. Order and duplicates are kept, and an empty list gives an empty vector.
std::vector<std::string> AnsiNames(const zplat::TStringList& List) {
  std::vector<std::string> names;
  for (const std::string& name : List.Items()) names.push_back(zplat::Utf8ToAnsi(name));
  return names;
}

}  // namespace

// Installs the directory's report callbacks for one call and removes both at its end, also
// when it fails.
struct TZELTIMDatabase::TReportGuard {
  // Reads the database's FHandle, so RequireOpen must have passed before a guard is built. A null
  // callback is not installed.
  TReportGuard(TZELTIMDatabase* Database, pSteppedProgressCallback Progress, pLogCallback Log)
      : FDirectory(Database->FHandle) {
    if (Progress) FDirectory->SetSteppedProgressCallback(Database, Progress);
    if (Log) FDirectory->SetLogCallback(Database, Log);
  }
  // Clears both callbacks, even one that was not installed, so the directory keeps no pointer to
  // the database once the call is over.
  ~TReportGuard() {
    FDirectory->SetSteppedProgressCallback(nullptr, nullptr);
    FDirectory->SetLogCallback(nullptr, nullptr);
  }
  // A copy would clear the callbacks when it died, while the call they serve was still running.
  TReportGuard(const TReportGuard&) = delete;
  TReportGuard& operator=(const TReportGuard&) = delete;
  TDataDirectory* FDirectory;
};

// Static, so the engine can call it through a plain function pointer; ClientData is the database
// the guard registered.
void TZELTIMDatabase::BackupProgress(void* ClientData, const std::string& Step,
                                     uint16_t PercentDone) {
  auto* database = static_cast<TZELTIMDatabase*>(ClientData);
  // The event is tested at each report, because a handler may unassign it during the run and
  // calling an empty std::function throws.
  if (database->OnBackupProgress)
    database->OnBackupProgress(database, zplat::AnsiToUtf8(Step), PercentDone);
}

void TZELTIMDatabase::BackupLog(void* ClientData, const std::string& LogMessage) {
  auto* database = static_cast<TZELTIMDatabase*>(ClientData);
  if (database->OnBackupLog) database->OnBackupLog(database, zplat::AnsiToUtf8(LogMessage));
}

void TZELTIMDatabase::RestoreProgress(void* ClientData, const std::string& Step,
                                      uint16_t PercentDone) {
  auto* database = static_cast<TZELTIMDatabase*>(ClientData);
  if (database->OnRestoreProgress)
    database->OnRestoreProgress(database, zplat::AnsiToUtf8(Step), PercentDone);
}

void TZELTIMDatabase::RestoreLog(void* ClientData, const std::string& LogMessage) {
  auto* database = static_cast<TZELTIMDatabase*>(ClientData);
  if (database->OnRestoreLog) database->OnRestoreLog(database, zplat::AnsiToUtf8(LogMessage));
}

bool TZELTIMDatabase::Backup(const std::string& BackupName, const std::string& BackupDescription,
                             uint8_t Compression, const zplat::TStringList& BackupTables) {
  RequireOpen();
  const std::vector<std::string> tables = AnsiNames(BackupTables);
  const bool progress = bool(OnBackupProgress);
  const bool log = bool(OnBackupLog);
  // The same two flags choose the callbacks installed here and tell the engine below what to
  // report, so the two must agree. The guard is destroyed only after the engine's answer has been
  // obtained.
  TReportGuard reports(this, progress ? &BackupProgress : nullptr, log ? &BackupLog : nullptr);
  return FHandle->Backup(zplat::Utf8ToAnsi(BackupName), zplat::Utf8ToAnsi(BackupDescription),
                         Compression, tables, progress, log);
}

bool TZELTIMDatabase::Restore(const std::string& BackupName,
                              const zplat::TStringList& BackupTables) {
  RequireOpen();
  const std::vector<std::string> tables = AnsiNames(BackupTables);
  const bool progress = bool(OnRestoreProgress);
  const bool log = bool(OnRestoreLog);
  TReportGuard reports(this, progress ? &RestoreProgress : nullptr, log ? &RestoreLog : nullptr);
  return FHandle->Restore(zplat::Utf8ToAnsi(BackupName), tables, progress, log);
}

bool TZELTIMDatabase::BackupInfo(const std::string& BackupName, std::string& BackupDescription,
                                 zplat::TDateTime& BackupDateTime,
                                 zplat::TStringList& BackupTables) {
  RequireOpen();
  std::string description;
  std::vector<std::string> tables;
  // The date goes straight into the caller's variable, while the description and table names pass
  // through locals because they come back as 8-bit text.
  const bool valid =
      FHandle->BackupInfo(zplat::Utf8ToAnsi(BackupName), description, BackupDateTime, tables);
  // The outputs are overwritten even when the answer is false, so a caller must check the result
  // before relying on them.
  BackupDescription = zplat::AnsiToUtf8(description);
  BackupTables.BeginUpdate();
  // Without this, names left from an earlier call would stay in front of the new ones.
  BackupTables.Clear();
  for (const std::string& table : tables) BackupTables.Add(zplat::AnsiToUtf8(table));
  BackupTables.EndUpdate();
  return valid;
}

}  // namespace zeltim
