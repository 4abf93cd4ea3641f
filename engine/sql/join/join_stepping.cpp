// Stepping a source table and the tables joined below it as nested loops: rows read into the
// table's record buffer past unused rows and rows failing the join scan condition, and the
// combinations of a row with the rows of its joins enumerated like an odometer, the last join
// turning fastest, forward and backward.
#include "engine/cursor/core/cursor_filter.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/sql/join/source_fields.h"
#include "engine/sql/query/join.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/record_layout.h"

namespace zeltim {

bool TSourceTable::PassesJoinScan() {
  TExpToken* scan = FJoinScanTokens.Get();
  if (scan == nullptr) return true;
  EvaluateExpression(*scan, nullptr, FDataQuery, &ReadSourceField, FDataCursor->LocaleID());
  return FilterResultPasses(*scan);
}

void TSourceTable::ReadRecord(bool Backward) {
  if (FCurRecordBuffer.size() != FDataCursor->RecordSize()) InitializeCurRecordBuffer();
  uint8_t* buffer = FCurRecordBuffer.data();
  for (;;) {
    const int32_t code =
        Backward ? FDataCursor->GetPriorRecord(buffer) : FDataCursor->GetNextRecord(buffer);
    if (code == ZELTIM_EOF || code == ZELTIM_BOF) {
      // The cursor cleared the buffer: every column reads NULL.
      FDataCursor->ClearRecord(buffer);
      FEndOfTable = !Backward;
      FBeginOfTable = Backward;
      return;
    }
    if (code != 0) {
      RaiseEngineError(static_cast<uint16_t>(code),
                       {.DatabaseName = FDataCursor->ProperDataDirectoryName(),
                        .TableName = FDataCursor->ProperTableName()});
    }
    if (TDataCursor::GetRecordStatus(buffer) != RECORD_IN_USE) continue;
    if (!PassesJoinScan()) continue;
    FBeginOfTable = false;
    FEndOfTable = false;
    return;
  }
}

void TSourceTable::FirstRecord() {
  FDataCursor->SetToBegin();
  ReadRecord(false);
}

void TSourceTable::LastRecord() {
  FDataCursor->SetToEnd();
  ReadRecord(true);
}

void TSourceTable::NextRecord() { ReadRecord(false); }

void TSourceTable::PriorRecord() { ReadRecord(true); }

void TSourceTable::RefreshRecord() { ReadRecord(false); }

void TSourceTable::PutJoinTargetsAtEnd(bool Backward) {
  for (const auto& join : FJoins) {
    TSourceTable& target = *join->TargetTable();
    if (Backward) {
      target.FDataCursor->SetToBegin();
    } else {
      target.FDataCursor->SetToEnd();
    }
    if (target.FCurRecordBuffer.size() != target.FDataCursor->RecordSize()) {
      target.InitializeCurRecordBuffer();
    }
    target.FDataCursor->ClearRecord(target.FCurRecordBuffer.data());
    target.FEndOfTable = !Backward;
    target.FBeginOfTable = Backward;
    target.PutJoinTargetsAtEnd(Backward);
  }
}

bool TSourceTable::StepJoins(int32_t JoinPos, bool Backward) {
  if (JoinPos < 0) return false;
  TJoin& join = *FJoins[static_cast<size_t>(JoinPos)];
  TSourceTable& target = *join.TargetTable();
  if (Backward ? target.PriorRecordRead() : target.NextRecordRead()) return true;
  // The earlier joins move on and this one starts again from the rows they now stand on: its
  // filter is built afresh, since after re-rooting it may read an earlier sibling's target.
  while (StepJoins(JoinPos - 1, Backward)) {
    if (join.InitializeJoin(Backward)) return true;
  }
  return false;
}

bool TSourceTable::InitializeJoins(bool Backward) {
  for (size_t i = 0; i < FJoins.size(); ++i) {
    TJoin& join = *FJoins[i];
    if (join.InitializeJoin(Backward)) continue;
    // Only a join that reads an earlier sibling's target can match once those move on.
    if (GetJoinPosition(&join) == 0) return false;
    bool found = false;
    while (!found && StepJoins(static_cast<int32_t>(i) - 1, Backward)) {
      found = join.InitializeJoin(Backward);
    }
    if (!found) return false;
  }
  return true;
}

bool TSourceTable::FirstRecordRead(TJoinType /*JoinType*/) {
  FirstRecord();
  for (;;) {
    if (FEndOfTable) {
      PutJoinTargetsAtEnd(false);
      return false;
    }
    if (InitializeJoins(false)) return true;
    NextRecord();
  }
}

bool TSourceTable::LastRecordRead(TJoinType /*JoinType*/) {
  LastRecord();
  for (;;) {
    if (FBeginOfTable) {
      PutJoinTargetsAtEnd(true);
      return false;
    }
    if (InitializeJoins(true)) return true;
    PriorRecord();
  }
}

bool TSourceTable::NextRecordRead() {
  if (!FJoins.empty() && StepJoins(static_cast<int32_t>(FJoins.size()) - 1, false)) return true;
  for (;;) {
    NextRecord();
    if (FEndOfTable) {
      PutJoinTargetsAtEnd(false);
      return false;
    }
    if (InitializeJoins(false)) return true;
  }
}

bool TSourceTable::PriorRecordRead() {
  if (!FJoins.empty() && StepJoins(static_cast<int32_t>(FJoins.size()) - 1, true)) return true;
  for (;;) {
    PriorRecord();
    if (FBeginOfTable) {
      PutJoinTargetsAtEnd(true);
      return false;
    }
    if (InitializeJoins(true)) return true;
  }
}

bool TSourceTable::PriorJoinReadNext(int32_t JoinPos) {
  if (JoinPos >= static_cast<int32_t>(FJoins.size())) return false;
  return StepJoins(JoinPos, false);
}

bool TSourceTable::PriorJoinReadPrior(int32_t JoinPos) {
  if (JoinPos >= static_cast<int32_t>(FJoins.size())) return false;
  return StepJoins(JoinPos, true);
}

bool TSourceTable::RefreshRecordRead() {
  RefreshRecord();
  for (;;) {
    if (FEndOfTable) {
      PutJoinTargetsAtEnd(false);
      return false;
    }
    if (InitializeJoins(false)) return true;
    NextRecord();
  }
}

}  // namespace zeltim
