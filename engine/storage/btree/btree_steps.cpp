// Stepping along the leaves of the B-tree (plainly, inside the range, through the filters)
// and positioning the cursor by sequence number or, in physical order, by record number.
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/btree/index_page_store.h"
#include "engine/storage/index/index_keys.h"

namespace zeltim {

// ---- Sibling steps ----

bool TIndexTree::StepToRightPage(TPageRef& Page, bool& Restart, int32_t& KeyCounter) {
  return StepToSiblingPage(Page, Page->RightNumber(), true, Restart, KeyCounter);
}

bool TIndexTree::StepToLeftPage(TPageRef& Page, bool& Restart, int32_t& KeyCounter) {
  return StepToSiblingPage(Page, Page->LeftNumber(), false, Restart, KeyCounter);
}

// The result and Restart are read together. False with Restart clear means the chain ended, and
// Page and KeyCounter still stand where they were. False with Restart set means Page has been let
// go and the caller must begin again from the root.
bool TIndexTree::StepToSiblingPage(TPageRef& Page, int32_t Sibling, bool ToFirstKey, bool& Restart,
                                   int32_t& KeyCounter) {
  Restart = false;
  // Page number 0 ends the chain. Returning before Page is touched lets a caller turn round from
  // the same key, as GoToIndexSequence does when stepping forward finds nothing.
  if (Sibling == 0) return false;
  CountLevelStep();
  TPageRef sibling(*this);
  if (!GetPage(Sibling, sibling)) {
    Restart = true;
    Page.reset();
    return false;
  }
  if (!sibling->IsLeaf()) RaiseCorrupt();
  // The page being left stays held until its neighbour has been fetched and found to be a leaf.
  // After the swap, sibling holds the old page, and the reset lets that one go.
  Page.swap(sibling);
  sibling.reset();
  // A leaf in the chain without keys is one another process was emptying while this walk
  // read cached pages: the read lock, taken now, finds that change and the walk starts
  // again. Met under the lock with nothing changed, the index itself is damaged, and
  // restarting would loop for ever.
  if (Page->NumberOfKeys() == 0) {
    Page.reset();
    if (FCursor == nullptr || !FCursor->TakeReadLock()) RaiseCorrupt();
    Restart = true;
    return false;
  }
  // Keys count from 1. A walk to the right enters the leaf at its first key and a walk to the left
  // at its last, so no key between the two leaves is skipped.
  KeyCounter = ToFirstKey ? 1 : Page->NumberOfKeys();
  return true;
}

// ---- Key steps ----

bool TIndexTree::StepNextKey(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                             int32_t& KeyCounter) {
  Moved = false;
  Restart = false;
  // On a leaf of 3 keys, KeyCounter 2 becomes 3 on the same page. From 3 the step goes to the
  // right sibling and KeyCounter becomes 1.
  if (KeyCounter >= Page->NumberOfKeys()) {
    if (!StepToRightPage(Page, Restart, KeyCounter)) return false;
  } else {
    ++KeyCounter;
  }
  // Sequence moves after the step has succeeded, so at the end of the chain it still matches the
  // key under KeyCounter.
  ++Sequence;
  Moved = true;
  return true;
}

bool TIndexTree::StepPriorKey(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                              int32_t& KeyCounter) {
  Moved = false;
  Restart = false;
  if (KeyCounter <= 1) {
    if (!StepToLeftPage(Page, Restart, KeyCounter)) return false;
  } else {
    --KeyCounter;
  }
  --Sequence;
  Moved = true;
  return true;
}

bool TIndexTree::StepNextKeyInRange(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                                    int32_t& KeyCounter) {
  if (!StepNextKey(Page, Sequence, Moved, Restart, KeyCounter)) return false;
  // False here comes with Moved set: the step took place, and Page and KeyCounter now stand on the
  // first key past the range. A caller tells this from the end of the chain by Moved.
  return Compare(Page->GetKey(KeyCounter), FKeyPath.FEndBuffer.data()) <= 0;
}

bool TIndexTree::StepPriorKeyInRange(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                                     int32_t& KeyCounter) {
  if (!StepPriorKey(Page, Sequence, Moved, Restart, KeyCounter)) return false;
  return Compare(Page->GetKey(KeyCounter), FKeyPath.FBeginBuffer.data()) >= 0;
}

bool TIndexTree::RecordPasses(const TPage& Page, int32_t KeyCounter) const {
  // The bitmap is indexed by record number, not by the key's place in the index, so the same
  // bitmap serves whatever order the keys are in.
  return FKeyPath.FFilterBitmap.BitSet(Page.GetRecordNumber(KeyCounter));
}

namespace {

// Steps with Step until a key whose record passes the filters, or until Stop says the key
// lies outside the range. Moved tells whether any step took place.
template <typename TStep, typename TStop>
bool StepToPassingKey(TIndexTree& Tree, TPageRef& Page, int32_t& Sequence, bool& Moved,
                      bool& Restart, int32_t& KeyCounter, TStep Step, TStop Stop) {
  TLevelWalk walk(Tree);
  bool movedAny = false;
  while (true) {
    if (!(Tree.*Step)(Page, Sequence, Moved, Restart, KeyCounter)) {
      // Step clears Moved at the start of each call, so a failing last step would hide the earlier
      // ones. After two filtered keys and then the end of the chain, Moved is put back to true.
      Moved = movedAny;
      return false;
    }
    movedAny = true;
    // The range is tested before the filter. Otherwise a walk with no passing record left in the
    // range would run on past its boundary.
    if (Stop(*Page, KeyCounter)) return false;
    if (Tree.KeyPath().FFilterBitmap.BitSet(Page->GetRecordNumber(KeyCounter))) return true;
  }
}

}  // namespace

bool TIndexTree::StepNextKeyInRangeAndFilter(TPageRef& Page, int32_t& Sequence, bool& Moved,
                                             bool& Restart, int32_t& KeyCounter) {
  // The plain step is passed rather than the one bound to the range, because the Stop test already
  // supplies the range check.
  return StepToPassingKey(*this, Page, Sequence, Moved, Restart, KeyCounter,
                          &TIndexTree::StepNextKey, [this](const TPage& P, int32_t K) {
                            return Compare(P.GetKey(K), FKeyPath.FEndBuffer.data()) > 0;
                          });
}

bool TIndexTree::StepPriorKeyInRangeAndFilter(TPageRef& Page, int32_t& Sequence, bool& Moved,
                                              bool& Restart, int32_t& KeyCounter) {
  return StepToPassingKey(*this, Page, Sequence, Moved, Restart, KeyCounter,
                          &TIndexTree::StepPriorKey, [this](const TPage& P, int32_t K) {
                            return Compare(P.GetKey(K), FKeyPath.FBeginBuffer.data()) < 0;
                          });
}

bool TIndexTree::StepNextKeyInFilter(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                                     int32_t& KeyCounter) {
  // With no range to leave, the walk ends at a passing record, at the end of the chain or at a
  // restart.
  return StepToPassingKey(*this, Page, Sequence, Moved, Restart, KeyCounter,
                          &TIndexTree::StepNextKey, [](const TPage&, int32_t) { return false; });
}

bool TIndexTree::StepPriorKeyInFilter(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                                      int32_t& KeyCounter) {
  return StepToPassingKey(*this, Page, Sequence, Moved, Restart, KeyCounter,
                          &TIndexTree::StepPriorKey, [](const TPage&, int32_t) { return false; });
}

bool TIndexTree::StepNextVisible(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                                 int32_t& KeyCounter) {
  // The case with both range and filters must come first, since each of the later tests looks at
  // one flag alone and would ignore the other restriction.
  if (FKeyPath.FRangeInEffect && FKeyPath.FFiltersInEffect) {
    return StepNextKeyInRangeAndFilter(Page, Sequence, Moved, Restart, KeyCounter);
  }
  if (FKeyPath.FRangeInEffect)
    return StepNextKeyInRange(Page, Sequence, Moved, Restart, KeyCounter);
  if (FKeyPath.FFiltersInEffect) {
    return StepNextKeyInFilter(Page, Sequence, Moved, Restart, KeyCounter);
  }
  return StepNextKey(Page, Sequence, Moved, Restart, KeyCounter);
}

bool TIndexTree::StepPriorVisible(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                                  int32_t& KeyCounter) {
  if (FKeyPath.FRangeInEffect && FKeyPath.FFiltersInEffect) {
    return StepPriorKeyInRangeAndFilter(Page, Sequence, Moved, Restart, KeyCounter);
  }
  if (FKeyPath.FRangeInEffect) {
    return StepPriorKeyInRange(Page, Sequence, Moved, Restart, KeyCounter);
  }
  if (FKeyPath.FFiltersInEffect) {
    return StepPriorKeyInFilter(Page, Sequence, Moved, Restart, KeyCounter);
  }
  return StepPriorKey(Page, Sequence, Moved, Restart, KeyCounter);
}

// ---- The cursor's side of positioning ----

int32_t TIndexTree::VisibleRecordCount() const {
  // Under filters the passing records need not be neighbours in the index, so their count is kept
  // apart and can't be had from the two ends of the range.
  if (FKeyPath.FFiltersInEffect) return FKeyPath.FFilterRecordCount;
  if (FKeyPath.FBeginSequenceNumber <= 0 || FKeyPath.FEndSequenceNumber <= 0) return 0;
  // Both ends belong to the range: sequence numbers 5 to 9 give 9 - 5 + 1 = 5 records.
  return FKeyPath.FEndSequenceNumber - FKeyPath.FBeginSequenceNumber + 1;
}

void TIndexTree::ClearPosition() {
  FKeyPath.FSequenceNumber = 0;
  FKeyPath.FBeginSequenceNumber = 0;
  FKeyPath.FEndSequenceNumber = 0;
  FKeyPath.FFilterRecordCount = 0;
  FKeyPath.FFilterKeyPos = 0;
  FKeyPath.FCurRecordNumber = 0;
  // Both flags set together mean that there is no record to stand on. GoToIndexSequence tests for
  // this pair after moving to either end.
  FKeyPath.FBOF = true;
  FKeyPath.FEOF = true;
  FKeyPath.FCurrentPage->Initialize(FKeyPath.FIndexPos);
}

void TIndexTree::MoveToFirstRecord() {
  // Each pass starts again at the root with fresh counters, because a restart makes the page and
  // the sequence counted so far useless.
  while (true) {
    if (VisibleRecordCount() <= 0) return ClearPosition();
    TPageRef page(*this);
    bool restart = false;
    if (!GetRootPage(page, restart)) {
      if (restart) continue;
      return ClearPosition();
    }
    const uint8_t* begin = FKeyPath.FBeginBuffer.data();
    int32_t level = 1;
    int32_t keyCounter = 1;
    int32_t sequence = 1;
    while (true) {
      if (FKeyPath.FRangeInEffect) CountToRangeBegin(*page, begin, keyCounter, sequence);
      if (page->IsLeaf()) break;
      if (!DescendToChild(page, keyCounter, level)) break;
    }
    // An empty reference means that the descent broke off, so there is no leaf to examine and the
    // search starts over.
    if (!page) continue;
    bool moved = false;
    bool found = true;
    // The descent can end on the key just before the range, in which case the first candidate is
    // one step on, perhaps on the next leaf.
    if (FKeyPath.FRangeInEffect && Compare(page->GetKey(keyCounter), begin) < 0) {
      found = StepNextKey(page, sequence, moved, restart, keyCounter);
    }
    if (found && FKeyPath.FRangeInEffect) {
      // The range may hold no key at all. With keys 8 and 15 and a range of 10 to 12, the descent
      // stops at 8, the step reaches 15, and 15 lies past the end, so nothing is found.
      found = Compare(page->GetKey(keyCounter), FKeyPath.FEndBuffer.data()) <= 0;
    }
    if (found && FKeyPath.FFiltersInEffect && !RecordPasses(*page, keyCounter)) {
      found = StepNextVisible(page, sequence, moved, restart, keyCounter);
    }
    // Restart must be looked at before found: an interrupted step also returns false, and taking
    // that for an empty result would clear a position that a new pass could still find.
    if (restart) continue;
    if (!found) return ClearPosition();
    return TakePosition(*page, keyCounter, sequence);
  }
}

void TIndexTree::MoveToLastRecord() {
  while (true) {
    if (VisibleRecordCount() <= 0) return ClearPosition();
    TPageRef page(*this);
    bool restart = false;
    if (!GetRootPage(page, restart)) {
      if (restart) continue;
      return ClearPosition();
    }
    const uint8_t* end = FKeyPath.FEndBuffer.data();
    int32_t level = 1;
    int32_t keyCounter = 1;
    int32_t sequence = 1;
    while (true) {
      // Without a range the last key of each page is taken on the way down, and sequence is moved
      // along with it so that it ends as the number of the last key in the index.
      if (FKeyPath.FRangeInEffect) {
        CountToRangeEnd(*page, end, keyCounter, sequence);
      } else {
        PositionOnLastPageKey(*page, sequence, keyCounter);
      }
      if (page->IsLeaf()) break;
      if (!DescendToChild(page, keyCounter, level)) break;
    }
    if (!page) continue;
    bool moved = false;
    bool found = true;
    // This mirrors MoveToFirstRecord: the descent can end one key past the range, and the
    // candidate is then the key before it.
    if (FKeyPath.FRangeInEffect && Compare(page->GetKey(keyCounter), end) > 0) {
      found = StepPriorKey(page, sequence, moved, restart, keyCounter);
    }
    if (found && FKeyPath.FRangeInEffect) {
      found = Compare(page->GetKey(keyCounter), FKeyPath.FBeginBuffer.data()) >= 0;
    }
    if (found && FKeyPath.FFiltersInEffect && !RecordPasses(*page, keyCounter)) {
      found = StepPriorVisible(page, sequence, moved, restart, keyCounter);
    }
    if (restart) continue;
    if (!found) return ClearPosition();
    return TakePosition(*page, keyCounter, sequence);
  }
}

void TIndexTree::ResyncPhysicalPosition() {
  if (VisibleRecordCount() <= 0) return ClearPosition();
  // Starting one below lets the current record itself qualify: for record 7 the search starts from
  // 6, so a cursor whose record still passes doesn't move.
  int32_t record = FKeyPath.FCurRecordNumber - 1;
  if (FKeyPath.FFilterBitmap.NextBitSet(record)) {
    FKeyPath.FCurRecordNumber = record;
    return;
  }
  // The forward search was given record to change, so it is set again before looking backwards.
  record = FKeyPath.FCurRecordNumber;
  if (FKeyPath.FFilterBitmap.PriorBitSet(record)) {
    FKeyPath.FCurRecordNumber = record;
    return;
  }
  ClearPosition();
}

// ---- Positioning by number ----

bool TIndexTree::SearchPageBySequence(const TPage& Page, int32_t Target, int32_t& KeyCounter,
                                      int32_t& Sequence) {
  const int32_t count = Page.NumberOfKeys();
  if (count == 0) RaiseCorrupt();
  KeyCounter = 1;
  while (true) {
    // Sequence counts from the start of the index and Target from the start of the range. With a
    // range beginning at 11, the key numbered 14 is visible number 4.
    const int32_t visible = Sequence - FKeyPath.FBeginSequenceNumber + 1;
    if (Target < visible) {
      // The entry just passed holds the target. With lower counts 10, 20 and 30, a range beginning
      // at 1 and Target 15, the entries start at 1, 11 and 31. As 15 is below 31, the walk goes
      // back to entry 2 and Sequence returns to 11, from which the child page goes on counting.
      if (KeyCounter > 1) {
        --KeyCounter;
        Sequence -= Page.GetLowerKeyCount(KeyCounter);
      }
      return false;
    }
    if (visible == Target) return true;
    // Nothing on this page bounds the last entry from above, so a larger target is looked for
    // beneath it.
    if (KeyCounter == count) return false;
    Sequence += Page.GetLowerKeyCount(KeyCounter);
    ++KeyCounter;
  }
}

void TIndexTree::GoToSequenceNumber(int32_t Value) {
  // Physical order has no key sequence: the position asked for is the Value-th record set in the
  // bitmap, and FSequenceNumber stays 0. When fewer records are set, the cursor ends at FEOF with
  // record number 0.
  if (FKeyPath.FIndexPos == PHYSICAL_INDEX_POS) {
    if (VisibleRecordCount() <= 0) return ClearPosition();
    FKeyPath.FBOF = false;
    FKeyPath.FEOF = false;
    FKeyPath.FSequenceNumber = 0;
    FKeyPath.FCurRecordNumber = 0;
    int32_t record = 0;
    if (Value >= 1 && FKeyPath.FFilterBitmap.NextBitsSet(record, Value)) {
      FKeyPath.FCurRecordNumber = record;
    } else {
      FKeyPath.FEOF = true;
    }
    return;
  }
  // The list of filter keys can be searched only if it was built for the index now in use. When a
  // search in it has to restart, the list is built again before the next try.
  if (FKeyPath.FFiltersInEffect && !FKeyPath.FFilterKeys.empty() &&
      FKeyPath.FFilterKeyIndexPos == FKeyPath.FIndexPos) {
    while (!GoToFilterKeySequence(Value)) BuildFilterKeys();
    return;
  }
  while (!GoToIndexSequence(Value)) {
  }
}

bool TIndexTree::GoToFilterKeySequence(int32_t Value) {
  if (VisibleRecordCount() <= 0 || FKeyPath.FFilterKeys.empty()) {
    ClearPosition();
    return true;
  }
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(FKeyPath.FFilterKeys.size()) - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    // Each probe really moves the cursor, since FindKeySequence supplies the FSequenceNumber
    // compared below. FFilterKeyPos counts from 1: among 5 keys the first probe is element 2,
    // position 3.
    FKeyPath.FFilterKeyPos = middle + 1;
    bool restart = false;
    if (!FindKeySequence(FKeyPath.FFilterKeys[static_cast<size_t>(middle)].data(), restart)) {
      if (restart) return false;
      ClearPosition();
      return true;
    }
    const int32_t order = CompareIntegers(FKeyPath.FSequenceNumber, Value);
    if (order < 0) {
      low = middle + 1;
    } else if (order > 0) {
      high = middle - 1;
    } else {
      return true;
    }
  }
  // Without an exact match the cursor stays on the key probed last.
  return true;
}

