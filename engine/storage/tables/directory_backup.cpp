// Backup of a directory's tables into one backup file, the description of a backup file, and
// the progress and log reports that backup and restore share.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/engine_file.h"
#include "engine/storage/locks/directory_locks.h"
#include "engine/storage/tables/backup_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/directory_lock_guard.h"
#include "engine/storage/text/folder_names.h"
#include "engine/storage/text/path_routines.h"
#include "platform/rtl/date_time_format.h"
#include "platform/win/code_page.h"

namespace zeltim {

namespace {

// The part of a path after its last delimiter or ":", extension included.
std::string FileNamePart(const std::string& Path) {
  const size_t last = Path.find_last_of(":/\\");
  return last == std::string::npos ? Path : Path.substr(last + 1);
}

// A table opened for the backup as a shared user, closed again however the backup ends.
class TBackupTable {
 public:
  TBackupTable(TDataDirectory& Directory, const std::string& Name)
      : FDirectory(Directory),
        FTable(Directory.OpenDataTable(Name, "", false, false, false, false, false, true)) {}
  ~TBackupTable() {
    try {
      FDirectory.CloseDataTable(FTable, false, false, false, false);
    } catch (...) {
      // The table's own files close with it; the backup's failure, if any, is the one told.
    }
  }
  TBackupTable(const TBackupTable&) = delete;
  TBackupTable& operator=(const TBackupTable&) = delete;

  TDataTable& Table() const { return *FTable; }

 private:
  TDataDirectory& FDirectory;
  TDataTable* FTable;
};

void WriteImage(TEngineFile& File, const std::vector<uint8_t>& Image) {
  File.Write(Image.data(), static_cast<int32_t>(Image.size()));
}

// The name a backup is written under until it is complete. It is always the same one, so that
// the next backup to the name replaces what a killed one left there.
std::string IncomingBackupName(const std::string& BackupName) { return BackupName + "~new"; }

// The backup file being written under its incoming name, deleted unless it was put in place.
class TIncomingBackup {
 public:
  explicit TIncomingBackup(const std::string& BackupName) : FName(IncomingBackupName(BackupName)) {
    FFile.SetFileName(FName);
    // A file a killed backup left under the name is replaced.
    FFile.CreateFile();
  }
  ~TIncomingBackup() {
    if (FPlaced) return;
    try {
      FFile.CloseFile();
      FFile.DeleteFile();
    } catch (...) {
      // The next backup to the name replaces it; the backup's own failure is the one told.
    }
  }
  TIncomingBackup(const TIncomingBackup&) = delete;
  TIncomingBackup& operator=(const TIncomingBackup&) = delete;

  TEngineFile& File() { return FFile; }

  // The complete backup on the disk, then in one rename over whatever BackupName held, and
  // that rename on the disk: a kill at any moment leaves the old backup or the new one there.
  void PlaceAs(const std::string& BackupName) {
    FFile.Flush();
    FFile.CloseFile();
    if (!ReplaceOSFile(FName, BackupName)) {
      GetDataEngine()->RaiseError(static_cast<uint16_t>(GetDataEngine()->OSError()),
                                  {.TableName = BackupName});
    }
    FPlaced = true;
    const size_t slash = BackupName.find_last_of("/\\");
    if (!FlushOSFolder(slash == std::string::npos ? "./" : BackupName.substr(0, slash + 1))) {
      RaiseEngineError(ZELTIM_WRITEERR, {.TableName = BackupName});
    }
  }

