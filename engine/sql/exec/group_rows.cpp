// The grouped executors: the whole source as one group (or the one value an index answers),
// and groups told apart by their GROUP BY values as the result's "GroupBy" index tells them
// (gathered in memory, or found in that index once they outgrow memory), then finished, made
// cumulative and filtered by HAVING.
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/exec/groups_in_memory.h"
#include "engine/sql/exec/result_row_bytes.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

// The driver cursor goes back to no index however the index's answer ends.
class TDriverIndexScope {
 public:
  TDriverIndexScope(TDataCursor& Cursor, uint8_t IndexPos) : FCursor(Cursor) {
    FCursor.SetIndexPos(IndexPos);
  }
  ~TDriverIndexScope() {
    try {
      FCursor.SetIndexPos(PHYSICAL_INDEX_POS);
    } catch (...) {
      // The failure that ends the answer is the one to report.
    }
  }
  TDriverIndexScope(const TDriverIndexScope&) = delete;
  TDriverIndexScope& operator=(const TDriverIndexScope&) = delete;

 private:
  TDataCursor& FCursor;
};

}  // namespace

bool TDataQuery::ExecuteSimpleFunction(uint8_t* Row) {
  TDataCursor& result = *FResultTable;
  TSourceTable& driver = *MasterSourceTable();
  TDataCursor& cursor = *driver.DataCursor();
  const TResultField& column = *FResultFields.front();
  if (column.CountAll()) {
    // The WHERE filters are the driver cursor's: its count is the answer.
    uint8_t value[4];
    PutNativeValue<int32_t>(value, cursor.RecordCount());
    result.PutPhysicalField(column.ResultNum(), Row, value, false);
    return true;
  }
  TDriverIndexScope index(cursor, FSimpleFunctionIndexPos);
  const TIndexDefinition* definition = cursor.GetIndexDefinition(FSimpleFunctionIndexPos);
  const bool descending = definition != nullptr && definition->KeyDescendingFields[0];
  // MIN reads from the low end of the values, MAX from the high end; NULLs are passed over.
  const bool fromFirst = (column.CalculationType() == TResultCalculation::rcMin) != descending;
  if (fromFirst) {
    driver.FirstRecord();
  } else {
    driver.LastRecord();
  }
  for (;;) {
    if (fromFirst ? driver.EndOfTable() : driver.BeginOfTable()) break;
    bool blank = true;
    cursor.GetPhysicalField(column.FieldNum(), driver.CurRecordBuffer(), nullptr, blank);
    if (!blank) {
      CopySourceRowToResult(Row);
      if (FHasExpressions) ComputeResultRow(Row);
      break;
    }
    if (fromFirst) {
      driver.NextRecord();
    } else {
      driver.PriorRecord();
    }
  }
  return true;
}

bool TDataQuery::ExecuteSingleGroupSelect() {
  TDataCursor& result = *FResultTable;
  std::vector<uint8_t> group(result.RecordSize());
  result.ClearRecord(group.data());
  bool completed = true;
  // The shortcut reads the driver cursor's count or an index end, which the cursor's filters
  // keep to; conditions left to the row scan would be passed over, so then the rows are read.
  if (FSimpleFunctionResult && FScanExpressionTokens.Get() == nullptr &&
      FTempScanExpressionTokens.Get() == nullptr) {
    completed = ExecuteSimpleFunction(group.data());
  } else {
    bool first = true;
    completed = RunRowLoop([&](uint8_t* Row, uint8_t* /*Spare*/) {
      if (first) {
        // The row's open BLOB values go with it into the group's buffer.
        std::memcpy(group.data(), Row, group.size());
        first = false;
      } else {
        AccumulateAggregates(Row, group.data());
        TBlobValues(result).ReleaseBlobHandles(Row, true);
      }
    });
    if (first) {
      // No row at all: counts are 0, every other value NULL.
      for (const auto& column : FResultFields) {
        if (column->CalculationType() == TResultCalculation::rcCount) {
          uint8_t zero[4] = {};
          result.PutPhysicalField(column->ResultNum(), group.data(), zero, false);
        }
      }
    }
  }
  if (!completed) {
    TBlobValues(result).ReleaseBlobHandles(group.data(), true);
    return false;
  }
  if (FHasAvgs || FHasStdDevs) FinishAggregates(group.data());
  if (FHasAggregateCalcs) ComputeAggregateExpressions(group.data());
  NormalizeResultRow(result, group.data());
  result.AppendRecord(group.data(), true, true, false, false, false);
  return true;
}

