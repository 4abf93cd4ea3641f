// The cursor's current index: choosing a slot and copying its definition into the key path,
// the range's sequence numbers under it, and the automatic primary index restored and
// rebuilt when the table's index file had to be made afresh.
#include <algorithm>
#include <exception>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_access.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// The full-text slot of a table without a full-text index.
TIndexDefinition EmptyTextIndexDefinition() {
  TIndexDefinition definition;
  definition.IndexName = TEXT_INDEX_NAME;
  definition.KeySize = TEXT_INDEX_KEY_SIZE;
  definition.KeyCompressionType = KEY_COMPRESSION_BOTH;
  definition.NoKeyStatistics = true;
  return definition;
}

}  // namespace

void LoadIndexKeyPath(TDataTable& Table, uint8_t IndexPos, TCursorKeyPath& Path) {
  Path.FIndexPos = IndexPos;
  Path.FLocaleID = Table.LocaleID();
  Path.FKeyFieldDefinitions.fill(nullptr);
  const TIndexDefinition* definition =
      IndexPos == PHYSICAL_INDEX_POS ? nullptr : Table.GetIndexDefinition(IndexPos);
  if (definition == nullptr) {
    Path.FIndexName.clear();
    Path.FKeySize = 0;
    Path.FKeyUnique = false;
    Path.FKeyFieldCount = 0;
    Path.FKeyFields.fill(0);
    Path.FKeyDescendingFields.fill(false);
    Path.FKeyDescending = false;
    Path.FKeyCaseInsensitive = false;
    Path.FKeyCompressionType = KEY_COMPRESSION_NONE;
    Path.FNoKeyStatistics = false;
    return;
  }
  Path.FIndexName = definition->IndexName;
  Path.FKeySize = definition->KeySize;
  Path.FKeyUnique = definition->KeyUnique;
  Path.FKeyFieldCount = std::min<uint8_t>(definition->KeyFieldCount, MAX_KEY_FIELDS);
  Path.FKeyFields = definition->KeyFields;
  Path.FKeyDescendingFields = definition->KeyDescendingFields;
  Path.FKeyDescending = definition->KeyDescending;
  Path.FKeyCaseInsensitive = definition->KeyCaseInsensitive;
  Path.FKeyCompressionType = definition->KeyCompressionType;
  Path.FNoKeyStatistics = definition->NoKeyStatistics;
  for (uint8_t i = 0; i < Path.FKeyFieldCount && Path.FKeyFields[i] != 0; ++i) {
    Path.FKeyFieldDefinitions[i] = Table.GetFieldDefinitionByNumber(Path.FKeyFields[i]);
  }
}

void TDataCursor::SelectIndexPos(uint8_t CurIndexPos) {
  if (CurIndexPos == FIndexPos) return;
  FIndexPos = CurIndexPos;
  LoadKeyDefinition();
  if (CurIndexPos == PHYSICAL_INDEX_POS) FFiltersInEffect = true;
}

void TDataCursor::LoadKeyDefinition() {
  LoadIndexKeyPath(*FDataTable, FIndexPos, *this);
  if (FCurrentPage != nullptr) FCurrentPage->Initialize(FIndexPos);
}

void TDataCursor::CalcRangeSequenceNumbers() {
  if (!FIsOpen) return;
  TIndexTree tree(*this, *FDataTable, this);
  tree.CalcRangeSequenceNumbers();
}

void TDataCursor::RefreshRangeAndFilters() {
  CalcRangeSequenceNumbers();
  try {
    if (FFiltersInEffect) UpdateAllFilterBitmaps();
  } catch (...) {
    // The filter that failed was left without records: combined again, nothing that was
    // not tested shows until the next refresh.
    try {
      FFilterKeys.clear();
      CombineFilterBitmaps();
    } catch (...) {
      // The evaluation's own failure is the one to report.
    }
    throw;
  }
  CombineFilterBitmaps();
  BuildFilterKeys();
}

bool TDataCursor::IndexFileIsFresh() {
  // A table keeps reporting its missing index file until it closes; once anything was built
  // in the new file (keys, indexes, a full-text index), resetting it would destroy that.
  const TIndexDefinition* text = FDataTable->GetIndexDefinition(TEXT_INDEX_POS);
  return FDataTable->PhysicalPagesUsed() == 0 && FDataTable->IndexCount() == 0 &&
         FDataTable->AutoPrimaryIndex() && (text == nullptr || text->KeyFieldCount == 0);
}

void TDataCursor::RebuildAutoPrimaryIndex() {
  TCursorKeyPath path;
  LoadIndexKeyPath(*FDataTable, PRIMARY_INDEX_POS, path);
  TIndexTree tree(path, *FDataTable, this);
  TKeyBuffer key{};
  FDataTable->SetRecordCount(0);
  const int32_t used = FDataTable->PhysicalRecordsUsed();
  for (int32_t number = 1; number <= used; ++number) {
    TRecordRef record(*FDataTable);
    // The callers hold the table alone; a reported change means a damaged table.
    if (!FDataTable->GetRecord(nullptr, number, false, READ_AHEAD_NONE, record.get())) {
      RaiseCursorError(ZELTIM_INDEXCORRUPT);
    }
    if (record->Status() == RECORD_FREE) continue;
    FDataTable->IncRecordCount();
    BuildRecordKey(path, record->Buffer(), key.data());
    tree.InsertIndexKey(key.data(), number);
  }
}

void TDataCursor::ResetIndexDefinitions() {
  WriteLockTable();
  // The buffers are written (index header forced) and the lock given back on every way out.
  auto finish = [this] {
    std::exception_ptr failure;
    try {
      FlushBuffers(false, false, false, true, false);
    } catch (...) {
      failure = std::current_exception();
    }
    try {
      WriteUnlockTable();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
  };
  try {
    const TIndexDefinition autoPrimary = MakeAutoPrimaryIndex();
    FDataTable->SetIndexDefinition(PRIMARY_INDEX_POS, &autoPrimary);
    RebuildAutoPrimaryIndex();
    const TIndexDefinition text = EmptyTextIndexDefinition();
    FDataTable->SetIndexDefinition(TEXT_INDEX_POS, &text);
  } catch (...) {
    try {
      finish();
    } catch (...) {
      // The rebuild's own failure is the one to report.
    }
    throw;
  }
  finish();
}

}  // namespace zeltim
