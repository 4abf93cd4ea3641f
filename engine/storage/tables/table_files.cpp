// The files of the shared open table: their names and flags, opening (with an index file
// made anew when it is missing, and a BLOB file while no record can refer to it), closing,
// creating, deleting and renaming the table, the backup copy of the index file, and the
// headers of the three files.
#include <exception>
#include <optional>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/locks/directory_locks.h"
#include "engine/storage/locks/table_locks.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/tables/table_swap.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

namespace {

// The read slot taken for reading the headers at open, given back however the reading ends.
class TOpenReadSlot {
 public:
  explicit TOpenReadSlot(TDataTableLocks* Locks) : FLocks(Locks) {
    FTaken = FLocks != nullptr && FLocks->ReadLock();
  }
  ~TOpenReadSlot() {
    if (!FTaken) return;
    try {
      FLocks->ReadUnlock();
    } catch (...) {
      // Only reached while another error is on its way.
    }
  }
  TOpenReadSlot(const TOpenReadSlot&) = delete;
  TOpenReadSlot& operator=(const TOpenReadSlot&) = delete;
  void Release() {
    if (FTaken) {
      FTaken = false;
      FLocks->ReadUnlock();
    }
  }

 private:
  TDataTableLocks* FLocks;
  bool FTaken = false;
};

bool IsEngineError(const EZELTIMEngineError& E, uint16_t Code) { return E.ErrorCode() == Code; }

// The full-text slot of a table created without a full-text index: the fixed definition over
// no fields, which the header check accepts.
TIndexDefinition EmptyTextIndex() {
  TIndexDefinition definition;
  definition.IndexName = TEXT_INDEX_NAME;
  definition.KeySize = TEXT_INDEX_KEY_SIZE;
  definition.KeyCompressionType = KEY_COMPRESSION_BOTH;
  definition.NoKeyStatistics = true;
  return definition;
}

}  // namespace

// ---- Names and flags ----

void TDataTable::AssignTableParams(bool UseTemporaryFlag, bool IsResultSet) {
  const TDataEngine& engine = *GetDataEngine();
  const std::string& dataExtension =
      FTemporary ? engine.DataTempExtension() : engine.DataExtension();
  const std::string base = FDataDirectory->Directory() + FTableName;
  const bool inMemory = FDataDirectory->InMemory();
  const struct {
    TBufferedFile* File;
    const std::string& Extension;
  } files[] = {
      {FDataFile.get(), dataExtension},
      {FIndexFile.get(), FTemporary ? engine.IndexTempExtension() : engine.IndexExtension()},
      {FBlobFile.get(), FTemporary ? engine.BlobTempExtension() : engine.BlobExtension()},
  };
  for (const auto& file : files) {
    file.File->SetFileName(ForceFileExt(base, dataExtension, file.Extension));
    file.File->SetExclusive(FExclusive);
    file.File->SetReadOnly(FReadOnly);
    file.File->SetInMemory(inMemory);
    file.File->SetTemporary(UseTemporaryFlag && FTemporary);
  }
  if (IsResultSet && !inMemory) FIndexFile->SetBufferAll(true);
}

// ---- Opening and closing ----

void TDataTable::OpenTable(bool SystemOpen, bool DoHeaderChecks) {
  if (!SystemOpen) IncUseCount();
  if (FIsOpen) return;
  try {
    FMissingIndex = false;
    FIsOpen = true;
    AssignTableParams(true, false);

    // Opened without header checks (for repair), the index and BLOB files are taken whatever
    // their version and signature: the data file's are what the table is known by, and the
    // repair of the headers stamps the others again.
    FIndexFile->SetFormatChecked(DoHeaderChecks);
    FBlobFile->SetFormatChecked(DoHeaderChecks);
    OpenTableFiles();

    FReadOnly = FDataFile->ReadOnly() || FIndexFile->ReadOnly() ||
                (BlobFileInUse() && FBlobFile->ReadOnly());
    FMarkedReadOnly = FDataFile->MarkedReadOnly() || FIndexFile->MarkedReadOnly() ||
                      (BlobFileInUse() && FBlobFile->MarkedReadOnly());
    if (FMarkedReadOnly) FReadOnly = true;

    FDataTableLocks =
        FExclusive || FMarkedReadOnly ? nullptr : FDataDirectory->Locks().AddDataTable(FTableName);
    // Another process may be writing: the headers are read again under the read slot, so that
    // they are those of one finished write. A flush whose writer was killed since the files
    // were opened, or that another reader is taking back right now, would leave its mark's
    // stamp with other contents: it is taken back (or waited for) first, as change detection
    // does.
    TOpenReadSlot slot(FDataTableLocks);
    TakeBackUnfinishedFlush();
    ReadHeaders();
    if (DoHeaderChecks) CheckHeaders();
    slot.Release();
  } catch (...) {
    AbandonOpen(SystemOpen);
    throw;
  }
}

