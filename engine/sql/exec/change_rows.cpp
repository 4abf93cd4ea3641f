// UPDATE and DELETE: the WHERE filters, the join order and the scan expression with their
// plan lines, then the target record of each combined source row that passes is changed
// (under its record lock) or deleted, inside the statement's transaction, with the change
// detection of the target's own cursors off until the statement ends.
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/exec/change_progress.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/blob/blob_values.h"

namespace zeltim {

void TDataQuery::PrepareChangeRows() {
  ApplyWhereAndJoinOrder(false);
  AddScanExpressionPlanLines();
}

bool TDataQuery::ExecuteUpdate() { return ChangeSourceRows(false); }

bool TDataQuery::ExecuteDelete() { return ChangeSourceRows(true); }

bool TDataQuery::ChangeSourceRows(bool DeleteRows) {
  PrepareChangeRows();
  TSourceTable& target = *MasterSourceTable();
  TDataCursor& cursor = *target.DataCursor();
  const bool joins = HasJoins();
  const bool own = StartChangeTransaction();

  // Change detection off for the target's cursors while rows change, on again however the
  // statement ends.
  struct TDetectionOff {
    TDataQuery& Query;
    explicit TDetectionOff(TDataQuery& Owner) : Query(Owner) {
      Query.SetNoCursorChangeDetection(true);
    }
    ~TDetectionOff() { Query.SetNoCursorChangeDetection(false); }
    TDetectionOff(const TDetectionOff&) = delete;
    TDetectionOff& operator=(const TDetectionOff&) = delete;
  };

  FRowsAffected = 0;
  TChangeProgress progress(*this, cursor.RecordCount(), cursor.ProgressPercent());
  int32_t changed = 0;
  bool aborted = false;
  try {
    TDetectionOff detectionOff(*this);
    int32_t lastSeen = -1;
    int32_t lastUpdated = -1;
    bool more = FirstSourceRow();
    while (more && !aborted) {
      const int32_t record = cursor.PhysicalRecordNumber();
      if (record != lastSeen) {
        lastSeen = record;
        aborted = progress.RowRead();
      }
      const bool passes = ScanExpressionPasses() && TempScanExpressionPasses();
      uint8_t* buffer = target.CurRecordBuffer();
      if (passes && DeleteRows) {
        cursor.DeleteRecord(buffer, false);
        ChangeTransactionStep(own, ++changed);
        FreeSourceBlobs();
        // The cursor stands where the deleted record was: its next row is the one to read.
        more = RefreshSourceRow();
        continue;
      }
      // Without joins a row the scan meets again right after its own change stays as it is.
      if (passes && (joins || record != lastUpdated)) {
        cursor.CheckError(static_cast<uint16_t>(cursor.GetCurrentRecord(buffer, true)), "");
        try {
          StoreUpdateValues([this](TExpToken& Value) { EvaluateSourceValue(Value); });
          cursor.ModifyRecord(buffer, true, false, false);
        } catch (...) {
          cursor.CancelRecord();
          throw;
        }
        cursor.GetCurrentRecord(buffer, false);
        lastUpdated = cursor.PhysicalRecordNumber();
        ChangeTransactionStep(own, ++changed);
      }
      FreeSourceBlobs();
      more = NextSourceRow();
    }
  } catch (...) {
    // The values a failed row opened on the target are dropped, never written later.
    TBlobValues(cursor).FreeAllBlobs(true);
    FreeSourceBlobs();
    RollbackChangeTransaction(own);
    throw;
  }
  EndChangeTransaction(own, aborted, changed);
  if (!aborted) progress.Finish();
  return !aborted;
}

}  // namespace zeltim
