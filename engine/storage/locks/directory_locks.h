// TDataDirectoryLocks, the lock-file manager of one open database directory: it creates or
// opens the directory's lock file, keeps the list of table names (a table's TableID is its
// place in the list), and takes the locks of the list and the directory-wide transaction
// locks. Processes, and sessions of one process, coordinate only through these byte ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/locks/lock_file.h"
#include "engine/storage/locks/lock_offsets.h"
#include "engine/storage/locks/table_locks.h"

namespace zeltim {

class TDataDirectory;

using TDataTableLocksList = std::vector<std::unique_ptr<TDataTableLocks>>;

class TDataDirectoryLocks {
 public:
  // The lock file of the owner's folder (DirectoryPath, ending in a path delimiter), in
  // memory for the in-memory database. Nothing is opened yet.
  TDataDirectoryLocks(TDataDirectory* Owner, const std::string& DirectoryPath, bool InMemory);
  ~TDataDirectoryLocks();
  TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
  TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;

  TDataDirectory* DataDirectory() const { return FDataDirectory; }
  TLockFile& LockFile() { return FLockFile; }
  // Entry i holds TableID i + 1.
  const TDataTableLocksList& DataTableLocksList() const { return FDataTableLocksList; }
  // The lock file could only be read or not be opened at all: every lock and unlock succeeds
  // without touching it, the list is neither read nor written, and the directory works
  // read-only.
  bool ReadOnly() const { return FReadOnly; }
  int32_t UpdateCount() const { return FUpdateCount; }
  // The folder without its trailing delimiter, the database's name in messages.
  std::string ProperDataDirectoryName() const;

  // Creates the lock file, filled with the names of the tables already in the folder, or
  // opens the existing one and reads its list. A lock file that can be neither created nor
  // opened makes the directory read-only instead of failing; a corrupt one raises 8961.
  void Open();

  // 9480 when the list already holds 4,096 names.
  void CheckTableLimit() const;
  // The 0-based place of the name in the list, letter case ignored; -1 when absent.
  int32_t FindDataTable(const std::string& TableName) const;
  // The entry of the name, appended to the lock file (under the list's write lock, after
  // reading what other processes appended) when it is new.
  TDataTableLocks* AddDataTable(const std::string& TableName);

  // All 4,096 transaction bytes at once (10229, 10230), marking every known entry
  // transaction-locked.
  void TransLockDataDirectory();
  void TransUnlockDataDirectory();
  // The read/write ranges of all 4,096 tables at once (10229, 10230), marking every known
  // entry write-locked.
  void TransWriteLockDataDirectory();
  void TransWriteUnlockDataDirectory();

  // ---- Swaps of a table's files ----
  // A table's files are opened under a read slot of the table list, and swapped for new ones
  // (or a swap a crash left half done finished) under the list's write lock, so that no open
  // meets a half-done swap and no two swaps of one folder meet. Neither is taken while the
  // other, or the list's own locks, are held by this manager.
  void ReadLockTableFiles() { ReadLockLockFile(); }
  void ReadUnlockTableFiles() { ReadUnlockLockFile(); }
  void WriteLockTableFiles() { WriteLockLockFile(); }
  void WriteUnlockTableFiles() { WriteUnlockLockFile(); }

 private:
  friend class TDataTableLocks;
  class TListReadSlot;
  class TListWriteLock;

  void ClearTableLocks();
  // A new, still empty lock file of this process: the list from the folder, written.
  bool CreateLockFile();
  // A lock file left empty by a creation that never wrote its list gets one now.
  void FillEmptyLockFile();
  void BuildTableList();
  void ReadTableList();
  void WriteTableList();
  void ReadLockLockFile();
  void ReadUnlockLockFile();
  void WriteLockLockFile();
  void WriteUnlockLockFile();
  [[noreturn]] void RaiseDatabaseError(uint16_t ErrorCode) const;
  [[noreturn]] void RaiseCorruptLockFile() const;

  // Locks one byte at a randomly drawn read slot of the region at Base, drawing a new slot
  // before each of at most Retries further attempts, Wait milliseconds apart.
  bool LockRandomSlot(int64_t Base, int32_t Retries, int32_t Wait, uint16_t& Slot);
  bool UnlockSlot(int64_t Base, uint16_t Slot);
  // Locks the range in at most Retries + 1 attempts, Wait milliseconds apart.
  bool LockRange(const TLockBytes& Range, int32_t Retries, int32_t Wait);
  bool UnlockRange(const TLockBytes& Range);

  TDataDirectory* FDataDirectory;
  std::string FDirectoryPath;
  bool FInMemory;
  TLockFile FLockFile;
  int32_t FUpdateCount = 0;
  uint16_t FLockSlot = 0;
  TDataTableLocksList FDataTableLocksList;
  bool FReadOnly = false;
};

}  // namespace zeltim
