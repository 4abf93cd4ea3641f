// Key ranges of comparisons in the cursor's current index: the begin and end keys that bound
// exactly the keys satisfying a comparison with a constant, the number of keys between two
// bounds counted from the B-tree's lower-key counts, and the records between two bounds set
// in a bitmap.
#include <algorithm>
#include <cstring>

#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/cursor_navigation_tree.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/data_bitmap.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Counts the keys up to a bound as the range of a cursor is counted, on bounds of its own.
class TRangeCountTree : public TIndexTree {
 public:
  explicit TRangeCountTree(TDataCursor& Cursor)
      : TIndexTree(Cursor, *Cursor.DataTable(), &Cursor) {}

  int32_t CompareOfIndex(const uint8_t* Key1, const uint8_t* Key2) const {
    return Compare(Key1, Key2);
  }

  // The sequence number of the first key not below Begin (First) or of the last key not
  // above End; 0 when there is none. False when the table changed under the walk.
  bool SequenceOfBound(const uint8_t* Bound, bool First, int32_t& Value) {
    Value = 0;
    TPageRef page(*this);
    bool restart = false;
    if (!GetRootPage(page, restart)) return !restart;
    int32_t level = 1;
    int32_t keyCounter = 1;
    int32_t sequence = 1;
    while (true) {
      if (First) {
        CountToRangeBegin(*page, Bound, keyCounter, sequence);
      } else {
        CountToRangeEnd(*page, Bound, keyCounter, sequence);
      }
      if (page->IsLeaf()) break;
      if (++level > MAX_INDEX_LEVELS) RaiseCorrupt();
      if (!GetPage(page->GetRecordNumber(keyCounter), page)) return false;
    }
    const int32_t order = Compare(page->GetKey(keyCounter), Bound);
    if (First && order < 0) {
      // Every key of this leaf lies below the bound: the first one is on the next leaf.
      if (!StepToRightPage(page, restart, keyCounter)) return !restart;
      if (Compare(page->GetKey(keyCounter), Bound) < 0) return true;
      ++sequence;
    } else if (!First && order > 0) {
      if (!StepToLeftPage(page, restart, keyCounter)) return !restart;
      if (Compare(page->GetKey(keyCounter), Bound) > 0) return true;
      --sequence;
    }
    Value = sequence;
    return true;
  }
};


TExpOperator MirroredOperator(TExpOperator Operator) {
  switch (Operator) {
    case eoGT:
      return eoLT;
    case eoLT:
      return eoGT;
    case eoGE:
      return eoLE;
    case eoLE:
      return eoGE;
    default:
      return Operator;
  }
}

}  // namespace

