// Upgrading a table of an older format version: the guards, the version and password of the
// old data header, the conversion into temporaries, the repair that completes the new table
// there and the swap of the files; and the shared steps of a run over the old files.
#include <array>
#include <exception>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/temp_location.h"
#include "engine/cursor/maintenance/upgrade_table_run.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/file_section_guard.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_password.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/table_swap.h"
#include "engine/storage/text/path_routines.h"
#include "engine/storage/text/version_text.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/date_time_format.h"

namespace zeltim {

namespace {

constexpr size_t VERSION_NUM_AT = 8;

// Now as the platform's standard date and time: the short date and the long time.
std::string LogDateTime() {
  const zplat::TFormatSettings& settings = zplat::FormatSettings();
  return zplat::FormatDateTime(settings.ShortDateFormat + " " + settings.LongTimeFormat,
                               zplat::Now(), settings);
}

}  // namespace

void TDataCursor::UpgradeTable(bool SendProgress, bool SendLog) {
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  TDataEngine& engine = *GetDataEngine();
  const std::string current = VersionToStr(CURRENT_TABLE_VERSION);

  // The version is read from the table the last swap made, finished if a kill cut it short
  // (an upgrade killed between its renames, say).
  FinishPendingTableFileSetSwap(*FDataDirectory, FTableName);
  TEngineFile oldData;
  oldData.SetFileName(FDataDirectory->Directory() + FTableName + engine.DataExtension());
  oldData.SetInMemory(FDataDirectory->InMemory());
  oldData.SetExclusive(true);
  oldData.SetReadOnly(true);
  oldData.OpenFile();
  std::array<uint8_t, OLD_DATA_HEADER_SIZE> image{};
  int32_t bytesRead = 0;
  {
    TFileSectionGuard section(oldData);
    oldData.Seek(0, 0);
    bytesRead = oldData.Read(image.data(), static_cast<int32_t>(image.size()), true);
  }
  if (bytesRead <= static_cast<int32_t>(VERSION_NUM_AT)) RaiseCursorError(ZELTIM_HEADERCORRUPT);
  const uint8_t version = image[VERSION_NUM_AT];
  if (version == CURRENT_TABLE_VERSION) {
    DoLog(FTableName + " is already at the highest table version of " + current +
          ", upgrade aborted");
    return;
  }
  if (version > CURRENT_TABLE_VERSION) {
    DoLog(FTableName +
          " is already at a higher table version then the current engine version, upgrade "
          "aborted");
    return;
  }
  if (bytesRead < static_cast<int32_t>(OLD_DATA_HEADER_SIZE)) {
    RaiseCursorError(ZELTIM_HEADERCORRUPT);
  }
  DoLog("Upgrade of table " + FTableName + " to version " + current + " started at " +
        LogDateTime());

  TOldDataHeader header;
  DecodeOldDataHeader(image, header);
  const TDataPassword* password = nullptr;
  if (header.Encrypted) {
    password = DataSession()->GetDataPasswordOrAsk(header.Password);
    if (password == nullptr) RaiseCursorError(ZELTIM_NOTSUFFTABLERIGHTS);
  }

  {
    TTempLocation location(*this);
    TTableUpgrade upgrade(*this, location.Directory(), oldData, header, password);
    const TTableFileNames files = upgrade.Convert();
    // No keys were written: the repair builds every index, the full-text keys included. It
    // runs on the new files before they take the old ones' place, so that a failure on the
    // way leaves the old table as it was and never a new one without its keys.
    TDataCursor repair(&location.Directory());
    repair.SetTableName(BareFileName(files.Data, engine.DataExtension()));
    repair.SetErrorTableName(FTableName);
    repair.SetExclusive(true);
    repair.SetLogCallback(FLogClientData, FLogCallback);
    repair.SetSteppedProgressCallback(FSteppedProgressClientData, FSteppedProgressCallback);
    repair.RepairTable(false, true, SendProgress, SendLog, true, false);
    oldData.CloseFile();
    SwapTableFiles(*FDataDirectory, FTableName, files, TReplacedFiles::Upgrade);
  }

  DoLog("Upgrade of table " + FTableName + " to version " + current + " completed at " +
        LogDateTime());
  SetLogCallback(nullptr, nullptr);
  SetSteppedProgressCallback(nullptr, nullptr);
}

// ---- The run ----

TTableUpgrade::TTableUpgrade(TDataCursor& Cursor, TDataDirectory& TempDirectory,
                             TEngineFile& OldData, const TOldDataHeader& Header,
                             const TDataPassword* Password)
    : FCursor(Cursor),
      FTempDirectory(TempDirectory),
      FEngine(*GetDataEngine()),
      FOldData(OldData),
      FOld(Header),
      FPassword(Password),
      FTableName(Cursor.TableName()),
      FOldBase(Cursor.DataDirectory()->Directory() + Cursor.TableName()),
      FInMemory(Cursor.DataDirectory()->InMemory()) {}

TTableUpgrade::~TTableUpgrade() {
  for (const std::unique_ptr<TEngineFile>& file : FTempFiles) {
    try {
      file->CloseFile();
      if (FEngine.FileExists(file->FileName(), file->InMemory(), false)) file->DeleteFile();
    } catch (...) {
      // A temporary that cannot be deleted must not hide the run's own outcome.
    }
  }
}

TTableFileNames TTableUpgrade::Convert() {
  ConvertFieldDefinitions();
  CheckRecordArea();
  // Every new file is complete before the first old one is touched.
  WriteDataFile();
  ConvertIndexFile();
  ConvertBlobFile();
  for (const std::unique_ptr<TEngineFile>& file : FTempFiles) {
    file->Flush();
    file->CloseFile();
  }
  return FNewFiles;
}

TEngineFile& TTableUpgrade::NewTempFile(const std::string& Extension, std::string& Name) {
  const bool inMemory = FTempDirectory.InMemory();
  Name = FEngine.GetTempFileName(FTempDirectory.Directory(), Extension, inMemory, false);
  if (Name.empty()) Raise(ZELTIM_TABLEEXISTS);
  auto file = std::make_unique<TEngineFile>();
  file->SetFileName(Name);
  file->SetInMemory(inMemory);
  file->SetExclusive(true);
  file->CreateNewFile();
  FTempFiles.push_back(std::move(file));
  return *FTempFiles.back();
}

std::unique_ptr<TEngineFile> TTableUpgrade::OpenOldFile(const std::string& Extension) {
  auto file = std::make_unique<TEngineFile>();
  file->SetFileName(FOldBase + Extension);
  file->SetInMemory(FInMemory);
  file->SetExclusive(true);
  file->SetReadOnly(true);
  file->OpenFile();
  return file;
}

void TTableUpgrade::ReadOld(TEngineFile& File, int64_t Offset, uint8_t* Buffer, int32_t Size) {
  TFileSectionGuard section(File);
  File.Seek(Offset, 0);
  if (File.Read(Buffer, Size, true) != Size) Raise(ZELTIM_HEADERCORRUPT);
}

void TTableUpgrade::WriteAt(TEngineFile& File, int64_t Offset, const uint8_t* Buffer,
                            int32_t Size) {
  TFileSectionGuard section(File);
  File.Seek(Offset, 0);
  File.Write(Buffer, Size);
}

void TTableUpgrade::Unscramble(uint8_t* Buffer, size_t Size) const {
  if (FPassword != nullptr) ScrambleOldImage(Buffer, Size);
}

void TTableUpgrade::Encipher(uint8_t* Buffer, int32_t Size) const {
  if (FPassword != nullptr) FEngine.Encrypt(FPassword->Data(), Buffer, Size);
}

void TTableUpgrade::Raise(uint16_t Code, const std::string& FieldName) const {
  FEngine.RaiseError(Code, {.DatabaseName = FCursor.ProperDataDirectoryName(),
                            .TableName = FCursor.ProperTableName(),
                            .FieldName = FieldName});
}

void TTableUpgrade::Log(const std::string& Line) const { FCursor.DoLog(Line); }

void TTableUpgrade::LogUpgraded(const std::string& What) const {
  Log(What + " of " + FTableName + " upgraded to latest table version " +
      VersionToStr(CURRENT_TABLE_VERSION));
}

}  // namespace zeltim
