// The bounded depth-first walk over one index's pages.
#include "engine/cursor/maintenance/index_page_walk.h"

#include <vector>

#include "engine/storage/btree/btree_index.h"
#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/index/index_page.h"

namespace zeltim {

void TIndexPageWalk::Walk(const TBefore& Before, const TAfter& After) {
  FSeen.clear();
  const int32_t root = FTree.GetRootPageNumber();
  if (root != 0) Visit(root, 1, Before, After);
}

void TIndexPageWalk::Visit(int32_t PageNum, int32_t Level, const TBefore& Before,
                           const TAfter& After) {
  if (Level > MAX_INDEX_LEVELS || !FSeen.insert(PageNum).second) FTree.RaiseCorrupt();
  std::vector<int32_t> children;
  {
    TPageRef page(FTree);
    if (Level == 1) {
      bool restart = false;
      if (!FTree.GetRootPage(page, restart)) FTree.RaiseCorrupt();
    } else {
      if (!FTree.GetPage(PageNum, page)) FTree.RaiseCorrupt();
      const uint8_t type = page->PageType();
      if (type != PAGE_INTERNAL && type != PAGE_LEAF) FTree.RaiseCorrupt();
    }
    if (Before) Before(*page);
    if (!page->IsLeaf()) {
      for (int32_t entry = 1; entry <= page->NumberOfKeys(); ++entry) {
        children.push_back(page->GetRecordNumber(entry));
      }
    }
  }
  // The page is given back before descending, so that a deep tree never holds more than one
  // page of the cache at a time.
  for (const int32_t child : children) Visit(child, Level + 1, Before, After);
  if (After) After(PageNum);
}

}  // namespace zeltim
