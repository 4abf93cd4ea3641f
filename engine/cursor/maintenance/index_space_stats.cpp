// The space statistics of one index: its internal pages and leaves counted once each, with
// the bytes their entries leave free or take.
#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_access.h"
#include "engine/cursor/maintenance/index_page_walk.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// The entries of an internal page and of an uncompressed leaf take the key and the pointer,
// an internal one also its lower-key count.
constexpr int32_t INTERNAL_ENTRY_EXTRA = 8;
constexpr int32_t LEAF_ENTRY_EXTRA = 4;

// Visits every page of the slot under the read lock; Visit gets each page with the page
// room and the slot's key size.
template <typename TVisit>
void WalkIndexPages(TDataCursor& Cursor, TDataTable& Table, uint8_t IndexPos, TVisit&& Visit) {
  TReadLockRelease release(Cursor);
  Cursor.ReadLockTable();
  TCursorKeyPath path;
  LoadIndexKeyPath(Table, IndexPos, path);
  TIndexTree tree(path, Table, &Cursor);
  const int32_t room = Table.IndexPageBufferSize();
  const int32_t keySize = path.FKeySize;
  TIndexPageWalk(tree).Walk([&](const TPage& Page) { Visit(Page, room, keySize); }, nullptr);
}

}  // namespace

void TDataCursor::GetIndexFreeSpaceStats(uint8_t IndexPosToCheck, int32_t& InternalCount,
                                         int32_t& InternalSpace, int32_t& ExternalCount,
                                         int32_t& ExternalSpace) {
  InternalCount = InternalSpace = ExternalCount = ExternalSpace = 0;
  if (!FIsOpen) return;
  WalkIndexPages(*this, *FDataTable, IndexPosToCheck,
                 [&](const TPage& Page, int32_t Room, int32_t KeySize) {
                   const int32_t keys = Page.NumberOfKeys();
                   if (!Page.IsLeaf()) {
                     ++InternalCount;
                     InternalSpace += Room - keys * (KeySize + INTERNAL_ENTRY_EXTRA);
                   } else {
                     ++ExternalCount;
                     // A compressed leaf past its uncompressed capacity is measured by its
                     // packed size.
                     ExternalSpace += Page.IsCompressedLeaf() && keys > Page.MaximumKeys()
                                          ? Room - Page.CompressedSize()
                                          : Room - keys * (KeySize + LEAF_ENTRY_EXTRA);
                   }
                 });
}

void TDataCursor::GetIndexSpaceStats(uint8_t IndexPosToCheck, int32_t& InternalCount,
                                     int32_t& InternalSpace, int32_t& ExternalCount,
                                     int32_t& ExternalSpace, int32_t& KeyCount) {
  InternalCount = InternalSpace = ExternalCount = ExternalSpace = KeyCount = 0;
  if (!FIsOpen) return;
  WalkIndexPages(*this, *FDataTable, IndexPosToCheck,
                 [&](const TPage& Page, int32_t /*Room*/, int32_t KeySize) {
                   const int32_t keys = Page.NumberOfKeys();
                   if (!Page.IsLeaf()) {
                     ++InternalCount;
                     InternalSpace += keys * (KeySize + INTERNAL_ENTRY_EXTRA);
                   } else {
                     ++ExternalCount;
                     ExternalSpace += Page.IsCompressedLeaf() ? Page.CompressedSize()
                                                              : keys * (KeySize + LEAF_ENTRY_EXTRA);
                     KeyCount += keys;
                   }
                 });
}

}  // namespace zeltim
