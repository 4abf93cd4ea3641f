// The executors of plain, DISTINCT and @@IDENTITY results: plain rows appended as they come
// (kept to the row limit while they arrive out of the result's order), distinct rows
// appended once per digest of their bytes, and the one row of the session's last
// automatic-increment value.
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/exec/result_row_bytes.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

// Result rows keep their source rows' identifiers while the flag is set; it is cleared
// however the execution ends.
class TKeptRecordIDs {
 public:
  TKeptRecordIDs(TDataCursor& Result, bool Keep) : FResult(Result), FKeep(Keep) {
    if (FKeep) FResult.SetSuppressRecordIDs(true);
  }
  ~TKeptRecordIDs() {
    if (FKeep) FResult.SetSuppressRecordIDs(false);
  }
  TKeptRecordIDs(const TKeptRecordIDs&) = delete;
  TKeptRecordIDs& operator=(const TKeptRecordIDs&) = delete;
  bool Keep() const { return FKeep; }

 private:
  TDataCursor& FResult;
  bool FKeep;
};

// One source table and a result ordered by the automatic record-identifier index: each row
// can carry its source row's identifier.
bool KeepsSourceRecordIDs(TDataCursor& Result, size_t SourceCount) {
  const TIndexDefinition* primary = Result.GetIndexDefinition(0);
  return SourceCount == 1 && primary != nullptr && IsAutoPrimaryIndex(*primary);
}

}  // namespace

bool TDataQuery::ExecuteRowSelect(bool Distinct) {
  TDataCursor& result = *FResultTable;
  TSourceTable* driver = MasterSourceTable();
  TKeptRecordIDs ids(result, KeepsSourceRecordIDs(result, FSourceTables.size()));
  if (FOrderByExistingIndex && driver != nullptr) {
    driver->DataCursor()->SetIndexPos(FOrderByIndexPos);
  }
  const bool keepTop =
      ResultRowLimit() >= 0 && FMergeQueries.empty() && FOrderedResult && !FOrderByExistingIndex;
  const bool completed = RunRowLoop([&](uint8_t* Row, uint8_t* Spare) {
    if (ids.Keep())
      TDataCursor::PutRecordID(TDataCursor::GetRecordID(driver->CurRecordBuffer()), Row);
    // Equal values are equal bytes, so that one digest stands for all equal rows.
    NormalizeResultRow(result, Row);
    if (Distinct) {
      TDataCursor::PutRecordHash(result.CalcRecordHash(Row), Row);
      // A row the result holds already goes, with the BLOB values it opened.
      if (result.ExactFind(Row, Spare)) {
        TBlobValues(result).ReleaseBlobHandles(Row, true);
        return;
      }
    }
    if (keepTop) {
      AddTopRow(Row, Spare);
    } else {
      // A distinct row carries its digest already, and is looked up among the rows before it,
      // so the cursor keeps its range up to date; a plain row is only appended, and the range
      // is counted once when all are in.
      result.AppendRecord(Row, Distinct, !Distinct, false, false, false);
    }
  });
  if (!Distinct && !keepTop) result.RefreshRangeAndFilters();
  return completed;
}

bool TDataQuery::ExecuteIdentitySelect() {
  TDataCursor& result = *FResultTable;
  std::vector<uint8_t> row(result.RecordSize());
  result.ClearRecord(row.data());
  uint8_t value[4];
  PutNativeValue<int32_t>(value, FQueryStatement->DataSession()->SessionLastAutoInc());
  result.PutPhysicalField(1, row.data(), value, false);
  result.AppendRecord(row.data(), true, true, false, false, false);
  return true;
}

}  // namespace zeltim