// Returns false when the walk was interrupted and the caller must call again; true means that the
// position is settled, even if it was cleared.
bool TIndexTree::GoToIndexSequence(int32_t Value) {
  if (VisibleRecordCount() <= 0) {
    ClearPosition();
    return true;
  }
  const auto visibleOf = [this](int32_t Sequence) {
    return Sequence - FKeyPath.FBeginSequenceNumber + 1;
  };
  MoveToFirstRecord();
  if (FKeyPath.FBOF && FKeyPath.FEOF) return true;
  // Both ends are tried before the descent, so a Value outside them leaves the cursor on the
  // nearest end with the matching flag set. Value 0 with a first visible number of 1 stays on the
  // first record with FBOF.
  if (Value < visibleOf(FKeyPath.FSequenceNumber)) {
    FKeyPath.FBOF = true;
    FKeyPath.FEOF = false;
    return true;
  }
  MoveToLastRecord();
  if (FKeyPath.FBOF && FKeyPath.FEOF) return true;
  if (Value > visibleOf(FKeyPath.FSequenceNumber)) {
    FKeyPath.FBOF = false;
    FKeyPath.FEOF = true;
    return true;
  }

  TPageRef page(*this);
  bool restart = false;
  if (!GetRootPage(page, restart)) {
    if (restart) return false;
    ClearPosition();
    return true;
  }
  int32_t level = 1;
  int32_t keyCounter = 1;
  int32_t sequence = 1;
  bool matched = false;
  while (true) {
    matched = SearchPageBySequence(*page, Value, keyCounter, sequence);
    if (page->IsLeaf()) break;
    if (!DescendToChild(page, keyCounter, level)) return false;
  }

  const bool filters = FKeyPath.FFiltersInEffect;
  const bool passes = !filters || RecordPasses(*page, keyCounter);
  // A key can be reached by number and still be filtered out. It is then not taken, and the search
  // goes on to the next visible key.
  if ((matched || visibleOf(sequence) >= Value) && passes) {
    TakePosition(*page, keyCounter, sequence);
    return true;
  }
  bool moved = false;
  if (StepNextVisible(page, sequence, moved, restart, keyCounter)) {
    TakePosition(*page, keyCounter, sequence);
    return true;
  }
  // A restart has let go of the page, so this test must come before the lines below that read it.
  if (restart) return false;
  // No step was made and the chain has ended, so the page still shows the last key. As that key
  // passes, it is the nearest record.
  if (!moved && passes) {
    TakePosition(*page, keyCounter, sequence);
    FKeyPath.FEOF = true;
    return true;
  }
  // Nothing visible follows, so the walk turns back from where the forward steps stopped, which
  // may be a key past the range, and takes the nearest visible one before it.
  if (StepPriorVisible(page, sequence, moved, restart, keyCounter)) {
    TakePosition(*page, keyCounter, sequence);
    FKeyPath.FEOF = true;
    return true;
  }
  if (restart) return false;
  ClearPosition();
  return true;
}

void TIndexTree::GoToPhysicalRecord(int32_t Value) {
  if (FKeyPath.FIndexPos != PHYSICAL_INDEX_POS || Value == 0) return;
  FKeyPath.FBOF = false;
  FKeyPath.FEOF = false;
  FKeyPath.FSequenceNumber = 0;
  const int32_t used = FTable.PhysicalRecordsUsed();
  // Out-of-range numbers are drawn to the nearest end: with 50 records used, -3 becomes 1 and 80
  // becomes 50. The resync then moves to a record that passes, looking forward first and backward
  // if there is none.
  if (Value < 0) Value = 1;
  if (Value > used) Value = used;
  FKeyPath.FCurRecordNumber = Value;
  ResyncPhysicalPosition();
}

}  // namespace zeltim
