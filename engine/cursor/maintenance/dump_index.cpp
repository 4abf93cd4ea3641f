// The text dump of one index's pages for diagnosis: each page's heading, counts and keys,
// root first and each page's children after its own keys.
#include <cstring>
#include <string>

#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_access.h"
#include "engine/cursor/maintenance/index_page_walk.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

const char* PageHeading(uint8_t PageType) {
  switch (PageType) {
    case PAGE_ROOT:
      return "\r\n\r\nRoot Page # ";
    case PAGE_INTERNAL:
      return "\r\n\r\nInternal Page # ";
    case PAGE_LEAF:
      return "\r\n\r\nExternal Page # ";
    default:
      return "\r\n\r\nRoot/External Page # ";
  }
}

void AppendPage(const TPage& Page, std::string& Text) {
  const std::string rule(30, '=');
  Text += PageHeading(Page.PageType());
  Text += std::to_string(Page.Number());
  Text += "\r\n" + rule;
  Text += "\r\nKey Count: " + std::to_string(Page.NumberOfKeys());
  Text += "\r\nTotal Page Size: " + std::to_string(Page.CompressedSize());
  Text += "\r\n" + rule + "\r\n";
  for (int32_t entry = 1; entry <= Page.NumberOfKeys(); ++entry) {
    const auto* key = reinterpret_cast<const char*>(Page.GetKey(entry));
    Text.append(key, strnlen(key, Page.KeySize()));
    Text += "\r\n\r\nRow/Page Pointer: " + std::to_string(Page.GetRecordNumber(entry));
    Text += "\r\n\r\n";
  }
}

}  // namespace

std::string TDataCursor::DumpIndex(uint8_t IndexPosToDump) {
  std::string text;
  if (!FIsOpen) return text;
  try {
    TReadLockRelease release(*this);
    ReadLockTable();
    TCursorKeyPath path;
    LoadIndexKeyPath(*FDataTable, IndexPosToDump, path);
    TIndexTree tree(path, *FDataTable, this);
    TIndexPageWalk(tree).Walk([&text](const TPage& Page) { AppendPage(Page, text); }, nullptr);
  } catch (...) {
    // A dump is a diagnosis: what could be read is the answer.
  }
  return text;
}

}  // namespace zeltim
