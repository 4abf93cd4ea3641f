// Adding a primary or secondary index to an existing table: the definition checked, a copy
// of the index file kept beside the table, the definition taken by the table and every live
// record keyed into the new index; records in the way of a unique key are removed once the
// new index is on the disk, and a build that stops, fails or is killed gets the index file
// back from the copy, leaving the table as it was.
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_access.h"
#include "engine/cursor/core/sequential_read_ahead.h"
#include "engine/cursor/maintenance/definition_names.h"
#include "engine/cursor/maintenance/index_key_checks.h"
#include "engine/cursor/maintenance/pending_index_copy.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/engine/report_callbacks.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

inline constexpr const char* PRIMARY_INDEX_ERROR_NAME = "Primary";

// Progress over the record numbers 1 to Total: a report whenever the rounded percent has
// grown by the session's step since the last report, and 100 at the end unless that was the
// last one sent.
class TBuildProgress {
 public:
  TBuildProgress(TDataCursor& Cursor, int32_t Total)
      : FCursor(Cursor), FTotal(Total), FStep(Cursor.ProgressPercent()) {}

  void Advance(int32_t Done) {
    const auto percent =
        static_cast<int32_t>(std::lround(static_cast<double>(Done) * 100.0 / FTotal));
    if (percent - FLastSent >= FStep) Send(percent);
  }
  void Finish() {
    if (FLastSent != 100) Send(100);
  }

 private:
  void Send(int32_t Percent) {
    FLastSent = Percent;
    FCursor.DoProgress(static_cast<uint16_t>(Percent));
  }

  TDataCursor& FCursor;
  int32_t FTotal;
  int32_t FStep;
  int32_t FLastSent = 0;
};

}  // namespace

void TDataCursor::AddPrimaryIndex(const TIndexDefinition& NewIndexDefinition,
                                  bool SuppressKeyViolation, bool /*SendProgress*/,
                                  bool /*SendDataLost*/) {
  AddIndex(true, NewIndexDefinition, SuppressKeyViolation);
}

void TDataCursor::AddSecondaryIndex(const TIndexDefinition& NewIndexDefinition,
                                    bool SuppressKeyViolation, bool /*SendProgress*/,
                                    bool /*SendDataLost*/) {
  AddIndex(false, NewIndexDefinition, SuppressKeyViolation);
}

void TDataCursor::AddIndex(bool Primary, const TIndexDefinition& NewIndexDefinition,
                           bool SuppressKeyViolation) {
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  if (!FIsOpen) RaiseCursorError(ZELTIM_OSENOENT);

  TIndexDefinition definition = NewIndexDefinition;
  definition.IndexName =
      Primary ? std::string{} : DefinitionName(definition.IndexName, INDEX_NAME_CAPACITY);
  const std::string errorName = Primary ? PRIMARY_INDEX_ERROR_NAME : definition.IndexName;
  // A primary index is unique whatever the caller's definition says (the table makes it so),
  // and a unique key carries no record-ID tail: its size is worked out as such.
  if (Primary) definition.KeyUnique = true;
  // Checked as creation checks it, before anything changes: a key field no field has, or a
  // gap in the list, must never reach the key builder.
  CheckIndexKey(*this, *FDataTable, definition, errorName);

  const uint8_t previous = FIndexPos;
  std::vector<int32_t> violating;
  uint8_t slot = PRIMARY_INDEX_POS;
  bool kept = false;
  try {
    kept = ChangeIndexesWithCopy(*this, true, [&] {
      if (Primary) {
        // The automatic index gives way; its pages go to the free list rather than being
        // lost. A user primary index stays, and the table refuses the new one.
        if (FDataTable->AutoPrimaryIndex()) ReleaseIndexPages(PRIMARY_INDEX_POS);
        FDataTable->AddPrimaryIndex(&definition);
      } else {
        FDataTable->AddSecondaryIndex(&definition);
        slot = FDataTable->IndexCount();
      }
      TSequentialReadAhead readAhead(*this);
      return VisitRecordsForNewIndex(slot, errorName, SuppressKeyViolation, violating);
    });
  } catch (...) {
    try {
      StartAfterIndexChange(previous);
    } catch (...) {
      // The build's own failure is the one to report.
    }
    throw;
  }
  if (kept && !violating.empty()) {
    // Only now, the new index on the disk, do the data and BLOB files change: a stop above
    // left them untouched.
    {
      TSequentialReadAhead readAhead(*this);
      for (const int32_t number : violating) RemoveRecordAfterKeyViolation(number, slot);
    }
    FlushBuffers(true, false, true, true, FDataTable->HasBlobFields());
  }
  StartAfterIndexChange(previous);
}

bool TDataCursor::VisitRecordsForNewIndex(uint8_t Slot, const std::string& ErrorName,
                                          bool SuppressKeyViolation,
                                          std::vector<int32_t>& Violating) {
  TCursorKeyPath path;
  LoadIndexKeyPath(*FDataTable, Slot, path);
  TIndexTree tree(path, *FDataTable, this);
  TKeyBuffer key{};
  const int32_t used = FDataTable->PhysicalRecordsUsed();
  TBuildProgress progress(*this, used);
  bool keepGoing = true;
  bool stopAsking = SuppressKeyViolation;
  // The table's own count decides, not the records a range or filter lets the cursor see.
  if (FDataTable->RecordCount() > 0) {
    for (int32_t number = 1; number <= used; ++number) {
      bool live = false;
      {
        TRecordRef record(*FDataTable);
        // The cursor holds the table alone; a reported change means a damaged table.
        if (!FDataTable->GetRecord(this, number, true, READ_AHEAD_FORWARD, record.get())) {
          RaiseCursorError(ZELTIM_INDEXCORRUPT);
        }
        live = record->Status() != RECORD_FREE;
        if (live) {
          key.fill(0);
          BuildRecordKey(path, record->Buffer(), key.data());
        }
      }
      if (live) {
        if (path.FKeyUnique && tree.SearchKey(key.data())) {
          if (!stopAsking) DoDataLost(dlKeyViolation, ErrorName, keepGoing, stopAsking);
          if (!keepGoing) return false;
          Violating.push_back(number);
        } else {
          tree.InsertIndexKey(key.data(), number);
        }
      }
      progress.Advance(number);
    }
  }
  progress.Finish();
  return true;
}

}  // namespace zeltim