 private:
  std::string FName;
  TEngineFile FFile;
  bool FPlaced = false;
};

}  // namespace

// ---- Reports ----

void TDataDirectory::ReportCopyProgress(void* ClientData, const std::string& /*FileName*/,
                                        uint8_t PercentDone) {
  const auto& report = *static_cast<const TCopyReport*>(ClientData);
  report.Directory->DoCopyProgress(report.FileName, PercentDone);
}

void TDataDirectory::DoCopyProgress(const std::string& FileName, uint8_t PercentDone) {
  if (!FSteppedProgress) return;
  const std::string name = FileNamePart(FileName);
  const TDataEngine& engine = *GetDataEngine();
  const struct {
    const std::string& Extension;
    const char* Step;
  } kinds[] = {{engine.DataExtension(), " (data)"},
               {engine.IndexExtension(), " (indexes)"},
               {engine.BlobExtension(), " (BLOBs)"}};
  for (const auto& kind : kinds) {
    const std::string stem = RemoveFileExt(name, kind.Extension);
    if (kind.Extension.empty() || stem.size() == name.size()) continue;
    FSteppedProgress.Callback(FSteppedProgress.ClientData, stem + kind.Step, PercentDone);
    return;
  }
}

void TDataDirectory::DoLog(const std::string& Message) {
  if (FLog) FLog.Callback(FLog.ClientData, Message);
}

std::string TDataDirectory::LogDateTime() {
  const zplat::TFormatSettings& settings = zplat::FormatSettings();
  return zplat::FormatDateTime(settings.ShortDateFormat + " " + settings.LongTimeFormat,
                               zplat::Now(), settings);
}

std::string TDataDirectory::FailureMessage(std::exception_ptr Failure) {
  try {
    std::rethrow_exception(Failure);
  } catch (const EZELTIMEngineError& E) {
    // The engine's own 8-bit text, as the exception's message carries it.
    return "ZELTIM Engine Error # " + std::to_string(E.ErrorCode()) + " " + E.ErrorText();
  } catch (const std::exception& E) {
    return zplat::Utf8ToAnsi(E.what());
  } catch (...) {
    return "Unknown error";
  }
}

// ---- Backup ----

bool TDataDirectory::Backup(const std::string& BackupName, const std::string& BackupDescription,
                            uint8_t Compression, const std::vector<std::string>& BackupTables,
                            bool /*SendProgress*/, bool /*SendLog*/) {
  CheckTransaction();
  const std::string database = ProperDataDirectoryName();
  DoLog("Backup of database " + database + " started at " + LogDateTime());
  try {
    const TDataEngine& engine = *GetDataEngine();
    const uint8_t progressStep = static_cast<uint8_t>(std::min<uint16_t>(ProgressPercent(), 255));
    // No other process changes a table while the backup runs.
    TDirectoryLockGuard transLock(Locks(), &TDataDirectoryLocks::TransLockDataDirectory,
                                  &TDataDirectoryLocks::TransUnlockDataDirectory);

    TBackupHead head;
    head.Signature = engine.SignatureDigest();
    head.DateTime = zplat::Now();
    head.Description = BackupDescription;
    for (const std::string& listed : BackupTables) {
      const std::string name = BareFileName(listed, engine.DataExtension());
      head.TableNames.push_back(name);
      // Replacing the file of a table with the backup would destroy the table.
      for (const std::string* extension :
           {&engine.DataExtension(), &engine.IndexExtension(), &engine.BlobExtension()}) {
        if (!InMemory() && SameFolder(BackupName, FDirectory + name + *extension)) {
          RaiseEngineError(ZELTIM_OSEACCES, {.DatabaseName = database, .TableName = BackupName});
        }
      }
    }

    // The backup is written beside BackupName and put in its place only when complete.
    TIncomingBackup incoming(BackupName);
    TEngineFile& backup = incoming.File();
    DoLog("Backup file " + BackupName + " created");
    WriteImage(backup, EncodeBackupHead(head));

    for (const std::string& name : head.TableNames) {
      DoLog("Starting backup of table " + name);
      TBackupTable opened(*this, name);
      TDataTable& table = opened.Table();
      const auto copy = [&](TEngineFile& File, int64_t Size, const char* Kind) {
        DoLog("Backing up table " + name + Kind + std::to_string(Size) + " bytes");
        TCopyReport report{this, File.FileName()};
        File.CopyTo(backup, Compression, &report, &TDataDirectory::ReportCopyProgress,
                    progressStep);
      };
      const int64_t dataSize = table.DataFile().GetSize();
      WriteImage(backup, EncodeBackupSectionStart(
                             {.DataFileName = FileNamePart(table.DataFile().FileName()),
                              .BlobFieldCount = table.BlobFieldCount(),
                              .DataSize = dataSize}));
      copy(table.DataFile(), dataSize, " (data) ");
      const int64_t indexSize = table.IndexFile().GetSize();
      WriteImage(backup,
                 EncodeBackupFilePart(
                     {.FileName = FileNamePart(table.IndexFile().FileName()), .Size = indexSize}));
      copy(table.IndexFile(), indexSize, " (index) ");
      if (table.HasBlobFields()) {
        const int64_t blobSize = table.BlobFile().GetSize();
        WriteImage(backup,
                   EncodeBackupFilePart(
                       {.FileName = FileNamePart(table.BlobFile().FileName()), .Size = blobSize}));
        copy(table.BlobFile(), blobSize, " (BLOBs) ");
      }
      DoLog("Backup of table " + name + " completed");
    }

    incoming.PlaceAs(BackupName);
  } catch (...) {
    DoLog("Error during backup of database " + database + " - " +
          FailureMessage(std::current_exception()));
    return false;
  }
  DoLog("Backup of database " + database + " completed at " + LogDateTime());
  return true;
}

// ---- Description ----

bool TDataDirectory::BackupInfo(const std::string& BackupName, std::string& BackupDescription,
                                zplat::TDateTime& BackupDateTime,
                                std::vector<std::string>& BackupTables) {
  BackupTables.clear();
  // Values not reached keep what the caller had.
  TBackupHead head;
  head.Description = BackupDescription;
  head.DateTime = BackupDateTime;
  bool valid = true;
  try {
    TEngineFile file;
    file.SetFileName(BackupName);
    file.SetExclusive(true);
    file.OpenFile();
    TBackupReader(file, BackupName).ReadHead(head);
  } catch (...) {
    valid = false;
  }
  BackupDescription = head.Description;
  BackupDateTime = head.DateTime;
  BackupTables = head.TableNames;
  return valid;
}

}  // namespace zeltim
