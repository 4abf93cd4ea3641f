// Executing CREATE TABLE, CREATE INDEX and ALTER TABLE with the definitions their preparation
// made, the dispatch of every definition and maintenance kind to its executor, the cursor
// flags they start with, and the relays of the cursor's callbacks to the statement's.
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/exec/definition_items.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_directory.h"

namespace zeltim {

bool TDataQuery::ExecuteDefinition() {
  // A statement executed again reports its own rows, not those of the run before.
  FRowsAffected = 0;
  switch (FQueryType) {
    case qtCreateTable:
      ExecuteCreateTable();
      break;
    case qtCreateIndex:
      ExecuteCreateIndex();
      break;
    case qtAlterTable:
      ExecuteAlterTable();
      break;
    case qtEmptyTable:
      ExecuteEmptyTable();
      break;
    case qtOptimizeTable:
      ExecuteOptimizeTable();
      break;
    case qtExportTable:
    case qtImportTable:
      ExecuteTransferTable();
      break;
    case qtVerifyTable:
    case qtRepairTable:
      ExecuteRepairTable();
      break;
    case qtUpgradeTable:
      ExecuteUpgradeTable();
      break;
    case qtDropTable:
      ExecuteDropTable();
      break;
    case qtRenameTable:
      ExecuteRenameTable();
      break;
    case qtDropIndex:
      ExecuteDropIndex();
      break;
    default:
      break;
  }
  return true;
}

void TDataQuery::SetResultTableFlags(bool Exclusive) {
  FResultTable->SetExclusive(Exclusive);
  FResultTable->SetTemporary(false);
  FResultTable->SetResultSet(false);
}

bool TDataQuery::ResultTableToWorkOn() {
  return !FOnlyIfExists ||
         FResultDataDirectory->DataTableExists(FResultTable->TableName(), false, false);
}

std::vector<TFieldDefinition> TDataQuery::FieldDefinitionList() const {
  std::vector<TFieldDefinition> fields;
  fields.reserve(FFieldCount);
  for (uint16_t i = 0; i < FFieldCount; ++i) fields.push_back(*FFieldDefinitions[i]);
  return fields;
}

void TDataQuery::FillIndexDefinitions(
    std::array<TIndexDefinition, MAX_QUERY_INDEXES>& Slots) const {
  for (size_t slot = 0; slot < Slots.size(); ++slot) {
    Slots[slot] =
        FIndexDefinitions[slot] != nullptr ? *FIndexDefinitions[slot] : TIndexDefinition{};
  }
}

std::vector<std::string> TDataQuery::StopWordList() const { return FStopWords->Items(); }

void TDataQuery::ExecuteCreateTable() {
  SetResultTableFlags(true);
  FResultTable->SetSystemOpen(false);
  if (FOnlyIfNotExists &&
      FResultDataDirectory->DataTableExists(FResultTable->TableName(), false, false)) {
    return;
  }
  // The query's definitions stay as prepared: the cursor completes copies of them.
  std::vector<TFieldDefinition> fields = FieldDefinitionList();
  TDataCursor::TIndexDefinitionArray indexes;
  FillIndexDefinitions(indexes);
  const std::vector<std::string> stopWords = StopWordList();
  TStatementCursorCloser closer(FResultTable);
  try {
    FResultTable->CreateTable(FLocaleID, FUserMajorVersion, FUserMinorVersion, FEncrypted,
                              FEncryptionPassword, FDescription, FIndexPageSize, FBlobBlockSize,
                              FLastAutoInc, FStopWordsSet ? &stopWords : nullptr, FSpaceChars,
                              FIncludeChars, false, fields, FIndexCount, indexes, false);
  } catch (const EZELTIMEngineError& E) {
    // Another process may have made the table between the check and the creation.
    if (!FOnlyIfNotExists || E.ErrorCode() != ZELTIM_TABLEEXISTS) throw;
  }
  closer.Close();
}

void TDataQuery::ExecuteCreateIndex() {
  TDataCursor& cursor = *FResultTable;
  SetResultTableFlags(false);
  cursor.SetSystemOpen(false);
  TStatementCursorCloser closer(&cursor);
  TIndexDefinition* definition = FIndexDefinitions[FIndexCount].get();
  if (definition == nullptr) return;
  cursor.OpenCursor(false);
  if (FOnlyIfNotExists && cursor.IndexExists(definition->IndexName)) {
    closer.Close();
    return;
  }
  cursor.CloseCursor(false);
  cursor.SetExclusive(true);
  cursor.OpenCursor(false);
  cursor.SetProgressCallback(this, QueryProgressCallback);
  cursor.SetDataLostCallback(this, QueryDataLostCallback);
  try {
    cursor.AddSecondaryIndex(*definition, false, false, false);
  } catch (const EZELTIMEngineError& E) {
    // Another process may have added the index while the table was not held.
    if (!FOnlyIfNotExists || E.ErrorCode() != ZELTIM_INDEXEXISTS) throw;
  }
  closer.Close();
}

void TDataQuery::ExecuteAlterTable() {
  SetResultTableFlags(true);
  if (!FStructureAltered || !ResultTableToWorkOn()) return;
  std::vector<TFieldDefinition> fields = FieldDefinitionList();
  TDataCursor::TIndexDefinitionArray indexes;
  FillIndexDefinitions(indexes);
  const bool textParams = FStopWordsSet || FSpaceCharsSet || FIncludeCharsSet;
  const std::vector<std::string> stopWords = StopWordList();
  TStatementCursorCloser closer(FResultTable);
  FResultTable->SetProgressCallback(this, QueryProgressCallback);
  FResultTable->SetDataLostCallback(this, QueryDataLostCallback);
  FResultTable->AlterTable(FLocaleID, FUserMajorVersion, FUserMinorVersion, FEncrypted,
                           FEncryptionPassword, FDescription, FIndexPageSize, FBlobBlockSize,
                           FLastAutoInc, FStopWordsSet ? &stopWords : nullptr,
                           textParams ? FSpaceChars : TCharSet(),
                           textParams ? FIncludeChars : TCharSet(), FNoBackups, false, false,
                           FFieldCount, fields, FIndexCount, indexes);
  closer.Close();
}

void TDataQuery::QueryProgressCallback(void* ClientData, uint16_t PercentDone) {
  static_cast<TDataQuery*>(ClientData)->FQueryStatement->DoProgress(PercentDone);
}

void TDataQuery::QuerySteppedProgressCallback(void* ClientData, const std::string& Step,
                                              uint16_t PercentDone) {
  static_cast<TDataQuery*>(ClientData)->FQueryStatement->DoSteppedProgress(Step, PercentDone);
}

void TDataQuery::QueryDataLostCallback(void* ClientData, uint8_t Cause,
                                       const std::string& ContextInfo, bool& Continue,
                                       bool& StopAsking) {
  static_cast<TDataQuery*>(ClientData)
      ->FQueryStatement->DoDataLost(Cause, ContextInfo, Continue, StopAsking);
}

void TDataQuery::QueryLogCallback(void* ClientData, const std::string& LogMessage) {
  static_cast<TDataQuery*>(ClientData)->FQueryStatement->DoLog(LogMessage);
}

}  // namespace zeltim
