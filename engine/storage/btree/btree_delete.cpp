// Removing a key from the B-tree: the descent that uncounts it, the removal from the leaf,
// emptied pages unlinked and freed, internal pages below half merged with or balanced
// against a sibling under the same parent, and a root with a single child replaced by it.
#include <cstring>
#include <vector>

#include "engine/storage/btree/btree_index.h"
#include "engine/storage/btree/index_page_store.h"

namespace zeltim {

namespace {

// Lays the entries of Left and Right end to end and gives Left the first LeftCount of them,
// Right the rest. Only root and internal pages are spread, whose entries carry no
// compression counts.
void SpreadEntries(TPage& Left, TPage& Right, int32_t LeftCount) {
  const auto entrySize = static_cast<size_t>(Left.EntrySize());
  const int32_t leftKeys = Left.NumberOfKeys();
  const int32_t total = leftKeys + Right.NumberOfKeys();
  std::vector<uint8_t> scratch(static_cast<size_t>(total) * entrySize);
  if (leftKeys > 0) std::memcpy(scratch.data(), Left.GetKey(1), leftKeys * entrySize);
  if (total > leftKeys) {
    std::memcpy(scratch.data() + leftKeys * entrySize, Right.GetKey(1),
                static_cast<size_t>(total - leftKeys) * entrySize);
  }
  Left.SetNumberOfKeys(static_cast<uint16_t>(LeftCount));
  Right.SetNumberOfKeys(static_cast<uint16_t>(total - LeftCount));
  if (LeftCount > 0) std::memcpy(Left.GetKey(1), scratch.data(), LeftCount * entrySize);
  if (total > LeftCount) {
    std::memcpy(Right.GetKey(1), scratch.data() + LeftCount * entrySize,
                static_cast<size_t>(total - LeftCount) * entrySize);
  }
  for (TPage* page : {&Left, &Right}) {
    page->SetCompressedSize(0);
    page->SetIsDirty(true);
  }
}

}  // namespace

bool TIndexTree::ReplaceIndexKey(const uint8_t* OldKey, const uint8_t* NewKey, int32_t RecordNumber,
                                 bool RefuseEqual) {
  TTreeChange change(*this);
  DeleteIndexKey(OldKey);
  if (!InsertKeyUnlessEqual(NewKey, RecordNumber, RefuseEqual)) return false;
  change.Commit();
  return true;
}

void TIndexTree::DeleteIndexKey(const uint8_t* Key) {
  TTreeChange change(*this);
  TPageRef page(*this);
  // The descent to the key's leaf finds whether the key is there: no search of its own.
  if (!DescendForChange(page, Key, false)) RaiseCorrupt();
  RemovePageKey(*page);
  change.Commit();
}

void TIndexTree::RemovePageKey(TPage& Page) {
  int32_t keyCounter = GetLevelKeyCounter();
  if (keyCounter < 1 || keyCounter > Page.NumberOfKeys()) RaiseCorrupt();
  Page.UpdateCompression(keyCounter, false, false);
  Page.DeleteKey(keyCounter);
  SetLevelKeyCounter(keyCounter);
  const int32_t keys = Page.NumberOfKeys();
  if (keys > 0) UpdateParentKey(Page.GetKey(keyCounter));

  switch (Page.PageType()) {
    case PAGE_ROOT:
      // A root with one entry gives way to its child whatever the page's capacity, and one
      // without entries has nothing below it.
      if (keys <= 1) CollapseRoot(Page);
      break;
    case PAGE_INTERNAL:
      if (keys < Page.MaximumKeys() / 2) RebalanceInternalPage(Page);
      break;
    default:
      if (keys == 0) RemoveEmptyPage(Page);
      break;
  }
}

void TIndexTree::CollapseRoot(TPage& Root) {
  if (Root.NumberOfKeys() == 0) return RemoveEmptyPage(Root);
  TPageRef child(*this);
  FetchPage(Root.GetRecordNumber(1), child);
  child->SetPageType(child->IsLeaf() ? PAGE_ROOT_LEAF : PAGE_ROOT);
  child->SetLeftNumber(0);
  child->SetRightNumber(0);
  SetRootPageNumber(child->Number());
  Root.SetLeftNumber(0);
  Root.SetRightNumber(0);
  ReleasePage(Root);
}

void TIndexTree::RemoveEmptyPage(TPage& Page) {
  const int32_t parentNumber = GetLevelParentPage();
  if (parentNumber == 0) {
    Page.SetLeftNumber(0);
    Page.SetRightNumber(0);
    ReleasePage(Page);
    SetRootPageNumber(0);
    return;
  }
  TPageRef parent(*this);
  FetchPage(parentNumber, parent);
  TLevelUp up(FKeyPath);
  ParentEntryOf(*parent, Page);  // checked before anything is unlinked
  const int32_t left = Page.LeftNumber();
  const int32_t right = Page.RightNumber();
  TPageRef sibling(*this);
  if (right != 0) {
    FetchPage(right, sibling);
    sibling->SetLeftNumber(left);
  }
  if (left != 0) {
    FetchPage(left, sibling);
    sibling->SetRightNumber(right);
  }
  sibling.reset();
  Page.SetLeftNumber(0);
  Page.SetRightNumber(0);
  ReleasePage(Page);
  RemovePageKey(*parent);
}

void TIndexTree::RebalanceInternalPage(TPage& Page) {
  const int32_t parentNumber = GetLevelParentPage();
  if (parentNumber == 0) RaiseCorrupt();
  bool onlyChild = false;
  {
    TPageRef parent(*this);
    FetchPage(parentNumber, parent);
    TLevelUp up(FKeyPath);
    const int32_t entry = ParentEntryOf(*parent, Page);
    const int32_t entries = parent->NumberOfKeys();
    const int32_t capacity = Page.MaximumKeys();
    TPageRef sibling(*this);
    // Only a sibling under the same parent may take or give entries: the parent's counts
    // and first keys must go on describing its own children.
    if (entry > 1) {
      const int32_t left = parent->GetRecordNumber(entry - 1);
      if (left != Page.LeftNumber()) RaiseCorrupt();
      FetchPage(left, sibling);
      if (Page.NumberOfKeys() + sibling->NumberOfKeys() < capacity) {
        MergeIntoLeftPage(Page, *sibling);
        ReleasePage(Page);
        parent->SetLowerKeyCount(entry - 1, sibling->TotalLowerKeyCount());
        RemovePageKey(*parent);
      } else {
        BalanceWithLeftPage(Page, *sibling);
        parent->UpdateKey(Page.GetKey(1), entry);
        parent->SetLowerKeyCount(entry, Page.TotalLowerKeyCount());
        parent->SetLowerKeyCount(entry - 1, sibling->TotalLowerKeyCount());
      }
    } else if (entries > 1) {
      const int32_t right = parent->GetRecordNumber(entry + 1);
      if (right != Page.RightNumber()) RaiseCorrupt();
      FetchPage(right, sibling);
      if (Page.NumberOfKeys() + sibling->NumberOfKeys() < capacity) {
        MergeIntoRightPage(Page, *sibling);
        ReleasePage(Page);
        parent->UpdateKey(sibling->GetKey(1), entry + 1);
        parent->SetLowerKeyCount(entry + 1, sibling->TotalLowerKeyCount());
        RemovePageKey(*parent);
      } else {
        BalanceWithRightPage(Page, *sibling);
        parent->SetLowerKeyCount(entry, Page.TotalLowerKeyCount());
        parent->UpdateKey(sibling->GetKey(1), entry + 1);
        parent->SetLowerKeyCount(entry + 1, sibling->TotalLowerKeyCount());
        // A page emptied before the balance starts with its sibling's old first key now, and
        // so does the parent's first entry, and each first key above it.
        parent->UpdateKey(Page.GetKey(1), entry);
        UpdateParentKey(parent->GetKey(entry));
      }
    } else {
      onlyChild = true;
    }
  }
  // Without a sibling under its parent the page stays as it is, unless nothing is left in it.
  if (onlyChild && Page.NumberOfKeys() == 0) RemoveEmptyPage(Page);
}

void TIndexTree::BalanceWithLeftPage(TPage& Page, TPage& Sibling) {
  const int32_t total = Page.NumberOfKeys() + Sibling.NumberOfKeys();
  SpreadEntries(Sibling, Page, total - total / 2);
}

void TIndexTree::BalanceWithRightPage(TPage& Page, TPage& Sibling) {
  const int32_t total = Page.NumberOfKeys() + Sibling.NumberOfKeys();
  SpreadEntries(Page, Sibling, total / 2);
}

void TIndexTree::MergeIntoLeftPage(TPage& Page, TPage& Sibling) {
  SpreadEntries(Sibling, Page, Page.NumberOfKeys() + Sibling.NumberOfKeys());
  const int32_t right = Page.RightNumber();
  Sibling.SetRightNumber(right);
  if (right != 0) {
    TPageRef next(*this);
    FetchPage(right, next);
    next->SetLeftNumber(Sibling.Number());
  }
  Page.SetLeftNumber(0);
  Page.SetRightNumber(0);
}

void TIndexTree::MergeIntoRightPage(TPage& Page, TPage& Sibling) {
  SpreadEntries(Page, Sibling, 0);
  const int32_t left = Page.LeftNumber();
  Sibling.SetLeftNumber(left);
  if (left != 0) {
    TPageRef prior(*this);
    FetchPage(left, prior);
    prior->SetRightNumber(Sibling.Number());
  }
  Page.SetLeftNumber(0);
  Page.SetRightNumber(0);
}

}  // namespace zeltim