void TDataTable::OpenTableFiles() {
  // The files are opened under the table list's read slot, so that no swap of them runs
  // meanwhile; a swap a crash left half done is finished first (table_swap.h).
  TDataDirectoryLocks& locks = FDataDirectory->Locks();
  const bool inMemory = FDataDirectory->InMemory();
  std::optional<TTableFilesLock> filesLock;
  filesLock.emplace(locks, false);
  if (!locks.ReadOnly() && TableSwapPending(inMemory, FDataFile->FileName())) {
    filesLock.reset();
    TTableFilesLock swapLock(locks, true);
    FinishSwapOfFiles(inMemory, FDataFile->FileName());
    swapLock.Release();
    filesLock.emplace(locks, false);
  }
  // A flush a killed process left unfinished is taken back before any header is read, and a
  // rollback file nobody holds any more goes.
  TakeBackUnfinishedFlush();
  RemoveClearedRollbackFile();
  FDataFile->OpenFile();
  OpenIndexFile();
  FBlobFile->SetBlobBlockSize(FDataFile->BlobBlockSize());
  if (HasBlobFields()) OpenBlobFile();
  filesLock->Release();
}

void TDataTable::OpenIndexFile() {
  try {
    FIndexFile->OpenFile();
    return;
  } catch (const EZELTIMEngineError& e) {
    // Only an index file that is not there, or too short to hold its header and definitions,
    // is made anew; one that cannot be opened for any other reason (access, sharing, a foreign
    // format) may be healthy and must not be wiped.
    const bool missing = IsEngineError(e, ZELTIM_OSENOENT);
    if (!missing && !(IsEngineError(e, ZELTIM_READERR) && FileIsShort(*FIndexFile))) throw;
  }
  FMissingIndex = true;
  FIndexFile->CloseFile();
  FIndexFile->CreateFile();
  try {
    // The fixed definitions every index file has, so that the new file opens; the cursor
    // layer resets the definitions of a table opened with MissingIndex anyway.
    const TIndexDefinition autoPrimary = MakeAutoPrimaryIndex();
    const TIndexDefinition emptyText = EmptyTextIndex();
    FIndexFile->AddPrimaryIndex(&autoPrimary);
    FIndexFile->SetIndexDefinition(TEXT_INDEX_POS, &emptyText);
    FIndexFile->WriteHeader(true);
    FIndexFile->WriteIndexDefinitions(true);
  } catch (...) {
    FIndexFile->CloseFile();
    throw;
  }
  FIndexFile->CloseFile();
  FIndexFile->OpenFile();
}

void TDataTable::OpenBlobFile() {
  try {
    FBlobFile->OpenFile();
    return;
  } catch (const EZELTIMEngineError& e) {
    // A creation killed after the data file got its name and before the BLOB file's header
    // was written leaves the BLOB file missing or short. It is made anew only while the data
    // file has never held a record, by its header and by its length: every slot, a freed one
    // too, may name BLOB blocks, and a new file would hand those blocks out again.
    const bool missing = IsEngineError(e, ZELTIM_OSENOENT);
    if (!missing && !(IsEngineError(e, ZELTIM_READERR) && FileIsShort(*FBlobFile))) throw;
    if (FDataFile->IOBlocksUsed() != 0 || FDataFile->GetSize() > FDataFile->HeaderSize()) throw;
  }
  FBlobFile->CloseFile();
  FBlobFile->CreateFile();
  try {
    FBlobFile->WriteHeader(true);
  } catch (...) {
    FBlobFile->CloseFile();
    throw;
  }
  FBlobFile->CloseFile();
  FBlobFile->OpenFile();
}

