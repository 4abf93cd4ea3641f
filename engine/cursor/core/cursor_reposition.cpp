// Keeping the cursor's position true to the table: reading the current record afresh, making
// sure it is still visible, positioning on a key, and finding the way back to the current
// record (or the one after it) once this or another process changed the table.
#include <algorithm>

#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/cursor_navigation_tree.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// A record of the table's cache, given back when the holder lets go.
class THeldRecord {
 public:
  explicit THeldRecord(TDataCursor& Cursor) : FCursor(Cursor) {}
  ~THeldRecord() {
    if (FRecord != nullptr) FCursor.ReleaseRecordBuffer(FRecord);
  }
  THeldRecord(const THeldRecord&) = delete;
  THeldRecord& operator=(const THeldRecord&) = delete;
  TRecord*& get() { return FRecord; }

 private:
  TDataCursor& FCursor;
  TRecord* FRecord = nullptr;
};

}  // namespace

void TDataCursor::GetKeyValues(const uint8_t* RecordBuffer, uint8_t* KeyBuffer) {
  BuildRecordKey(*this, RecordBuffer, KeyBuffer);
}

void TDataCursor::RefreshCurrentRecord(uint8_t Direction) {
  // Bounded: each round follows a change another process made, found under the read lock
  // that the round's reads leave held.
  for (int32_t round = 0;; ++round) {
    const int32_t number = PhysicalRecordNumber();
    if (number <= 0) {
      FCurrentRecord->Initialize(0);
      FCurrentRecord->SetNumber(0);
      break;
    }
    // Record numbers of index pages come from the file.
    if (number > PhysicalRecordsUsed()) RaiseCursorError(ZELTIM_INDEXCORRUPT);
    THeldRecord record(*this);
    if (!FetchRecordBuffer(number, Direction != READ_AHEAD_NONE, Direction, true, record.get())) {
      // The table changed: in index order the record number came from a page that may be
      // out of date, so the cursor first finds the key it stands on again (or the next).
      // A walk backward that finds its key gone lands on the next one: one step back then.
      if (!IsPhysicalNavigation() && round < 2) {
        if (CatchUpOnCurrentKey() && Direction == READ_AHEAD_BACKWARD) SkipRecords(-1);
        continue;
      }
      if (!FetchRecordBuffer(number, false, READ_AHEAD_NONE, true, record.get())) continue;
    }
    FCurrentRecord->Copy(*record.get());
    FCurrentRecord->SetNumber(number);
    FCurrentRecord->SetIsDirty(false);
    break;
  }
  CalculateExpressionFields(FCurrentRecord->Buffer());
}

bool TDataCursor::RecordPassesRangeAndFilters(int32_t RecordNum, const uint8_t* RecordBuffer) {
  const int32_t used = PhysicalRecordsUsed();
  if (used <= 0 || RecordNum <= 0) return false;
  const bool range = FRangeInEffect && !IsPhysicalNavigation();
  // Before anything else: a deleted record is never visible, in physical order neither.
  if (GetRecordStatus(RecordBuffer) == RECORD_FREE) {
    if (FFiltersInEffect) {
      if (range) {
        FRangeBitmap.WriteBitCount(used);
        FRangeBitmap.ClearBit(RecordNum);
      }
      for (TFilter* filter : FFilters) {
        if (filter->IsActive()) filter->DeleteRecord(RecordNum);
      }
    }
    return false;
  }
  bool passes = true;
  if (range) {
    TKeyBuffer key{};
    GetKeyValues(RecordBuffer, key.data());
    passes = CompareKeys(*this, key.data(), FBeginBuffer.data(), FKeySize) >= 0 &&
             CompareKeys(*this, key.data(), FEndBuffer.data(), FKeySize) <= 0;
    if (FFiltersInEffect) {
      FRangeBitmap.WriteBitCount(used);
      if (passes) {
        FRangeBitmap.SetBit(RecordNum);
      } else {
        FRangeBitmap.ClearBit(RecordNum);
      }
    }
  }
  if (!FFiltersInEffect) return passes;
  // Every active filter is asked, also after one refused, so that each keeps its bit true.
  for (TFilter* filter : FFilters) {
    if (filter->IsActive() && !filter->VerifyRecord(RecordNum, RecordBuffer)) passes = false;
  }
  return passes;
}

void TDataCursor::VerifyCurrentRecord(uint8_t Direction) {
  const auto passes = [this] {
    return RecordPassesRangeAndFilters(FCurrentRecord->Number(), FCurrentRecord->Buffer());
  };
  const auto step = [this](int32_t Count) {
    SkipRecords(Count);
    RefreshCurrentRecord(Count > 0 ? READ_AHEAD_FORWARD : READ_AHEAD_BACKWARD);
  };
  const bool forwardFirst = Direction != READ_AHEAD_BACKWARD;
  const int32_t first = forwardFirst ? 1 : -1;
  bool& firstEnd = forwardFirst ? FEOF : FBOF;
  bool& secondEnd = forwardFirst ? FBOF : FEOF;
  while (!firstEnd) {
    if (passes()) return;
    step(first);
  }
  while (!secondEnd) {
    if (passes()) {
      firstEnd = true;
      return;
    }
    step(-first);
  }
  FBOF = true;
  FEOF = true;
}

