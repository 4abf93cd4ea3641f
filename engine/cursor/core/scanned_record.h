// The records the filter code reads one at a time: a record of the table's cache held for
// one test and given back on every way out, and the pause of the table read lock that lets
// writers of other processes in during a long walk over the records.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/sequential_read_ahead.h"
#include "engine/storage/cache/buffer_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/records/data_file.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

class TScannedRecord {
 public:
  // A walk through every record in ascending order (Sequential) reads the records that
  // follow with each one it misses, a run as long as the data file's read-ahead allows, so
  // that it makes one read for many records instead of one for each.
  explicit TScannedRecord(TDataCursor& Cursor, bool Sequential = false)
      : FCursor(Cursor), FSequential(Sequential), FReadAhead(Cursor, Sequential) {}
  ~TScannedRecord() { Release(); }
  TScannedRecord(const TScannedRecord&) = delete;
  TScannedRecord& operator=(const TScannedRecord&) = delete;

  // A fetch that finds the table changed reads once more.
  TRecord* Fetch(int32_t RecordNum) {
    Release();
    const uint8_t direction = FSequential ? READ_AHEAD_FORWARD : READ_AHEAD_NONE;
    if (!FCursor.FetchRecordBuffer(RecordNum, FSequential, direction, false, FRecord)) {
      FCursor.FetchRecordBuffer(RecordNum, FSequential, direction, false, FRecord);
    }
    return FRecord;
  }
  void Release() {
    if (FRecord != nullptr) FCursor.ReleaseRecordBuffer(FRecord);
    FRecord = nullptr;
  }

 private:
  TDataCursor& FCursor;
  bool FSequential;
  TSequentialReadAhead FReadAhead;
  TRecord* FRecord = nullptr;
};

// Counts the records a walk visits and gives the read lock back after every Interval of
// them and when the walk ends: about MaxReadLockCount pauses per walk, whatever its length.
// The next read from the file takes the lock again (and learns of changes then). Under
// strict change detection reads rely on the lock the caller holds, so a pause takes it
// again at once and the end leaves it to the caller.
class TReadLockPacer {
 public:
  TReadLockPacer(TDataCursor& Cursor, int32_t Visits)
      : FCursor(Cursor),
        FStrict(Cursor.DataTable() != nullptr && Cursor.DataTable()->StrictChangeDetection()) {
    const int32_t most = std::max<int32_t>(1, GetDataEngine()->MaxReadLockCount());
    FInterval = std::max<int32_t>(1, Visits / most);
  }
  ~TReadLockPacer() {
    if (FStrict) return;
    try {
      FCursor.ReadUnlockTable();
    } catch (...) {
      // The walk's own failure, if any, is the one to report.
    }
  }
  TReadLockPacer(const TReadLockPacer&) = delete;
  TReadLockPacer& operator=(const TReadLockPacer&) = delete;

  void Visited() {
    if (++FVisited % FInterval != 0) return;
    FCursor.ReadUnlockTable();
    if (FStrict) FCursor.TakeReadLock();
  }

 private:
  TDataCursor& FCursor;
  bool FStrict;
  int32_t FInterval = 1;
  int32_t FVisited = 0;
};

}  // namespace zeltim
