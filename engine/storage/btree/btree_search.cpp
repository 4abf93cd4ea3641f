// Key searches of the B-tree: the binary searches inside one page and the descents from the
// root that find a key, position the cursor on it, or tell its sequence number.
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/index/index_keys.h"

namespace zeltim {

namespace {

// Where a binary search over a page ended: the last entry compared, the bounds, and how that
// entry compared with the key (0: equal).
struct TProbe {
  int32_t Pos = 0;
  int32_t Lo = 1;
  int32_t Hi = 0;
  int32_t Cmp = 0;
};

// LastFirst: the key is likely above every key of the page (keys that arrive in ascending
// order), so the last entry is compared first. When it is below the key, the search ends
// where the full search would, on the last entry with every bound past it, after one compare
// instead of one per halving; otherwise the full search follows.
TProbe Probe(const TIndexTree& Tree, const TCursorKeyPath& Path, const TPage& Page,
             const uint8_t* Key, int32_t Length, bool LastFirst = false) {
  TProbe probe;
  probe.Hi = Page.NumberOfKeys();
  if (probe.Hi == 0) Tree.RaiseCorrupt();
  // The index's key fields are looked at once for the whole search, not at every compare.
  const bool asBytes = KeysCompareAsBytes(Path);
  const auto compare = [&](int32_t Pos) {
    const uint8_t* entry = Page.GetKey(Pos);
    return asBytes ? CompareKeyBytes(entry, Key, Length) : CompareKeys(Path, entry, Key, Length);
  };
  if (LastFirst) {
    const int32_t cmp = compare(probe.Hi);
    if (cmp < 0) return TProbe{.Pos = probe.Hi, .Lo = probe.Hi + 1, .Hi = probe.Hi, .Cmp = cmp};
  }
  while (probe.Lo <= probe.Hi) {
    probe.Pos = (probe.Lo + probe.Hi) / 2;
    probe.Cmp = compare(probe.Pos);
    if (probe.Cmp < 0) {
      probe.Lo = probe.Pos + 1;
    } else if (probe.Cmp > 0) {
      probe.Hi = probe.Pos - 1;
    } else {
      break;
    }
  }
  return probe;
}

// The entry whose child covers the key on an internal page; on a leaf the last key below it
// (or entry 1).
int32_t EntryAtOrBelow(const TProbe& Probe) {
  return Probe.Cmp > 0 && Probe.Hi >= 1 ? Probe.Hi : Probe.Pos;
}

// On an internal page as above; on a leaf the first key not below it (or the last key).
int32_t EntryAtOrAbove(const TPage& Page, const TProbe& Probe) {
  if (!Page.IsLeaf()) return EntryAtOrBelow(Probe);
  return Probe.Cmp < 0 && Probe.Lo <= Page.NumberOfKeys() ? Probe.Lo : Probe.Pos;
}

}  // namespace

bool TIndexTree::SearchPage(const TPage& Page, const uint8_t* Key, int32_t Length,
                            int32_t& KeyCounter) {
  const TProbe probe = Probe(*this, FKeyPath, Page, Key, Length);
  KeyCounter = EntryAtOrBelow(probe);
  return probe.Cmp == 0 && Page.IsLeaf();
}

bool TIndexTree::SearchPageCounted(const TPage& Page, const uint8_t* Key, bool Nearest,
                                   int32_t& KeyCounter, int32_t& Sequence) {
  const TProbe probe = Probe(*this, FKeyPath, Page, Key, FKeyPath.FKeySize);
  if (Page.IsLeaf() && Nearest) {
    KeyCounter = EntryAtOrAbove(Page, probe);
  } else {
    KeyCounter = EntryAtOrBelow(probe);
  }
  Sequence += Page.GetPageKeyCount(KeyCounter);
  return probe.Cmp == 0;
}

void TIndexTree::CountToRangeBegin(const TPage& Page, const uint8_t* Key, int32_t& KeyCounter,
                                   int32_t& Sequence) {
  KeyCounter = SearchPageForRangeBegin(Page, Key);
  Sequence += Page.GetPageKeyCount(KeyCounter);
}

void TIndexTree::CountToRangeEnd(const TPage& Page, const uint8_t* Key, int32_t& KeyCounter,
                                 int32_t& Sequence) {
  KeyCounter = SearchPageForRangeEnd(Page, Key);
  Sequence += Page.GetPageKeyCount(KeyCounter);
}

int32_t TIndexTree::SearchPageForRangeBegin(const TPage& Page, const uint8_t* Key) {
  return EntryAtOrAbove(Page, Probe(*this, FKeyPath, Page, Key, FKeyPath.FKeySize));
}

int32_t TIndexTree::SearchPageForRangeEnd(const TPage& Page, const uint8_t* Key) {
  return EntryAtOrBelow(Probe(*this, FKeyPath, Page, Key, FKeyPath.FKeySize));
}

int32_t TIndexTree::SearchPageForDelete(const TPage& Page, const uint8_t* Key, bool& Equal) {
  const TProbe probe = Probe(*this, FKeyPath, Page, Key, FKeyPath.FKeySize);
  Equal = probe.Cmp == 0;
  return EntryAtOrBelow(probe);
}

int32_t TIndexTree::SearchPageForInsert(const TPage& Page, const uint8_t* Key, bool& Equal,
                                        bool AboveAllLikely) {
  const TProbe probe = Probe(*this, FKeyPath, Page, Key, FKeyPath.FKeySize, AboveAllLikely);
  Equal = probe.Cmp == 0;
  // A key below every key of a leaf goes in front (0).
  if (Page.IsLeaf() && probe.Cmp > 0) return probe.Hi;
  return EntryAtOrBelow(probe);
}

void TIndexTree::PositionOnFirstPageKey(const TPage& Page, int32_t& KeyCounter, int32_t& Sequence) {
  if (Page.NumberOfKeys() == 0) RaiseCorrupt();
  KeyCounter = 1;
  Sequence = 1;
}

void TIndexTree::PositionOnLastPageKey(const TPage& Page, int32_t& Sequence, int32_t& KeyCounter) {
  if (Page.NumberOfKeys() == 0) RaiseCorrupt();
  KeyCounter = Page.NumberOfKeys();
  Sequence += Page.GetPageKeyCount(KeyCounter);
}

// ---- Descents ----

bool TIndexTree::DescendToChild(TPageRef& Page, int32_t KeyCounter, int32_t& Level) {
  if (++Level > MAX_INDEX_LEVELS) RaiseCorrupt();
  if (!GetPage(Page->GetRecordNumber(KeyCounter), Page)) return false;
  // Below a root or internal page lie only internal pages and leaves, never empty ones.
  const uint8_t type = Page->PageType();
  if ((type != PAGE_INTERNAL && type != PAGE_LEAF) || Page->NumberOfKeys() == 0) RaiseCorrupt();
  return true;
}

void TIndexTree::TakePosition(const TPage& Page, int32_t KeyCounter, int32_t Sequence) {
  FKeyPath.FCurrentPage->TakeImageOf(Page);
  FKeyPath.FCurKeyCounter = KeyCounter;
  FKeyPath.FSequenceNumber = Sequence;
  FKeyPath.FBOF = false;
  FKeyPath.FEOF = false;
}

bool TIndexTree::FindKeyPosition(const uint8_t* Key) {
  const int32_t length =
      FKeyPath.FKeyUnique ? FKeyPath.FKeySize : FKeyPath.FKeySize - KEY_RECORD_ID_SIZE;
  TPageRef page(*this);
  bool restart = false;
  if (!GetRootPage(page, restart)) {
    if (!restart) ClearPosition();
    return false;
  }
  int32_t level = 1;
  int32_t keyCounter = 0;
  while (true) {
    const bool found = SearchPage(*page, Key, length, keyCounter);
    if (page->IsLeaf()) {
      if (!found) return false;
      TakePosition(*page, keyCounter, FKeyPath.FSequenceNumber);
      return true;
    }
    if (!DescendToChild(page, keyCounter, level)) return false;
  }
}

bool TIndexTree::SearchKey(const uint8_t* Key) {
  TPageRef page(*this);
  bool restart = false;
  if (!GetRootPage(page, restart)) return false;
  int32_t level = 1;
  int32_t keyCounter = 0;
  while (true) {
    const bool found = SearchPage(*page, Key, FKeyPath.FKeySize, keyCounter);
    if (page->IsLeaf()) return found;
    if (!DescendToChild(page, keyCounter, level)) return false;
  }
}

bool TIndexTree::FindKeySequence(const uint8_t* Key, bool& Restart) {
  Restart = false;
  if (VisibleRecordCount() <= 0) {
    ClearPosition();
    return false;
  }
  TPageRef page(*this);
  if (!GetRootPage(page, Restart)) {
    if (!Restart) ClearPosition();
    return false;
  }
  int32_t level = 1;
  int32_t keyCounter = 1;
  int32_t sequence = 1;
  while (true) {
    const bool found = SearchPageCounted(*page, Key, false, keyCounter, sequence);
    if (page->IsLeaf()) {
      if (found) TakePosition(*page, keyCounter, sequence);
      return found;
    }
    if (!DescendToChild(page, keyCounter, level)) {
      Restart = true;
      return false;
    }
  }
}

bool TIndexTree::DescendToNearestKey(const uint8_t* Key, TPageRef& Page, int32_t& KeyCounter,
                                     int32_t& Sequence, bool& Restart) {
  Restart = false;
  if (!GetRootPage(Page, Restart)) return false;
  int32_t level = 1;
  KeyCounter = 1;
  Sequence = 1;
  while (true) {
    const bool found = SearchPageCounted(*Page, Key, true, KeyCounter, Sequence);
    if (Page->IsLeaf()) return found;
    if (!DescendToChild(Page, KeyCounter, level)) {
      Restart = true;
      return false;
    }
  }
}

}  // namespace zeltim