bool TDataCursor::PositionOnKey(const uint8_t* Key, bool NearestAllowed, bool KeepFlags,
                                bool KeepEnds) {
  FDeliverCurrentNext = false;
  TNavigationTree tree(*this);
  while (true) {
    if (RecordCount() <= 0) {
      ClearPosition();
      return false;
    }
    const bool wasBOF = FBOF;
    const bool wasEOF = FEOF;
    bool found = false;
    bool settled = false;

    if (FFiltersInEffect && !FFilterKeys.empty() && FFilterKeyIndexPos == FIndexPos) {
      int32_t position = 0;
      found = FindFilterKey(Key, position);
      if (!found && !NearestAllowed) return false;
      bool atEnd = false;
      if (position >= static_cast<int32_t>(FFilterKeys.size())) {
        position = static_cast<int32_t>(FFilterKeys.size()) - 1;
        atEnd = true;
      }
      bool restart = false;
      if (!tree.FindKeySequence(FFilterKeys[static_cast<size_t>(position)].data(), restart)) {
        if (restart) {
          SynchLastUpdateStamps();
          RefreshRangeAndFilters();
          continue;
        }
        ClearPosition();
        return false;
      }
      FFilterKeyPos = position;
      FBOF = false;
      FEOF = atEnd;
      settled = true;
    } else if (FRangeInEffect && tree.CompareKeysOfIndex(Key, FBeginBuffer.data()) < 0) {
      MoveToFirstRecord();
      settled = true;
    } else if (FRangeInEffect && tree.CompareKeysOfIndex(Key, FEndBuffer.data()) > 0) {
      MoveToLastRecord();
      settled = true;
    }

    if (!settled) {
      TPageRef page(tree);
      int32_t keyCounter = 1;
      int32_t sequence = 1;
      bool restart = false;
      found = tree.DescendToNearestKey(Key, page, keyCounter, sequence, restart);
      if (restart) {
        SynchLastUpdateStamps();
        RefreshRangeAndFilters();
        continue;
      }
      if (!page) {
        ClearPosition();
        return false;
      }
      found = found && tree.KeyQualifies(*page, keyCounter);
      if (!found && NearestAllowed &&
          (tree.CompareKeysOfIndex(page->GetKey(keyCounter), Key) < 0 ||
           !tree.KeyQualifies(*page, keyCounter))) {
        // Forward to the next visible key; at the end of the keys the walk settles on the
        // last visible one with EOF set.
        bool moved = false;
        if (tree.StepVisible(page, sequence, moved, restart, keyCounter, true)) {
          tree.Take(*page, keyCounter, sequence);
        } else if (restart) {
          SynchLastUpdateStamps();
          RefreshRangeAndFilters();
          continue;
        } else {
          const TNavigationTree::TSettle settle =
              tree.SettleAtEnd(page, sequence, keyCounter, true);
          if (settle == TNavigationTree::TSettle::Restart) {
            SynchLastUpdateStamps();
            RefreshRangeAndFilters();
            continue;
          }
          if (settle == TNavigationTree::TSettle::Nothing) {
            ClearPosition();
            return false;
          }
        }
      } else {
        tree.Take(*page, keyCounter, sequence);
      }
    }

    // A cursor at an end whose own move (a filter, a range, a search) leaves records before
    // (after) the one it stood by stands on that record. One whose table another writer
    // changed stays at the end: rows may have arrived beyond the record it stood by, and
    // standing on that record its next move would pass over them and over it.
    if (KeepFlags && wasBOF && !wasEOF) {
      if (KeepEnds) MoveToFirstRecord();
      SkipRecords(-1);
      if (!KeepEnds && !FBOF) SkipRecords(1);
    } else if (KeepFlags && wasEOF && !wasBOF) {
      if (KeepEnds) MoveToLastRecord();
      SkipRecords(1);
      if (!KeepEnds && !FEOF) SkipRecords(-1);
    }
    return found;
  }
}

void TDataCursor::RepositionCurrentRecord(bool KeepEnds) {
  if (!FIsOpen || FCurrentRecord == nullptr || FIndexPos == NO_INDEX_POS) return;
  const bool wasOnRecord = !FBOF && !FEOF;
  const int32_t oldNumber = FCurrentRecord->Number();
  const int32_t oldID = GetRecordID(FCurrentRecord->Buffer());
  if (IsPhysicalNavigation()) {
    FSequenceNumber = 0;
    ResyncPhysicalPosition();
  } else {
    RepositionOnCurrentKey(KeepEnds);
  }
  RefreshCurrentRecord(READ_AHEAD_NONE);
  VerifyCurrentRecord(READ_AHEAD_NONE);
  // Landed on another record than the one the cursor was on: that one vanished (or no
  // longer passes), and the record now under the cursor follows it.
  FDeliverCurrentNext =
      wasOnRecord && !FBOF && !FEOF &&
      (FCurrentRecord->Number() != oldNumber || GetRecordID(FCurrentRecord->Buffer()) != oldID);
}

void TDataCursor::SetCurrentRecord(int32_t RecNumber) {
  FDeliverCurrentNext = false;
  if (RecNumber < 1 || RecNumber > PhysicalRecordsUsed()) {
    FCurrentRecord->Initialize(0);
    FCurrentRecord->SetNumber(0);
  } else {
    // A fetch that finds the table changed reads under the read lock, given back on every
    // way out.
    TReadLockRelease release(*this);
    FCurRecordNumber = RecNumber;
    {
      THeldRecord record(*this);
      if (!FetchRecordBuffer(RecNumber, false, READ_AHEAD_NONE, false, record.get()) &&
          !FetchRecordBuffer(RecNumber, false, READ_AHEAD_NONE, false, record.get())) {
        RaiseCursorError(ZELTIM_INDEXCORRUPT);
      }
      FCurrentRecord->Copy(*record.get());
      FCurrentRecord->SetNumber(RecNumber);
      FCurrentRecord->SetIsDirty(false);
    }
    FBOF = false;
    FEOF = false;
  }
  CalculateExpressionFields(FCurrentRecord->Buffer());
}

}  // namespace zeltim
