// The WHERE clause at execution: its single-table conditions become filters of their tables'
// cursors before any join, the optimisable ones first (so that the record counts the join
// ordering reads already reflect them), the others only where a filter is cheaper than a
// test of every candidate row; conditions on the target of an outer join are tested on the
// joined rows instead. Each decision goes into the plan.
#include <string>

#include "engine/cursor/core/cursor_filter.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/fold/constant_folding.h"
#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/exp_token_text.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/sql/join/source_fields.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/join.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_table.h"

namespace zeltim {

namespace {

const char* LevelText(TOptimizeLevel Level) {
  switch (Level) {
    case olFull:
      return "OPTIMIZED";
    case olPartial:
      return "PARTIALLY-OPTIMIZED";
    default:
      return "UN-OPTIMIZED";
  }
}

std::string TableText(const TSourceTable& Table) {
  return "the " + Table.TableName() + " table (" + Table.AliasName() + ")";
}

}  // namespace

void TDataQuery::WriteWherePlanHeader() {
  AddPlanLine("WHERE Clause Execution");
  AddPlanLine(std::string(22, '-'));
  AddPlanLine("");
  if (ContainsTextSearch(FWhereExpressionTokens.Get())) {
    AddPlanLine(
        "NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) "
        "for any I/O costs");
    AddPlanLine("");
  }
  if (ContainsNotOperator(FWhereExpressionTokens.Get())) {
    AddPlanLine(
        "NOTE: Using a NOT operator will force an optimized condition to be partially-optimized "
        "due to the need for an additional record scan to remove deleted records");
    AddPlanLine("");
  }
}

void TDataQuery::DistributeWhereConditions(int Pass) {
  // Walked without recursion into what it hands on: an AND over several tables splits.
  std::vector<TExpToken*> pending;
  if (FWhereExpressionTokens.Get() != nullptr) pending.push_back(FWhereExpressionTokens.Get());
  while (!pending.empty()) {
    TExpToken* node = pending.back();
    pending.pop_back();
    bool mixes = false;
    const std::string tables = GetExpressionTables(node, mixes);
    const bool several = mixes || tables.find(';') != std::string::npos;
    if (several && node->TokenType() == etBINARY && node->TokenOperator() == eoAND) {
      // The right operand is pushed first, so that the left one is handed on first.
      pending.push_back(node->RightExpToken());
      pending.push_back(node->LeftExpToken());
      continue;
    }
    if (several) ExecuteError("Internal error: table filter error");
    TSourceTable* table = FindSourceTableByAlias(tables);
    if (table == nullptr) {
      ExecuteError("Internal error: table correlation name " + tables +
                   " referenced in WHERE clause is " + "not defined in the FROM clause");
    }
    BuildWhereFilters(Pass, node, table);
  }
}

void TDataQuery::BuildWhereFilters(int Pass, TExpToken* Condition, TSourceTable* Table) {
  TDataCursor& cursor = *Table->DataCursor();
  // The SQL settings: a text ending in "*" is data, and texts compare with case.
  TExpTokenGuard copy(
      CopyFoldedExpTokens(Condition, this, &ReadSourceField, true, false, cursor.LocaleID()));
  if (copy.Get() == nullptr) copy.Reset(CopyExpTokens(Condition));
  const std::string text = ExpTokensToText(Condition);

  auto addFilter = [&]() -> TFilter& {
    int32_t handle = 0;
    cursor.AddFilter(nullptr, nullptr, copy.Get(), true, nullptr, false, true, false, true, handle);
    copy.Release();
    return *cursor.FindFilter(handle);
  };
  auto filterLines = [&](const TFilter& Filter) {
    const TExpToken* tokens = Filter.FilterTokens();
    AddPlanLine("The expression:");
    AddPlanLine("");
    AddPlanLine(text);
    AddPlanLine("");
    AddPlanLine(std::string(Filter.Rewritten() ? "has been rewritten and is " : "is ") +
                LevelText(Filter.OptimizeLevel()) + ", covers " +
                std::to_string(tokens != nullptr ? tokens->OptimizeCount() : 0) +
                " rows or index keys, costs " +
                std::to_string(tokens != nullptr ? tokens->OptimizeCost() : 0) +
                " bytes, and will be applied " + "to " + TableText(*Table) + " before any joins");
    AddPlanLine("");
  };
  auto toTempScan = [&](const std::string& Line) {
    AddPlanLine("The expression:");
    AddPlanLine("");
    AddPlanLine(text);
    AddPlanLine("");
    AddPlanLine(Line);
    AddPlanLine("");
    AddTempScanExpressionTokens(copy.Release());
  };
  const std::string outerLine =
      "will be applied to each candidate row in the result set as the result set is generated "
      "due to " +
      TableText(*Table) + " being the target of an OUTER join";
  const std::string unoptimizedLine =
      std::string("is ") + "UN-OPTIMIZED" + " and will be applied to each candidate row in the " +
      Table->TableName() + " table (" + Table->AliasName() + ") as the result set is generated";

  if (FLiveResult) {
    if (Pass != 2) return;
    TFilter& filter = addFilter();
    filterLines(filter);
    cursor.ActivateFilter(filter.Handle());
    return;
  }
  // Graded on a scratch copy, without costs: only the level decides the pass.
  TExpTokenGuard scratch(CopyExpTokens(copy.Get()));
  const TOptimizeLevel level = cursor.GetExpressionOptimizeLevel(scratch.Get(), false);
  const bool outer = HasJoins() && IsUnderJoinType(TJoinType::jtLeftOuter, Table);
  if (Pass == 1) {
    if (level == olNone) return;
    if (outer) {
      toTempScan(outerLine);
      return;
    }
    TFilter& filter = addFilter();
    const TExpToken* tokens = filter.FilterTokens();
    FTotalWhereCost += tokens != nullptr ? tokens->OptimizeCost() : 0;
    FWhereCostSet = true;
    filterLines(filter);
    cursor.ActivateFilter(filter.Handle());
    return;
  }
  if (level != olNone) return;
  if (!HasJoins()) {
    toTempScan(unoptimizedLine);
    return;
  }
  if (outer) {
    toTempScan(outerLine);
    return;
  }
  TFilter& filter = addFilter();
  const int64_t cost = filter.FilterTokens() != nullptr ? filter.FilterTokens()->OptimizeCost() : 0;
  if (FWhereCostSet && cost > FTotalWhereCost) {
    // A test of each candidate row is cheaper than this filter.
    const int32_t handle = filter.Handle();
    copy.Reset(
        CopyFoldedExpTokens(Condition, this, &ReadSourceField, true, false, cursor.LocaleID()));
    if (copy.Get() == nullptr) copy.Reset(CopyExpTokens(Condition));
    cursor.DropFilter(handle);
    toTempScan(unoptimizedLine);
    return;
  }
  filterLines(filter);
  cursor.ActivateFilter(filter.Handle());
}

void TDataQuery::ApplyWhereAndJoinOrder(bool OrderGivenByIndex) {
  FTotalWhereCost = 0;
  FWhereCostSet = false;
  const bool where = FWhereExpressionTokens.Get() != nullptr;
  if (where) {
    WriteWherePlanHeader();
    DistributeWhereConditions(1);
  }
  if (HasJoins() && !OrderGivenByIndex) OrderJoins();
  if (where) DistributeWhereConditions(2);
}

}  // namespace zeltim
