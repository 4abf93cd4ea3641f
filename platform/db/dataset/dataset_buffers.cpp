// The record window of a dataset: buffer allocation, fetching records around the cursor,
// keeping the data links' windows in step, resynchronisation and navigation.
#include <algorithm>

#include "platform/db/components/database_error.h"
#include "platform/db/dataset/data_link.h"
#include "platform/db/dataset/data_source.h"
#include "platform/db/dataset/dataset.h"

namespace zplat {

// Null only when there is no buffer at that index, as in a closed dataset. An open but empty one
// answers its spare buffer, which holds no record.
TRecordBuffer TDataSet::ActiveBuffer() const {
  if (size_t(FActiveRecord) >= FBuffers.size()) return nullptr;
  return FBuffers[size_t(FActiveRecord)];
}

void TDataSet::UpdateBufferCount() {
  if (!FInternalOpenComplete || !RecordSourceIsOpen()) return;
  // At least one record is kept even with no links. With links showing 1 and 10 records the window
  // is 10.
  int maxCount = 1;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FDataLinks) maxCount = std::max(maxCount, link->FBufferCount);
  SetBufferCount(maxCount);
}

// FFirstRecord is an index into the window, so whenever the buffers shift, the active links have
// to shift by the same amount to go on showing the same records.
void TDataSet::AdjustFirstRecord(int Delta) {
  if (Delta == 0) return;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FDataLinks)
      if (link->FActive) link->FFirstRecord += Delta;
}

void TDataSet::SetBufferCount(int Value) {
  if (FBufferCount == Value) return;
  if (FBufferCount > Value && FRecordCount > 0) {
    // Keep the records the links show from the earliest first record on, as far as the
    // smaller window allows, and always the active record.
    int delta = FActiveRecord;
    for (TDataSource* source : FDataSources)
      for (TDataLink* link : source->FDataLinks)
        if (link->FActive && link->FFirstRecord < delta) delta = link->FFirstRecord;
    // Shrinking to 5 with active record 8 and an earliest first record of 2 gives max(2, 4) = 4,
    // so the active record lands at index 4, the last place.
    delta = std::max(delta, FActiveRecord - Value + 1);
    // The dropped buffers are rotated behind the kept ones, where SetBufListSize frees them from
    // the end.
    for (int i = 0; i < Value && i + delta < FRecordCount; ++i) MoveBuffer(i + delta, i);
    FActiveRecord -= delta;
    if (FCurrentRecord >= delta && FCurrentRecord < delta + Value) {
      FCurrentRecord -= delta;
    } else {
      // The cursor's record fell out of the window, so the next use has to position the cursor
      // anew.
      FCurrentRecord = -1;
    }
    FRecordCount = std::min(FRecordCount - delta, Value);
    AdjustFirstRecord(-delta);
  }
  // One more than the window: fetches read into the buffer at FRecordCount, which must exist even
  // when the window is full.
  SetBufListSize(Value + 1);
  FBufferCount = Value;
  GetNextRecords();
  // Records added in front push the others back, so the links follow by the number read.
  AdjustFirstRecord(GetPriorRecords());
}

void TDataSet::SetBufListSize(int Value) {
  while (int(FBuffers.size()) > Value) {
    TRecordBuffer buffer = FBuffers.back();
    FBuffers.pop_back();
    DisposeRecordBuffer(buffer);
  }
  while (int(FBuffers.size()) < Value) {
    // The place is made before the buffer, so a failing push_back cannot lose a buffer already
    // made.
    FBuffers.push_back(nullptr);
    FBuffers.back() = NewRecordBuffer();
  }
}

// Moves pointers, not record bytes. With A B C D, moving 0 to 3 gives B C D A and moving 3 to 0
// gives D A B C.
void TDataSet::MoveBuffer(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  auto first = FBuffers.begin();
  if (CurIndex < NewIndex) {
    std::rotate(first + CurIndex, first + CurIndex + 1, first + NewIndex + 1);
  } else {
    std::rotate(first + NewIndex, first + CurIndex, first + CurIndex + 1);
  }
}