bool TDataQuery::ExecuteGroupedSelect() {
  TDataCursor& result = *FResultTable;
  std::optional<TGroupsInMemory> groups;
  if (TGroupsInMemory::Suits(result)) groups.emplace(result);
  const bool completed = RunRowLoop([&](uint8_t* Row, uint8_t* Spare) {
    NormalizeResultRow(result, Row);
    if (groups) {
      if (uint8_t* group = groups->Find(Row)) {
        AccumulateAggregates(Row, group);
        NormalizeResultRow(result, group);
        return;
      }
      if (!groups->Spilled() || !result.ExactFind(Row, Spare)) {
        groups->Add(Row);
        return;
      }
    } else if (!result.ExactFind(Row, Spare)) {
      result.AppendRecord(Row, true, true, false, false, false);
      return;
    }
    result.CheckError(static_cast<uint16_t>(result.GetCurrentRecord(Spare, true)), "");
    AccumulateAggregates(Row, Spare);
    TBlobValues(result).ReleaseBlobHandles(Row, true);
    NormalizeResultRow(result, Spare);
    result.ModifyRecord(Spare, true, true, false);
  });
  if (completed && groups) groups->AppendToResult();
  if (!completed) {
    // The groups hold unfinished sums: no part of them is a result.
    result.EmptyTable();
    return false;
  }
  const bool finishing = FHasAggregateCalcs || FHasAvgs || FHasStdDevs;
  const bool having = FHasHavingExpression && FHavingExpressionTokens.Get() != nullptr;
  if (!FHasRunSums && !finishing && !having) return true;

  std::vector<uint8_t> buffer(result.RecordSize());
  const uint8_t groupIndex = result.IndexPos();
  // Running sums follow the result's final order; the totals each row ends with are kept
  // by record number and written in the pass below, so that no row moves under the walk.
  std::unordered_map<int32_t, std::vector<TRunningTotal>> runningTotals;
  if (FHasRunSums) {
    result.SetIndexPos(PRIMARY_INDEX_POS);
    std::vector<TRunningTotal> totals;
    bool first = true;
    result.SetToBegin();
    while (result.GetNextRecord(buffer.data()) == 0) {
      if (first) {
        StartRunningSums(buffer.data(), totals);
        first = false;
      } else {
        AddRunningSums(buffer.data(), totals);
      }
      runningTotals[result.PhysicalRecordNumber()] = totals;
    }
  }
  // Physical order: the rows stay where they are while they change or go.
  result.SetIndexPos(PHYSICAL_INDEX_POS);
  result.SetToBegin();
  while (result.GetNextRecord(buffer.data()) == 0) {
    result.CheckError(static_cast<uint16_t>(result.GetCurrentRecord(buffer.data(), true)), "");
    if (FHasRunSums) {
      auto found = runningTotals.find(result.PhysicalRecordNumber());
      if (found != runningTotals.end()) {
        std::vector<TRunningTotal> totals = found->second;
        // The totals were taken after this row was added: write them as they stand.
        size_t index = 0;
        for (const auto& column : FResultFields) {
          if (column->CalculationType() != TResultCalculation::rcRunSum) continue;
          if (index >= totals.size()) break;
          const TRunningTotal& total = totals[index++];
          if (!total.IsNull) {
            result.PutPhysicalField(column->ResultNum(), buffer.data(), total.Value.data(), false);
          }
        }
      }
    }
    if (finishing) {
      FinishAggregates(buffer.data());
      ComputeAggregateExpressions(buffer.data());
    }
    if (having && !EvaluateHaving(buffer.data())) {
      result.DeleteRecord(buffer.data(), true);
      continue;
    }
    NormalizeResultRow(result, buffer.data());
    result.ModifyRecord(buffer.data(), true, true, false);
  }
  result.SetIndexPos(groupIndex);
  return true;
}

}  // namespace zeltim
