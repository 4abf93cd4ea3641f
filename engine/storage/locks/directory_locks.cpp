#include "engine/storage/locks/directory_locks.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/text/path_routines.h"
#include "platform/win/locale_text.h"

namespace zeltim {
namespace {

// The list's own locks do not follow the engine's settings: they are held only while the
// list is read or rewritten.
constexpr int32_t LIST_LOCK_RETRIES = 0x8000;
constexpr int32_t LIST_LOCK_WAIT = 3;
// Attempts to create or open the lock file.
constexpr int32_t DISK_OPEN_RETRIES = 10;
constexpr int32_t DISK_OPEN_WAIT = 100;
constexpr int32_t MEMORY_OPEN_RETRIES = 0x8000;
constexpr int32_t MEMORY_OPEN_WAIT = 5;

int32_t GetInt32(const uint8_t* Bytes) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(Bytes[0]) | static_cast<uint32_t>(Bytes[1]) << 8 |
      static_cast<uint32_t>(Bytes[2]) << 16 | static_cast<uint32_t>(Bytes[3]) << 24);
}

void PutInt32(uint8_t* Bytes, int32_t Value) {
  const auto bits = static_cast<uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// A read slot number from 1 to 65,534.
uint16_t DrawSlot() { return static_cast<uint16_t>(std::max(1, std::rand() % 0xFFFF)); }

}  // namespace

// The list's read slot, or its write lock, held for a scope. Release gives it back and raises
// when that fails; a guard left without Release (an error is on its way) gives it back
// quietly.
class TDataDirectoryLocks::TListReadSlot {
 public:
  explicit TListReadSlot(TDataDirectoryLocks& Owner) : FOwner(Owner) { FOwner.ReadLockLockFile(); }
  ~TListReadSlot() {
    if (FHeld) FOwner.UnlockSlot(ListReadSlotBase(*GetDataEngine()), FOwner.FLockSlot);
  }
  TListReadSlot(const TListReadSlot&) = delete;
  TListReadSlot& operator=(const TListReadSlot&) = delete;
  void Release() {
    FHeld = false;
    FOwner.ReadUnlockLockFile();
  }

 private:
  TDataDirectoryLocks& FOwner;
  bool FHeld = true;
};

class TDataDirectoryLocks::TListWriteLock {
 public:
  explicit TListWriteLock(TDataDirectoryLocks& Owner) : FOwner(Owner) {
    FOwner.WriteLockLockFile();
  }
  ~TListWriteLock() {
    if (FHeld) FOwner.UnlockRange(ListWriteBytes(*GetDataEngine()));
  }
  TListWriteLock(const TListWriteLock&) = delete;
  TListWriteLock& operator=(const TListWriteLock&) = delete;
  void Release() {
    FHeld = false;
    FOwner.WriteUnlockLockFile();
  }

 private:
  TDataDirectoryLocks& FOwner;
  bool FHeld = true;
};

TDataDirectoryLocks::TDataDirectoryLocks(TDataDirectory* Owner, const std::string& DirectoryPath,
                                         bool InMemory)
    : FDataDirectory(Owner), FDirectoryPath(DirectoryPath), FInMemory(InMemory) {}

TDataDirectoryLocks::~TDataDirectoryLocks() {
  ClearTableLocks();
  FLockFile.CloseFile();
}

std::string TDataDirectoryLocks::ProperDataDirectoryName() const {
  return DropTrailingBackslash(FDirectoryPath);
}

void TDataDirectoryLocks::ClearTableLocks() { FDataTableLocksList.clear(); }

