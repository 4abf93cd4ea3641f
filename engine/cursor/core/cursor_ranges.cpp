// The cursor's key range: its begin and end keys, filled out to whole keys below and above
// every key that starts with the fields given, and the range removed again.
#include <cstring>

#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/data_cursor.h"

namespace zeltim {

namespace {

// Whether a range key over FieldCount fields needs its tail filled: some of the fields, or
// any key of a non-unique index (whose record-ID tail is never given).
bool RangeKeyIsPrefix(int32_t FieldCount, int32_t KeyFieldCount, bool Unique) {
  return (FieldCount > 0 && FieldCount < KeyFieldCount) || !Unique;
}

}  // namespace

void TDataCursor::SetRange(bool KeysProvided, const uint8_t* BeginBuffer, uint8_t BeginFieldCount,
                           const uint8_t* EndBuffer, uint8_t EndFieldCount) {
  if (!FIsOpen) return;
  TReadLockRelease release(*this);
  CheckForTableChanges();
  // A range orders keys of an index; physical order has none.
  if (IsPhysicalNavigation()) return;
  const auto makeKey = [this, KeysProvided](const uint8_t* Buffer, uint8_t FieldCount, bool High,
                                            TKeyBuffer& Key) {
    Key.fill(0);
    // A side without a key is open: the range starts at the lowest key or ends at the
    // highest, descending fields included.
    if (Buffer == nullptr) {
      if (High) {
        SetHighestKey(Key.data());
      } else {
        SetLowestKey(Key.data());
      }
      return;
    }
    LoadSearchKey(KeysProvided, Buffer, Key);
    // A count of 0 means every field.
    const int32_t count = FieldCount == 0 ? FKeyFieldCount : FieldCount;
    const TKeyPrefix prefix = MakeKeyPrefix(count, 0);
    if (RangeKeyIsPrefix(FieldCount, FKeyFieldCount, FKeyUnique)) {
      FillKeyTail(Key.data(), prefix, High);
    }
  };
  TKeyBuffer begin{};
  TKeyBuffer end{};
  makeKey(BeginBuffer, BeginFieldCount, false, begin);
  makeKey(EndBuffer, EndFieldCount, true, end);
  FBeginBuffer = begin;
  FEndBuffer = end;
  FRangeInEffect = true;
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

void TDataCursor::ResetRange() {
  if (!FIsOpen) return;
  TReadLockRelease release(*this);
  CheckForTableChanges();
  ClearRange();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

}  // namespace zeltim
