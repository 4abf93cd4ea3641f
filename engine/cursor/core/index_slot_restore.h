// A guard that puts a cursor back on the index it was on, with its position, when a piece
// of work that switches indexes without refreshing (grading a filter, answering a comparison
// from another index) ends, also by an error.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/index/index_page.h"

namespace zeltim {

class TIndexSlotRestore {
 public:
  explicit TIndexSlotRestore(TDataCursor& Cursor);
  ~TIndexSlotRestore();
  TIndexSlotRestore(const TIndexSlotRestore&) = delete;
  TIndexSlotRestore& operator=(const TIndexSlotRestore&) = delete;

 private:
  TDataCursor& FCursor;
  uint8_t FIndexPos;
  bool FFiltersInEffect;
  int32_t FCurKeyCounter;
  int32_t FSequenceNumber;
  bool FBOF;
  bool FEOF;
  int32_t FCurRecordNumber;
  // The cursor's copy of its current leaf, which a switch of index clears.
  std::unique_ptr<TPage> FPage;
};

}  // namespace zeltim