void TDataDirectoryLocks::Open() {
  FLockFile.SetFileName(FDirectoryPath + GetDataEngine()->LockFileName());
  FLockFile.SetInMemory(FInMemory);
  FLockFile.SetHidden(true);
  const int32_t retries = FInMemory ? MEMORY_OPEN_RETRIES : DISK_OPEN_RETRIES;
  const int32_t wait = FInMemory ? MEMORY_OPEN_WAIT : DISK_OPEN_WAIT;

  // Each look for the file is a call to the system, so what one found is kept until
  // something may have changed it.
  bool exists = FLockFile.Exists();
  for (int32_t attempt = 0; attempt <= retries && !exists; ++attempt) {
    if (CreateLockFile()) {
      exists = FLockFile.Exists();
      break;
    }
    SleepMilliseconds(static_cast<uint32_t>(wait));
    exists = FLockFile.Exists();
  }

  bool opened = false;
  if (exists) {
    for (int32_t attempt = 0; attempt <= retries; ++attempt) {
      if ((opened = FLockFile.OpenFile())) break;
      SleepMilliseconds(static_cast<uint32_t>(wait));
    }
  }
  if (!opened) {
    FReadOnly = true;
    return;
  }
  FReadOnly = FLockFile.ReadOnly();
  if (FReadOnly) return;
  if (FLockFile.GetSize() == 0) {
    FillEmptyLockFile();
  } else if (FDataTableLocksList.empty()) {
    TListReadSlot slot(*this);
    ReadTableList();
    slot.Release();
  }
}

bool TDataDirectoryLocks::CreateLockFile() {
  if (!FLockFile.CreateNewFile()) return false;
  bool written = false;
  try {
    FUpdateCount = 0;
    ClearTableLocks();
    BuildTableList();
    WriteTableList();
    written = true;
  } catch (...) {
    // What was written is cut away: an empty lock file gets its list from whoever opens it
    // next, while a half-written one would be unreadable.
    FUpdateCount = 0;
    ClearTableLocks();
    try {
      FLockFile.Empty();
    } catch (...) {
    }
  }
  FLockFile.CloseFile();
  return written;
}

void TDataDirectoryLocks::FillEmptyLockFile() {
  TListWriteLock lock(*this);
  if (FLockFile.GetSize() == 0) {
    FUpdateCount = 0;
    ClearTableLocks();
    BuildTableList();
    WriteTableList();
  } else {
    ReadTableList();
  }
  lock.Release();
}

void TDataDirectoryLocks::BuildTableList() {
  std::vector<std::string> names;
  TDataEngine& engine = *GetDataEngine();
  engine.GetFileNames(FInMemory, FDirectoryPath + "*" + engine.DataExtension(), false, false,
                      names);
  // Names beyond the list's capacity get no TableID now; opening such a table reports the
  // full database.
  if (names.size() > static_cast<size_t>(MAX_TABLE_LIST_COUNT)) {
    names.resize(MAX_TABLE_LIST_COUNT);
  }
  for (const std::string& name : names) {
    auto entry = std::make_unique<TDataTableLocks>(this);
    entry->FTableID = static_cast<int32_t>(FDataTableLocksList.size()) + 1;
    entry->FTableName = name;
    FDataTableLocksList.push_back(std::move(entry));
  }
}

void TDataDirectoryLocks::ReadTableList() {
  if (FReadOnly) return;
  TLockFileSection section(FLockFile);
  uint8_t header[LOCK_FILE_HEADER_SIZE];
  const int64_t fileSize = FLockFile.GetSize();
  if (fileSize < LOCK_FILE_HEADER_SIZE) RaiseCorruptLockFile();
  FLockFile.ReadAt(UPDATE_COUNT_OFFSET, header, LOCK_FILE_HEADER_SIZE);
  const int32_t updateCount = GetInt32(header + UPDATE_COUNT_OFFSET);
  // Written counts run from 1 and wrap back to 1. A count below 1 would make the next write
  // store 0, which a directory opening later takes for "nothing read yet" and so never reads
  // the names behind it: it could hand their TableIDs to other tables.
  if (updateCount < 1) RaiseCorruptLockFile();
  if (updateCount == FUpdateCount) return;
  const int32_t listSize = GetInt32(header + LIST_SIZE_OFFSET);
  if (listSize < EMPTY_LIST_SIZE || LIST_SIZE_OFFSET + listSize > fileSize) {
    RaiseCorruptLockFile();
  }
  const int32_t entryBytes = listSize - EMPTY_LIST_SIZE;
  std::vector<uint8_t> buffer(static_cast<size_t>(entryBytes));
  if (entryBytes > 0) FLockFile.ReadAt(LOCK_FILE_HEADER_SIZE, buffer.data(), entryBytes);

  // Known entries keep their names (places never change); the ones beyond are new. All are
  // checked before any is taken, so a corrupt list changes nothing.
  TDataTableLocksList added;
  const int32_t known = static_cast<int32_t>(FDataTableLocksList.size());
  int32_t position = 0;
  for (int32_t tableID = 1; position < entryBytes; ++tableID) {
    if (tableID > MAX_TABLE_LIST_COUNT) RaiseCorruptLockFile();
    TDataTableLocks entry(this);
    const int32_t taken = entry.Read(buffer.data() + position, entryBytes - position);
    if (taken < 0) RaiseCorruptLockFile();
    position += taken;
    if (tableID > known) {
      added.push_back(std::make_unique<TDataTableLocks>(this));
      added.back()->FTableID = tableID;
      added.back()->FTableName = entry.TableName();
    }
  }
  for (auto& entry : added) FDataTableLocksList.push_back(std::move(entry));
  FUpdateCount = updateCount;
}

