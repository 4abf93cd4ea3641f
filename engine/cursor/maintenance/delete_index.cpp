// Dropping indexes of an open table: one by name, one by slot, or all of them, their pages
// returned to the index file's free list; dropping the user primary index brings back the
// automatic index on the record ID, rebuilt from the live records. A drop by name or of all
// keeps a copy of the index file beside the table until the new one is on the disk, so that a
// process killed on the way leaves the old index file to be put back.
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_access.h"
#include "engine/cursor/maintenance/index_page_walk.h"
#include "engine/cursor/maintenance/pending_index_copy.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/date_part_text.h"
#include "platform/win/locale_text.h"

namespace zeltim {

void TDataCursor::DeleteIndex(const std::string& DeleteIndexName) {
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  if (!FIsOpen) RaiseCursorError(ZELTIM_OSENOENT);
  const std::string_view wanted = TrimText(DeleteIndexName);
  const uint8_t count = FDataTable->IndexCount();
  for (uint8_t slot = PRIMARY_INDEX_POS; slot <= count; ++slot) {
    const TIndexDefinition* definition = FDataTable->GetIndexDefinition(slot);
    if (definition != nullptr &&
        zplat::CompareNoCase(TrimText(definition->IndexName), wanted) == 0) {
      ClearRange();
      ChangeIndexesWithCopy(*this, false, [&] {
        DeleteIndexByPos(slot, true, true);
        return true;
      });
      StartAfterIndexChange(PRIMARY_INDEX_POS);
      return;
    }
  }
  GetDataEngine()->RaiseError(ZELTIM_INVALIDINDEXNAME, {.DatabaseName = ProperDataDirectoryName(),
                                                        .TableName = ProperTableName(),
                                                        .IndexName = DeleteIndexName});
}

void TDataCursor::DeleteAllIndexes() {
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  if (!FIsOpen) RaiseCursorError(ZELTIM_OSENOENT);
  ClearRange();
  ChangeIndexesWithCopy(*this, false, [&] {
    for (int32_t slot = FDataTable->IndexCount(); slot >= PRIMARY_INDEX_POS; --slot) {
      DeleteIndexByPos(static_cast<uint8_t>(slot), true, true);
    }
    return true;
  });
  StartAfterIndexChange(PRIMARY_INDEX_POS);
}

void TDataCursor::DeleteIndexByPos(uint8_t CurIndexPos, bool AddPrimaryIfNeeded,
                                   bool AdjustIndexDefinitions) {
  const bool userPrimary = CurIndexPos == PRIMARY_INDEX_POS && !FDataTable->AutoPrimaryIndex();
  if (CurIndexPos != PRIMARY_INDEX_POS || userPrimary) ReleaseIndexPages(CurIndexPos);
  FDataTable->DeleteIndex(CurIndexPos, AdjustIndexDefinitions);
  if (userPrimary && AddPrimaryIfNeeded) RebuildAutoPrimaryIndex();
  // The cursor's copy of a definition that moved or went is taken again.
  if (FIndexPos != PHYSICAL_INDEX_POS && FIndexPos >= CurIndexPos) LoadKeyDefinition();
}

void TDataCursor::ReleaseIndexPages(uint8_t IndexPos) {
  TCursorKeyPath path;
  LoadIndexKeyPath(*FDataTable, IndexPos, path);
  TIndexTree tree(path, *FDataTable, this);
  // Every page is found first, so that a damaged tree raises before any page is released
  // (and none is released twice); children go before their parents.
  std::vector<int32_t> pages;
  TIndexPageWalk(tree).Walk(nullptr, [&pages](int32_t PageNum) { pages.push_back(PageNum); });
  for (const int32_t number : pages) {
    TPageRef page(tree);
    if (!tree.GetPage(number, page)) tree.RaiseCorrupt();
    tree.ReleasePage(*page);
  }
}

void TDataCursor::StartAfterIndexChange(uint8_t Slot) {
  ClearRange();
  FIndexPos = Slot;
  LoadKeyDefinition();
  // Filters that are on stay on: their graded index nodes are answered anew.
  UpdateFiltersInEffect();
  RefreshRangeAndFilters();
  SetToBegin();
}

}  // namespace zeltim
