// Executing the statements that hand a whole table to one cursor operation: EMPTY, OPTIMIZE,
// EXPORT and IMPORT, VERIFY and REPAIR, UPGRADE, DROP and RENAME TABLE, and DROP INDEX.
#include <memory>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/exec/definition_items.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "platform/rtl/text_compare.h"

namespace zeltim {

void TDataQuery::ExecuteEmptyTable() {
  SetResultTableFlags(true);
  if (!ResultTableToWorkOn()) return;
  TStatementCursorCloser closer(FResultTable);
  FResultTable->OpenCursor(false);
  const int32_t count = FResultTable->TotalRecordCount();
  FResultTable->EmptyTable();
  FRowsAffected = count;
  closer.Close();
}

void TDataQuery::ExecuteOptimizeTable() {
  SetResultTableFlags(true);
  if (!ResultTableToWorkOn()) return;
  TStatementCursorCloser closer(FResultTable);
  FResultTable->SetProgressCallback(this, QueryProgressCallback);
  FRowsAffected = FResultTable->OptimizeTable(FResultIndexName, FNoBackups, false);
  closer.Close();
}

void TDataQuery::ExecuteTransferTable() {
  SetResultTableFlags(FResultExclusive);
  if (!ResultTableToWorkOn()) return;
  TDataCursor& cursor = *FResultTable;
  TStatementCursorCloser closer(&cursor);
  cursor.OpenCursor(false);
  TDataCursor::TDelimitedFieldList columns;
  // Without COLUMNS every field takes part, and the names stand in the column list for the
  // duration of the call.
  struct TNamesRestorer {
    std::unique_ptr<zplat::TStringList>& Fields;
    bool Filled = false;
    ~TNamesRestorer() {
      if (Filled) Fields.reset();
    }
  } names{FFields};
  if (FFields != nullptr) {
    for (int i = 0; i < FFields->Count(); ++i) {
      columns.emplace_back(*cursor.GetFieldDefinitionByName(FFields->Get(i)));
    }
  } else {
    FFields = std::make_unique<zplat::TStringList>();
    names.Filled = true;
    for (uint16_t position = 1; position <= cursor.FieldCount(); ++position) {
      const TFieldDefinition& field = *cursor.GetFieldDefinitionByPos(position);
      columns.emplace_back(field);
      FFields->Add(field.FieldName);
    }
  }
  for (auto& column : columns) column->ExpressionTokens = nullptr;
  cursor.SetProgressCallback(this, QueryProgressCallback);
  if (FQueryType == qtExportTable) {
    FRowsAffected = cursor.ExportTable(FResultFile, FDelimiter, false, FHeaders, FDecSeparator,
                                       FTimeFormat, FDateFormat, 0, columns);
  } else {
    FRowsAffected = cursor.ImportTable(FResultFile, FDelimiter, false, FHeaders, FDecSeparator,
                                       FTimeFormat, FDateFormat, 0, columns);
  }
  closer.Close();
}

void TDataQuery::ExecuteRepairTable() {
  SetResultTableFlags(true);
  if (!ResultTableToWorkOn()) return;
  TStatementCursorCloser closer(FResultTable);
  FResultTable->SetSteppedProgressCallback(this, QuerySteppedProgressCallback);
  FResultTable->SetLogCallback(this, QueryLogCallback);
  const bool verifyOnly = FQueryType == qtVerifyTable;
  // Whether the table was found valid reaches the caller through the log lines alone.
  FResultTable->RepairTable(verifyOnly, false, false, false, !verifyOnly && FForceIndexRebuild,
                            false);
  closer.Close();
}

void TDataQuery::ExecuteUpgradeTable() {
  SetResultTableFlags(true);
  if (!ResultTableToWorkOn()) return;
  TStatementCursorCloser closer(FResultTable);
  FResultTable->SetSteppedProgressCallback(this, QuerySteppedProgressCallback);
  FResultTable->SetLogCallback(this, QueryLogCallback);
  FResultTable->UpgradeTable(false, false);
  closer.Close();
}

void TDataQuery::ExecuteDropTable() {
  SetResultTableFlags(true);
  if (!ResultTableToWorkOn()) return;
  TStatementCursorCloser closer(FResultTable);
  FResultTable->DeleteTable();
  closer.Close();
}

void TDataQuery::ExecuteRenameTable() {
  SetResultTableFlags(true);
  if (!ResultTableToWorkOn()) return;
  TStatementCursorCloser closer(FResultTable);
  FResultTable->RenameTable(FNewResultTableName);
  closer.Close();
}

void TDataQuery::ExecuteDropIndex() {
  SetResultTableFlags(true);
  if (!ResultTableToWorkOn()) return;
  TDataCursor& cursor = *FResultTable;
  TStatementCursorCloser closer(&cursor);
  cursor.OpenCursor(false);
  if (zplat::SameText(FResultIndexName, "PRIMARY")) {
    if (!(FOnlyIfExists && cursor.AutoPrimaryIndex())) cursor.DeleteIndex("");
  } else if (!(FOnlyIfExists && !cursor.IndexExists(FResultIndexName))) {
    cursor.DeleteIndex(FResultIndexName);
  }
  closer.Close();
}

}  // namespace zeltim