void TDataDirectoryLocks::WriteTableList() {
  if (FReadOnly) return;
  TLockFileSection section(FLockFile);
  int32_t listSize = EMPTY_LIST_SIZE;
  for (const auto& entry : FDataTableLocksList) listSize += entry->EntrySize();
  std::vector<uint8_t> image(static_cast<size_t>(LIST_SIZE_OFFSET + listSize));
  const int32_t updateCount = FUpdateCount == INT32_MAX ? 1 : FUpdateCount + 1;
  PutInt32(image.data() + UPDATE_COUNT_OFFSET, updateCount);
  PutInt32(image.data() + LIST_SIZE_OFFSET, listSize);
  uint8_t* next = image.data() + LOCK_FILE_HEADER_SIZE;
  for (const auto& entry : FDataTableLocksList) next += entry->Write(next);
  // The entries go first and the header that makes them count last, so a write that fails
  // half-way leaves the old list readable (the old entries are rewritten unchanged).
  const auto entryBytes = static_cast<int32_t>(image.size()) - LOCK_FILE_HEADER_SIZE;
  if (entryBytes > 0) {
    FLockFile.WriteAt(LOCK_FILE_HEADER_SIZE, image.data() + LOCK_FILE_HEADER_SIZE, entryBytes);
  }
  FLockFile.WriteAt(UPDATE_COUNT_OFFSET, image.data(), LOCK_FILE_HEADER_SIZE);
  FLockFile.Flush();
  FUpdateCount = updateCount;
}

void TDataDirectoryLocks::CheckTableLimit() const {
  if (FDataTableLocksList.size() >= static_cast<size_t>(MAX_TABLE_LIST_COUNT)) {
    RaiseDatabaseError(ZELTIM_DATABASEFULL);
  }
}

