/*
 * Keeps the ownership and limits of one query: it takes over nested queries, lends out the tables
 * it creates, and stores definitions into fixed slots. Teardown follows a set order, because
 * tables refer to one another through joins and the result cursor may belong to a source table.
 * The flag set together with the result cursor decides at closing time whether that cursor is
 * deleted or merely forgotten. Stores outside a slot range raise an engine error that carries the
 * query's table name, while reads outside it answer null.
 */
#include "engine/sql/query/data_query.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/join.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"

namespace zeltim {

// FStopWords starts as an empty list, so StopWords() needs no null test; FFields and
// FTransactionTables start null.
TDataQuery::TDataQuery(TQueryStatement* Owner)
    : FQueryStatement(Owner), FStopWords(std::make_unique<zplat::TStringList>()) {}

TDataQuery::~TDataQuery() {
  FFields.reset();
  FTransactionTables.reset();
  FStopWords.reset();
  // A join drops its filter from its target's cursor, so every table's joins go before any
  // table does; the tables then free their cursors themselves.
  for (const auto& table : FSourceTables) table->FreeJoins();
  FSourceTables.clear();
  FExtraTables.clear();
  FLastSmallestTable.clear();
  FJoinExpressions.clear();
  // The source tables are gone by now, so an in-place FResultTable dangles here; CloseResultTable
  // tests FInPlaceResult before it would touch the cursor.
  CloseResultTable();
  FHiddenResultFields.clear();
  FResultFields.clear();
  FUpdateFields.clear();
  FUpdateValues.clear();
  FCreateFields.clear();
  FCreateIndexes.clear();
  FCreateTextIndex.reset();
  for (auto& slot : FFieldDefinitions) slot.reset();
  for (auto& slot : FIndexDefinitions) slot.reset();
  FOrderByFields.clear();
  FGroupByFields.clear();
  FWhereExpressionTokens.Set(nullptr);
  FHavingExpressionTokens.Set(nullptr);
  FScanExpressionTokens.Set(nullptr);
  FTempScanExpressionTokens.Set(nullptr);
  FSubQueries.clear();
  FMergeQueries.clear();
}

void TDataQuery::AddSubQuery(std::unique_ptr<TQueryContext> NewSubQuery) {
  // Every query a statement hands out is a TDataQuery (TQueryStatement::CreateQuery).
  FSubQueries.emplace_back(static_cast<TDataQuery*>(NewSubQuery.release()));
}

void TDataQuery::AddSubQuery(std::unique_ptr<TDataQuery> NewSubQuery) {
  FSubQueries.push_back(std::move(NewSubQuery));
}

void TDataQuery::AddMergeQuery(std::unique_ptr<TDataQuery> NewMergeQuery) {
  FMergeQueries.push_back(std::move(NewMergeQuery));
}

// The returned pointer stays valid when FExtraTables grows, since reallocation moves the owning
// pointers and not the tables.
TSourceTable* TDataQuery::AddExtraTable(const std::string& TableName) {
  std::unique_ptr<TSourceTable> table = TSourceTable::Create(this);
  table->SetTableName(TableName);
  FExtraTables.push_back(std::move(table));
  return FExtraTables.back().get();
}

// The previous cursor is overwritten, not closed, so a result of the query's own must go through
// CloseResultTable first. A null Value clears the in-place flag whatever InPlace says.
void TDataQuery::SetResultTable(TDataCursor* Value, bool InPlace) {
  FResultTable = Value;
  FInPlaceResult = Value != nullptr && InPlace;
}

// Both references end up null, so a second call does nothing.
void TDataQuery::CloseResultTable() {
  if (FResultTable != nullptr && !FInPlaceResult) {
    // Freed whatever the close answers: the query raises nothing on its way out.
    try {
      FResultTable->CloseCursor(true);
    } catch (...) {
    }
    delete FResultTable;
  }
  // An in-place result is its source table's cursor, which that table frees (perhaps
  // already has): only the reference goes.
  FResultTable = nullptr;
  FInPlaceResult = false;
  if (FResultDataDirectory != nullptr) {
    try {
      FResultDataDirectory->DataSession()->CloseDataDirectory(FResultDataDirectory, false);
    } catch (...) {
    }
    FResultDataDirectory = nullptr;
  }
}

std::string TDataQuery::LimitTableName() const {
  if (!FResultTableName.empty()) return FResultTableName;
  const TSourceTable* master = MasterSourceTable();
  return master != nullptr ? master->TableName() : std::string();
}

// Null means either an index out of range or an empty slot.
TFieldDefinition* TDataQuery::FieldDefinition(int32_t Index) const {
  if (Index < 0 || Index >= MAX_QUERY_FIELDS) return nullptr;
  return FFieldDefinitions[static_cast<size_t>(Index)].get();
}

// An earlier definition in the slot is freed; after an error the slot keeps what it had.
void TDataQuery::SetFieldDefinition(int32_t Index, std::unique_ptr<TFieldDefinition> Definition) {
  if (Index < 0 || Index >= MAX_QUERY_FIELDS) {
    RaiseEngineError(ZELTIM_FLDLIMIT, {.TableName = LimitTableName()});
  }
  FFieldDefinitions[static_cast<size_t>(Index)] = std::move(Definition);
}

// A count may equal the limit although an index may not: 1024 passes here, while
// SetFieldDefinition stops at 1023. Slots are neither filled nor cleared to match.
void TDataQuery::SetFieldCount(int32_t Value) {
  if (Value < 0 || Value > MAX_QUERY_FIELDS) {
    RaiseEngineError(ZELTIM_FLDLIMIT, {.TableName = LimitTableName()});
  }
  FFieldCount = static_cast<uint16_t>(Value);
}

TIndexDefinition* TDataQuery::IndexDefinition(int32_t Slot) const {
  if (Slot < 0 || Slot >= MAX_QUERY_INDEXES) return nullptr;
  return FIndexDefinitions[static_cast<size_t>(Slot)].get();
}

void TDataQuery::SetIndexDefinition(int32_t Slot, std::unique_ptr<TIndexDefinition> Definition) {
  if (Slot < 0 || Slot >= MAX_QUERY_INDEXES) {
    RaiseEngineError(ZELTIM_INDEXLIMIT, {.TableName = LimitTableName()});
  }
  FIndexDefinitions[static_cast<size_t>(Slot)] = std::move(Definition);
}

// The count leaves out the primary index in slot 0: 30 is accepted and means slots 1 to 30, 31 is
// refused.
void TDataQuery::SetIndexCount(int32_t Value) {
  // Slot 31 belongs to the full-text index, so secondary indexes end at 30.
  if (Value < 0 || Value >= TEXT_INDEX_SLOT) {
    RaiseEngineError(ZELTIM_INDEXLIMIT, {.TableName = LimitTableName()});
  }
  FIndexCount = static_cast<uint8_t>(Value);
}

void TDataQuery::SetIndexKeyField(TIndexDefinition& Definition, int32_t Position, uint16_t FieldNum,
                                  bool Descending) const {
  if (Position < 0 || Position >= MAX_KEY_FIELDS) {
    RaiseEngineError(ZELTIM_INDEXLIMIT, {.TableName = LimitTableName()});
  }
  Definition.KeyFields[static_cast<size_t>(Position)] = FieldNum;
  Definition.KeyDescendingFields[static_cast<size_t>(Position)] = Descending;
  // The count only grows: storing position 2 into an empty key makes it 3, with positions 0 and 1
  // still to be filled, and storing position 0 again leaves it at 3.
  if (Position >= Definition.KeyFieldCount) Definition.KeyFieldCount = uint8_t(Position + 1);
}

}  // namespace zeltim
