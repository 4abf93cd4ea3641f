// Consistency checks of the B-tree for the table repair: one key's path from the root, and a
// whole subtree with its keys, links and counts.
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/btree/index_page_store.h"

namespace zeltim {

bool TIndexTree::VerifyKeyEntry(const uint8_t* Key, int32_t RecordNumber) {
  TPageRef page(*this);
  bool restart = false;
  if (!GetRootPage(page, restart)) return false;
  int32_t level = 1;
  int32_t keyCounter = 0;
  while (true) {
    const bool found = SearchPage(*page, Key, FKeyPath.FKeySize, keyCounter);
    if (page->IsLeaf()) return found && page->GetRecordNumber(keyCounter) == RecordNumber;
    TPageRef child(*this);
    if (++level > MAX_INDEX_LEVELS || !GetPage(page->GetRecordNumber(keyCounter), child)) {
      return false;
    }
    if (child->NumberOfKeys() == 0 || Compare(page->GetKey(keyCounter), child->GetKey(1)) != 0) {
      return false;
    }
    page.swap(child);
  }
}

bool TIndexTree::VerifyIndexSubtree(int32_t PageNum, const uint8_t* ParentKey,
                                    int32_t ExpectedCount) {
  int32_t pagesSeen = 0;
  return VerifySubtree(PageNum, ParentKey, ExpectedCount, 1, pagesSeen);
}

bool TIndexTree::VerifySubtree(int32_t PageNum, const uint8_t* ParentKey, int32_t ExpectedCount,
                               int32_t Level, int32_t& PagesSeen) {
  // A sound tree visits each page once and has at most 64 levels; anything more is a page
  // reached twice, through a cycle or a shared child.
  if (Level > MAX_INDEX_LEVELS || ++PagesSeen > FTable.PhysicalPagesUsed()) return false;
  if (PageNum < 1 || PageNum > FTable.PhysicalPagesUsed()) return false;
  TPageRef page(*this);
  if (!GetPage(PageNum, page)) return false;
  const int32_t keys = page->NumberOfKeys();
  if (keys == 0) return false;
  const uint8_t type = page->PageType();
  const bool root = Level == 1;
  if (root != (type == PAGE_ROOT || type == PAGE_ROOT_LEAF) || type > PAGE_ROOT_LEAF) return false;
  if (ParentKey != nullptr && Compare(ParentKey, page->GetKey(1)) != 0) return false;
  for (int32_t k = 2; k <= keys; ++k) {
    if (Compare(page->GetKey(k - 1), page->GetKey(k)) >= 0) return false;
  }

  int64_t count = 0;
  if (page->IsLeaf()) {
    const int32_t records = FTable.PhysicalRecordsUsed();
    for (int32_t k = 1; k <= keys; ++k) {
      const int32_t record = page->GetRecordNumber(k);
      if (record < 1 || record > records) return false;
    }
    count = keys;
  } else {
    for (int32_t k = 1; k <= keys; ++k) {
      const int32_t lower = page->GetLowerKeyCount(k);
      if (!VerifySubtree(page->GetRecordNumber(k), page->GetKey(k),
                         page->NoKeyStatistics() ? -1 : lower, Level + 1, PagesSeen)) {
        return false;
      }
      count += lower;
    }
  }
  return page->NoKeyStatistics() || ExpectedCount < 0 || count == ExpectedCount;
}

}  // namespace zeltim
