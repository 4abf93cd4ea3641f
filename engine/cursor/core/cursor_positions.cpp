// The cursor's internal moves: clearing the position, the first and last visible record, and
// stepping over a number of records in physical order, through the sorted filter-key list or
// along the index, catching up when another process changed the table during a walk.
#include <algorithm>
#include <cstdlib>

#include "engine/cursor/core/cursor_navigation_tree.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// Whether navigation walks the sorted filter-key list rather than the index.
bool UsesFilterKeys(const TCursorKeyPath& Path) {
  return Path.FFiltersInEffect && !Path.FFilterKeys.empty() &&
         Path.FFilterKeyIndexPos == Path.FIndexPos;
}

}  // namespace

// ---- The tree as navigation sees it ----

void TNavigationTree::ClearPosition() { FDataCursor.ClearPosition(); }

int32_t TNavigationTree::VisibleRecordCount() const { return FDataCursor.RecordCount(); }

bool TNavigationTree::StepVisible(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                                  int32_t& KeyCounter, bool Forward) {
  const TCursorKeyPath& path = FDataCursor;
  if (path.FRangeInEffect && path.FFiltersInEffect) {
    return Forward ? StepNextKeyInRangeAndFilter(Page, Sequence, Moved, Restart, KeyCounter)
                   : StepPriorKeyInRangeAndFilter(Page, Sequence, Moved, Restart, KeyCounter);
  }
  if (path.FRangeInEffect) {
    return Forward ? StepNextKeyInRange(Page, Sequence, Moved, Restart, KeyCounter)
                   : StepPriorKeyInRange(Page, Sequence, Moved, Restart, KeyCounter);
  }
  if (path.FFiltersInEffect) {
    return Forward ? StepNextKeyInFilter(Page, Sequence, Moved, Restart, KeyCounter)
                   : StepPriorKeyInFilter(Page, Sequence, Moved, Restart, KeyCounter);
  }
  return Forward ? StepNextKey(Page, Sequence, Moved, Restart, KeyCounter)
                 : StepPriorKey(Page, Sequence, Moved, Restart, KeyCounter);
}

bool TNavigationTree::KeyQualifies(const TPage& Page, int32_t KeyCounter) const {
  const TCursorKeyPath& path = FDataCursor;
  const uint8_t* key = Page.GetKey(KeyCounter);
  if (path.FRangeInEffect &&
      (Compare(key, path.FBeginBuffer.data()) < 0 || Compare(key, path.FEndBuffer.data()) > 0)) {
    return false;
  }
  return !path.FFiltersInEffect || RecordPasses(Page, KeyCounter);
}

TNavigationTree::TSettle TNavigationTree::SettleAtEnd(TPageRef& Page, int32_t Sequence,
                                                      int32_t KeyCounter, bool Forward) {
  if (Page && KeyCounter >= 1 && KeyCounter <= Page->NumberOfKeys() &&
      KeyQualifies(*Page, KeyCounter)) {
    TakePosition(*Page, KeyCounter, Sequence);
  } else {
    if (!Page) return TSettle::Restart;
    bool moved = false;
    bool restart = false;
    if (!StepVisible(Page, Sequence, moved, restart, KeyCounter, !Forward)) {
      if (restart) return TSettle::Restart;
      return TSettle::Nothing;
    }
    TakePosition(*Page, KeyCounter, Sequence);
  }
  TCursorKeyPath& path = FDataCursor;
  path.FBOF = !Forward;
  path.FEOF = Forward;
  return TSettle::Settled;
}

// ---- Clearing and the ends ----

void TDataCursor::ClearPosition() {
  // The range's numbers and the filters' count stay: they describe the record set, which
  // only their refresh changes, and a cursor that found nothing once must not report an
  // empty table until then.
  FDeliverCurrentNext = false;
  FSequenceNumber = 0;
  FCurRecordNumber = 0;
  FFilterKeyPos = 0;
  FBOF = true;
  FEOF = true;
  if (FCurrentPage != nullptr) FCurrentPage->Initialize(FIndexPos);
}

