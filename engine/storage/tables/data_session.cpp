#include "engine/storage/tables/data_session.h"

#include <algorithm>
#include <utility>

#include "engine/storage/os/os_services.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/temp_workspace.h"
#include "engine/storage/text/folder_names.h"
#include "engine/storage/text/path_routines.h"
#include "engine/storage/values/date_part_text.h"
#include "platform/win/locale_text.h"

namespace zeltim {
namespace {

using TPasswords = std::vector<std::unique_ptr<TDataPassword>>;

TPasswords::iterator FindText(TPasswords& List, const std::string& Value) {
  return std::find_if(List.begin(), List.end(),
                      [&](const auto& Password) { return Password->ComparePassword(Value); });
}

TPasswords::const_iterator FindText(const TPasswords& List, const std::string& Value) {
  return std::find_if(List.begin(), List.end(),
                      [&](const auto& Password) { return Password->ComparePassword(Value); });
}

std::string CurrentFolder() { return AddTrailingBackslash(CurrentDirectoryText()); }

}  // namespace

TDataSession::TDataSession(TDataEngine* Owner)
    : FDataEngine(Owner), FPrivateDirectory(TempDirectoryText()) {
  RemoveDeadTempWorkspacesOnce(FPrivateDirectory);
}

TDataSession::~TDataSession() {
  ResetDataDirectories(false);
  ResetDataDirectories(true);
  FCallbackSessionObject.reset();
  // The directories go before the passwords: their tables may still use a password's
  // cipher context while they close.
  FDataDirectories.FreeObjects();
  DeleteAllPasswords();
  FPasswordStack.clear();
}

void TDataSession::ResetDataDirectories(bool ResetCursors) noexcept {
  int32_t handle = 0;
  THandleObject* object = nullptr;
  while (FDataDirectories.NextObject(handle, object)) {
    try {
      static_cast<TDataDirectory*>(object)->Reset(ResetCursors);
    } catch (...) {
      // The session is going away; a directory that fails to reset is freed all the same.
    }
  }
}

std::string TDataSession::PrivateDirectory() const {
  return FPrivateDirectory.empty() ? CurrentFolder() : FPrivateDirectory;
}

void TDataSession::SetPrivateDirectory(const std::string& Value) {
  FPrivateDirectory = AddTrailingBackslash(Value);
  DropPrivateDataDirectory();
  // What killed processes left in the folder goes before this session makes anything there.
  if (!FPrivateDirectory.empty()) RemoveDeadTempWorkspacesOnce(FPrivateDirectory);
}

uint16_t TDataSession::ProgressPercent() const {
  return FProgress == 0 ? 100 : static_cast<uint16_t>(100 / FProgress);
}

void TDataSession::AddPassword(const std::string& Value) {
  if (Value.empty() || CheckForPassword(Value)) return;
  auto deleted = FindText(FPasswordStack, Value);
  if (deleted != FPasswordStack.end()) {
    FPasswordList.push_back(std::move(*deleted));
    FPasswordStack.erase(deleted);
    return;
  }
  auto password = std::make_unique<TDataPassword>(this);
  password->Initialize(Value);
  FPasswordList.push_back(std::move(password));
}

void TDataSession::DeletePassword(const std::string& Value) {
  auto found = FindText(FPasswordList, Value);
  if (found == FPasswordList.end()) return;
  FPasswordStack.push_back(std::move(*found));
  FPasswordList.erase(found);
}

void TDataSession::DeleteAllPasswords() {
  while (!FPasswordList.empty()) {
    FPasswordStack.push_back(std::move(FPasswordList.back()));
    FPasswordList.pop_back();
  }
}

bool TDataSession::CheckForPassword(const std::string& Value) const {
  return GetDataPassword(Value) != nullptr;
}

TDataPassword* TDataSession::GetDataPassword(const std::string& Value) const {
  auto found = FindText(FPasswordList, Value);
  return found == FPasswordList.end() ? nullptr : found->get();
}

TDataPassword* TDataSession::FindPasswordForDigest(const TMD5Digest& Value) const {
  for (const auto& password : FPasswordList) {
    if (password->CompareDigest(Value)) return password.get();
  }
  return nullptr;
}

template <typename Find>
TDataPassword* TDataSession::FindOrAsk(Find&& Search) {
  while (true) {
    if (TDataPassword* found = Search()) return found;
    if (!AskForPassword()) return nullptr;
  }
}

TDataPassword* TDataSession::GetDataPasswordOrAsk(const std::string& Value) {
  return FindOrAsk([&] { return GetDataPassword(Value); });
}

TDataPassword* TDataSession::FindPasswordForDigestOrAsk(const TMD5Digest& Value) {
  return FindOrAsk([&] { return FindPasswordForDigest(Value); });
}

void TDataSession::SetPasswordCallback(void* ClientData, pPasswordCallback Callback) {
  FPassword.Set(ClientData, Callback);
}

void TDataSession::SetProcedureProgressCallback(void* ClientData,
                                                pProcedureProgressCallback Callback) {
  FProcedureProgress.Set(ClientData, Callback);
}

bool TDataSession::AskForPassword() {
  return FPassword && FPassword.Callback(FPassword.ClientData);
}

void TDataSession::SetInsideEngine(bool Value) {
  if (Value == FInsideEngine) return;
  FInsideEngine = Value;
  if (Value) {
    FSavePassword = FPassword;
  } else {
    FPassword = FSavePassword;
    FSavePassword = {};
  }
}

void TDataSession::SetCallbackSessionObject(std::unique_ptr<TCallbackObject> Value) {
  FCallbackSessionObject = std::move(Value);
}

bool TDataSession::HasOpenDirectories() const {
  int32_t handle = 0;
  THandleObject* object = nullptr;
  return FDataDirectories.NextObject(handle, object);
}

namespace {

// The folder of a directory opened under Name and Path: the in-memory database keeps the path
// it is given, or none; a disk database without a path is the current folder.
std::string DirectoryFolder(const std::string& Name, const std::string& Path) {
  std::string folder = AddTrailingBackslash(Path);
  if (folder.empty() && !IsMemoryDirectory(Name)) folder = CurrentFolder();
  return folder;
}

}  // namespace

TDataDirectory* TDataSession::OpenDataDirectory(const std::string& DataDirectoryName,
                                                const std::string& DataDirectoryPath,
                                                bool KeepSharedTablesOpen, bool /*NoRemoteCall*/,
                                                bool CompareNames) {
  const bool inMemory = IsMemoryDirectory(DataDirectoryName);
  const std::string folder = DirectoryFolder(DataDirectoryName, DataDirectoryPath);
  const std::string_view name = TrimText(DataDirectoryName);
  int32_t handle = 0;
  THandleObject* object = nullptr;
  while (FDataDirectories.NextObject(handle, object)) {
    auto* directory = static_cast<TDataDirectory*>(object);
    // The in-memory database and a disk folder never hold the same tables.
    if (directory->SessionPrivate() || directory->InMemory() != inMemory) continue;
    const bool sameFolder = inMemory ? SameMemoryFolder(directory->Directory(), folder)
                                     : SameFolder(directory->Directory(), folder);
    if (!sameFolder) continue;
    if (CompareNames && zplat::CompareNoCase(TrimText(directory->Name()), name) != 0) continue;
    directory->IncUseCount();
    return directory;
  }
  // Rebuilds make their temporary files in the tables' own folder under this setting: what
  // killed processes left there goes when the engine first starts on the folder.
  if (!inMemory && FDataEngine->TempTablesInDataDirectory()) RemoveDeadTempWorkspacesOnce(folder);
  return AddDataDirectory(DataDirectoryName, folder, KeepSharedTablesOpen);
}

TDataDirectory* TDataSession::AddDataDirectory(const std::string& Name, const std::string& Folder,
                                               bool KeepSharedTablesOpen) {
  auto directory = std::make_unique<TDataDirectory>(this, Name, Folder);
  FDataDirectories.AddObject(directory.get());
  directory->IncUseCount();
  directory->SetKeepTablesOpen(KeepSharedTablesOpen);
  return directory.release();
}

TDataDirectory* TDataSession::OpenPrivateDataDirectory() {
  const std::string name = PrivateDirectory();
  const std::string folder = DirectoryFolder(name, name);
  if (!PrivateDataDirectoryFits(folder)) {
    DropPrivateDataDirectory();
    // The use counted here is the session's own, given back by DropPrivateDataDirectory.
    FPrivateDataDirectory = NewPrivateDataDirectory(name, folder);
    FPrivateDataFolder = folder;
  }
  FPrivateDataDirectory->IncUseCount();
  return FPrivateDataDirectory;
}

TDataDirectory* TDataSession::NewPrivateDataDirectory(const std::string& Name,
                                                      const std::string& Folder) {
  TDataDirectory* directory = nullptr;
  if (IsMemoryDirectory(Name)) {
    directory = AddDataDirectory(Name, Folder, false);
  } else {
    // A process killed while it holds a result cannot remove its files; a folder of its own
    // marks them as a live process's until it ends, and a later start removes them after.
    auto workspace = std::make_unique<TTempWorkspace>(Folder);
    directory = AddDataDirectory(Name, workspace->Folder(), false);
    directory->KeepWorkspace(std::move(workspace));
  }
  directory->SetSessionPrivate(true);
  return directory;
}

bool TDataSession::PrivateDataDirectoryFits(const std::string& Folder) const {
  const TDataDirectory* kept = FPrivateDataDirectory;
  // The folder is compared by its spelling: a folder given without one is the current
  // folder, which may have changed since. A lock file found read-only is looked for again,
  // as each fresh directory does. Tables or a transaction left behind with no statement
  // using the directory are what a failed statement left; a fresh directory has none.
  if (kept == nullptr || FPrivateDataFolder != Folder || kept->FoundReadOnly()) return false;
  return kept->UseCount() > 1 || (!kept->HasOpenTables() && !kept->InTransaction());
}

void TDataSession::DropPrivateDataDirectory() noexcept {
  TDataDirectory* kept = std::exchange(FPrivateDataDirectory, nullptr);
  if (kept == nullptr) return;
  try {
    CloseDataDirectory(kept, false);
  } catch (...) {
    // The directory is freed all the same; it held no user's tables to report on.
  }
}

void TDataSession::CloseDataDirectory(TDataDirectory* ExistingDataDirectory,
                                      bool /*NoRemoteCall*/) {
  if (!ExistingDataDirectory || ExistingDataDirectory->UseCount() == 0) return;
  // Only a directory of this session's registry is counted down and freed here.
  const int32_t handle = ExistingDataDirectory->Handle();
  if (handle == 0 || FDataDirectories.FindObject(handle) != ExistingDataDirectory) return;
  ExistingDataDirectory->DecUseCount();
  if (ExistingDataDirectory->UseCount() > 0 || ExistingDataDirectory->Resetting()) return;
  FDataDirectories.RemoveObject(ExistingDataDirectory);
  // Freed also when the reset fails; the failure goes on to the caller.
  std::unique_ptr<TDataDirectory> directory(ExistingDataDirectory);
  directory->Reset(false);
}

}  // namespace zeltim
