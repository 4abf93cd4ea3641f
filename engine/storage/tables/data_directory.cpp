// The directory object itself: its names, counts and settings, its lock-file manager, the
// cursors and statements registered on it, and its reset and destruction.
#include "engine/storage/tables/data_directory.h"

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/locks/directory_locks.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/temp_workspace.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

TDataDirectory::TDataDirectory(TDataSession* Owner, const std::string& NewName,
                               const std::string& NewDirectory)
    : FDataSession(Owner), FDirectory(NewDirectory) {
  SetName(NewName);
}

TDataDirectory::~TDataDirectory() {
  try {
    Reset(false);
  } catch (...) {
    // A destructor raises nothing; the tables below give back what they hold when freed.
  }
  // Statements may hold cursors and cursors hold tables, so they go in that order.
  FQueryStatementList.FreeAll();
  FDataCursorList.FreeAll();
  FTransactionDataTableList.clear();
  FreeDataTables();
  FLocks.reset();
  // Last: the tables and the lock file in the folder are closed by now.
  FWorkspace.reset();
}

void TDataDirectory::KeepWorkspace(std::unique_ptr<TTempWorkspace> Workspace) noexcept {
  FWorkspace = std::move(Workspace);
}

void TDataDirectory::SetName(const std::string& Value) {
  FName = Value.substr(0, MAX_DATA_DIRECTORY_NAME_LENGTH);
}

bool TDataDirectory::InMemory() const { return IsMemoryDirectory(FName); }

std::string TDataDirectory::ProperDataDirectoryName() const {
  return DropTrailingBackslash(FDirectory);
}

uint16_t TDataDirectory::ProgressPercent() const {
  return FDataSession != nullptr ? FDataSession->ProgressPercent() : 100;
}

void TDataDirectory::IncUseCount() {
  if (FUseCount < UINT16_MAX) ++FUseCount;
}

void TDataDirectory::DecUseCount() {
  if (FUseCount > 0) --FUseCount;
}

TDataDirectoryLocks& TDataDirectory::Locks() {
  if (!FLocks) {
    auto locks = std::make_unique<TDataDirectoryLocks>(this, Directory(), InMemory());
    locks->Open();
    FLocks = std::move(locks);
  }
  return *FLocks;
}

bool TDataDirectory::ReadOnly() { return Locks().ReadOnly(); }

bool TDataDirectory::FoundReadOnly() const { return FLocks != nullptr && FLocks->ReadOnly(); }

void TDataDirectory::CheckNotReadOnly(const std::string& TableName) {
  if (ReadOnly()) RaiseTableError(ZELTIM_OSEACCES, TableName);
}

void TDataDirectory::RaiseTableError(uint16_t Code, const std::string& TableName) const {
  RaiseEngineError(Code, {.DatabaseName = ProperDataDirectoryName(), .TableName = TableName});
}

void TDataDirectory::SetCallbackDatabaseObject(std::unique_ptr<TCallbackObject> Value) {
  FCallbackDatabaseObject = std::move(Value);
}

void TDataDirectory::SetSteppedProgressCallback(void* ClientData,
                                                pSteppedProgressCallback Callback) {
  FSteppedProgress.Set(ClientData, Callback);
}

void TDataDirectory::SetLogCallback(void* ClientData, pLogCallback Callback) {
  FLog.Set(ClientData, Callback);
}

void TDataDirectory::CheckCallbacks(void* NewClientData) {
  if (FSteppedProgress) FSteppedProgress.ClientData = NewClientData;
  FDataCursorList.CheckCallbacks(NewClientData);
  FQueryStatementList.CheckCallbacks(NewClientData);
}

void TDataDirectory::Reset(bool ResetCursors) {
  // Cleared again also when a step fails, so the session can free the directory later.
  struct TResettingGuard {
    bool& Flag;
    explicit TResettingGuard(bool& F) : Flag(F) { Flag = true; }
    ~TResettingGuard() { Flag = false; }
  } guard(FResetting);
  FCallbackDatabaseObject.reset();
  RollbackTransaction(false);
  FQueryStatementList.ResetAll();
  if (ResetCursors) FDataCursorList.ResetAll();
}

}  // namespace zeltim
