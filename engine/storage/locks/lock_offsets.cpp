/*
 * Turns the engine's lock layout into byte ranges, computed afresh on each call: numbers from 1
 * count down from an anchor byte, while read slots count up from their base.
 */
#include "engine/storage/locks/lock_offsets.h"

#include "engine/storage/engine/data_engine.h"

namespace zeltim {

// Slot 1 is the byte at Base itself, hence the minus one.
TLockBytes SlotBytes(int64_t Base, uint16_t Slot) { return {Base + Slot - 1, 1}; }

int64_t ListReadSlotBase(const TDataEngine& Engine) {
  return Engine.FileLockByte() - Engine.FileLockRange();
}

TLockBytes ListWriteBytes(const TDataEngine& Engine) {
  return {ListReadSlotBase(Engine), Engine.FileLockRange()};
}

TLockBytes TableTransBytes(const TDataEngine& Engine, int32_t TableID) {
  return {Engine.TransLockByte() - TableID, 1};
}

TLockBytes DirectoryTransBytes(const TDataEngine& Engine) {
  return {Engine.TransLockByte() - Engine.TransLockRange(), Engine.TransLockRange()};
}

int64_t TableReadSlotBase(const TDataEngine& Engine, int32_t TableID) {
  return Engine.ReadLockByte() - TableID * Engine.ReadLockRange();
}

// With an anchor of 1000 and a range of 10, table 1 gets bytes 990 to 999 and table 2 bytes 980 to
// 989.
TLockBytes TableWriteBytes(const TDataEngine& Engine, int32_t TableID) {
  return {Engine.WriteLockByte() - TableID * Engine.WriteLockRange(), Engine.WriteLockRange()};
}

TLockBytes DirectoryTransWriteBytes(const TDataEngine& Engine) {
  return {Engine.TransWriteLockByte() - Engine.TransWriteLockRange(), Engine.TransWriteLockRange()};
}

TLockBytes RecordLockBytes(const TDataEngine& Engine, int32_t RecordNumber) {
  return {Engine.RecordLockByte() - RecordNumber, 1};
}

// Runs from the byte of the highest record number up to that of record 1, so it collides with a
// lock on any single record.
TLockBytes TableLockBytes(const TDataEngine& Engine) {
  return {Engine.RecordLockByte() - Engine.MaximumNumRecords(), Engine.MaximumNumRecords()};
}

TLockBytes SemaphoreLockBytes(const TDataEngine& Engine, int32_t Semaphore) {
  return {Engine.SemaphoreLockByte() - Semaphore, 1};
}

}  // namespace zeltim
