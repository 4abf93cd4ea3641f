// TNavigationTree, the B-tree of the cursor's current index as navigation walks it: the
// tree's own steps, with its clearing and record count taken from the cursor, plus the step
// that fits the cursor's range and filters and the settling of a walk that ran out of keys.
#pragma once

#include <cstdint>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

class TNavigationTree : public TIndexTree {
 public:
  explicit TNavigationTree(TDataCursor& Cursor)
      : TIndexTree(Cursor, *Cursor.DataTable(), &Cursor), FDataCursor(Cursor) {}

  void ClearPosition() override;
  int32_t VisibleRecordCount() const override;

  // One step to the next (Forward) or prior key inside the range and the filter bitmap.
  bool StepVisible(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                   int32_t& KeyCounter, bool Forward);
  // Whether the key lies inside the range and its record in the filter bitmap.
  bool KeyQualifies(const TPage& Page, int32_t KeyCounter) const;
  // A walk found no further key: the cursor settles on the key reached when it qualifies,
  // else one visible step the other way, with EOF (Forward) or BOF set.
  enum class TSettle { Settled, Nothing, Restart };
  TSettle SettleAtEnd(TPageRef& Page, int32_t Sequence, int32_t KeyCounter, bool Forward);
  void Take(const TPage& Page, int32_t KeyCounter, int32_t Sequence) {
    TakePosition(Page, KeyCounter, Sequence);
  }
  int32_t CompareKeysOfIndex(const uint8_t* Key1, const uint8_t* Key2, int32_t Length = 0) const {
    return Compare(Key1, Key2, Length);
  }

 private:
  TDataCursor& FDataCursor;
};

}  // namespace zeltim
