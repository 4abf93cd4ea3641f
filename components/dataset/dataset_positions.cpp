// Counts, record numbers, bookmarks and the cursor's settings as the dataset shows them:
// record counts under the engine's counting rule, RecNo, RecordID and RecordHash of the
// state's buffer, bookmark comparison and validity, flushing and the read sizes.
#include <cstring>

#include "components/dataset/zeltim_dataset.h"
#include "components/engine/components_unit.h"
#include "components/engine/engine_instance.h"
#include "engine/cursor/core/data_cursor.h"

namespace zeltim {

using namespace zplat;

namespace {

// The engine's counting rule: with FilterRecordCounts off a filtered cursor counts the table.
bool CountsFilteredRecords() {
  // With no engine instance the rule counts as on, so CountsWholeTable answers false and
  // RecordCount takes the cursor's own count.
  TZELTIMEngineInstance* engine = EngineInstance();
  return engine == nullptr || engine->FilterRecordCounts();
}

// True only with the rule off and either filters in effect or a result set that has a source
// table. An unfiltered cursor outside that case answers false, and RecordCount then uses the
// ordinary count.
bool CountsWholeTable(const TDataCursor& Cursor) {
  return !CountsFilteredRecords() &&
         (Cursor.FiltersInEffect() || (Cursor.ResultSet() && Cursor.SourceTable()));
}

}  // namespace

int TZELTIMDataSet::RecordCount() {
  CheckActive();
  if (FHandle == nullptr) return 0;
  // With the rule off, a table of 100 records whose filter passes 10 reports 100 here, while
  // FilterRecordCount, which skips the rule, still asks the cursor for its own count.
  if (CountsWholeTable(*FHandle)) return FHandle->TotalRecordCount();
  return FHandle->RecordCount();
}

int TZELTIMDataSet::FilterRecordCount() {
  CheckActive();
  return FHandle == nullptr ? 0 : FHandle->RecordCount();
}

bool TZELTIMDataSet::IsSequenced() {
  if (FHandle == nullptr) return false;
  // With the rule off even a filtered cursor counts as sequenced. With it on, filters or a result
  // set over a source table make the answer false.
  if (!CountsFilteredRecords()) return true;
  return !(FHandle->FiltersInEffect() || (FHandle->ResultSet() && FHandle->SourceTable()));
}

int TZELTIMDataSet::RecNo() {
  CheckActive();
  // While calculated fields are being worked out, the record in hand lies in the calc buffer, not
  // in the active one.
  const uint8_t* buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  return buffer == nullptr ? 0 : BufferRecordNumber(buffer);
}

void TZELTIMDataSet::SetRecNo(int Value) {
  CheckBrowseMode();
  // Setting the current number again does nothing: no scroll events and no resync.
  if (Value == RecNo()) return;
  if (BeforeScroll) BeforeScroll(this);
  // The cursor moves first, then Resync refills the record buffers around its new place, so
  // AfterScroll already sees the new record.
  FHandle->SetToRecordNumber(Value);
  Resync(rmCenter);
  if (AfterScroll) AfterScroll(this);
}

int32_t TZELTIMDataSet::RecordID() {
  CheckActive();
  const uint8_t* buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  return TDataCursor::GetRecordID(buffer);
}

void TZELTIMDataSet::SetRecordID(int32_t Value) {
  CheckActive();
  uint8_t* buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  // The ID goes into the state's record buffer only; no cursor call is made here.
  TDataCursor::PutRecordID(Value, buffer);
}

std::string TZELTIMDataSet::RecordHash() {
  CheckActive();
  const uint8_t* buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : TDataCursor::GetRecordHash(buffer).Bytes) {
    // The high half of the byte comes first: 0x3A gives "3" and then "A", so each byte adds two
    // characters.
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

TFilterOptimizeLevel TZELTIMDataSet::FilterOptimizeLevel() {
  CheckActive();
  if (FHandle == nullptr) return TFilterOptimizeLevel::foNone;
  switch (FHandle->FilterOptimizeLevel()) {
    case olPartial:
      return TFilterOptimizeLevel::foPartial;
    case olFull:
      return TFilterOptimizeLevel::foFull;
    default:
      return TFilterOptimizeLevel::foNone;
  }
}

void TZELTIMDataSet::FlushBuffers() {
  CheckActive();
  // The cursor's own buffers are flushed only when it is exclusive and outside a transaction; the
  // operating system flush below runs in either case.
  if (FHandle->Exclusive() && !FHandle->InTransaction())
    FHandle->FlushBuffers(true, false, false, false, false);
  FHandle->FlushOSBuffers();
}

int TZELTIMDataSet::CompareBookmarks(const TBookmark& First, const TBookmark& Second) {
  if (First.empty() && Second.empty()) return 0;
  // An empty bookmark sorts after one that is filled, and two empty ones are equal.
  if (First.empty()) return 1;
  if (Second.empty()) return -1;
  const size_t size = size_t(BookmarkSize());
  // The cursor gets bare pointers without lengths, so both sizes must match the current bookmark
  // size, which can change with the index. A mismatch gives 0, as equal bookmarks do.
  if (FHandle == nullptr || First.size() != size || Second.size() != size) return 0;
  const int32_t order = FHandle->CompareBookmarks(reinterpret_cast<const uint8_t*>(First.data()),
                                                  reinterpret_cast<const uint8_t*>(Second.data()));
  // The cursor's result 2 is folded into 0; other results pass through unchanged.
  return order == 2 ? 0 : order;
}

bool TZELTIMDataSet::BookmarkValid(const TBookmark& Bookmark) {
  if (FHandle == nullptr || Bookmark.empty() || Bookmark.size() != size_t(BookmarkSize()))
    return false;
  // The check is made by positioning the cursor on the bookmark, so the dataset is first told that
  // the cursor no longer stands where it left it.
  CursorPosChanged();
  return FHandle->SetToBookmark(reinterpret_cast<const uint8_t*>(Bookmark.data()), false, false);
}

void TZELTIMDataSet::SetAutoDisplayLabels(bool Value) {
  if (FAutoDisplayLabels == Value) return;
  FAutoDisplayLabels = Value;
  ApplyDisplayLabels();
}

void TZELTIMDataSet::SetRemoteReadSize(int32_t Value) {
  // Zero and negative sizes are ignored and the old one stays. A size set while closed is kept and
  // reaches the cursor in OpenRecordSource.
  if (Value == FRemoteReadSize || Value <= 0) return;
  FRemoteReadSize = Value;
  if (FHandle != nullptr) FHandle->SetRecordsToRead(Value);
}

void TZELTIMDataSet::SetLocalReadSize(int32_t Value) {
  if (Value == FLocalReadSize || Value <= 0) return;
  FLocalReadSize = Value;
  if (FHandle != nullptr) FHandle->SetReadAheadRecords(Value);
}

}  // namespace zeltim
