// The SELECT branch of a query's execution: the source filters reset, the tables involved
// refreshed, a live result given its WHERE filters, a canned result emptied and filled by
// one of the five executors; then the result handed back. Every step writes its plan lines.
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/tree/exp_token_text.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/index/index_definition.h"

namespace zeltim {

// Runs a SELECT and writes its plan text along the way. ExecuteSelect brings the tables up to
// date, then either puts the WHERE conditions on the driver table for a live result or leaves the
// work to ExecuteCannedSelect. That one empties FResultTable, makes active the index its executor
// needs, lets the executor fill the table, then merges, trims and rewinds it. The order matters,
// because the executors find earlier rows through the active index. An aborted execution still
// hands back a result, and only the returned false tells it apart.
void TDataQuery::AddIndexOrderPlanLine(uint8_t IndexPos, const std::string& IndexName,
                                       const std::string& TableName) {
  if (IndexPos == PHYSICAL_INDEX_POS) {
    AddPlanLine("Result set will be in physical record order for the table " + TableName);
  } else if (IndexPos == PRIMARY_INDEX_POS) {
    AddPlanLine("Result set will be ordered by the primary index for the table " + TableName);
  } else {
    // IndexName is used only in this branch, so a caller may pass an empty name for the physical
    // or primary order.
    AddPlanLine("Result set will be ordered by the secondary index " + IndexName +
                " for the table " + TableName);
  }
  AddPlanLine("");
}

void TDataQuery::AddTablesInvolved() {
  AddPlanLine("Tables Involved");
  // The rule is as long as the heading above it, here 15 characters; the same holds for the 21 and
  // 14 further down.
  AddPlanLine(std::string(15, '-'));
  AddPlanLine("");
  for (const auto& table : FSourceTables) {
    if (!table->CursorOpen()) continue;
    TDataCursor& cursor = *table->DataCursor();
    // This is real work inside a plan step: the refresh must come before the row count is written
    // and before execution reads the table, so it has to stay even if the plan text goes.
    cursor.Refresh();
    AddPlanLine(table->TableName() + " (" + table->AliasName() + ") table opened " +
                (cursor.Exclusive() ? "exclusive" : "shared") + ", has " +
                std::to_string(cursor.TotalRecordCount()) + " rows");
  }
  AddPlanLine("");
}

// Returns false when the execution was aborted; ResultSet is set in that case too.
bool TDataQuery::ExecuteSelect(TDataCursor*& ResultSet) {
  // Preparation made the result: a query without one was never prepared.
  if (FResultTable == nullptr) ExecuteError("Internal error: the query has no result table");
  // The filters of the last execution went with ResetSourceFilters; the costs go too.
  FTotalWhereCost = 0;
  FWhereCostSet = false;
  if (FQueryStatement->ParametersCount() > 0) {
    // The parameters have their types now; a marker given no value stays an untyped NULL.
    VerifyWhereExpression(true);
    VerifyScanExpression(true);
    VerifyJoins(true);
  }

  AddTablesInvolved();
  // A table named by LASTAUTOINC() or IDENT_CURRENT() that is not open ends the execution here,
  // before a canned result has been emptied.
  RefreshExtraTables();

  bool completed = true;
  if (FLiveResult) {
    AddPlanLine("Result Set Generation");
    AddPlanLine(std::string(21, '-'));
    AddPlanLine("");
    AddPlanLine("Result set will be live");
    AddPlanLine("");
    AddPlanLine("Result set will consist of one or more rows");
    AddPlanLine("");
    TSourceTable* driver = MasterSourceTable();
    if (driver != nullptr && driver->CursorOpen()) {
      TDataCursor& cursor = *driver->DataCursor();
      AddIndexOrderPlanLine(cursor.IndexPos(), cursor.IndexName(), driver->TableName());
      if (FWhereExpressionTokens.Get() != nullptr) {
        WriteWherePlanHeader();
        DistributeWhereConditions(2);
      }
    }
  } else {
    completed = ExecuteCannedSelect();
  }
  TDataCursor* result = FResultTable;
  // For a canned result the count is taken after merging and trimming, so it covers the rows
  // delivered and not those read. After an abort it counts the rows left in the table.
  FRowsAffected = result != nullptr ? result->RecordCount() : 0;
  ResultSet = result;
  FIsOpen = true;
  return completed;
}

void TDataQuery::AddCannedPlanLines() {
  TDataCursor& result = *FResultTable;
  AddPlanLine("Result Set Generation");
  AddPlanLine(std::string(21, '-'));
  AddPlanLine("");
  AddPlanLine("Result set will be canned");
  AddPlanLine("");
  if (FGroupedResult && FSingleRowResult) {
    AddPlanLine("Result set will consist of one grouped row");
    AddPlanLine("");
  } else if (FGroupedResult) {
    AddPlanLine("Result set will consist of one or more grouped rows");
    AddPlanLine("");
    AddPlanLine("Result set will be grouped by the following column(s) using a temporary index:");
    AddPlanLine("");
    // Position 0 is the primary index, so the search starts at 1, among the secondary indexes
    // where BuildResultIndexes puts GroupBy.
    for (uint8_t pos = 1; pos <= result.IndexCount(); ++pos) {
      const TIndexDefinition* index = result.GetIndexDefinition(pos);
      if (index == nullptr || index->IndexName != "GroupBy") continue;
      for (uint8_t i = 0; i < index->KeyFieldCount; ++i) {
        const TFieldDefinition* field =
            result.GetPhysicalFieldDefinitionByNumber(index->KeyFields[i]);
        if (field != nullptr) AddPlanLine(field->FieldName);
      }
    }
    AddPlanLine("");
    if (FHasHavingExpression && FHavingExpressionTokens.Get() != nullptr) {
      AddPlanLine("The expression:");
      AddPlanLine("");
      AddPlanLine(ExpTokensToText(FHavingExpressionTokens.Get()));
      AddPlanLine("");
      AddPlanLine(
          "will be applied to each grouped row in the result set after the result set is "
          "generated");
      AddPlanLine("");
    }
  } else if (FDistinctResult) {
    AddPlanLine("Result set will consist of one or more distinct rows");
    AddPlanLine("");
    // The Distinct index has one key field, the digest of the row's bytes, which stands in for the
    // separate columns.
    AddPlanLine(
        "Duplicate result set rows will be removed using a temporary index on all of the result "
        "set columns");
    AddPlanLine("");
  } else {
    AddPlanLine("Result set will consist of one or more rows");
    AddPlanLine("");
  }
  TSourceTable* driver = MasterSourceTable();
  // No index of the result is named here: ExecuteRowSelect reads the driver table through this
  // existing index, so the rows already arrive in order.
  if (FOrderedResult && FOrderByExistingIndex && driver != nullptr && driver->CursorOpen()) {
    const TIndexDefinition* index = driver->DataCursor()->GetIndexDefinition(FOrderByIndexPos);
    AddIndexOrderPlanLine(FOrderByIndexPos, index != nullptr ? index->IndexName : std::string(),
                          driver->TableName());
  } else if (FOrderedResult) {
    AddPlanLine(FOrderByCaseInsensitive
                    ? "Result set will be ordered by the following column(s) using a "
                      "case-insensitive temporary index:"
                    : "Result set will be ordered by the following column(s) using a "
                      "case-sensitive temporary index:");
    AddPlanLine("");
    if (const TIndexDefinition* primary = result.GetIndexDefinition(PRIMARY_INDEX_POS)) {
      for (uint8_t i = 0; i < primary->KeyFieldCount; ++i) {
        const uint16_t number = primary->KeyFields[i];
        // BuildResultIndexes ends the key with the record identifier, which the statement never
        // asked for. With ORDER BY A DESC, B the key is A, B, identifier, and the plan shows "A
        // DESC" and "B ASC".
        if (number == RECORD_ID_FIELD_NUM || number == RECORD_HASH_FIELD_NUM) continue;
        const TFieldDefinition* field = result.GetPhysicalFieldDefinitionByNumber(number);
        if (field == nullptr) continue;
        AddPlanLine(field->FieldName + " " + (primary->KeyDescendingFields[i] ? "DESC" : "ASC"));
      }
    }
    AddPlanLine("");
  } else if (FGroupedResult && !FSingleRowResult) {
    AddPlanLine("Result set will be ordered by the temporary index created for the grouping");
    AddPlanLine("");
  }
  if (!FMergeQueries.empty()) {
    AddPlanLine(
        "Result set will be merged with another result set by the UNION, INTERSECT, or EXCEPT "
        "operations, and any distinct merging will use a temporary index");
    AddPlanLine("");
  }
}

bool TDataQuery::ExecuteCannedSelect() {
  TDataCursor& result = *FResultTable;
  if (!result.IsOpen()) result.OpenCursor(false);
  AddCannedPlanLines();

  // Handle 0 drops every filter, so none from an earlier execution can hide rows of the new one.
  result.DropFilter(0);
  result.EmptyTable();
  if (FIdentityOnly) {
    result.SetIndexPos(PRIMARY_INDEX_POS);
  } else if (FDistinctResult && !FGroupedResult) {
    // ExecuteRowSelect puts the digest into each row and calls ExactFind, which needs this index
    // active to notice a duplicate. A grouped result is left to the next branch, since no Distinct
    // index is made beside a GroupBy one.
    result.SetIndexName("Distinct");
  } else if (FGroupedResult) {
    if (FSingleRowResult) {
      result.SetIndexPos(PRIMARY_INDEX_POS);
    } else {
      result.SetIndexName("GroupBy");
    }
  } else if (FSubSelectType != TSubSelectType::stNone || FMergeType != TMergeType::mtNone) {
    // A subselect or a merge operand is filled in physical order; the primary index becomes active
    // again at the end.
    result.SetIndexPos(PHYSICAL_INDEX_POS);
  } else {
    result.SetIndexPos(PRIMARY_INDEX_POS);
  }

  bool completed = true;
  if (FIdentityOnly) {
    completed = ExecuteIdentitySelect();
  } else {
    // This comes before the executors because they read the source rows in the join order and
    // through the filters settled here. The flag says that the result relies on the driver table's
    // existing index for its order.
    ApplyWhereAndJoinOrder(FOrderByExistingIndex);
    AddScanExpressionPlanLines();
    if (FJoinedResult) {
      AddPlanLine("Join Execution");
      AddPlanLine(std::string(14, '-'));
      AddPlanLine("");
      if (FJoinOptimizeCosts) {
        AddPlanLine("Costs ARE being taken into account when executing this join");
        AddPlanLine(
            "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the "
            "optimizer to stop considering costs when optimizing this join");
      } else {
        AddPlanLine("Costs ARE NOT being taken into account when executing this join");
        AddPlanLine(
            "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the "
            "optimizer to consider costs when optimizing this join");
      }
      AddPlanLine("");
    }
    if (FGroupedResult && FSingleRowResult) {
      completed = ExecuteSingleGroupSelect();
    } else if (FGroupedResult) {
      completed = ExecuteGroupedSelect();
    } else {
      // Only ungrouped results get here, so a true FDistinctResult means that the Distinct index
      // was made active above.
      completed = ExecuteRowSelect(FDistinctResult);
    }
  }
  // The operands of UNION, INTERSECT and EXCEPT merge into the finished rows; TOP n and the
  // row limit then apply to the merged result.
  if (completed) completed = ExecuteMerge();
  // A limit that could not stop the reading trims the finished result, as TOP n does.
  if (completed) TrimResultRows(ResultRowLimit());
  // These last steps run after an abort too. The fill may have used the Distinct, GroupBy or
  // physical order; switching to the primary index gives the rows their final order, and only then
  // is the cursor moved to the first row.
  result.Refresh();
  result.SetIndexPos(PRIMARY_INDEX_POS);
  result.SetToBegin();
  return completed;
}

}  // namespace zeltim
