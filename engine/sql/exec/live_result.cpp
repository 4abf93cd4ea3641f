// The live result of a SELECT: when the single source table's own cursor can deliver it, the
// WHERE clause made ready to become that cursor's filters, the cursor kept open for the
// caller and given the result columns as its fields.
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/tree/exp_token.h"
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

namespace {

// Every field an expression reads from Table, whatever else it holds.
void CollectTableFields(TExpToken* Node, const TSourceTable* Table,
                        std::vector<TExpToken*>& Fields) {
  if (Node == nullptr) return;
  if (Node->TokenType() == etFIELD && Node->DataSource() == Table) Fields.push_back(Node);
  CollectTableFields(Node->LeftExpToken(), Table, Fields);
  CollectTableFields(Node->RightExpToken(), Table, Fields);
  for (TExpToken* argument : Node->ArgumentExpTokens()) {
    CollectTableFields(argument, Table, Fields);
  }
}

}  // namespace

void TDataQuery::MapLiveResultFields() {
  TSourceTable& driver = *FSourceTables.front();
  TDataCursor& cursor = *driver.DataCursor();
  std::vector<TFieldDefinition> mapping;
  mapping.reserve(FResultFields.size());
  std::vector<TExpToken*> read;
  for (const auto& column : FResultFields) {
    if (IsPlainResultColumn(*column)) {
      mapping.push_back(SourceFieldCopy(*column));
      continue;
    }
    // The cursor computes it from each record.
    TFieldDefinition field = ResultTypeField(*column);
    field.ExpressionField = true;
    field.ExpressionTokens = column->ExpressionTokens();
    mapping.push_back(field);
    CollectTableFields(column->ExpressionTokens(), &driver, read);
  }
  // A computed field reads the mapping's own fields by position: each table field an
  // expression reads is the result column that shows it, or else a hidden field after the
  // result columns.
  for (TExpToken* token : read) {
    const TFieldDefinition* source =
        cursor.GetPhysicalFieldDefinitionByNumber(token->FieldNumber());
    if (source == nullptr) continue;
    size_t position = 0;
    while (position < mapping.size() &&
           (mapping[position].ExpressionField || mapping[position].Offset != source->Offset)) {
      ++position;
    }
    if (position == mapping.size()) {
      TFieldDefinition hidden = *source;
      hidden.FieldNum = static_cast<uint16_t>(position + 1);
      hidden.FieldName = "Sys__Field__" + std::to_string(position + 1);
      hidden.Hidden = true;
      mapping.push_back(hidden);
    }
    token->SetFieldNumber(static_cast<uint16_t>(position + 1));
  }
  cursor.SetFieldMapping(mapping);
}

}  // namespace zeltim
