// Restore of chosen tables from a backup file. The backup is untrusted: every part is checked
// as it is read. Each wanted table's files are written beside it under the table swap's
// incoming names; only when the whole backup was read and every file synced does the table
// swap put them in place of the old ones (table_swap.h). A failure anywhere leaves every table
// as it was; a kill leaves each table whole as it was or as restored, and the next open of the
// table finishes or clears what the kill cut short.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/engine_file.h"
#include "engine/storage/locks/directory_locks.h"
#include "engine/storage/tables/backup_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/directory_lock_guard.h"
#include "engine/storage/tables/table_swap.h"
#include "engine/storage/text/path_routines.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

bool SameName(const std::string& A, const std::string& B) {
  return zplat::CompareNoCase(A, B) == 0;
}

// The incoming files a restore wrote, deleted unless the swap took them.
class TIncomingFiles {
 public:
  explicit TIncomingFiles(bool InMemory) : FInMemory(InMemory) {}
  ~TIncomingFiles() {
    for (const std::string& name : FNames) {
      try {
        if (!GetDataEngine()->FileExists(name, FInMemory, false)) continue;
        TEngineFile file;
        file.SetInMemory(FInMemory);
        file.SetFileName(name);
        file.DeleteFile();
      } catch (...) {
        // Removed by the next open of the table; the restore's own failure is the one told.
      }
    }
  }
  TIncomingFiles(const TIncomingFiles&) = delete;
  TIncomingFiles& operator=(const TIncomingFiles&) = delete;

  void Add(const std::string& Name) { FNames.push_back(Name); }

 private:
  bool FInMemory;
  std::vector<std::string> FNames;
};

}  // namespace

void TDataDirectory::ReleaseIdleTable(const std::string& TableName) {
  TDataTable* listed = FindDataTable(TableName);
  if (listed == nullptr) return;
  if (listed->UseCount() > 0 || listed->InTransaction()) {
    RaiseTableError(ZELTIM_OSEACCES, TableName);
  }
  // An idle object may still hold the files open (a directory that keeps its tables open);
  // after the restore it would describe files that are gone.
  listed->CloseTable(false, true);
  FreeDataTable(listed);
}

bool TDataDirectory::Restore(const std::string& BackupName,
                             const std::vector<std::string>& BackupTables, bool /*SendProgress*/,
                             bool /*SendLog*/) {
  CheckTransaction();
  const std::string database = ProperDataDirectoryName();
  DoLog("Restore of database " + database + " started at " + LogDateTime());
  try {
    const TDataEngine& engine = *GetDataEngine();
    const std::string& dataExtension = engine.DataExtension();
    const uint8_t progressStep = static_cast<uint8_t>(std::min<uint16_t>(ProgressPercent(), 255));
    // The directory's locks lock nothing in a read-only directory, so nothing may be replaced.
    if (ReadOnly()) {
      RaiseEngineError(ZELTIM_OSEACCES, {.DatabaseName = database, .TableName = BackupName});
    }
    std::vector<std::string> wanted;
    for (const std::string& listed : BackupTables) {
      wanted.push_back(BareFileName(listed, dataExtension));
      // Before the directory-wide locks are taken: a table's close gives back the locks its
      // lock-file entry is marked with, and under those locks it would be marked with theirs.
      ReleaseIdleTable(wanted.back());
    }
    TDirectoryLockGuard transLock(Locks(), &TDataDirectoryLocks::TransLockDataDirectory,
                                  &TDataDirectoryLocks::TransUnlockDataDirectory);
    TEngineFile backup;
    backup.SetFileName(BackupName);
    backup.SetExclusive(true);
    backup.SetReadOnly(true);
    backup.OpenFile();
    DoLog("Backup file " + BackupName + " read");
    // From here no other process reads or writes a table of the directory.
    TDirectoryLockGuard transWriteLock(Locks(), &TDataDirectoryLocks::TransWriteLockDataDirectory,
                                       &TDataDirectoryLocks::TransWriteUnlockDataDirectory);

    // No other process opens a table of the directory either: an open finishes or clears what
    // it finds of a swap, and the incoming files are written under names it would clear.
    TTableFilesLock filesLock(Locks(), true);

    TBackupReader reader(backup, BackupName);
    TBackupHead head;
    reader.ReadHead(head);

    // Declared before the files it deletes, so that they are closed first.
    TIncomingFiles incoming(InMemory());
    std::vector<TTableFileSet> restored;
    for (size_t section = 0; section < head.TableNames.size(); ++section) {
      const TBackupSectionStart start = reader.ReadSectionStart(dataExtension);
      const std::string tableName = RemoveFileExt(start.DataFileName, dataExtension);
      // A table listed twice in a backup is restored from its first section; a later one
      // would write the same files again.
      const bool isWanted =
          std::any_of(wanted.begin(), wanted.end(),
                      [&](const std::string& Name) { return SameName(Name, tableName); }) &&
          std::none_of(restored.begin(), restored.end(), [&](const TTableFileSet& Table) {
            return SameName(Table.TableName, tableName);
          });
      std::vector<TBackupFilePart> parts{{start.DataFileName, start.DataSize}};
      const auto nextPart = [&](const std::string& Extension) {
        parts.push_back(reader.ReadFilePart(start.DataFileName, dataExtension, Extension));
      };
      if (!isWanted) {
        backup.SkipFrom(backup, start.DataSize);
        nextPart(engine.IndexExtension());
        backup.SkipFrom(backup, parts.back().Size);
        if (start.BlobFieldCount > 0) {
          nextPart(engine.BlobExtension());
          backup.SkipFrom(backup, parts.back().Size);
        }
        continue;
      }
      DoLog("Starting restore of table " + tableName);
      TTableFileSet& table = restored.emplace_back();
      table.TableName = tableName;
      table.NewFiles = IncomingTableFiles(*this, tableName, start.BlobFieldCount > 0);
      const auto restoreFile = [&](const char* Kind, const std::string& Target) {
        const TBackupFilePart& part = parts.back();
        DoLog("Restoring table " + tableName + Kind + std::to_string(part.Size) + " bytes");
        TEngineFile file;
        file.SetInMemory(InMemory());
        file.SetFileName(Target);
        // A file a killed restore left under the name is replaced.
        file.CreateFile();
        incoming.Add(Target);
        TCopyReport report{this, FDirectory + part.FileName};
        file.CopyFrom(backup, part.Size, &report, &TDataDirectory::ReportCopyProgress,
                      progressStep);
        file.Flush();
        file.CloseFile();
      };
      restoreFile(" (data) ", table.NewFiles.Data);
      nextPart(engine.IndexExtension());
      restoreFile(" (indexes) ", table.NewFiles.Index);
      if (start.BlobFieldCount > 0) {
        nextPart(engine.BlobExtension());
        restoreFile(" (BLOBs) ", table.NewFiles.Blob);
      }
      DoLog("Restore of table " + tableName + " completed");
    }

    // Every table to replace must be free everywhere (no other session or process has its
    // files open) before the first file moves; the old files go, a BLOB file the backup lacks
    // among them.
    SwapTableFileSets(*this, restored, TReplacedFiles::Delete, filesLock);
    filesLock.Release();
  } catch (...) {
    DoLog("Error during restore of database " + database + " - " +
          FailureMessage(std::current_exception()));
    return false;
  }
  DoLog("Restore of database " + database + " completed at " + LogDateTime());
  return true;
}

}  // namespace zeltim
