// Preparing the definition and maintenance statements: the directory and closed cursor of the
// statement's table (result_directory.cpp), CREATE TABLE's field and index definitions from
// its items, and CREATE INDEX's definition from the table's own fields.
#include <algorithm>
#include <memory>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/exec/definition_items.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

void TDataQuery::PrepareDefinitionKind() {
  switch (FQueryType) {
    case qtCreateTable:
      PrepareCreateTable();
      break;
    case qtCreateIndex:
      PrepareCreateIndex();
      break;
    case qtAlterTable:
      PrepareAlterTable();
      break;
    default:
      PrepareResultDirectory();
      break;
  }
}

void TDataQuery::ClearDefinitions() {
  for (auto& slot : FFieldDefinitions) slot.reset();
  for (auto& slot : FIndexDefinitions) slot.reset();
  FFieldCount = 0;
  FIndexCount = 0;
}

void TDataQuery::PrepareCreateTable() {
  ClearDefinitions();
  PrepareResultDirectory();
  // The counts are checked before anything is stored past the slots.
  SetFieldCount(static_cast<int32_t>(
      std::min<size_t>(FCreateFields.size(), static_cast<size_t>(MAX_QUERY_FIELDS) + 1)));
  std::vector<const TFieldDefinition*> fields;
  for (size_t i = 0; i < FCreateFields.size(); ++i) {
    auto field = std::make_unique<TFieldDefinition>(
        MakeFieldDefinition(*FCreateFields[i], static_cast<uint16_t>(i + 1)));
    fields.push_back(field.get());
    SetFieldDefinition(static_cast<int32_t>(i), std::move(field));
  }

  TExpressionVerifier& verifier = FQueryStatement->ExpressionVerifier();
  if (FCreateIndexes.empty()) {
    SetIndexDefinition(0, std::make_unique<TIndexDefinition>(MakeAutoPrimaryIndex()));
  } else {
    // A PRIMARY KEY item is the primary index wherever it was written; the others fill the
    // secondary slots in order. Without one the first item is the primary index.
    const TCreateIndex* primary = nullptr;
    for (const auto& item : FCreateIndexes) {
      if (!item->PrimaryKey()) continue;
      if (primary != nullptr) {
        RaiseEngineError(ZELTIM_PRIMARYKEYREDEFINE, {.TableName = LimitTableName()});
      }
      primary = item.get();
    }
    if (primary == nullptr) primary = FCreateIndexes.front().get();
    SetIndexCount(
        static_cast<int32_t>(std::min<size_t>(FCreateIndexes.size() - 1, TEXT_INDEX_SLOT)));
    SetIndexDefinition(0, std::make_unique<TIndexDefinition>(
                              MakeIndexDefinition(*this, verifier, *primary, fields)));
    int32_t slot = 0;
    for (const auto& item : FCreateIndexes) {
      if (item.get() == primary) continue;
      ++slot;
      SetIndexDefinition(slot, std::make_unique<TIndexDefinition>(
                                   MakeIndexDefinition(*this, verifier, *item, fields)));
    }
  }
  SetIndexDefinition(TEXT_INDEX_SLOT,
                     std::make_unique<TIndexDefinition>(
                         FCreateTextIndex != nullptr
                             ? MakeTextIndexDefinition(*this, verifier, *FCreateTextIndex, fields)
                             : TIndexDefinition{}));
}

void TDataQuery::PrepareCreateIndex() {
  ClearDefinitions();
  PrepareResultDirectory();
  TDataCursor& cursor = *FResultTable;
  // The table's definitions are only read: a shared opening lets the statement pass while
  // others hold the table.
  cursor.SetExclusive(false);
  cursor.SetSystemOpen(true);
  cursor.SetTemporary(false);
  cursor.SetResultSet(false);
  cursor.OpenCursor(false);
  TStatementCursorCloser closer(&cursor);
  std::vector<const TFieldDefinition*> fields;
  for (uint16_t position = 1; position <= cursor.FieldCount(); ++position) {
    if (const TFieldDefinition* field = cursor.GetPhysicalFieldDefinitionByPos(position)) {
      fields.push_back(field);
    }
  }
  if (FCreateIndexes.empty()) ExecuteError("CREATE INDEX without an index definition");
  SetIndexDefinition(FIndexCount, std::make_unique<TIndexDefinition>(MakeIndexDefinition(
                                      *this, FQueryStatement->ExpressionVerifier(),
                                      *FCreateIndexes.front(), fields)));
  closer.Close();
}

}  // namespace zeltim
