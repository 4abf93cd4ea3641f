// The live result of a SELECT: when the single source table's own cursor can deliver it, the
// WHERE clause made ready to become that cursor's filters, the cursor kept open for the
// caller and given the result columns as its fields.
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/exec/result_columns.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

bool TDataQuery::CanUseLiveResult() const {
  if (!FWantLiveResult) return false;
  if (!FResultTableName.empty() || FDistinctResult || FGroupedResult || FHavingResult) {
    return false;
  }
  if (FSourceTables.size() != 1 || !FJoinExpressions.empty() || FJoinedResult) return false;
  if (FOrderedResult && (!FOrderByExistingIndex || FOrderByContainsExpressions)) return false;
  // A row limit, as TOP, needs a result of its own to stop at.
  if (FHasBlobExpressions || FTopRows >= 0 || FMaxNumOfRows >= 0) return false;
  if (!FMergeQueries.empty() || !FSubQueries.empty()) return false;
  const TSourceTable& driver = *FSourceTables.front();
  switch (FSubSelectType) {
    case TSubSelectType::stNone:
      return true;
    case TSubSelectType::stSubSelect:
      for (const auto& column : FResultFields) {
        if (column->IsExpression()) return false;
      }
      // Read live, the table a DELETE or UPDATE changes would show its own changes to the
      // rows tested after them.
      return !IsStatementTarget(driver);
    case TSubSelectType::stInsertSelect:
      return !IsStatementTarget(driver);
  }
  return false;
}

void TDataQuery::PrepareLiveResult() {
  FInPlaceResult = true;
  FLiveResult = true;
  if (FWhereExpressionTokens.Get() != nullptr) {
    VerifyWhereExpression(AllowUnknownTypes());
    SeparateWhereExpression();
  }
  TDataCursor* cursor = FSourceTables.front()->DataCursor();
  const bool topLevel =
      FSubSelectType == TSubSelectType::stNone && FMergeType == TMergeType::mtNone;
  if (topLevel) {
    // The delivered cursor counts as a client of its table, so the table stays open for it.
    cursor->SetResultSet(true);
    cursor->DataTable()->IncClientUseCount();
  }
  OpenExtraTables();
  MapLiveResultFields();
  SetResultTable(cursor, true);
  cursor->SetIndexPos(topLevel ? FOrderByIndexPos : PHYSICAL_INDEX_POS);
}

void TDataQuery::MapLiveResultFields() {
  std::vector<TFieldDefinition> mapping;
  mapping.reserve(FResultFields.size());
  for (const auto& column : FResultFields) {
    if (IsPlainResultColumn(*column)) {
      mapping.push_back(SourceFieldCopy(*column));
      continue;
    }
    // The cursor computes it from the table's fields of each record.
    TFieldDefinition field = ResultTypeField(*column);
    field.ExpressionField = true;
    field.ExpressionTokens = column->ExpressionTokens();
    mapping.push_back(field);
  }
  FSourceTables.front()->DataCursor()->SetFieldMapping(mapping);
}

}  // namespace zeltim
