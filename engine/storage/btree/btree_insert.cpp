// Inserting a key into the B-tree: the descent that counts the new key on its way down, the
// insert into the leaf, page splits that travel upwards, a new root when the root splits,
// and the first keys of internal entries kept equal to the first keys of their children.
#include <cstring>
#include <vector>

#include "engine/storage/btree/btree_index.h"
#include "engine/storage/btree/index_page_store.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"

namespace zeltim {

// Adds one key with its record number, all or nothing: both entry points run InsertKeyUnlessEqual,
// which opens a change scope, descends to the leaf and commits once the pages are written. The
// level stack in FKeyPath, filled by the descent, then leads back up. InsertPageKey places an
// entry and passes a new first key to the parent; on overflow SplitUpwards halves the page and
// enters the new one in the parent through InsertPageKey again, until a page has room or GrowRoot
// ends the climb.
void TIndexTree::InsertIndexKey(const uint8_t* Key, int32_t RecordNumber) {
  InsertKeyUnlessEqual(Key, RecordNumber, false);
}

bool TIndexTree::InsertNewIndexKey(const uint8_t* Key, int32_t RecordNumber) {
  return InsertKeyUnlessEqual(Key, RecordNumber, true);
}

bool TIndexTree::InsertKeyUnlessEqual(const uint8_t* Key, int32_t RecordNumber, bool RefuseEqual) {
  // The scope must open before the descent, which writes to the undo log that this constructor
  // provides. Leaving without Commit, by exception too, puts back the saved pages, the root number
  // and the free-list head, unless an outer change is active and decides instead.
  TTreeChange change(*this);
  TPageRef page(*this);
  if (!DescendForChange(page, Key, true, RefuseEqual)) {
    // A failed descent with a page still held means that an equal key was refused; with no page,
    // the index has no root yet.
    if (page) return false;
    InsertFirstKey(Key, RecordNumber);
    change.Commit();
    return true;
  }
  InsertPageKey(*page, Key, 0, RecordNumber);
  change.Commit();
  return true;
}

void TIndexTree::InsertFirstKey(const uint8_t* Key, int32_t RecordNumber) {
  TPageRef page(*this);
  AllocatePage(page);
  page->SetPageType(PAGE_ROOT_LEAF);
  int32_t keyCounter = 0;
  page->InsertKey(Key, keyCounter);
  page->SetRecordNumber(keyCounter, RecordNumber);
  page->UpdateCompression(keyCounter, true, false);
  SetRootPageNumber(page->Number());
}

void TIndexTree::InsertPageKey(TPage& Page, const uint8_t* Key, int32_t LowerKeyCount,
                               int32_t Pointer) {
  int32_t keyCounter = GetLevelKeyCounter();
  // InsertKey places the key behind entry keyCounter and moves keyCounter on to it: 0, for a key
  // below all others, becomes 1. The level stack needs the new position because UpdateParentKey
  // acts on entry 1 alone.
  Page.InsertKey(Key, keyCounter);
  SetLevelKeyCounter(keyCounter);
  Page.SetRecordNumber(keyCounter, Pointer);
  Page.SetLowerKeyCount(keyCounter, LowerKeyCount);
  Page.UpdateCompression(keyCounter, true, false);
  UpdateParentKey(Page.GetKey(keyCounter));
  // Tested after the insert, so the split divides a page that already holds the new entry and no
  // half has to be chosen for it.
  if (Page.PageDataOverflowed()) SplitUpwards(Page);
}

void TIndexTree::SplitUpwards(TPage& Page) {
  TPageRef newPage(*this);
  AllocatePage(newPage);
  // Read before SplitPage, which gives both halves a non-root type.
  const uint8_t type = Page.PageType();
  SplitPage(Page, *newPage);
  if (type == PAGE_ROOT || type == PAGE_ROOT_LEAF) {
    if (FKeyPath.FCurIndexLevel != 1) {
      RaiseEngineError(ZELTIM_TABLEFULL, {.DatabaseName = FTable.ProperDataDirectoryName(),
                                          .TableName = FTable.ProperTableName()});
    }
    GrowRoot(Page, *newPage);
    return;
  }
  // The level accessors follow the current level: the parent's number is read on the child's
  // level, the entry number after the move up.
  const int32_t parentNumber = GetLevelParentPage();
  if (parentNumber == 0) RaiseCorrupt();
  TPageRef parent(*this);
  FetchPage(parentNumber, parent);
  TLevelUp up(FKeyPath);
  const int32_t entry = ParentEntryOf(*parent, Page);
  // The descent already counted the new key here, so the split only shares out the total: 101
  // becomes, say, 51 in this entry and 50 in the one inserted behind it. Counts further up stay
  // right.
  parent->SetLowerKeyCount(entry, Page.TotalLowerKeyCount());
  InsertPageKey(*parent, newPage->GetKey(1), newPage->TotalLowerKeyCount(), newPage->Number());
}

// The old root keeps its page number as the left half and a fresh page takes over as root, so all
// leaves stay equally deep. keyCounter runs from 0 to 1 to 2 as the halves are entered in key
// order.
void TIndexTree::GrowRoot(TPage& Page, TPage& NewPage) {
  TPageRef root(*this);
  AllocatePage(root);
  root->SetPageType(PAGE_ROOT);
  SetRootPageNumber(root->Number());
  int32_t keyCounter = 0;
  for (TPage* half : {&Page, &NewPage}) {
    root->InsertKey(half->GetKey(1), keyCounter);
    root->SetRecordNumber(keyCounter, half->Number());
    root->SetLowerKeyCount(keyCounter, half->TotalLowerKeyCount());
    root->UpdateCompression(keyCounter, true, false);
  }
  SetLevelKeyCounter(2);
}

void TIndexTree::SplitPage(TPage& Page, TPage& NewPage) {
  const int32_t count = Page.NumberOfKeys();
  // A page that overflows with a single entry cannot be halved.
  if (count < 2) RaiseCorrupt();
  // Of 5 entries, 3 stay and entries 4 and 5 move, copied whole with their record numbers and
  // counts.
  const int32_t moved = count / 2;
  const int32_t kept = count - moved;
  const int32_t entrySize = Page.EntrySize();
  NewPage.SetNumberOfKeys(static_cast<uint16_t>(moved));
  if (moved > 0) {
    std::memcpy(NewPage.GetKey(1), Page.GetKey(kept + 1),
                static_cast<size_t>(moved) * static_cast<size_t>(entrySize));
  }
  Page.SetNumberOfKeys(static_cast<uint16_t>(kept));

  // Relies on the numeric order of the page types, with the leaf types above PAGE_INTERNAL. A
  // halved root must lose its root type, since DescendToChild rejects one below the root.
  const uint8_t type = Page.PageType() <= PAGE_INTERNAL ? PAGE_INTERNAL : PAGE_LEAF;
  Page.SetPageType(type);
  NewPage.SetPageType(type);

  if (const int32_t right = Page.RightNumber(); right != 0) {
    TPageRef sibling(*this);
    FetchPage(right, sibling);
    sibling->SetLeftNumber(NewPage.Number());
    NewPage.SetRightNumber(right);
  }
  Page.SetRightNumber(NewPage.Number());
  NewPage.SetLeftNumber(Page.Number());
  Page.SetIsDirty(true);
  NewPage.SetIsDirty(true);

  if (!Page.IsCompressedLeaf()) {
    Page.SetCompressedSize(0);
    NewPage.SetCompressedSize(0);
    return;
  }
  Page.SetCompressedSize(static_cast<uint16_t>(Page.CalcCompressedSize()));
  NewPage.UpdateCompression(1, true, true);
  NewPage.SetCompressedSize(static_cast<uint16_t>(NewPage.CalcCompressedSize()));

  // Halves by count can differ in bytes on a compressed leaf: entries move across until
  // both fit.
  const int32_t area = FTable.IndexPageBufferSize();
  if (Page.CompressedSize() > area) {
    while (Page.CompressedSize() > area && Page.NumberOfKeys() > 1) ShiftEntryRight(Page, NewPage);
  } else {
    while (NewPage.CompressedSize() > area && NewPage.NumberOfKeys() > 1) {
      ShiftEntryLeft(Page, NewPage);
    }
  }
  if (Page.CompressedSize() > area || NewPage.CompressedSize() > area) RaiseCorrupt();
}

// Copies the key and record number but no lower count, which is enough because SplitPage shifts
// entries on compressed leaves only.
void TIndexTree::ShiftEntryRight(TPage& Page, TPage& NewPage) {
  int32_t last = Page.NumberOfKeys();
  int32_t front = 0;
  NewPage.InsertKey(Page.GetKey(last), front);
  NewPage.SetRecordNumber(front, Page.GetRecordNumber(last));
  NewPage.UpdateCompression(front, true, true);
  Page.DeleteKey(last);
  Page.SetCompressedSize(static_cast<uint16_t>(Page.CalcCompressedSize()));
  NewPage.SetCompressedSize(static_cast<uint16_t>(NewPage.CalcCompressedSize()));
}

void TIndexTree::ShiftEntryLeft(TPage& Page, TPage& NewPage) {
  int32_t end = Page.NumberOfKeys();
  Page.InsertKey(NewPage.GetKey(1), end);
  Page.SetRecordNumber(end, NewPage.GetRecordNumber(1));
  Page.UpdateCompression(end, true, true);
  int32_t first = 1;
  NewPage.DeleteKey(first);
  NewPage.UpdateCompression(1, true, true);
  Page.SetCompressedSize(static_cast<uint16_t>(Page.CalcCompressedSize()));
  NewPage.SetCompressedSize(static_cast<uint16_t>(NewPage.CalcCompressedSize()));
}

// Climbs only while the changed key is the first of its page: if the leaf hangs on entry 3 of its
// parent, that key is replaced and the climb ends there.
void TIndexTree::UpdateParentKey(const uint8_t* NewKey) {
  if (GetLevelParentPage() == 0 || GetLevelKeyCounter() != 1) return;
  TPageRef parent(*this);
  FetchPage(GetLevelParentPage(), parent);
  TLevelUp up(FKeyPath);
  if (GetLevelKeyCounter() == 0) SetLevelKeyCounter(1);
  const int32_t entry = GetLevelKeyCounter();
  if (entry > parent->NumberOfKeys()) RaiseCorrupt();
  parent->UpdateKey(NewKey, entry);
  UpdateParentKey(parent->GetKey(entry));
}

}  // namespace zeltim