bool TDataTable::FileIsShort(TBufferedFile& File) {
  TEngineFile probe;
  probe.SetFileName(File.FileName());
  probe.SetInMemory(File.InMemory());
  probe.SetReadOnly(true);
  try {
    probe.OpenFile();
  } catch (const EZELTIMEngineError&) {
    return false;
  }
  const int64_t size = probe.GetSize();
  probe.CloseFile();
  return size < File.HeaderSize();
}

void TDataTable::AbandonOpen(bool SystemOpen) noexcept {
  if (!SystemOpen) DecUseCount();
  // The table was closed before, so nobody else uses its files. They close even where a
  // table's close would keep them open (a directory that keeps its tables open): nothing of
  // a failed open may stay half open.
  ReleaseAndCloseQuietly();
}

void TDataTable::ReleaseAndCloseQuietly() noexcept {
  const auto quietly = [](auto&& Step) {
    try {
      Step();
    } catch (...) {
      // The object is being given up; what cannot be released goes with its file handle.
    }
  };
  quietly([&] { UnlockAll(true); });
  quietly([&] { UnlockAll(false); });
  quietly([&] { UnlockAllSemaphores(); });
  quietly([&] { ReadUnlockTable(); });
  quietly([&] { WriteUnlockTable(); });
  quietly([&] { CloseFiles(); });
}

void TDataTable::CloseTable(bool FreeIfTemporary, bool SystemOpen) {
  if (!FIsOpen) return;
  if (!SystemOpen) DecUseCount();
  if (FInTransaction || FUseCount > 0) return;

  if (FExclusive && !FReadOnly) {
    if (FreeIfTemporary && FTemporary) {
      FreeBuffers(true, false, false);
    } else {
      FlushBuffers(true, false, false, false, false);
    }
  }
  UnlockAll(false);
  UnlockAllSemaphores();
  ReadUnlockTable();
  WriteUnlockTable();
  if (FDataDirectory->KeepTablesOpen() && !SystemOpen && !FExclusive) return;
  CloseFiles();
}

void TDataTable::CloseFiles() {
  ReleaseRollbackFile();
  if (FIndexFile->IsOpen()) FIndexFile->CloseFile();
  if (FBlobFile->IsOpen()) FBlobFile->CloseFile();
  if (FDataFile->IsOpen()) FDataFile->CloseFile();
  FDataTableLocks = nullptr;
  FMissingIndex = false;
  FWrittenTo = false;
  FIsOpen = false;
}

// ---- Creating, deleting, renaming ----

