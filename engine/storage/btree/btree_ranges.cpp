// Key ranges over the B-tree: the range's keys, the sequence numbers of its first and last
// key, the linear search inside a range, marking the records of a range in a bitmap, and the
// runs of consecutive record numbers that feed the data file's read-ahead.
#include <algorithm>
#include <cstring>

#include "engine/storage/btree/btree_index.h"
#include "engine/storage/btree/index_page_store.h"
#include "engine/storage/values/data_bitmap.h"

namespace zeltim {

// Turns two bounding keys into positions in index order and works through the keys between them.
// The bounds, both inclusive, live in FKeyPath and must be set before CalcRangeSequenceNumbers,
// which makes one counting descent for each and stores the results there. A descent that cannot
// get its page reports false and is begun again from the root. The later methods work on a page
// the caller already holds.
void TIndexTree::SetRangeBeginKey(const uint8_t* Key) {
  FKeyPath.FBeginBuffer.fill(0);
  std::memcpy(FKeyPath.FBeginBuffer.data(), Key, FKeyPath.FKeySize);
}

void TIndexTree::SetRangeEndKey(const uint8_t* Key) {
  FKeyPath.FEndBuffer.fill(0);
  std::memcpy(FKeyPath.FEndBuffer.data(), Key, FKeyPath.FKeySize);
}

void TIndexTree::ClearRange() {
  FKeyPath.FBeginBuffer.fill(0);
  FKeyPath.FEndBuffer.fill(0);
  FKeyPath.FBeginSequenceNumber = 1;
  FKeyPath.FEndSequenceNumber = FTable.RecordCount();
  FKeyPath.FRangeInEffect = false;
}

// Without a usable range the whole table counts, and bounds in the wrong order give 0 and 0. A
// range that falls between two keys shows as an end below its begin: with keys 10, 20, 30 and
// bounds 12 to 18, begin is 2 and end is 1.
void TIndexTree::CalcRangeSequenceNumbers() {
  if (FKeyPath.FIndexPos == PHYSICAL_INDEX_POS || !FKeyPath.FRangeInEffect ||
      FKeyPath.FFiltersInEffect) {
    FKeyPath.FBeginSequenceNumber = 1;
    FKeyPath.FEndSequenceNumber = FTable.RecordCount();
    return;
  }
  if (Compare(FKeyPath.FBeginBuffer.data(), FKeyPath.FEndBuffer.data()) > 0) {
    FKeyPath.FBeginSequenceNumber = 0;
    FKeyPath.FEndSequenceNumber = 0;
    return;
  }
  int32_t begin = 0;
  int32_t end = 0;
  while (!CalcRangeBegin(begin) || !CalcRangeEnd(end)) {
  }
  FKeyPath.FBeginSequenceNumber = begin;
  FKeyPath.FEndSequenceNumber = end;
}

bool TIndexTree::CalcRangeBegin(int32_t& Value) {
  Value = 0;
  TPageRef page(*this);
  bool restart = false;
  // An empty tree is a finished answer, 0; false is kept for a restart and makes the caller's loop
  // try again.
  if (!GetRootPage(page, restart)) return !restart;
  const uint8_t* begin = FKeyPath.FBeginBuffer.data();
  int32_t level = 1;
  int32_t keyCounter = 1;
  int32_t sequence = 1;
  while (true) {
    CountToRangeBegin(*page, begin, keyCounter, sequence);
    if (page->IsLeaf()) break;
    if (!DescendToChild(page, keyCounter, level)) return false;
  }
  if (Compare(page->GetKey(keyCounter), begin) < 0) {
    // Every key of this leaf lies below the begin key: the range starts on the next leaf.
    if (!StepToRightPage(page, restart, keyCounter)) return !restart;
    if (Compare(page->GetKey(keyCounter), begin) < 0) return true;
    // The next leaf's first key directly follows the last key counted: after a leaf with 10 and
    // 20, numbered 1 and 2, a begin key of 25 lands on 30 as number 3.
    ++sequence;
  }
  Value = sequence;
  return true;
}

bool TIndexTree::CalcRangeEnd(int32_t& Value) {
  Value = 0;
  TPageRef page(*this);
  bool restart = false;
  if (!GetRootPage(page, restart)) return !restart;
  const uint8_t* end = FKeyPath.FEndBuffer.data();
  int32_t level = 1;
  int32_t keyCounter = 1;
  int32_t sequence = 1;
  while (true) {
    CountToRangeEnd(*page, end, keyCounter, sequence);
    if (page->IsLeaf()) break;
    if (!DescendToChild(page, keyCounter, level)) return false;
  }
  if (Compare(page->GetKey(keyCounter), end) > 0) {
    // With no leaf to the left, no key lies at or below the end key and Value stays 0.
    if (!StepToLeftPage(page, restart, keyCounter)) return !restart;
    if (Compare(page->GetKey(keyCounter), end) > 0) return true;
    --sequence;
  }
  Value = sequence;
  return true;
}

// Returns true only for an equal key on a leaf. On an internal page KeyCounter names the child to
// descend into; on a leaf Nearest keeps it on the first key above Key, unless that key lies past
// EndKey, which is tested first.
bool TIndexTree::SearchPageInRange(const TPage& Page, const uint8_t* Key, bool Nearest,
                                   int32_t& KeyCounter, int32_t& Sequence, const uint8_t* EndKey) {
  const int32_t count = Page.NumberOfKeys();
  if (count == 0) RaiseCorrupt();
  const bool leaf = Page.IsLeaf();
  // Takes back the count added when the entry was passed: with lower counts 40 and 30, a search
  // that started at 1 and stops on entry 3 has reached 71 and returns to 41 for entry 2.
  const auto stepBack = [&] {
    if (KeyCounter > 1) {
      --KeyCounter;
      Sequence -= Page.GetLowerKeyCount(KeyCounter);
    }
  };
  for (KeyCounter = 1;; ++KeyCounter) {
    const uint8_t* key = Page.GetKey(KeyCounter);
    if (Compare(key, EndKey) > 0) {
      stepBack();
      return false;
    }
    const int32_t order = Compare(key, Key);
    if (order == 0) return leaf;
    if (order > 0) {
      if (!leaf || !Nearest) stepBack();
      return false;
    }
    if (KeyCounter == count) return false;
    Sequence += Page.GetLowerKeyCount(KeyCounter);
  }
}

// KeyCounter must name an existing entry. Page and KeyCounter are left where the walk stopped, and
// bits already set stay set even when Restart is reported.
void TIndexTree::MarkKeyRangeInBitmap(TPageRef& Page, TDataBitmap& Bitmap, bool& Restart,
                                      int32_t& KeyCounter, const uint8_t* EndKey) {
  TLevelWalk walk(*this);
  Restart = false;
  while (true) {
    if (Compare(Page->GetKey(KeyCounter), EndKey) > 0) return;
    int32_t last = Page->NumberOfKeys();
    // The entry at KeyCounter is known to be within the range, so the search cannot end before it.
    // From entry 3 of 8, with entry 5 the last in range, bits are set for 3 to 5 and the walk ends
    // on 6.
    if (Compare(Page->GetKey(last), EndKey) > 0) last = SearchPageForRangeEnd(*Page, EndKey);
    for (int32_t k = KeyCounter; k <= last; ++k) Bitmap.SetBit(Page->GetRecordNumber(k));
    KeyCounter = last + 1;
    if (KeyCounter <= Page->NumberOfKeys()) return;
    if (!StepToRightPage(Page, Restart, KeyCounter) || Restart) return;
  }
}

int32_t TIndexTree::CountSequentialRecordNumbers(const TPage& Page, int32_t MaxCount, int32_t Start,
                                                 bool Forward) {
  const int32_t keys = Page.NumberOfKeys();
  if (keys == 0) RaiseCorrupt();
  const int32_t direction = Forward ? 1 : -1;
  int32_t count = 0;
  // Wider than a record number, so that adding the direction cannot overflow.
  int64_t previous = 0;
  // Records 7, 8, 9, 12 give 3 going forward from entry 1, and also 3 going backward from entry 3.
  // A Start outside the page gives 0.
  for (int32_t k = Start; k >= 1 && k <= keys && count < MaxCount; k += direction) {
    const int32_t record = Page.GetRecordNumber(k);
    if (count > 0 && record != previous + direction) break;
    previous = record;
    ++count;
  }
  return count;
}

}  // namespace zeltim
