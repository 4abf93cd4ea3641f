// INSERT ... VALUES, one row of constant values appended, and INSERT ... SELECT, a row
// appended for each row of the sub-select's result inside the statement's transaction.
// Whatever way a row fails, the BLOB values it opened on the target's cursor are dropped.
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/sql/exec/change_progress.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/blob/blob_values.h"

namespace zeltim {

namespace {

constexpr uint8_t DELETED_RECORD = 1;

}  // namespace

bool TDataQuery::ExecuteInsertValues() {
  TSourceTable& target = *MasterSourceTable();
  TDataCursor& cursor = *target.DataCursor();
  uint8_t* record = target.CurRecordBuffer();
  FRowsAffected = 0;
  try {
    cursor.InitRecord(record);
    StoreUpdateValues([this](TExpToken& Value) { EvaluateConstantValue(Value); });
    cursor.AppendRecord(record, true, true, false, false, false);
  } catch (...) {
    TBlobValues(cursor).FreeAllBlobs(true);
    throw;
  }
  FRowsAffected = 1;
  return true;
}

bool TDataQuery::ExecuteInsertSelect() {
  TDataQuery* select = nullptr;
  for (const auto& subQuery : FSubQueries) {
    if (subQuery->SubSelectType() == TSubSelectType::stInsertSelect) select = subQuery.get();
  }
  TDataCursor* source = select != nullptr ? select->ResultTable() : nullptr;
  if (source == nullptr) ExecuteError("Internal error: the query has no result table");
  TSourceTable& target = *MasterSourceTable();
  TDataCursor& cursor = *target.DataCursor();
  uint8_t* record = target.CurRecordBuffer();
  std::vector<uint8_t> row(source->RecordSize());
  const bool live = select->IsLiveResult();
  const bool own = StartChangeTransaction();
  FRowsAffected = 0;
  TChangeProgress progress(*this, source->RecordCount(), cursor.ProgressPercent());
  int32_t changed = 0;
  bool aborted = false;
  try {
    source->SetToBegin();
    while (!aborted && source->GetNextRecord(row.data()) == 0) {
      aborted = progress.RowRead();
      if (TDataCursor::GetRecordStatus(row.data()) == DELETED_RECORD) continue;
      cursor.InitRecord(record);
      StoreUpdateValues([&](TExpToken& Value) {
        if (live) {
          // A live result's values read the source cursor's mapped fields, by which the
          // copied column expressions are numbered.
          EvaluateExpression(Value, row.data(), source, &TDataCursor::EvaluateComputedFieldToken,
                             LocaleID());
        } else {
          EvaluateResultValue(Value, *select, row.data());
        }
      });
      // The values read from the row's BLOBs are copied: the row lets them go.
      TBlobValues(*source).FreeAllBlobs(false);
      cursor.AppendRecord(record, true, true, false, false, false);
      ChangeTransactionStep(own, ++changed);
    }
  } catch (...) {
    TBlobValues(*source).FreeAllBlobs(false);
    TBlobValues(cursor).FreeAllBlobs(true);
    RollbackChangeTransaction(own);
    throw;
  }
  EndChangeTransaction(own, aborted, changed);
  if (!aborted) progress.Finish();
  return !aborted;
}

}  // namespace zeltim
