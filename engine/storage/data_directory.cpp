/*
 * Holds the name, folder, use count and lock manager of one open database. The lock manager is
 * created by the first call of Locks and then lives as long as the directory.
 */
#include "engine/storage/data_directory.h"

#include "engine/storage/directory_locks.h"
#include "engine/storage/path_routines.h"

namespace zeltim {

TDataDirectory::TDataDirectory(TDataSession* Owner, const std::string& NewName,
                               const std::string& NewDirectory)
    : FDataSession(Owner), FDirectory(NewDirectory) {
  SetName(NewName);
}

// Defined here because destroying FLocks needs the full TDataDirectoryLocks type, which the header
// only declares.
TDataDirectory::~TDataDirectory() = default;

void TDataDirectory::SetName(const std::string& Value) {
  FName = Value.substr(0, MAX_DATA_DIRECTORY_NAME_LENGTH);
}

bool TDataDirectory::InMemory() const { return IsMemoryDirectory(FName); }

void TDataDirectory::IncUseCount() {
  // Stops at 65535, since wrapping to 0 would look like a directory without users.
  if (FUseCount < UINT16_MAX) ++FUseCount;
}

void TDataDirectory::DecUseCount() {
  if (FUseCount > 0) --FUseCount;
}

void TDataDirectory::Reset(bool /*ResetCursors*/) {
  // Cleared again also when a step fails, so the session can free the directory later.
  struct TResettingGuard {
    bool& Flag;
    explicit TResettingGuard(bool& F) : Flag(F) { Flag = true; }
    ~TResettingGuard() { Flag = false; }
  } guard(FResetting);
}

std::string TDataDirectory::ProperDataDirectoryName() const {
  return DropTrailingBackslash(FDirectory);
}

TDataDirectoryLocks& TDataDirectory::Locks() {
  if (!FLocks) {
    // Stored in FLocks only once Open has succeeded; if it throws, the next call starts afresh.
    auto locks = std::make_unique<TDataDirectoryLocks>(this);
    locks->Open();
    FLocks = std::move(locks);
  }
  return *FLocks;
}

}  // namespace zeltim