void TDataSet::SetCurrentRecord(int Index) {
  // Saves repositioning when the cursor is already there. FCurrentRecord of -1 matches no index
  // and so forces it.
  if (FCurrentRecord == Index) return;
  TRecordBuffer buffer = FBuffers[size_t(Index)];
  switch (ReadBookmarkFlag(buffer)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted:
      PositionOnBuffer(buffer);
      break;
    case TBookmarkFlag::bfBOF:
      MoveToBeginning();
      break;
    case TBookmarkFlag::bfEOF:
      MoveToEnd();
      break;
  }
  // Noted only after the positioning succeeded.
  FCurrentRecord = Index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

// Expects the record just fetched in buffer 0 and makes it the whole window.
void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = TGetMode::gmNext;
  if (FRecordCount > 0) {
    SetCurrentRecord(FRecordCount - 1);
    // While inserting, an active buffer flagged bfCurrent puts the cursor on an existing record
    // that still has to be read itself, so gmNext would skip it.
    if (FState == TDataSetState::dsInsert && FCurrentRecord == FActiveRecord &&
        ReadBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent)
      mode = TGetMode::gmCurrent;
  }
  TGetResult result;
  try {
    result = FetchRecord(FBuffers[size_t(FRecordCount)], mode, true);
  } catch (...) {
    CursorPosChanged();
    throw;
  }
  if (result != TGetResult::grOK) {
    // A failed fetch may have moved the cursor, so its place is no longer relied on.
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else if (FRecordCount < FBufferCount) {
    ++FRecordCount;
  } else {
    // In a full window the first record's buffer becomes the new spare. FActiveRecord is not
    // adjusted here; MoveBy does that itself.
    MoveBuffer(0, FRecordCount);
  }
  FCurrentRecord = FRecordCount - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  TGetResult result;
  try {
    result = FetchRecord(FBuffers[size_t(FRecordCount)], TGetMode::gmPrior, true);
  } catch (...) {
    CursorPosChanged();
    throw;
  }
  if (result != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else {
    // The new record goes in front. With room left, the count and the active index both grow, so
    // the same record stays active; in a full window the last record becomes the spare and the
    // index stays.
    MoveBuffer(FRecordCount, 0);
    if (FRecordCount < FBufferCount) {
      ++FRecordCount;
      ++FActiveRecord;
    }
  }
  FCurrentRecord = 0;
  return true;
}

// Stops when the window is full, so it never pushes a record out.
int TDataSet::GetNextRecords() {
  int count = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++count;
  return count;
}

int TDataSet::GetPriorRecords() {
  int count = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++count;
  return count;
}

void TDataSet::Resync(TResyncMode Mode) {
  TRecordBuffer spare = FBuffers[size_t(FRecordCount)];
  // Exact mode raises before the window is touched. Otherwise the current, next and prior records
  // are tried in turn, and if none can be read the window is emptied.
  if (Mode & rmExact) {
    CursorPosChanged();
    if (FetchRecord(spare, TGetMode::gmCurrent, true) != TGetResult::grOK)
      DatabaseError("Record not found", this);
  } else if (FetchRecord(spare, TGetMode::gmCurrent, false) != TGetResult::grOK &&
             FetchRecord(spare, TGetMode::gmNext, false) != TGetResult::grOK &&
             FetchRecord(spare, TGetMode::gmPrior, false) != TGetResult::grOK) {
    ClearBuffers();
    DataEvent(TDataEvent::deDataSetChange, 0);
    return;
  }
  // Records wanted before the current one: centred in a window of 10 that is (10 - 1) / 2 = 4,
  // otherwise as many as stood before the active record.
  int count = (Mode & rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  try {
    while (count > 0 && GetPriorRecord()) --count;
    GetNextRecords();
    // Near the end of the data the following records may not fill the window, so earlier ones take
    // the remaining places.
    GetPriorRecords();
  } catch (...) {
    // The window has already been rebuilt in part, so the links must hear of it even when reading
    // fails.
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  DataEvent(TDataEvent::deDataSetChange, 0);
}

void TDataSet::First() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  ClearBuffers();
  try {
    MoveToBeginning();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    FBOF = true;
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  // ActivateBuffers cleared the flag on the first record read. On an empty dataset FEOF stays true
  // as well.
  FBOF = true;
  DataEvent(TDataEvent::deDataSetChange, 0);
  Fire(AfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  ClearBuffers();
  try {
    MoveToEnd();
    GetPriorRecord();
    // Each record read goes in front and raises FActiveRecord, so the last record stays active:
    // after three reads the index is 2.
    GetPriorRecords();
  } catch (...) {
    FEOF = true;
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  FEOF = true;
  DataEvent(TDataEvent::deDataSetChange, 0);
  Fire(AfterScroll);
}

int TDataSet::MoveBy(int Distance) {
  CheckBrowseMode();
  int moved = 0;
  Fire(BeforeScroll);
  // At the end already, Next fires BeforeScroll but moves nothing and sends no AfterScroll.
  if ((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF)) {
    FBOF = false;
    FEOF = false;
    int scrollCount = 0;
    try {
      while (Distance > 0) {
        if (FActiveRecord < FRecordCount - 1) {
          ++FActiveRecord;
        } else {
          // Taken before the read, which may raise FRecordCount. Only a full window scrolls: with
          // 5 of 5 records and the last one active, moving by 3 gives a scrollCount of -3.
          int shift = FRecordCount < FBufferCount ? 0 : 1;
          if (!GetNextRecord()) {
            FEOF = true;
            break;
          }
          scrollCount -= shift;
          // The record read last is the new active one.
          FActiveRecord = FRecordCount - 1;
        }
        --Distance;
        ++moved;
      }
      while (Distance < 0) {
        if (FActiveRecord > 0) {
          --FActiveRecord;
        } else {
          // A record read before the first moves every buffered record one place on.
          if (!GetPriorRecord()) {
            FBOF = true;
            break;
          }
          ++scrollCount;
          // GetPriorRecord raised the index if there was room, to keep the old record active; here
          // the new first one is wanted.
          FActiveRecord = 0;
        }
        ++Distance;
        --moved;
      }
    } catch (...) {
      DataEvent(TDataEvent::deDataSetScroll, scrollCount);
      throw;
    }
    // The count tells the links how far the buffered records shifted, negative towards the front.
    DataEvent(TDataEvent::deDataSetScroll, scrollCount);
    Fire(AfterScroll);
  }
  return moved;
}

bool TDataSet::BookmarkAvailable() const {
  // A newly inserted record has no place in the source yet, so its flag is not bfCurrent and it
  // gets no bookmark.
  return (FState == TDataSetState::dsBrowse || FState == TDataSetState::dsEdit ||
          FState == TDataSetState::dsInsert) &&
         !IsEmpty() &&
         const_cast<TDataSet*>(this)->ReadBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent;
}

TBookmark TDataSet::Bookmark() const {
  TBookmark bookmark;
  if (BookmarkAvailable()) const_cast<TDataSet*>(this)->ReadBookmarkData(ActiveBuffer(), bookmark);
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& Value) {
  // Bookmark answers an empty string when there is none, and handing that back leaves the position
  // as it is.
  if (Value.empty()) return;
  CheckBrowseMode();
  Fire(BeforeScroll);
  PositionOnBookmark(Value);
  // Exact, so a bookmark whose record cannot be read raises and does not settle on a neighbour.
  Resync(rmExact | rmCenter);
  Fire(AfterScroll);
}

}  // namespace zplat
