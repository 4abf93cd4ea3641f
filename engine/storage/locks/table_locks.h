// TDataTableLocks, one table name of a directory's lock file: its TableID (its position in
// the list) and the locks this process holds on the table through the lock file, with the
// rules for taking them: a read slot, the write range with the transaction byte, or the
// transaction byte alone.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace zeltim {

class TDataDirectoryLocks;

enum TLockState : uint8_t { lsReadLocked, lsWriteLocked, lsTransLocked };

// A set of lock states, one flag bit each (1, 2, 4).
class TLockStates {
 public:
  constexpr TLockStates() = default;
  constexpr TLockStates(std::initializer_list<TLockState> States) {
    for (TLockState state : States) Include(state);
  }
  constexpr bool Contains(TLockState State) const { return (FBits & Bit(State)) != 0; }
  constexpr void Include(TLockState State) { FBits = static_cast<uint8_t>(FBits | Bit(State)); }
  constexpr void Exclude(TLockState State) { FBits = static_cast<uint8_t>(FBits & ~Bit(State)); }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr uint8_t Bits() const { return FBits; }
  constexpr bool operator==(const TLockStates&) const = default;

 private:
  static constexpr uint8_t Bit(TLockState State) { return static_cast<uint8_t>(1u << State); }
  uint8_t FBits = 0;
};

// Locks are never queued, so every operation takes them in one fixed order and gives them
// back in reverse; two operations can then never wait on each other in a circle:
// - Insert and delete: the write lock (transaction byte when no transaction holds it, then
//   the write range; change detection when the byte was newly taken), then the record's byte
//   in the data file; then the change and its flush; then record byte, write range and
//   transaction byte are released. Inside a transaction the write lock is not taken and the
//   record byte stays held until the transaction ends.
// - Edit, pessimistic (the default): the record byte from the start of the edit, taken with
//   the read slot held around each attempt; posting then takes the write lock as an insert
//   does and releases the record byte before the write lock; cancelling releases the record
//   byte. Optimistic: nothing while editing; posting takes the write lock, compares the
//   record's stored hash with the one read at the start (8708 when it changed), then takes
//   the record byte, writes, and releases the record byte and the write lock.
// - Unrestricted transactions hold all transaction bytes (TransLockDataDirectory) and commit
//   under all write ranges (TransWriteLockDataDirectory); restricted ones take their tables'
//   transaction bytes in ascending TableID order and commit each table under its write range,
//   highest TableID first.
class TDataTableLocks {
 public:
  explicit TDataTableLocks(TDataDirectoryLocks* Owner) : FDataDirectoryLocks(Owner) {}
  TDataTableLocks(const TDataTableLocks&) = delete;
  TDataTableLocks& operator=(const TDataTableLocks&) = delete;

  TDataDirectoryLocks* DataDirectoryLocks() const { return FDataDirectoryLocks; }
  int32_t TableID() const { return FTableID; }
  void SetTableID(int32_t Value) { FTableID = Value; }
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& Value) { FTableName = Value; }
  TLockStates LockStates() const { return FLockStates; }
  std::string ProperDataDirectoryName() const;

  // One list entry. Read takes it from Buffer, which holds Available bytes, and answers the
  // bytes it took, or -1 when the entry runs past them. Write stores a length byte of
  // min(255, length) and that many bytes of the name, and answers the bytes stored.
  int32_t Read(const uint8_t* Buffer, int32_t Available);
  int32_t Write(uint8_t* Buffer) const;
  int32_t EntrySize() const;

  // A read slot of the table. False, locking nothing, when this entry already holds a read
  // slot, the write range or the transaction byte (readers need no slot then); 10225 when no
  // slot can be had.
  bool ReadLock();
  void ReadUnlock();
  // The write range, with the transaction byte first when TransLock is asked and not yet held.
  // False, locking nothing, when the write range is held already. True only when this call
  // took the transaction byte, since only then can another process have changed the table.
  // 10227 when either cannot be had; a transaction byte this call took is given back then.
  bool WriteLock(bool TransLock);
  // The write range and, when TransUnlock is asked, the transaction byte (10228 on failure).
  void WriteUnlock(bool TransUnlock);
  // The transaction byte alone; false when it is held already; 10229 when it cannot be had.
  bool TransLock();
  void TransUnlock();
  // Marks the transaction byte held without locking it, for a table that joins a transaction
  // whose directory holds every table's byte already; the directory's release clears it.
  void MarkTransLocked() { FLockStates.Include(lsTransLocked); }

 private:
  friend class TDataDirectoryLocks;

  [[noreturn]] void RaiseTableError(uint16_t ErrorCode) const;
  [[noreturn]] void RaiseDatabaseError(uint16_t ErrorCode) const;

  TDataDirectoryLocks* FDataDirectoryLocks;
  int32_t FTableID = 0;
  std::string FTableName;
  TLockStates FLockStates;
  uint16_t FReadLockSlot = 0;
};

}  // namespace zeltim
