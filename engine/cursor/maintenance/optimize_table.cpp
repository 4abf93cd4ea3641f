// Optimising a table: its live records rewritten, in the order of a chosen index and without
// free space, into a new table built beside it in the temporary location, whose files then
// take the place of the old ones through the crash-safe swap. The old files stay untouched
// until the new set is complete; any failure before leaves them as they were and removes the
// new table.
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_access.h"
#include "engine/cursor/maintenance/progress_steps.h"
#include "engine/cursor/maintenance/record_copy.h"
#include "engine/cursor/maintenance/table_file_swap.h"
#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/cursor/maintenance/temp_location.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// True when a live record of the table is not marked as copied.
bool LiveRecordLeftOut(TDataCursor& Cursor, const std::vector<bool>& Copied) {
  TDataTable& table = *Cursor.DataTable();
  const int32_t used = Cursor.PhysicalRecordsUsed();
  for (int32_t number = 1; number <= used; ++number) {
    if (Copied[static_cast<size_t>(number)]) continue;
    TRecordRef record(table);
    if (!table.GetRecord(nullptr, number, true, READ_AHEAD_FORWARD, record.get())) {
      TRecordRef again(table);
      if (!table.GetRecord(nullptr, number, false, READ_AHEAD_NONE, again.get())) return true;
      if (again->Status() != RECORD_FREE) return true;
      continue;
    }
    if (record->Status() != RECORD_FREE) return true;
  }
  return false;
}

}  // namespace

int32_t TDataCursor::OptimizeTable(const std::string& OptimizeIndexName, bool SuppressBackups,
                                   bool SendProgress) {
  // Progress goes to the installed callback whatever the flag says.
  (void)SendProgress;
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  FinishTableFileSwap(*FDataDirectory, FTableName);

  TTableRebuild rebuild(*this);
  SetIndexName(OptimizeIndexName);
  TDataCursor& target = rebuild.CreateTarget(SameTableDefinition(*this), FTableName);

  const int32_t used = PhysicalRecordsUsed();
  std::vector<bool> copied(static_cast<size_t>(used) + 1, false);
  std::vector<uint16_t> fields(PhysicalFieldCount());
  std::iota(fields.begin(), fields.end(), uint16_t{1});
  std::vector<uint8_t> source(RecordSize());
  std::vector<uint8_t> record(target.RecordSize());
  TProgressSteps progress(*this, RecordCount());
  int32_t count = 0;
  SetToBegin();
  while (GetNextRecord(source.data()) == 0) {
    // An index that names a record twice, or one that is not there, would copy it twice or
    // copy a deleted record: the table's indexes are damaged.
    const int32_t number = PhysicalRecordNumber();
    if (number < 1 || number > used || copied[static_cast<size_t>(number)] ||
        GetRecordStatus(source.data()) == RECORD_FREE) {
      RaiseCursorError(ZELTIM_INDEXCORRUPT);
    }
    copied[static_cast<size_t>(number)] = true;
    target.InitRecord(record.data());
    CopyRecordValues(*this, source.data(), true, fields, target, record.data());
    PutRecordID(GetRecordID(source.data()), record.data());
    target.AppendRecord(record.data(), false, true, true, true, false);
    progress.Report(++count);
  }
  // A live record the index does not reach would be lost; a key the walk passed by (one
  // naming a deleted record) shows a damaged index too.
  if (LiveRecordLeftOut(*this, copied)) RaiseCursorError(ZELTIM_INDEXCORRUPT);
  int32_t internalCount = 0, internalSpace = 0, externalCount = 0, externalSpace = 0, keys = 0;
  GetIndexSpaceStats(IndexPos(), internalCount, internalSpace, externalCount, externalSpace, keys);
  if (keys != count) RaiseCursorError(ZELTIM_INDEXCORRUPT);

  target.SetLastAutoIncID(LastAutoIncID());
  target.SetLastRecordID(LastRecordID());
  progress.Finish();
  rebuild.Finish(SuppressBackups ? TReplacedFiles::Delete : TReplacedFiles::Backup);
  return count;
}

}  // namespace zeltim
