// The read-ahead of a walk through a table's records in ascending order: for as long as the
// guard lives, a record the cache misses is read together with the records that follow it,
// a run as long as the data file's read-ahead allows, so that the walk makes one read for
// many records instead of one for each. The cursor's own setting comes back at the end.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/records/data_file.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

class TSequentialReadAhead {
 public:
  // Inactive, the guard leaves the cursor's setting alone.
  explicit TSequentialReadAhead(TDataCursor& Cursor, bool Active = true)
      : FCursor(Cursor), FActive(Active), FReadAheadRecords(Cursor.ReadAheadRecords()) {
    if (FActive) {
      FCursor.SetReadAheadRecords(
          std::max(FReadAheadRecords, FCursor.DataTable()->DataFile().ReadAheadBuffers()));
    }
  }
  ~TSequentialReadAhead() {
    if (FActive) FCursor.SetReadAheadRecords(FReadAheadRecords);
  }
  TSequentialReadAhead(const TSequentialReadAhead&) = delete;
  TSequentialReadAhead& operator=(const TSequentialReadAhead&) = delete;

 private:
  TDataCursor& FCursor;
  bool FActive;
  int32_t FReadAheadRecords;
};

}  // namespace zeltim