bool TDataCursor::BuildKeyRange(TExpOperator Operator, uint8_t DataType, bool KeepNulls,
                                bool IsNull, uint8_t* EndKey, uint8_t* BeginKey,
                                int32_t PartialLength, int32_t FieldKeySize) {
  const bool text = DataType == dtString;
  const bool descending = KeyByteDescending(0);
  const auto flagRange = [&](uint8_t Flag) {
    std::memset(BeginKey, 0, FKeySize);
    BeginKey[0] = Flag;
    FillKeyTailLow(BeginKey, 1);
    std::memset(EndKey, 0, FKeySize);
    EndKey[0] = Flag;
    FillKeyTailHigh(EndKey, 1);
  };
  if (IsNull) {
    // Every ordering with a NULL operand is false, except that a text reads NULL as the
    // empty text: above it lie the texts with a value, at or below it only the NULLs.
    switch (Operator) {
      case eoEQ:
        flagRange(0);
        return true;
      case eoNE:
        flagRange(FIELD_HAS_VALUE);
        return true;
      case eoGT:
        if (!text) return false;
        flagRange(FIELD_HAS_VALUE);
        return true;
      case eoGE:
        if (!text) return false;
        SetLowestKey(BeginKey);
        SetHighestKey(EndKey);
        return true;
      case eoLE:
      case eoBETWEEN:
        if (!text) return false;
        flagRange(0);
        return true;
      default:
        return false;
    }
  }
  const int32_t tail = PartialLength > 0 ? PartialLength + 1 : FieldKeySize + 1;
  TKeyBuffer value{};
  std::memcpy(value.data(), BeginKey, FKeySize);
  // A descending first field runs from its highest value down: the orderings exchange.
  const TExpOperator op = descending ? MirroredOperator(Operator) : Operator;
  switch (op) {
    case eoEQ:
      std::memcpy(EndKey, value.data(), FKeySize);
      FillKeyTailLow(BeginKey, tail);
      FillKeyTailHigh(EndKey, tail);
      return true;
    case eoGT:
      if (!StepKeyAbove(BeginKey, value.data(), tail, DataType)) return false;
      FillKeyTailLow(BeginKey, tail);
      SetHighestKey(EndKey);
      break;
    case eoGE:
      FillKeyTailLow(BeginKey, tail);
      SetHighestKey(EndKey);
      break;
    case eoLT:
      SetLowestKey(BeginKey);
      if (!StepKeyBelow(EndKey, value.data(), tail, DataType)) return false;
      FillKeyTailHigh(EndKey, tail);
      break;
    case eoLE:
      SetLowestKey(BeginKey);
      std::memcpy(EndKey, value.data(), FKeySize);
      FillKeyTailHigh(EndKey, tail);
      break;
    case eoBETWEEN: {
      // The lower bound arrives in the begin buffer and the upper one in the end buffer.
      if (descending) {
        TKeyBuffer upper{};
        std::memcpy(upper.data(), EndKey, FKeySize);
        std::memcpy(EndKey, BeginKey, FKeySize);
        std::memcpy(BeginKey, upper.data(), FKeySize);
      }
      FillKeyTailLow(BeginKey, tail);
      FillKeyTailHigh(EndKey, tail);
      return true;
    }
    default:
      // <> with a value is two ranges; callers form it from < and > or by inversion.
      return false;
  }
  // A NULL number is no operand of an ordering; a NULL text reads as the empty text and
  // stays inside the ranges below a value.
  if (!text && !KeepNulls && IsOrdering(op)) {
    BeginKey[0] = FIELD_HAS_VALUE;
    EndKey[0] = FIELD_HAS_VALUE;
  }
  return true;
}

int32_t TDataCursor::CountKeysInRange(const uint8_t* BeginKey, const uint8_t* EndKey) {
  TReadLockRelease release(*this);
  TRangeCountTree tree(*this);
  if (tree.CompareOfIndex(BeginKey, EndKey) > 0) return 0;
  int32_t first = 0;
  int32_t last = 0;
  // A walk that meets another process's change starts over on the fresh pages.
  while (!tree.SequenceOfBound(BeginKey, true, first) ||
         !tree.SequenceOfBound(EndKey, false, last)) {
  }
  if (first <= 0 || last <= 0 || last < first) return 0;
  return last - first + 1;
}

void TDataCursor::FillBitmapForKeyRange(const uint8_t* BeginKey, const uint8_t* EndKey,
                                        TDataBitmap& Bitmap) {
  TReadLockRelease release(*this);
  const int32_t used = PhysicalRecordsUsed();
  if (Bitmap.BitCount() < used) Bitmap.WriteBitCount(used);
  MarkKeyRange(BeginKey, EndKey, Bitmap);
}

void TDataCursor::MarkKeyRange(const uint8_t* BeginKey, const uint8_t* EndKey,
                               TDataBitmap& Bitmap) {
  Bitmap.ClearBits();
  TNavigationTree tree(*this);
  if (tree.CompareKeysOfIndex(BeginKey, EndKey) > 0) return;
  while (true) {
    // A restarted walk must not keep the bits of the pages it saw before the change.
    Bitmap.ClearBits();
    TPageRef page(tree);
    int32_t keyCounter = 1;
    int32_t sequence = 1;
    bool restart = false;
    tree.DescendToNearestKey(BeginKey, page, keyCounter, sequence, restart);
    if (restart) continue;
    if (!page) return;
    if (tree.CompareKeysOfIndex(page->GetKey(keyCounter), BeginKey) < 0) {
      // The descent ends on the last key of a leaf whose keys all lie below the begin key
      // when the first key not below it opens the next leaf.
      if (!tree.StepToRightPage(page, restart, keyCounter)) {
        if (restart) continue;
        return;
      }
      if (tree.CompareKeysOfIndex(page->GetKey(keyCounter), BeginKey) < 0) return;
    }
    tree.MarkKeyRangeInBitmap(page, Bitmap, restart, keyCounter, EndKey);
    if (!restart) return;
  }
}

}  // namespace zeltim
