// Pages of the B-tree: fetching and returning them through the table's block cache, the root
// and the free-page list, the level stack of inserts and deletes, the all-or-nothing scope
// of a change, and the errors every B-tree operation raises.
#include <array>
#include <cstring>

#include "engine/storage/btree/btree_index.h"
#include "engine/storage/btree/btree_undo_log.h"
#include "engine/storage/btree/index_page_store.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_keys.h"

namespace zeltim {

void TPageRef::reset(TPage* Page) noexcept {
  if (FPage != nullptr) FTree->PutPage(FPage);
  FPage = Page;
}

TIndexTree::TIndexTree(TCursorKeyPath& KeyPath, TIndexPageStore& Table, TBufferCursor* Cursor)
    : FKeyPath(KeyPath), FTable(Table), FCursor(Cursor) {
  if (FKeyPath.FCurrentPage == nullptr) {
    FOwnedCurrentPage = CreatePage();
    FKeyPath.FCurrentPage = FOwnedCurrentPage.get();
  }
}

TIndexTree::~TIndexTree() {
  if (FOwnedCurrentPage != nullptr && FKeyPath.FCurrentPage == FOwnedCurrentPage.get()) {
    FKeyPath.FCurrentPage = nullptr;
  }
}

void TIndexTree::RaiseCorrupt() const {
  RaiseEngineError(ZELTIM_INDEXCORRUPT, {.DatabaseName = FTable.ProperDataDirectoryName(),
                                         .TableName = FTable.ProperTableName()});
}

void TIndexTree::RaiseKeyViolation() const {
  RaiseEngineError(ZELTIM_KEYVIOL,
                   {.DatabaseName = FTable.ProperDataDirectoryName(),
                    .TableName = FTable.ProperTableName(),
                    .IndexName = FKeyPath.FIndexName.empty() ? "Primary" : FKeyPath.FIndexName});
}

int32_t TIndexTree::Compare(const uint8_t* Key1, const uint8_t* Key2, int32_t Length) const {
  return CompareKeys(FKeyPath, Key1, Key2, Length == 0 ? FKeyPath.FKeySize : Length);
}

bool TIndexTree::IsUniqueIndex(uint8_t IndexPos) {
  const TIndexDefinition* definition = FTable.GetIndexDefinition(IndexPos);
  return definition != nullptr && definition->KeyUnique;
}

const uint8_t* TIndexTree::GetCurrentKey() const {
  return FKeyPath.FCurrentPage->GetKey(FKeyPath.FCurKeyCounter);
}

// ---- Root and free list ----

int32_t TIndexTree::GetRootPageNumber() const {
  return FTable.GetRootPageNumber(FKeyPath.FIndexPos);
}

void TIndexTree::SetRootPageNumber(int32_t Value) {
  FTable.SetRootPageNumber(FKeyPath.FIndexPos, Value);
}

int32_t TIndexTree::GetDataRootPageNumber() const {
  return FTable.GetDataRootPageNumber(TEXT_INDEX_POS);
}

void TIndexTree::SetDataRootPageNumber(int32_t Value) {
  FTable.SetDataRootPageNumber(TEXT_INDEX_POS, Value);
}

int32_t TIndexTree::GetNextFreePageNumber() const { return FTable.GetNextFreePageNumber(); }

void TIndexTree::SetNextFreePageNumber(int32_t Value) { FTable.SetNextFreePageNumber(Value); }

// ---- Fetching ----

bool TIndexTree::FetchForSlot(uint8_t Slot, int32_t PageNum, TPageRef& Page) {
  // Page numbers come from the file; the cache would append a page for the one after the
  // last, so only pages in use may be asked for.
  if (PageNum < 1 || PageNum > FTable.PhysicalPagesUsed()) RaiseCorrupt();
  TPage* fetched = nullptr;
  if (!FTable.GetPage(FCursor, Slot, PageNum, fetched)) {
    Page.reset();
    return false;
  }
  // Held first, so that the page goes back to the cache should saving it fail.
  Page.reset(fetched);
  if (FUndo != nullptr && FUndo->Active) FUndo->Save(*this, PageNum, *fetched);
  return true;
}

bool TIndexTree::GetPage(int32_t PageNum, TPageRef& Page) {
  return FetchForSlot(FKeyPath.FIndexPos, PageNum, Page);
}

bool TIndexTree::GetDataPage(int32_t PageNum, TPageRef& Page) {
  return FetchForSlot(TEXT_INDEX_POS, PageNum, Page);
}

void TIndexTree::FetchPage(int32_t PageNum, TPageRef& Page) {
  // Inserts and deletes hold the write lock, so no other writer can have changed the table.
  if (!GetPage(PageNum, Page)) RaiseCorrupt();
}

void TIndexTree::PutPage(TPage* Page) noexcept {
  if (Page != nullptr) FTable.PutPage(Page);
}

std::unique_ptr<TPage> TIndexTree::CreatePage() const {
  return FTable.CreatePage(FKeyPath.FIndexPos);
}

bool TIndexTree::GetRootPage(TPageRef& Page, bool& Restart) {
  Restart = false;
  Page.reset();
  const int32_t root = GetRootPageNumber();
  if (root == 0) return false;
  if (!GetPage(root, Page)) {
    Restart = true;
    return false;
  }
  const uint8_t type = Page->PageType();
  if ((type != PAGE_ROOT && type != PAGE_ROOT_LEAF) || Page->NumberOfKeys() == 0) RaiseCorrupt();
  return true;
}

bool TIndexTree::GetFirstDataPage(TPageRef& Page) {
  Page.reset();
  const int32_t root = GetDataRootPageNumber();
  if (root == 0) return false;
  while (!GetDataPage(root, Page)) {
  }
  if (Page->PageType() != PAGE_DATA) RaiseCorrupt();
  return true;
}

// ---- Allocating and freeing ----

namespace {

void ClearPage(TPage& Page, uint8_t Slot) {
  // A freed page may still be cached with the key layout of another index: it takes the
  // layout of Slot afresh, and stays on the cache's write list if it was queued there.
  const bool queued = Page.WriteFlag();
  Page.Initialize(Slot);
  Page.SetWriteFlag(queued);
  Page.SetSize(0);
  Page.SetIsDirty(true);
}

}  // namespace

void TIndexTree::AllocatePage(TPageRef& Page) {
  const int32_t number = GetNextFreePageNumber();
  const bool append = number == FTable.PhysicalPagesUsed() + 1;
  if (append) {
    TPage* fetched = nullptr;
    FTable.GetPage(nullptr, FKeyPath.FIndexPos, number, fetched);
    Page.reset(fetched);
    if (FUndo != nullptr && FUndo->Active) {
      fetched->IncUseCount();
      FUndo->Appended.push_back(fetched);
    }
  } else {
    FetchPage(number, Page);
  }
  SetNextFreePageNumber(Page->RightNumber());
  ClearPage(*Page, FKeyPath.FIndexPos);
}

void TIndexTree::AllocateDataPage(TPageRef& Page) {
  const uint8_t slot = FKeyPath.FIndexPos;
  FKeyPath.FIndexPos = TEXT_INDEX_POS;
  try {
    AllocatePage(Page);
  } catch (...) {
    FKeyPath.FIndexPos = slot;
    throw;
  }
  FKeyPath.FIndexPos = slot;
}

void TIndexTree::ReleasePage(TPage& Page) {
  const int32_t head = GetNextFreePageNumber();
  Page.SetRightNumber(head == FTable.PhysicalPagesUsed() + 1 ? 0 : head);
  Page.SetNumberOfKeys(0);
  Page.SetCompressedSize(0);
  Page.SetIsDirty(true);
  SetNextFreePageNumber(Page.Number());
}

// ---- Level stack ----

int32_t TIndexTree::GetLevelKeyCounter() const {
  return FKeyPath.FIndexKeyCounters[FKeyPath.FCurIndexLevel - 1];
}

int32_t TIndexTree::ParentEntryOf(const TPage& Parent, const TPage& Child) const {
  const int32_t entry = GetLevelKeyCounter();
  if (entry < 1 || entry > Parent.NumberOfKeys() ||
      Parent.GetRecordNumber(entry) != Child.Number()) {
    RaiseCorrupt();
  }
  return entry;
}

void TIndexTree::SetLevelKeyCounter(int32_t Value) {
  FKeyPath.FIndexKeyCounters[FKeyPath.FCurIndexLevel - 1] = Value;
}

int32_t TIndexTree::GetLevelParentPage() const {
  return FKeyPath.FParentPages[FKeyPath.FCurIndexLevel - 1];
}

void TIndexTree::SetLevelParentPage(int32_t Value) {
  FKeyPath.FParentPages[FKeyPath.FCurIndexLevel - 1] = Value;
}

void TIndexTree::ClearLevelKeyCounters() { FKeyPath.FIndexKeyCounters.fill(0); }

void TIndexTree::ClearParentPages() { FKeyPath.FParentPages.fill(0); }

void TIndexTree::DescendIndexLevel() {
  if (FKeyPath.FCurIndexLevel >= MAX_INDEX_LEVELS) RaiseCorrupt();
  ++FKeyPath.FCurIndexLevel;
}

void TIndexTree::AscendIndexLevel() {
  if (FKeyPath.FCurIndexLevel > 1) --FKeyPath.FCurIndexLevel;
}

bool TIndexTree::DescendForChange(TPageRef& Page, const uint8_t* Key, bool Inserting,
                                  bool RefuseEqual) {
  // The pages on the way down are only read, and one count moved on each: the change scope
  // holds them without an image and logs the counts. The internal pages passed are counted
  // once the leaf shows that the change goes ahead, so a refused insert changes nothing.
  struct TReading {
    explicit TReading(TUndoLog& Log) : FLog(Log) { FLog.Descending = true; }
    ~TReading() { FLog.Descending = false; }
    TReading(const TReading&) = delete;
    TReading& operator=(const TReading&) = delete;
    TUndoLog& FLog;
  };
  // Only the entries below depth are ever read: left uncleared, as every insert would clear
  // them anew.
  std::array<TPage*, MAX_INDEX_LEVELS> passed;
  int32_t depth = 0;
  // While the slot's inserts land at the end of the tree (keys in ascending order), each page
  // on the right edge is searched from its last entry first: the same entry is found, with
  // one compare for a key above every key.
  bool rightEdge = Inserting && FInsertsAtEnd.test(FKeyPath.FIndexPos);
  {
    TReading reading(*FUndo);
    bool restart = false;
    if (!GetRootPage(Page, restart)) {
      if (restart) RaiseCorrupt();
      return false;
    }
    FKeyPath.FCurIndexLevel = 1;
    ClearLevelKeyCounters();
    ClearParentPages();
    while (true) {
      bool equal = false;
      const int32_t keyCounter = Inserting ? SearchPageForInsert(*Page, Key, equal, rightEdge)
                                           : SearchPageForDelete(*Page, Key, equal);
      rightEdge = rightEdge && keyCounter == Page->NumberOfKeys();
      SetLevelKeyCounter(keyCounter);
      if (Page->IsLeaf()) {
        if (Inserting) {
          FInsertsAtEnd.set(FKeyPath.FIndexPos,
                            keyCounter == Page->NumberOfKeys() && Page->RightNumber() == 0);
        }
        if (Inserting ? RefuseEqual && equal : !equal) return false;
        break;
      }
      passed[static_cast<size_t>(depth++)] = Page.get();
      const int32_t parent = Page->Number();
      int32_t level = FKeyPath.FCurIndexLevel;
      if (!DescendToChild(Page, keyCounter, level)) RaiseCorrupt();
      DescendIndexLevel();
      SetLevelParentPage(parent);
    }
  }
  // The leaf is changed whole by the caller: its image is taken before.
  FUndo->Save(*this, Page->Number(), *Page);
  for (int32_t level = 0; level < depth; ++level) {
    TPage* page = passed[static_cast<size_t>(level)];
    const int32_t keyCounter = FKeyPath.FIndexKeyCounters[static_cast<size_t>(level)];
    FUndo->NoteCount(*page, keyCounter);
    if (Inserting) {
      page->IncLowerKeyCount(keyCounter);
    } else {
      page->DecLowerKeyCount(keyCounter);
    }
  }
  return true;
}

// ---- Bounded walks ----

TLevelWalk::TLevelWalk(TIndexTree& Tree) : FTree(Tree) {
  if (FTree.FWalkDepth++ == 0) FTree.FWalkSteps = 0;
}

TLevelWalk::~TLevelWalk() { --FTree.FWalkDepth; }

void TIndexTree::CountLevelStep() {
  // A level holds fewer pages than the file; more steps mean the siblings form a cycle.
  if (FWalkDepth > 0 && ++FWalkSteps > FTable.PhysicalPagesUsed()) RaiseCorrupt();
}

// ---- All-or-nothing changes ----

TTreeChange::TTreeChange(TIndexTree& Tree) : FTree(Tree) {
  if (FTree.FUndo != nullptr && FTree.FUndo->Active) return;
  if (FTree.FUndo == nullptr) FTree.FUndo = std::make_unique<TIndexTree::TUndoLog>();
  FTree.FUndo->Root = FTree.GetRootPageNumber();
  FTree.FUndo->FreeHead = FTree.FTable.FreePageListHead();
  FTree.FUndo->Active = true;
  FOwner = true;
}

TTreeChange::~TTreeChange() {
  if (!FOwner) return;
  TIndexTree::TUndoLog* log = FTree.FUndo.get();
  TIndexPageStore& table = FTree.FTable;
  if (!FCommitted) {
    const uint8_t slot = FTree.FKeyPath.FIndexPos;
    log->PutBack();
    table.SetRootPageNumber(slot, log->Root);
    table.SetNextFreePageNumber(log->FreeHead);
    // Pages appended by the failed change hold nothing anyone refers to: they join the
    // free list rather than stay lost in the file.
    for (TPage* page : log->Appended) {
      ClearPage(*page, slot);
      const int32_t head = table.GetNextFreePageNumber();
      page->SetRightNumber(head == table.PhysicalPagesUsed() + 1 ? 0 : head);
      table.SetNextFreePageNumber(page->Number());
    }
  }
  for (const auto& saved : log->Pages) table.PutPage(saved.Page);
  for (TPage* page : log->Appended) table.PutPage(page);
  log->Clear();
}

}  // namespace zeltim