void TDataTable::CreateTable(int32_t LocaleID, uint16_t UserMajorVersion, uint16_t UserMinorVersion,
                             bool Encrypted, const std::string& Password,
                             const std::string& Description, int32_t IndexPageSize,
                             int32_t BlobBlockSize, int32_t LastAutoIncID,
                             std::span<const TFieldDefinition> FieldDefinitions,
                             uint8_t SecondaryCount, const TIndexDefinitionSlots& IndexDefinitions,
                             bool UseTemporaryFlag, bool IsResultSet, bool OverwriteExisting) {
  IncUseCount();
  FIsOpen = true;
  AssignTableParams(UseTemporaryFlag, IsResultSet);
  // Only files this call made are deleted when it fails; a file of that name held by someone
  // else is theirs. A new data file is given its name only once its header and definitions
  // are written: the data file is what says the table exists, so a process killed before
  // then leaves no table behind that could neither be opened nor made again.
  bool createdData = false;
  bool createdIndex = false;
  bool createdBlob = false;
  try {
    if (OverwriteExisting) {
      FDataFile->CreateFile();
    } else {
      FDataFile->CreateUnnamedFile();
    }
    createdData = !FDataFile->Unnamed();
    TMD5Digest digest{};
    if (Encrypted) {
      DataSession()->AddPassword(Password);
      digest = GetDigestForPassword(Password);
    }
    FDataFile->UpdateHeader(LocaleID, UserMajorVersion, UserMinorVersion, Encrypted, digest,
                            Description, IndexPageSize, BlobBlockSize,
                            LastAutoIncID == -1 ? 0 : LastAutoIncID);
    FDataFile->SetFieldDefinitions(FieldDefinitions);
    FDataFile->WriteHeader(true);
    FDataFile->WriteFieldDefinitions();
    FDataFile->PublishFile();
    createdData = true;
    FDataFile->InitializeBuffers();
    RemoveLeftoverRollbackFile();

    FIndexFile->CreateFile();
    createdIndex = true;
    const TIndexDefinition autoPrimary = MakeAutoPrimaryIndex();
    FIndexFile->AddPrimaryIndex(IndexDefinitions[PRIMARY_INDEX_POS] != nullptr
                                    ? IndexDefinitions[PRIMARY_INDEX_POS]
                                    : &autoPrimary);
    for (size_t slot = 1; slot <= SecondaryCount && slot < TEXT_INDEX_POS; ++slot) {
      if (IndexDefinitions[slot] != nullptr) FIndexFile->AddSecondaryIndex(IndexDefinitions[slot]);
    }
    const TIndexDefinition emptyText = EmptyTextIndex();
    FIndexFile->SetIndexDefinition(TEXT_INDEX_POS, IndexDefinitions[TEXT_INDEX_POS] != nullptr
                                                       ? IndexDefinitions[TEXT_INDEX_POS]
                                                       : &emptyText);
    FIndexFile->WriteHeader(true);
    FIndexFile->WriteIndexDefinitions(true);
    FIndexFile->InitializeBuffers();

    FBlobFile->SetBlobBlockSize(FDataFile->BlobBlockSize());
    if (HasBlobFields()) {
      FBlobFile->CreateFile();
      createdBlob = true;
      FBlobFile->WriteHeader(true);
      FBlobFile->InitializeBuffers();
    }
  } catch (...) {
    const auto discard = [](TBufferedFile& File, bool Created) {
      if (File.IsOpen()) File.CloseFile();
      if (!Created) return;
      try {
        File.DeleteFile();
      } catch (...) {
        // The creation's own error is the one reported.
      }
    };
    discard(*FIndexFile, createdIndex);
    discard(*FBlobFile, createdBlob);
    discard(*FDataFile, createdData);
    DecUseCount();
    FIsOpen = false;
    FWrittenTo = false;
    throw;
  }
}

void TDataTable::DeleteTable() {
  AssignTableParams(true, false);
  // A flush a killed process left unfinished goes first, so that its rollback file goes too.
  TakeBackUnfinishedFlush();
  RemoveClearedRollbackFile();
  FDataFile->DeleteFile();
  FIndexFile->DeleteFile();
  if (FBlobFile->Exists()) FBlobFile->DeleteFile();
}

void TDataTable::RenameTable(TDataDirectory* NewDataDirectory, const std::string& NewTableName,
                             bool BackupExtensions) {
  AssignTableParams(true, false);
  // The rollback file is named after the table: an unfinished flush is taken back first, and
  // the file goes.
  TakeBackUnfinishedFlush();
  RemoveClearedRollbackFile();
  const TDataEngine& engine = *GetDataEngine();
  const std::string base =
      NewDataDirectory->Directory() + BareFileName(NewTableName, engine.DataExtension());
  const struct {
    TBufferedFile* File;
    const std::string& Extension;
    const std::string& BackupExtension;
  } files[] = {
      {FDataFile.get(), engine.DataExtension(), engine.DataBackupExtension()},
      {FIndexFile.get(), engine.IndexExtension(), engine.IndexBackupExtension()},
      {FBlobFile.get(), engine.BlobExtension(), engine.BlobBackupExtension()},
  };
  for (const auto& file : files) {
    const std::string newName = base + (BackupExtensions ? file.BackupExtension : file.Extension);
    if (BackupExtensions) {
      TEngineFile older;
      older.SetFileName(newName);
      older.SetInMemory(NewDataDirectory->InMemory());
      if (older.Exists()) older.DeleteFile();
    }
    if (file.File->Exists()) file.File->RenameFile(newName);
  }
}