void TDataCursor::MoveToFirstRecord() {
  FDeliverCurrentNext = false;
  if (RecordCount() <= 0) return ClearPosition();
  if (IsPhysicalNavigation()) {
    int32_t record = 0;
    if (!StepPhysical(record, true)) return ClearPosition();
    FBOF = false;
    FEOF = false;
    FSequenceNumber = 0;
    FCurRecordNumber = record;
    return;
  }
  TNavigationTree tree(*this);
  if (UsesFilterKeys(*this)) {
    while (true) {
      bool restart = false;
      if (tree.FindKeySequence(FFilterKeys.front().data(), restart)) {
        FFilterKeyPos = 0;
        FBOF = false;
        FEOF = false;
        return;
      }
      if (!restart) return ClearPosition();
      SynchLastUpdateStamps();
      RefreshRangeAndFilters();
      if (RecordCount() <= 0 || !UsesFilterKeys(*this)) return MoveToFirstRecord();
    }
  }
  tree.TIndexTree::MoveToFirstRecord();
}

void TDataCursor::MoveToLastRecord() {
  FDeliverCurrentNext = false;
  if (RecordCount() <= 0) return ClearPosition();
  if (IsPhysicalNavigation()) {
    int32_t record = PhysicalRecordsUsed() + 1;
    if (!StepPhysical(record, false)) return ClearPosition();
    FBOF = false;
    FEOF = false;
    FSequenceNumber = 0;
    FCurRecordNumber = record;
    return;
  }
  TNavigationTree tree(*this);
  if (UsesFilterKeys(*this)) {
    while (true) {
      bool restart = false;
      if (tree.FindKeySequence(FFilterKeys.back().data(), restart)) {
        FFilterKeyPos = static_cast<int32_t>(FFilterKeys.size()) - 1;
        FBOF = false;
        FEOF = false;
        return;
      }
      if (!restart) return ClearPosition();
      SynchLastUpdateStamps();
      RefreshRangeAndFilters();
      if (RecordCount() <= 0 || !UsesFilterKeys(*this)) return MoveToLastRecord();
    }
  }
  tree.TIndexTree::MoveToLastRecord();
}

void TDataCursor::ResyncPhysicalPosition() {
  TNavigationTree tree(*this);
  tree.TIndexTree::ResyncPhysicalPosition();
}

// ---- Steps ----

void TDataCursor::SkipRecords(int32_t Count) {
  // A record that took the place of a vanished one is the next forward step's record.
  if (FDeliverCurrentNext && Count > 0) --Count;
  FDeliverCurrentNext = false;
  if (RecordCount() <= 0) return ClearPosition();
  if (Count == 0) return;
  if (IsPhysicalNavigation()) return SkipPhysical(Count);
  if (UsesFilterKeys(*this)) return SkipFilterKeys(Count);
  SkipIndex(Count);
}

bool TDataCursor::StepPhysical(int32_t& Record, bool Forward) {
  int32_t candidate = Record;
  while (Forward ? FFilterBitmap.NextBitSet(candidate) : FFilterBitmap.PriorBitSet(candidate)) {
    // Deleted records keep their bits where the set holds every record (physical order
    // without filters), and another process may delete one after the set was built: they
    // are passed by their status, and the set stays as it is.
    TRecord* record = nullptr;
    const int32_t current = FCurRecordNumber;
    FCurRecordNumber = candidate;  // where the read-ahead of a miss starts
    bool fetched = false;
    try {
      fetched = FetchRecordBuffer(
          candidate, true, Forward ? READ_AHEAD_FORWARD : READ_AHEAD_BACKWARD, false, record);
      // A change found by the fetch dropped the cached records: read it afresh.
      if (!fetched) {
        fetched = FetchRecordBuffer(candidate, false, READ_AHEAD_NONE, false, record);
      }
    } catch (...) {
      FCurRecordNumber = current;
      throw;
    }
    FCurRecordNumber = current;
    if (!fetched) continue;
    const bool deleted = record->Status() == RECORD_FREE;
    ReleaseRecordBuffer(record);
    if (!deleted) {
      Record = candidate;
      return true;
    }
  }
  return false;
}

void TDataCursor::SkipPhysical(int32_t Count) {
  const bool forward = Count > 0;
  FSequenceNumber = 0;
  for (int32_t left = std::abs(Count); left > 0; --left) {
    int32_t record = FCurRecordNumber;
    if (!StepPhysical(record, forward)) {
      FBOF = !forward;
      FEOF = forward;
      return;
    }
    FCurRecordNumber = record;
    FBOF = false;
    FEOF = false;
  }
}

