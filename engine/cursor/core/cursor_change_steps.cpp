// The steps every record change shares: the triggers and the error callback around it, and
// the key upkeep of every index slot, which refuses a key a unique index holds already.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_access.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/planted_faults.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/fixed_data_size.h"
#include "platform/rtl/exceptions.h"

namespace zeltim {

namespace {

constexpr uint8_t OPTIMISTIC_LOCK_PROTOCOL = 1;
constexpr uint8_t RESPONSE_ABORT = 1;
constexpr uint8_t RESPONSE_RETRY = 2;

// The cursor's page for the slot trees' positions, made when first needed (or again when the
// table's index file is no longer the one it was made for).
TPage* SlotTreePage(TDataTable& Table, std::unique_ptr<TPage>& Page) {
  if (Page == nullptr || Page->BufferedFile() != &Table.IndexFile()) {
    Page = Table.CreatePage(NO_INDEX_POS);
  }
  return Page.get();
}

// Clears what a walk leaves in a slot's key path: its position and level. A slot's walks set
// no range or filter. The level stack of an insert or delete is left: every change on a slot
// clears it at the start of its descent, and one that finds no root uses none.
void ClearSlotWalkState(TCursorKeyPath& Path) {
  Path.FCurKeyCounter = 0;
  Path.FSequenceNumber = 0;
  Path.FBOF = false;
  Path.FEOF = false;
  Path.FCurRecordNumber = 0;
  Path.FCurIndexLevel = 0;
}

// One index slot's definition and, when the slot has keys, its tree apart from the cursor's
// own position. The trees of a change are used one after the other, so they share one key
// path, one tree and one page of the cursor's, taken over from change to change: made per
// slot, each would cost allocations and some ten kilobytes cleared.
struct TSlotTree {
  TSlotTree(TDataCursor& Cursor, uint8_t Slot, std::unique_ptr<TCursorKeyPath>& SharedPath,
            std::unique_ptr<TIndexTree>& SharedTree, std::unique_ptr<TPage>& Page) {
    TDataTable& table = *Cursor.DataTable();
    if (SharedPath == nullptr) SharedPath = std::make_unique<TCursorKeyPath>();
    Path = SharedPath.get();
    LoadIndexKeyPath(table, Slot, *Path);
    ClearSlotWalkState(*Path);
    if (!HasKeys()) return;
    Path->FCurrentPage = SlotTreePage(table, Page);
    if (SharedTree == nullptr || &SharedTree->Table() != static_cast<TIndexPageStore*>(&table)) {
      SharedTree = std::make_unique<TIndexTree>(*Path, table, &Cursor);
    }
    Tree = SharedTree.get();
  }
  bool HasKeys() const { return Path->FKeySize > 0 && Path->FKeyFieldCount > 0; }
  // Every byte of the key is written, so the buffers of a change need no clearing (some four
  // kilobytes each) beforehand.
  const uint8_t* KeyOf(const uint8_t* Record, TKeyBuffer& Key) const {
    BuildRecordKey(*Path, Record, Key.data());
    return Key.data();
  }
  bool SameKey(const TKeyBuffer& A, const TKeyBuffer& B) const {
    return std::memcmp(A.data(), B.data(), Path->FKeySize) == 0;
  }
  TCursorKeyPath* Path = nullptr;
  TIndexTree* Tree = nullptr;
};

// Whether the slot's key may differ between two images of one record. A key is built from the
// flag and value bytes of its fields alone (and the record ID for a non-unique index): when
// none of those bytes differ, neither do the keys, and the slot's definition need not be
// loaded nor either key built, as a change of other fields would otherwise pay on every row.
// The bytes compared cover at least every byte the key reads.
bool KeyBytesDiffer(TDataTable& Table, uint8_t Slot, const uint8_t* A, const uint8_t* B) {
  const TIndexDefinition* definition = Table.GetIndexDefinition(Slot);
  if (definition == nullptr) return false;
  if (!definition->KeyUnique && GetRecordID(A) != GetRecordID(B)) return true;
  const size_t recordSize = Table.RecordSize();
  const uint8_t fields = std::min<uint8_t>(definition->KeyFieldCount, MAX_KEY_FIELDS);
  for (uint8_t i = 0; i < fields && definition->KeyFields[i] != 0; ++i) {
    const TFieldDefinition* field = Table.GetFieldDefinitionByNumber(definition->KeyFields[i]);
    if (field == nullptr || field->Offset >= recordSize) return true;
    const size_t value = std::max(field->DataSize, FixedDataSize(field->DataType));
    const size_t bytes =
        std::min((IsPseudoField(*field) ? 0 : 1) + value, recordSize - field->Offset);
    if (std::memcmp(A + field->Offset, B + field->Offset, bytes) != 0) return true;
  }
  return false;
}

// 9729 for a key the slot's unique index holds already.
[[noreturn]] void RaiseKeyViolation(const TDataCursor& Cursor, const TSlotTree& Index) {
  GetDataEngine()->RaiseError(
      ZELTIM_KEYVIOL,
      {.DatabaseName = Cursor.ProperDataDirectoryName(),
       .TableName = Cursor.ProperTableName(),
       .IndexName = Index.Path->FIndexPos == PRIMARY_INDEX_POS ? std::string("Primary")
                                                               : Index.Path->FIndexName});
}

}  // namespace

bool TDataCursor::OptimisticLocking() const {
  return DataSession()->LockProtocol() == OPTIMISTIC_LOCK_PROTOCOL;
}

int32_t TDataCursor::CurrentRecordNumber() const {
  return FBOF && FEOF ? 0 : FCurrentRecord->Number();
}

void TDataCursor::EmptyRecord(TRecord& Record) {
  std::fill_n(Record.Buffer(), Record.BufferSize(), uint8_t{0});
  Record.SetNumber(0);
}

void TDataCursor::CopyToStored(const uint8_t* Source, uint8_t* Stored) const {
  std::memcpy(Stored, Source, FDataTable->RecordSize());
}

void TDataCursor::SetCurrentFromStored(const uint8_t* Stored, int32_t RecordNumber) {
  std::memcpy(FCurrentRecord->Buffer(), Stored, FDataTable->RecordSize());
  FCurrentRecord->SetNumber(RecordNumber);
  if (IsPhysicalNavigation()) FCurRecordNumber = RecordNumber;
  if (FHasExpressionFields) CalculateExpressionFields(FCurrentRecord->Buffer());
}

void TDataCursor::RunTrigger(uint8_t TriggerType, int32_t RecordNumber, uint8_t* RecordBuffer,
                             uint8_t* OldRecordBuffer) {
  if (FSuppressTriggers) return;
  GetDataEngine()->Trigger(TriggerType, DataSession(), FDataDirectory, this, RecordNumber,
                           RecordBuffer, OldRecordBuffer);
}

void TDataCursor::RunRecordChange(uint8_t ErrorType, int32_t RecordNumber, uint8_t* RecordBuffer,
                                  TCallableRef<void()> Before,
                                  TCallableRef<void(bool& Stored)> Change,
                                  TCallableRef<void()> After) {
  // Only the platform's exceptions are offered; the callback's answer decides. Every lock
  // of the failed attempt is released by then.
  auto retry = [&](const zplat::Exception& E) {
    if (FSuppressTriggers) return false;
    uint8_t response = 0;
    GetDataEngine()->Error(ErrorType, DataSession(), FDataDirectory, this, RecordNumber,
                           RecordBuffer, E, response);
    if (response == RESPONSE_ABORT) throw zplat::EAbort();
    return response == RESPONSE_RETRY;
  };
  bool stored = false;
  while (!stored) {
    Before();
    try {
      Change(stored);
      break;
    } catch (const zplat::Exception& E) {
      if (!retry(E)) throw;
    }
  }
  // The change stands: running again repeats only the after-trigger.
  while (true) {
    try {
      After();
      return;
    } catch (const zplat::Exception& E) {
      if (!retry(E)) throw;
    }
  }
}

void TDataCursor::InsertRecordKeys(const uint8_t* Record, int32_t RecordNumber, bool CheckUnique) {
  const uint8_t count = FDataTable->IndexCount();
  TKeyBuffer key;
  // When that fault is planted, one append in a thousand over the table (by record ID, from
  // the fiftieth on) leaves out its key of the last index.
  const bool leaveOut =
      FaultPlanted(TPlantedFault::IndexKeyLeftOut) && GetRecordID(Record) % 1000 == 50;
  for (uint16_t slot = 0; slot <= count; ++slot) {
    TSlotTree index(*this, static_cast<uint8_t>(slot), FSlotTreePath, FSlotTree, FSlotTreePage);
    if (!index.HasKeys() || (leaveOut && slot == count)) continue;
    index.KeyOf(Record, key);
    if (CheckUnique && index.Path->FKeyUnique) {
      if (!index.Tree->InsertNewIndexKey(key.data(), RecordNumber)) RaiseKeyViolation(*this, index);
    } else {
      index.Tree->InsertIndexKey(key.data(), RecordNumber);
    }
  }
}

bool TDataCursor::ReplaceRecordKeys(const uint8_t* NewRecord, const uint8_t* OldRecord,
                                    int32_t RecordNumber, bool CheckUnique) {
  const uint8_t count = FDataTable->IndexCount();
  TKeyBuffer key;
  TKeyBuffer old;
  bool changed = false;
  for (uint16_t slot = 0; slot <= count; ++slot) {
    if (!KeyBytesDiffer(*FDataTable, static_cast<uint8_t>(slot), NewRecord, OldRecord)) continue;
    TSlotTree index(*this, static_cast<uint8_t>(slot), FSlotTreePath, FSlotTree, FSlotTreePage);
    if (!index.HasKeys()) continue;
    index.KeyOf(NewRecord, key);
    index.KeyOf(OldRecord, old);
    if (index.SameKey(key, old)) continue;
    if (!index.Tree->ReplaceIndexKey(old.data(), key.data(), RecordNumber,
                                     CheckUnique && index.Path->FKeyUnique)) {
      RaiseKeyViolation(*this, index);
    }
    changed = true;
  }
  return changed;
}

void TDataCursor::DeleteRecordKeys(const uint8_t* Record) {
  const uint8_t count = FDataTable->IndexCount();
  TKeyBuffer key;
  for (uint16_t slot = 0; slot <= count; ++slot) {
    TSlotTree index(*this, static_cast<uint8_t>(slot), FSlotTreePath, FSlotTree, FSlotTreePage);
    if (!index.HasKeys()) continue;
    index.Tree->DeleteIndexKey(index.KeyOf(Record, key));
  }
}

}  // namespace zeltim
