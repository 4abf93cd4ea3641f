// What the block cache needs of the cursor on whose behalf it fetches a block: change
// detection before a miss reads the file, how many blocks a miss may read in one go (and where
// the cache keeps the runs it asked for this cursor), and the log that a repair of the file's
// header reports to.
// The cursor implements it; the cache never sees more of the cursor than this.
#pragma once

#include <cstdint>
#include <string>

namespace zeltim {

// Read-ahead directions of a block request.
constexpr uint8_t READ_AHEAD_NONE = 0;
constexpr uint8_t READ_AHEAD_FORWARD = 1;   // towards higher block numbers
constexpr uint8_t READ_AHEAD_BACKWARD = 2;  // towards lower block numbers

class TReadAheadWindow;

class TBufferCursor {
 public:
  // Takes the table's read lock without refreshing the cursor. True when the lock was newly
  // taken and the table's change detection found a change; the table has then dropped
  // every cached buffer, and the request that asked must give up and start over.
  virtual bool TakeReadLock() = 0;
  // Gives back the read lock; nothing when none is held.
  virtual void ReadUnlockTable() = 0;
  // Under strict change detection an operation holds the read lock from its change check to
  // its end: true while one does, so that a step inside it leaves the lock to the operation.
  virtual bool OperationHoldsReadLock() const = 0;
  // Records to read in one go from the current position in Direction, at most Count but at
  // least the cursor's own read-ahead setting.
  virtual int32_t CountReadAheadRecords(int32_t Count, uint8_t Direction) = 0;
  // Where the data file's cache keeps the runs it asked this cursor for, to choose the next
  // Count; nullptr lets every miss ask for the file's whole read-ahead limit.
  virtual TReadAheadWindow* RecordReadAheadWindow() { return nullptr; }
  // The smaller of Count and the block count the cursor's BLOB read last asked for.
  virtual int32_t ClampReadAheadBlocks(int32_t Count) = 0;

  // One line of a file's header repair for the cursor's log (the cursor's own DoLog);
  // dropped when the cursor keeps no log.
  virtual void DoLog(const std::string& /*LogMessage*/) {}

 protected:
  ~TBufferCursor() = default;
};

}  // namespace zeltim