void TDataCursor::SkipFilterKeys(int32_t Count) {
  TNavigationTree tree(*this);
  const int32_t last = static_cast<int32_t>(FFilterKeys.size()) - 1;
  int64_t position = int64_t{FFilterKeyPos} + Count;
  bool atEnd = false;
  bool atBegin = false;
  if (position > last) {
    position = last;
    atEnd = true;
  } else if (position < 0) {
    position = 0;
    atBegin = true;
  }
  while (true) {
    bool restart = false;
    if (tree.FindKeySequence(FFilterKeys[static_cast<size_t>(position)].data(), restart)) {
      FFilterKeyPos = static_cast<int32_t>(position);
      FBOF = atBegin;
      FEOF = atEnd;
      return;
    }
    if (!restart) return ClearPosition();
    // The list is rebuilt with the filters, and the step made again.
    SynchLastUpdateStamps();
    RefreshRangeAndFilters();
    if (RecordCount() <= 0) return ClearPosition();
    if (!UsesFilterKeys(*this)) return SkipIndex(Count);
    position = std::min<int64_t>(position, static_cast<int64_t>(FFilterKeys.size()) - 1);
  }
}

void TDataCursor::SkipIndex(int32_t Count) {
  const bool forward = Count > 0;
  int32_t left = std::abs(Count);
  TNavigationTree tree(*this);
  while (true) {
    if (RecordCount() <= 0) return ClearPosition();
    const uint8_t* standing = KeyUnderCursor();
    if (standing == nullptr) {
      // Nothing under the cursor (its position was cleared): start from the end it faces.
      if (forward) {
        MoveToFirstRecord();
      } else {
        MoveToLastRecord();
      }
      if (FBOF && FEOF) return;
      if (--left == 0) return;
      continue;
    }
    TPageRef page(tree);
    bool restart = false;
    if (!tree.GetPage(FCurrentPage->Number(), page)) {
      if (CatchUpOnCurrentKey() && forward) --left;
      if (left == 0) return;
      continue;
    }
    // The page as cached now must still hold the key the cursor stands on at its place;
    // otherwise the table changed since the copy was taken and the cursor finds its key
    // afresh.
    int32_t keyCounter = FCurKeyCounter;
    if (!page->IsLeaf() || page->NumberOfKeys() == 0 || keyCounter > page->NumberOfKeys() ||
        tree.CompareKeysOfIndex(page->GetKey(keyCounter), standing) != 0) {
      page.reset();
      if (CatchUpOnCurrentKey() && forward) --left;
      if (left == 0) return;
      continue;
    }
    int32_t sequence = FSequenceNumber;
    while (left > 0) {
      bool moved = false;
      if (!tree.StepVisible(page, sequence, moved, restart, keyCounter, forward)) break;
      tree.Take(*page, keyCounter, sequence);
      --left;
    }
    if (restart) {
      if (CatchUpOnCurrentKey() && forward) --left;
      if (left == 0) return;
      continue;
    }
    if (left == 0) return;
    // No further key: the last one reached, or one step back from it, ends the walk.
    switch (tree.SettleAtEnd(page, sequence, keyCounter, forward)) {
      case TNavigationTree::TSettle::Settled:
        return;
      case TNavigationTree::TSettle::Nothing:
        return ClearPosition();
      case TNavigationTree::TSettle::Restart:
        CatchUpOnCurrentKey();
        left = 1;
        continue;
    }
  }
}

// ---- Catching up ----

const uint8_t* TDataCursor::KeyUnderCursor() const {
  if (FCurrentPage == nullptr || IsPhysicalNavigation() || FCurKeyCounter < 1 ||
      FCurKeyCounter > FCurrentPage->NumberOfKeys()) {
    return nullptr;
  }
  return FCurrentPage->GetKey(FCurKeyCounter);
}

bool TDataCursor::CatchUpOnCurrentKey() {
  SynchLastUpdateStamps();
  RefreshRangeAndFilters();
  const uint8_t* standing = KeyUnderCursor();
  if (standing == nullptr) return false;
  const TKeyBuffer key = [&] {
    TKeyBuffer copy{};
    std::copy(standing, standing + FKeySize, copy.begin());
    return copy;
  }();
  const bool bof = FBOF;
  const bool eof = FEOF;
  // Without keeping the flags, so that no further walk starts from here; a key found again
  // takes them back.
  if (PositionOnKey(key.data(), true, false)) {
    FBOF = bof;
    FEOF = eof;
    return false;
  }
  return !bof && !eof && !FBOF && !FEOF;
}

void TDataCursor::RepositionOnCurrentKey(bool KeepEnds) {
  if (RecordCount() <= 0) return ClearPosition();
  TKeyBuffer key{};
  GetKeyValues(FCurrentRecord->Buffer(), key.data());
  PositionOnKey(key.data(), true, true, KeepEnds);
}

}  // namespace zeltim