// ---- The index backup ----

void TDataTable::InternalBackupIndex(TDataDirectory* TempDataDirectory) {
  FlushBuffers(false, false, false, false, false);
  FIndexFile->CopyToFile(
      TempDataDirectory->Directory() + FTableName + GetDataEngine()->IndexBackupExtension(), 0,
      nullptr, nullptr, 0);
}

void TDataTable::InternalRestoreIndex(TDataDirectory* TempDataDirectory, bool RemoveOnly,
                                      bool RemoveBackup) {
  const std::string& extension = GetDataEngine()->IndexBackupExtension();
  const std::string copyName = TempDataDirectory->Directory() + FTableName + extension;
  if (!RemoveOnly) {
    FIndexFile->CopyFromFile(copyName, nullptr, nullptr, 0);
    // The file now holds the copy's header, definitions and pages; what the cache and the
    // header in memory still hold is of the index that was replaced.
    FIndexFile->FreeBuffers();
    FIndexFile->ReadHeader();
    FIndexFile->ReadIndexDefinitions();
  }

  TEngineFile copy;
  copy.SetFileName(copyName);
  copy.SetInMemory(TempDataDirectory->InMemory());
  if (RemoveBackup) {
    if (copy.Exists()) copy.DeleteFile();
    return;
  }
  if (TempDataDirectory == FDataDirectory || !copy.Exists()) return;
  copy.SetExclusive(true);
  copy.OpenFile();
  std::exception_ptr failure;
  try {
    copy.CopyToFile(FDataDirectory->Directory() + FTableName + extension, 0, nullptr, nullptr, 0);
  } catch (...) {
    failure = std::current_exception();
  }
  copy.CloseFile();
  copy.DeleteFile();
  if (failure) std::rethrow_exception(failure);
}

// ---- Headers ----

void TDataTable::ReadHeaders() {
  FDataFile->ReadHeader();
  FIndexFile->ReadHeader();
  if (HasBlobFields()) FBlobFile->ReadHeader();
}

void TDataTable::CheckHeaders() {
  FDataFile->CheckHeader();
  if (!FMissingIndex) FIndexFile->CheckHeader();
  if (HasBlobFields()) FBlobFile->CheckHeader();
}

void TDataTable::RepairHeaders(TBufferCursor* DataCursor, bool VerifyOnly, bool& DataValid,
                               bool& IndexValid, bool& BlobValid) {
  DataValid = FDataFile->RepairHeader(DataCursor, VerifyOnly);
  IndexValid = FIndexFile->RepairHeader(DataCursor, VerifyOnly);
  BlobValid = HasBlobFields() ? FBlobFile->RepairHeader(DataCursor, VerifyOnly) : true;
}

void TDataTable::ClearHeaders() {
  if (FDataFile->IsOpen()) FDataFile->ClearHeader();
  if (FIndexFile->IsOpen()) FIndexFile->ClearHeader();
  if (BlobFileInUse()) FBlobFile->ClearHeader();
}

void TDataTable::ClearIndexHeader() { FIndexFile->ClearHeader(); }

void TDataTable::UpdateDataHeader(int32_t NewLocaleID, uint16_t NewUserMajorVersion,
                                  uint16_t NewUserMinorVersion, bool NewEncrypted,
                                  const std::string& NewPassword, const std::string& NewDescription,
                                  int32_t NewIndexPageSize, int32_t NewBlobBlockSize,
                                  int32_t NewLastAutoIncID) {
  const TMD5Digest digest = NewEncrypted ? GetDigestForPassword(NewPassword) : TMD5Digest{};
  FDataFile->UpdateHeader(NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted,
                          digest, NewDescription, NewIndexPageSize, NewBlobBlockSize,
                          NewLastAutoIncID);
}

void TDataTable::GetDataHeader(TDataHeader& Header) const { FDataFile->GetHeader(Header); }

void TDataTable::GetIndexHeader(TIndexHeader& Header) const { Header = FIndexFile->GetHeader(); }

void TDataTable::GetBlobHeader(TBlobHeader& Header) const {
  if (HasBlobFields()) FBlobFile->GetHeader(Header);
}

}  // namespace zeltim
