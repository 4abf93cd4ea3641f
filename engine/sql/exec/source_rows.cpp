// The driver table's rows as the executors and the changing statements step them, the
// conditions tested on each combined row, the evaluation entry points and the field reader
// of result rows.
#include "engine/cursor/core/cursor_filter.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/fold/tree_predicates.h"
#include "engine/sql/join/source_fields.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/blob/blob_values.h"

namespace zeltim {

namespace {

// A condition without any column has one answer for every row: false means no row at all.
bool ConstantlyFalse(TDataQuery& Query, TExpToken* Condition) {
  if (Condition == nullptr || ContainsFieldToken(Condition)) return false;
  EvaluateExpression(*Condition, nullptr, Query.AsSourceObject(), &ReadSourceField,
                     Query.LocaleID());
  return !FilterResultPasses(*Condition);
}

bool ConditionPasses(TDataQuery& Query, TExpToken* Condition) {
  if (Condition == nullptr) return true;
  EvaluateExpression(*Condition, nullptr, Query.AsSourceObject(), &ReadSourceField,
                     Query.LocaleID());
  return FilterResultPasses(*Condition);
}

}  // namespace

bool TDataQuery::FirstSourceRow() {
  if (ConstantlyFalse(*this, FScanExpressionTokens.Get()) ||
      ConstantlyFalse(*this, FTempScanExpressionTokens.Get())) {
    return false;
  }
  TSourceTable* driver = MasterSourceTable();
  return driver != nullptr && driver->FirstRecordRead();
}

bool TDataQuery::LastSourceRow() {
  TSourceTable* driver = MasterSourceTable();
  return driver != nullptr && driver->LastRecordRead();
}

bool TDataQuery::NextSourceRow() {
  TSourceTable* driver = MasterSourceTable();
  return driver != nullptr && driver->NextRecordRead();
}

bool TDataQuery::PriorSourceRow() {
  TSourceTable* driver = MasterSourceTable();
  return driver != nullptr && driver->PriorRecordRead();
}

bool TDataQuery::RefreshSourceRow() {
  TSourceTable* driver = MasterSourceTable();
  return driver != nullptr && driver->RefreshRecordRead();
}

bool TDataQuery::ScanExpressionPasses() {
  return ConditionPasses(*this, FScanExpressionTokens.Get());
}

bool TDataQuery::TempScanExpressionPasses() {
  return ConditionPasses(*this, FTempScanExpressionTokens.Get());
}

void TDataQuery::EvaluateConstantValue(TExpToken& Expression) {
  EvaluateExpression(Expression, nullptr, AsSourceObject(), nullptr, LocaleID());
}

void TDataQuery::EvaluateResultValue(TExpToken& Expression, TDataQuery& ResultQuery,
                                     const uint8_t* Row) {
  EvaluateExpression(Expression, Row, &ResultQuery, &TDataQuery::ReadResultField, LocaleID());
}

void TDataQuery::EvaluateSourceValue(TExpToken& Expression) {
  EvaluateExpression(Expression, nullptr, AsSourceObject(), &ReadSourceField, LocaleID());
}

void TDataQuery::FreeSourceBlobs() {
  if (!FHasBlobFields && !FHasBlobExpressions) return;
  for (const auto& table : FSourceTables) {
    if (!table->CursorOpen()) continue;
    // Source cursors only read: the values they opened are given up, never written.
    TBlobValues(*table->DataCursor()).FreeAllBlobs(false);
  }
}

bool TDataQuery::ReadResultField(void* ClientData, const void* RecordData, TExpToken* FieldToken) {
  auto* query = static_cast<TDataQuery*>(ClientData);
  TDataCursor* result = query != nullptr ? query->ResultTable() : nullptr;
  if (result == nullptr || RecordData == nullptr) {
    FieldToken->SetIsNull(true);
    return true;
  }
  // The cursor's reader knows the result table's layout and BLOB values; it would make the
  // cursor the node's data source, which stays what it was.
  TExpDataSource* source = FieldToken->DataSource();
  const bool read = TDataCursor::EvaluateFieldToken(result, RecordData, FieldToken);
  FieldToken->SetDataSource(source);
  return read;
}

}  // namespace zeltim
