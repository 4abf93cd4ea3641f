// The row loop every canned SELECT executor runs: the combined rows of the source tables
// read one after another, progress reported by the driver table's rows, rows failing the
// scan conditions passed by, each accepted row built into a result row for the executor's
// step, and reading stopped at the row limit where that may stop it.
#include <algorithm>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_table.h"

namespace zeltim {

namespace {

constexpr uint16_t ALL_DONE = 100;

}  // namespace

bool TDataQuery::RunRowLoop(const std::function<void(uint8_t* Row, uint8_t* Spare)>& Step) {
  TDataCursor& result = *FResultTable;
  std::vector<uint8_t> row(result.RecordSize());
  std::vector<uint8_t> spare(result.RecordSize());
  TSourceTable* driver = MasterSourceTable();
  TDataCursor* driverCursor = driver != nullptr ? driver->DataCursor() : nullptr;
  // The count is taken once; an empty table or one that grows meanwhile never divides by 0
  // nor reports more than all.
  const int64_t total = driverCursor != nullptr ? driverCursor->RecordCount() : 0;
  const int32_t step = FQueryStatement->ProgressPercent();
  int64_t seen = 1;
  int32_t reported = 0;
  int32_t lastRecord = -1;
  int32_t rows = 0;
  bool aborted = false;
  bool more = driverCursor != nullptr && FirstSourceRow();
  while (more) {
    const int32_t record = driverCursor->PhysicalRecordNumber();
    if (record != lastRecord) {
      lastRecord = record;
      const auto percent =
          static_cast<int32_t>(total > 0 ? std::min<int64_t>(seen * 100 / total, 100) : ALL_DONE);
      if (percent >= reported + step) {
        bool abort = false;
        DoAbortProgress(static_cast<uint16_t>(percent), abort);
        reported = percent;
        if (abort) {
          aborted = true;
          break;
        }
      }
      ++seen;
    }
    if (!ScanExpressionPasses() || !TempScanExpressionPasses()) {
      FreeSourceBlobs();
      more = NextSourceRow();
      continue;
    }
    if (RowLimitReached(rows)) break;
    result.ClearRecord(row.data());
    CopySourceRowToResult(row.data());
    if (FHasExpressions) ComputeResultRow(row.data());
    Step(row.data(), spare.data());
    ++rows;
    FreeSourceBlobs();
    more = NextSourceRow();
  }
  if (!aborted && reported != ALL_DONE) {
    bool ignored = false;
    DoAbortProgress(ALL_DONE, ignored);
  }
  return !aborted;
}

}  // namespace zeltim
