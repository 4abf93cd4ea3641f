// Access to any index slot of an open table apart from the cursor's current index: the key
// path of a slot, for a B-tree walk that leaves the cursor's own position alone, and a record
// of the table's cache held for the length of a block.
#pragma once

#include <cstdint>

#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

// Copies the slot's definition, with the table's definitions of its key fields, into Path;
// physical order (or a slot without a definition) clears it.
void LoadIndexKeyPath(TDataTable& Table, uint8_t IndexPos, TCursorKeyPath& Path);

// A record of the table's cache, given back when the holder lets go.
class TRecordRef {
 public:
  explicit TRecordRef(TDataTable& Table) : FTable(Table) {}
  ~TRecordRef() {
    if (FRecord != nullptr) FTable.PutRecord(FRecord);
  }
  TRecordRef(const TRecordRef&) = delete;
  TRecordRef& operator=(const TRecordRef&) = delete;
  TRecord*& get() { return FRecord; }
  TRecord* operator->() const { return FRecord; }

 private:
  TDataTable& FTable;
  TRecord* FRecord = nullptr;
};

}  // namespace zeltim
