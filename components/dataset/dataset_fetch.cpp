// Reading records from the cursor into the dataset's buffers, and putting the cursor on a
// buffer's record, on a bookmark, at either end, or reading its tables' changes again.
#include <cstring>

#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"

namespace zeltim {

using namespace zplat;

namespace {

// The codes a fetch answers as a place rather than a failure. Without checking, no current
// record (the record under the cursor went away) is a place too: the caller looks further.
bool IsPositionCode(int32_t Code, bool DoCheck) {
  return Code == ZELTIM_BOF || Code == ZELTIM_EOF || (!DoCheck && Code == ZELTIM_NOCURRREC);
}

}  // namespace

TGetResult TZELTIMDataSet::FetchRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  if (FHandle == nullptr) return TGetResult::grError;
  int32_t code = 0;
  try {
    switch (GetMode) {
      case TGetMode::gmCurrent:
        code = FHandle->GetCurrentRecord(Buffer, false);
        break;
      case TGetMode::gmNext:
        code = FHandle->GetNextRecord(Buffer);
        break;
      case TGetMode::gmPrior:
        code = FHandle->GetPriorRecord(Buffer);
        break;
    }
  } catch (const EZELTIMEngineError& E) {
    // A damaged index, a lock timeout or an I/O error is no end of the data: it reaches the
    // caller as raised, with all its context, whether or not checking was asked for.
    if (!IsPositionCode(E.ErrorCode(), DoCheck)) throw;
    code = E.ErrorCode();
  }
  switch (code) {
    case ZELTIM_NONE:
      WriteBookmarkFlag(Buffer, TBookmarkFlag::bfCurrent);
      SetBufferRecordNumber(Buffer, FHandle->RecordNumber());
      GetCalcFields(Buffer);
      FHandle->GetBookmark(Buffer + FBookmarkOfs);
      return TGetResult::grOK;
    case ZELTIM_BOF:
      SetBufferRecordNumber(Buffer, FHandle->RecordNumber());
      return TGetResult::grBOF;
    case ZELTIM_EOF:
      SetBufferRecordNumber(Buffer, FHandle->RecordNumber());
      return TGetResult::grEOF;
    case ZELTIM_NOCURRREC:
      SetBufferRecordNumber(Buffer, FHandle->RecordNumber());
      if (!DoCheck) return TGetResult::grError;
      break;
    default:
      break;
  }
  FHandle->CheckError(uint16_t(code), "");
  return TGetResult::grError;
}

bool TZELTIMDataSet::GetCurrentRecord(TRecordBuffer Buffer) {
  if (FHandle == nullptr || IsEmpty() ||
      ReadBookmarkFlag(ActiveBuffer()) != TBookmarkFlag::bfCurrent)
    return false;
  UpdateCursorPos();
  return FHandle->GetCurrentRecord(Buffer, false) == ZELTIM_NONE;
}

void TZELTIMDataSet::MoveToBeginning() { FHandle->SetToBegin(); }

void TZELTIMDataSet::MoveToEnd() { FHandle->SetToEnd(); }

void TZELTIMDataSet::PositionOnBuffer(TRecordBuffer Buffer) {
  TBookmark bookmark;
  ReadBookmarkData(Buffer, bookmark);
  PositionOnBookmark(bookmark);
}

void TZELTIMDataSet::PositionOnBookmark(const TBookmark& Bookmark) {
  // A bookmark of another order (kept across an index switch) would be read past its end.
  if (Bookmark.size() != size_t(BookmarkSize())) FHandle->CheckError(ZELTIM_RECNOTFOUND, "");
  FHandle->SetToBookmark(reinterpret_cast<const uint8_t*>(Bookmark.data()), false, false);
}

void TZELTIMDataSet::RefreshCursor() { FHandle->Refresh(); }

}  // namespace zeltim
