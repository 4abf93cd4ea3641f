// Where every lock of the protocol lies: the byte ranges in a directory's lock file (the table
// list, transaction bytes, read slots and write ranges) and in a table's data file (records,
// the whole table, semaphores), all computed from the engine's lock layout.
#pragma once

#include <cstdint>

namespace zeltim {

class TDataEngine;

// One locked range: its first byte and its length.
struct TLockBytes {
  int64_t Offset = 0;
  int64_t Length = 0;
  bool operator==(const TLockBytes&) const = default;
};

// The table list holds at most this many names, so TableIDs run from 1 to 4,096 and every
// table's transaction byte and read/write range stays inside its region.
constexpr int32_t MAX_TABLE_LIST_COUNT = 4096;
// Read slots are numbered 1 to 65,534: the last byte of a 65,535-byte range is never a slot.
constexpr uint16_t FIRST_LOCK_SLOT = 1;
constexpr uint16_t LAST_LOCK_SLOT = 0xFFFE;

// The byte of read slot Slot in a slot region starting at Base.
TLockBytes SlotBytes(int64_t Base, uint16_t Slot);

// Lock file: the region of the table list (its read slots, and the whole of it for writing).
int64_t ListReadSlotBase(const TDataEngine& Engine);
TLockBytes ListWriteBytes(const TDataEngine& Engine);
// Lock file: the transaction byte of one table, and all 4,096 of them.
TLockBytes TableTransBytes(const TDataEngine& Engine, int32_t TableID);
TLockBytes DirectoryTransBytes(const TDataEngine& Engine);
// Lock file: the read/write range of one table (its read slots, and the whole of it for
// writing), and the ranges of all 4,096 tables at once.
int64_t TableReadSlotBase(const TDataEngine& Engine, int32_t TableID);
TLockBytes TableWriteBytes(const TDataEngine& Engine, int32_t TableID);
TLockBytes DirectoryTransWriteBytes(const TDataEngine& Engine);

// Data file: record RecordNumber (from 1), every record at once, semaphore Semaphore (1 to
// 1,024).
TLockBytes RecordLockBytes(const TDataEngine& Engine, int32_t RecordNumber);
TLockBytes TableLockBytes(const TDataEngine& Engine);
TLockBytes SemaphoreLockBytes(const TDataEngine& Engine, int32_t Semaphore);

}  // namespace zeltim
