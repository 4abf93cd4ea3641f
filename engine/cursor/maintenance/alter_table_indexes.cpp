// Restructuring by rebuilding indexes: the changed slots (and the full-text slot when its
// parameters change) built again over the records in one pass, with a copy of the index file
// beside the table until the rebuilt index is written, so that a stop, a failure or a crash
// leaves the old index. Records in the way of a unique key are removed only once the pass
// has ended and the rebuilt index is on disk.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_access.h"
#include "engine/cursor/core/sequential_read_ahead.h"
#include "engine/cursor/maintenance/alter_table_request.h"
#include "engine/cursor/maintenance/pending_index_copy.h"
#include "engine/cursor/maintenance/progress_steps.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/cache/buffer_cursor.h"
#include "engine/storage/engine/report_callbacks.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// One changed slot during the pass: its key path and tree.
struct TSlotBuild {
  uint8_t Slot = 0;
  TCursorKeyPath Path;
  std::unique_ptr<TIndexTree> Tree;
};

}  // namespace

void TDataCursor::RebuildChangedIndexes(TAlterRequest& Request) {
  // The copy must be of the whole index as it stands.
  FlushBuffers(true, false, false, false, false);
  TPendingIndexCopy copy(*this);
  // Back to the table as it was: the index file from the copy, every buffer dropped and the
  // full-text parameters no longer to be written.
  const auto putBack = [&] {
    copy.PutBack();
    FTextParamsDirty = false;
    FTextParamsRead = false;
    copy.Remove();
  };

  bool keepGoing = true;
  bool stopAsking = false;
  std::vector<int32_t> violating;
  try {
    std::array<bool, INDEX_SLOT_COUNT>& changed = Request.IndexChanged;
    const uint8_t current = FDataTable->IndexCount();
    for (int32_t slot = current; slot > Request.IndexCount; --slot) {
      DeleteIndexByPos(static_cast<uint8_t>(slot), false, false);
    }
    for (int32_t slot = Request.IndexCount; slot > current; --slot) {
      SetIndexDefinition(static_cast<uint8_t>(slot), Request.Indexes[slot]);
      changed[slot] = true;
    }
    const uint8_t kept = std::min(current, Request.IndexCount);
    for (uint8_t slot = PRIMARY_INDEX_POS; slot <= kept; ++slot) {
      if (!changed[slot]) continue;
      ReleaseIndexPages(slot);
      SetIndexDefinition(slot, Request.Indexes[slot]);
    }
    changed[TEXT_INDEX_POS] = changed[TEXT_INDEX_POS] || Request.TextParamsChanged;
    if (changed[TEXT_INDEX_POS]) {
      ReleaseIndexPages(TEXT_INDEX_POS);
      SetIndexDefinition(TEXT_INDEX_POS, Request.Indexes[TEXT_INDEX_POS]);
    }
    FDataTable->SetIndexCount(Request.IndexCount);
    if (changed[TEXT_INDEX_POS]) {
      AssignTextIndexParams(Request.StopWords, Request.SpaceChars, Request.IncludeChars);
    }

    // Each slot's tree refers to its path, so both stay where they were made.
    std::vector<std::unique_ptr<TSlotBuild>> builds;
    for (uint8_t slot = PRIMARY_INDEX_POS; slot <= Request.IndexCount; ++slot) {
      if (!changed[slot]) continue;
      TSlotBuild& build = *builds.emplace_back(std::make_unique<TSlotBuild>());
      build.Slot = slot;
      LoadIndexKeyPath(*FDataTable, slot, build.Path);
      build.Tree = std::make_unique<TIndexTree>(build.Path, *FDataTable, this);
    }
    if (!builds.empty() || changed[TEXT_INDEX_POS]) {
      const int32_t size = FDataTable->RecordSize();
      std::vector<uint8_t> buffer(std::max<int32_t>(size, FRecordSize), 0);
      TKeyBuffer key{};
      TProgressSteps progress(*this, FDataTable->PhysicalRecordsUsed());
      for (int32_t number = 1; keepGoing && number <= FDataTable->PhysicalRecordsUsed(); ++number) {
        bool live = false;
        {
          TRecordRef record(*FDataTable);
          // The cursor holds the table alone; a reported change means a damaged table.
          if (!FDataTable->GetRecord(this, number, true, READ_AHEAD_FORWARD, record.get())) {
            RaiseCursorError(ZELTIM_INDEXCORRUPT);
          }
          live = record->Status() != RECORD_FREE;
          if (live) std::copy_n(record->Buffer(), size, buffer.begin());
        }
        if (live) {
          // Every unique key is tested before any key of the record goes in, so that a
          // record left out has no key in a rebuilt slot.
          const TSlotBuild* violated = nullptr;
          for (const auto& build : builds) {
            if (!build->Path.FKeyUnique) continue;
            key.fill(0);
            BuildRecordKey(build->Path, buffer.data(), key.data());
            if (build->Tree->SearchKey(key.data())) {
              violated = build.get();
              break;
            }
          }
          if (violated != nullptr) {
            if (!stopAsking) {
              DoDataLost(dlKeyViolation, violated->Path.FIndexName, keepGoing, stopAsking);
            }
            if (keepGoing) violating.push_back(number);
          } else {
            for (const auto& build : builds) {
              key.fill(0);
              BuildRecordKey(build->Path, buffer.data(), key.data());
              build->Tree->InsertIndexKey(key.data(), number);
            }
            if (changed[TEXT_INDEX_POS]) BuildTextIndexKeys(buffer.data());
          }
        }
        progress.Report(number);
      }
      progress.Finish();
    }
    if (keepGoing) {
      FlushBuffers(true, false, false, true, false);
      FlushOSBuffers();
    }
  } catch (...) {
    try {
      putBack();
    } catch (...) {
      // The rebuild's own failure is the one to report.
    }
    throw;
  }
  if (!keepGoing) {
    putBack();
    return;
  }

  copy.Finish(!Request.SuppressBackups);
  {
    TSequentialReadAhead readAhead(*this);
    for (const int32_t number : violating)
      RemoveRecordAfterKeyViolation(number, PHYSICAL_INDEX_POS);
  }
  RewriteDefinitions(Request);
}

}  // namespace zeltim