int32_t TDataDirectoryLocks::FindDataTable(const std::string& TableName) const {
  for (size_t i = 0; i < FDataTableLocksList.size(); ++i) {
    if (zplat::CompareNoCase(FDataTableLocksList[i]->TableName(), TableName) == 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

TDataTableLocks* TDataDirectoryLocks::AddDataTable(const std::string& TableName) {
  TListWriteLock lock(*this);
  ReadTableList();
  TDataTableLocks* result = nullptr;
  const int32_t found = FindDataTable(TableName);
  if (found >= 0) {
    result = FDataTableLocksList[static_cast<size_t>(found)].get();
  } else {
    CheckTableLimit();
    auto entry = std::make_unique<TDataTableLocks>(this);
    entry->FTableID = static_cast<int32_t>(FDataTableLocksList.size()) + 1;
    entry->FTableName = TableName;
    result = entry.get();
    FDataTableLocksList.push_back(std::move(entry));
    try {
      WriteTableList();
    } catch (...) {
      // A name the file does not hold must not keep a TableID another process may give away.
      FDataTableLocksList.pop_back();
      throw;
    }
  }
  lock.Release();
  return result;
}

void TDataDirectoryLocks::TransLockDataDirectory() {
  const TDataEngine& engine = *GetDataEngine();
  if (!LockRange(DirectoryTransBytes(engine), engine.TransLockRetries(),
                 engine.TransLockWaitTime())) {
    RaiseDatabaseError(ZELTIM_TRANSLOCK);
  }
  for (auto& entry : FDataTableLocksList) entry->FLockStates.Include(lsTransLocked);
}

void TDataDirectoryLocks::TransUnlockDataDirectory() {
  if (!UnlockRange(DirectoryTransBytes(*GetDataEngine()))) {
    RaiseDatabaseError(ZELTIM_TRANSUNLOCK);
  }
  for (auto entry = FDataTableLocksList.rbegin(); entry != FDataTableLocksList.rend(); ++entry) {
    (*entry)->FLockStates.Exclude(lsTransLocked);
  }
}

void TDataDirectoryLocks::TransWriteLockDataDirectory() {
  const TDataEngine& engine = *GetDataEngine();
  if (!LockRange(DirectoryTransWriteBytes(engine), engine.WriteLockRetries(),
                 engine.WriteLockWaitTime())) {
    RaiseDatabaseError(ZELTIM_TRANSLOCK);
  }
  for (auto& entry : FDataTableLocksList) entry->FLockStates.Include(lsWriteLocked);
}

void TDataDirectoryLocks::TransWriteUnlockDataDirectory() {
  if (!UnlockRange(DirectoryTransWriteBytes(*GetDataEngine()))) {
    RaiseDatabaseError(ZELTIM_TRANSUNLOCK);
  }
  for (auto& entry : FDataTableLocksList) entry->FLockStates.Exclude(lsWriteLocked);
}

void TDataDirectoryLocks::ReadLockLockFile() {
  if (!LockRandomSlot(ListReadSlotBase(*GetDataEngine()), LIST_LOCK_RETRIES, LIST_LOCK_WAIT,
                      FLockSlot)) {
    RaiseDatabaseError(ZELTIM_LOCKREADLOCK);
  }
}

void TDataDirectoryLocks::ReadUnlockLockFile() {
  if (!UnlockSlot(ListReadSlotBase(*GetDataEngine()), FLockSlot)) {
    RaiseDatabaseError(ZELTIM_LOCKREADUNLOCK);
  }
}

void TDataDirectoryLocks::WriteLockLockFile() {
  if (!LockRange(ListWriteBytes(*GetDataEngine()), LIST_LOCK_RETRIES, LIST_LOCK_WAIT)) {
    RaiseDatabaseError(ZELTIM_LOCKWRITELOCK);
  }
}

void TDataDirectoryLocks::WriteUnlockLockFile() {
  if (!UnlockRange(ListWriteBytes(*GetDataEngine()))) {
    RaiseDatabaseError(ZELTIM_LOCKWRITEUNLOCK);
  }
}

bool TDataDirectoryLocks::LockRandomSlot(int64_t Base, int32_t Retries, int32_t Wait,
                                         uint16_t& Slot) {
  Slot = DrawSlot();
  if (FReadOnly) return true;
  for (int32_t failures = 0;;) {
    const TLockBytes bytes = SlotBytes(Base, Slot);
    if (FLockFile.LockRegion(bytes.Offset, bytes.Length, true)) return true;
    if (!LockConflictFailure() || ++failures > Retries) return false;
    Slot = DrawSlot();
    SleepMilliseconds(static_cast<uint32_t>(Wait));
  }
}

bool TDataDirectoryLocks::UnlockSlot(int64_t Base, uint16_t Slot) {
  if (FReadOnly) return true;
  const TLockBytes bytes = SlotBytes(Base, Slot);
  return FLockFile.LockRegion(bytes.Offset, bytes.Length, false);
}

bool TDataDirectoryLocks::LockRange(const TLockBytes& Range, int32_t Retries, int32_t Wait) {
  if (FReadOnly) return true;
  for (int32_t failures = 0;;) {
    if (FLockFile.LockRegion(Range.Offset, Range.Length, true)) return true;
    if (!LockConflictFailure() || ++failures > Retries) return false;
    SleepMilliseconds(static_cast<uint32_t>(Wait));
  }
}

bool TDataDirectoryLocks::UnlockRange(const TLockBytes& Range) {
  if (FReadOnly) return true;
  return FLockFile.LockRegion(Range.Offset, Range.Length, false);
}

void TDataDirectoryLocks::RaiseDatabaseError(uint16_t ErrorCode) const {
  RaiseEngineError(ErrorCode, {.DatabaseName = ProperDataDirectoryName()});
}

void TDataDirectoryLocks::RaiseCorruptLockFile() const {
  RaiseEngineError(ZELTIM_HEADERCORRUPT,
                   {.DatabaseName = ProperDataDirectoryName(), .TableName = FLockFile.FileName()});
}

}  // namespace zeltim
