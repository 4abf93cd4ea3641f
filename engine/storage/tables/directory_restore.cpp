// Restore of chosen tables from a backup file. The backup is untrusted: every part is checked
// as it is read. Each wanted table's files are written beside it under temporary names;
// only when the whole backup was read and every file synced are the old files renamed aside
// and the new ones renamed in, so a failure anywhere leaves every table as it was.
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
#include "engine/storage/tables/file_swap.h"
#include "engine/storage/text/path_routines.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// A table read from the backup: its name and, data file first, each restored file's name in
// the directory with the temporary it was written to.
struct TRestoredTable {
  struct TFile {
    std::string Name;
    std::string Temporary;
  };
  std::string TableName;
  std::vector<TFile> Files;
};

bool SameName(const std::string& A, const std::string& B) {
  return zplat::CompareNoCase(A, B) == 0;
}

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

    TBackupReader reader(backup, BackupName);
    TBackupHead head;
    reader.ReadHead(head);

    // Declared before the files it swaps, so that they are closed before it undoes anything.
    TFileSwap swap(InMemory());
    std::vector<TRestoredTable> restored;
    for (size_t section = 0; section < head.TableNames.size(); ++section) {
      const TBackupSectionStart start = reader.ReadSectionStart(dataExtension);
      const std::string tableName = RemoveFileExt(start.DataFileName, dataExtension);
      // A table listed twice in a backup is restored from its first section; a later one
      // would write the same files again.
      const bool isWanted =
          std::any_of(wanted.begin(), wanted.end(),
                      [&](const std::string& Name) { return SameName(Name, tableName); }) &&
          std::none_of(restored.begin(), restored.end(), [&](const TRestoredTable& Table) {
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
      TRestoredTable& table = restored.emplace_back();
      table.TableName = tableName;
      const auto restoreFile = [&](const char* Kind) {
        const TBackupFilePart& part = parts.back();
        DoLog("Restoring table " + tableName + Kind + std::to_string(part.Size) + " bytes");
        const std::string name = FDirectory + part.FileName;
        const std::string temporary = swap.FreeName(name, ".new");
        TEngineFile file;
        file.SetInMemory(InMemory());
        file.SetFileName(temporary);
        file.CreateFile();
        swap.AddTemporary(temporary);
        TCopyReport report{this, name};
        file.CopyFrom(backup, part.Size, &report, &TDataDirectory::ReportCopyProgress,
                      progressStep);
        file.Flush();
        file.CloseFile();
        table.Files.push_back({name, temporary});
      };
      restoreFile(" (data) ");
      nextPart(engine.IndexExtension());
      restoreFile(" (indexes) ");
      if (start.BlobFieldCount > 0) {
        nextPart(engine.BlobExtension());
        restoreFile(" (BLOBs) ");
      }
      DoLog("Restore of table " + tableName + " completed");
    }

    // Every table to replace must be free everywhere (no other session or process has its
    // files open) before the first file moves. The files replaced are found ignoring case, a
    // BLOB file the backup lacks among them.
    std::vector<std::vector<std::string>> existing;
    for (const TRestoredTable& table : restored) {
      std::vector<std::string>& names = existing.emplace_back();
      for (const std::string* extension :
           {&dataExtension, &engine.IndexExtension(), &engine.BlobExtension()}) {
        std::string name = swap.ExistingName(FDirectory, table.TableName + *extension);
        if (name.empty()) continue;
        swap.CheckNotInUse(name);
        names.push_back(std::move(name));
      }
    }
    for (size_t i = 0; i < restored.size(); ++i) {
      for (const std::string& name : existing[i]) swap.MoveAside(name);
      // The data file comes last, so a table is never found without its other files.
      const std::vector<TRestoredTable::TFile>& files = restored[i].Files;
      for (auto file = files.rbegin(); file != files.rend(); ++file) {
        swap.MoveIn(file->Temporary, file->Name);
      }
    }
    swap.Commit();
  } catch (...) {
    DoLog("Error during restore of database " + database + " - " +
          FailureMessage(std::current_exception()));
    return false;
  }
  DoLog("Restore of database " + database + " completed at " + LogDateTime());
  return true;
}

}  // namespace zeltim
