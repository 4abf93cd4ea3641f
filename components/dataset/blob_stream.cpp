/*
 * Passes stream calls for one BLOB field to the cursor's TBlobValues, addressed by field number
 * and record buffer, keeping only a position here. The constructor takes the buffer of the
 * dataset's current state, opens the value unless an earlier stream left it open, and registers
 * the stream in FBlobStreams. The destructor unregisters it and decides whether the open value
 * stays with the edited record. Seek moves FPosition unchecked; Read answers 0 outside the range,
 * while the changing calls go through CheckRange first.
 */
#include "components/dataset/blob_stream.h"

#include <algorithm>
#include <limits>

#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/errors/error_codes.h"
#include "platform/db/components/database_error.h"
#include "platform/db/fields/blob_fields.h"

namespace zeltim {

using namespace zplat;

namespace {

constexpr int64_t LARGEST_POSITION = std::numeric_limits<int32_t>::max();

// Positions far outside the engine's range stay there instead of wrapping around.
int64_t AddPositions(int64_t A, int64_t B) {
  int64_t sum = 0;
  // A sum overflows only when both operands have the same sign, so B's sign alone tells which
  // limit to return.
  if (!__builtin_add_overflow(A, B, &sum)) return sum;
  return B < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

bool WritingState(TDataSetState State) {
  return State == TDataSetState::dsEdit || State == TDataSetState::dsInsert ||
         State == TDataSetState::dsSetKey;
}

// States whose buffer is not the record being edited: a stream there always opens and
// frees a value of its own.
bool SideState(TDataSetState State) {
  return State == TDataSetState::dsFilter || State == TDataSetState::dsOldValue;
}

}  // namespace

TZELTIMBlobStream::TZELTIMBlobStream(TBlobField* Field, TBlobStreamMode Mode) : FField(Field) {
  FDataSet = dynamic_cast<TZELTIMBaseDataSet*>(Field->DataSet());
  if (FDataSet == nullptr) throw EInvalidCast("Invalid class typecast");
  FFieldNo = Field->FieldNo();
  FBuffer = FDataSet->StateRecordBuffer();
  TDataCursor* cursor = FDataSet->Handle();
  if (FBuffer == nullptr || cursor == nullptr) {
    // A null dataset makes the destructor return at once; this stream was never registered.
    FDataSet = nullptr;
    FBuffer = nullptr;
    return;
  }
  const TDataSetState state = FDataSet->State();
  // A modified field still has its value open from an earlier stream: this one shares it, and
  // FOpenedBlob stays false so that FreeOwnBlob leaves it alone.
  if (SideState(state) || !Field->Modified()) {
    if (Mode != TBlobStreamMode::bmRead) {
      if (Field->ReadOnly())
        DatabaseErrorFmt("Field '%s' cannot be modified", {Field->DisplayName()});
      if (!WritingState(state)) {
        if (dynamic_cast<TZELTIMDataSet*>(FDataSet) != nullptr)
          DatabaseError("Dataset is not in edit or insert mode");
        // Changed before the open, so the value is opened for reading and the bmWrite truncation
        // below is skipped.
        Mode = TBlobStreamMode::bmRead;
      }
    }
    int32_t size = 0;
    TBlobValues(*cursor).OpenBlob(
        uint16_t(FFieldNo), FBuffer,
        Mode == TBlobStreamMode::bmRead ? BLOB_OPEN_READ : BLOB_OPEN_READ_WRITE, false, false,
        size);
    FOpenedBlob = true;
  }
  FOpened = true;
  // Kept from construction, because the dataset's state may have changed by the time the
  // destructor asks.
  FEditedRecord = (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) &&
                  FBuffer == FDataSet->ActiveBuffer();
  if (Mode == TBlobStreamMode::bmWrite) {
    try {
      Truncate();
    } catch (...) {
      // No destructor runs for a constructor that throws, so the value is freed here; registering
      // comes last, so the list holds no pointer to the failed stream.
      FreeOwnBlob();
      throw;
    }
  }
  FDataSet->FBlobStreams.push_back(this);
}

TZELTIMBlobStream::~TZELTIMBlobStream() {
  if (FDataSet == nullptr) return;
  std::erase(FDataSet->FBlobStreams, this);
  if (FOpened) {
    const bool editing =
        FDataSet->State() == TDataSetState::dsEdit || FDataSet->State() == TDataSetState::dsInsert;
    // One open value per changed field stays for the post or cancel to release; any other
    // open this stream made is its own to free.
    if (FModified && FEditedRecord && editing && FBuffer == FDataSet->ActiveBuffer()) {
      // Two streams may each open the value before either ends: the first destroyed leaves its
      // open and marks the field, the second finds the mark and frees its own.
      if (FOpenedBlob && FField->Modified()) FreeOwnBlob();
      FField->SetModified(true);
    } else {
      FreeOwnBlob();
    }
  }
  if (!FModified) return;
  try {
    FDataSet->DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(FField));
  } catch (...) {
    try {
      FDataSet->ReportException();
    } catch (...) {
      // A destructor lets nothing out.
    }
  }
}

void TZELTIMBlobStream::FreeOwnBlob() {
  if (!FOpenedBlob) return;
  FOpenedBlob = false;
  TDataCursor* cursor = FDataSet == nullptr ? nullptr : FDataSet->Handle();
  if (cursor == nullptr) return;
  try {
    // A post or cancel may have released the value already and the buffer read anew.
    TBlobValues values(*cursor);
    if (values.ValidBlobHandle(uint16_t(FFieldNo), FBuffer, false))
      values.FreeBlob(uint16_t(FFieldNo), FBuffer, false, false);
  } catch (...) {
    // Freeing runs on the way out of a destructor or a close: a value the engine cannot find
    // any more is gone already.
  }
}

void TZELTIMBlobStream::Detach() {
  // Must come first, as freeing needs the dataset and buffer cleared below.
  FreeOwnBlob();
  std::erase(FDataSet->FBlobStreams, this);
  FDataSet = nullptr;
  FBuffer = nullptr;
  FOpened = false;
}

void TZELTIMBlobStream::CheckRange(int64_t Offset, int64_t Length) const {
  if (Length < 0) FDataSet->Handle()->CheckError(ZELTIM_INVALIDBLOBLEN, "");
  // Subtracting avoids overflow: at offset 2,147,483,000 only 647 bytes remain, so a length of
  // 1,000 is refused.
  if (Offset < 0 || Offset > LARGEST_POSITION || Length > LARGEST_POSITION - Offset)
    FDataSet->Handle()->CheckError(ZELTIM_INVALIDBLOBOFFSET, "");
}

int64_t TZELTIMBlobStream::Read(void* Buffer, int64_t Count) {
  if (!FOpened || Count <= 0 || FPosition < 0 || FPosition > LARGEST_POSITION) return 0;
  int32_t actual = 0;
  TBlobValues(*FDataSet->Handle())
      .GetBlob(uint16_t(FFieldNo), FBuffer, int32_t(FPosition), Buffer,
               int32_t(std::min(Count, LARGEST_POSITION)), actual, false);
  FPosition += actual;
  return actual;
}

int64_t TZELTIMBlobStream::Write(const void* Buffer, int64_t Count) {
  if (!FOpened) return 0;
  CheckRange(FPosition, Count);
  TBlobValues(*FDataSet->Handle())
      .PutBlob(uint16_t(FFieldNo), FBuffer, int32_t(FPosition), Buffer, int32_t(Count), false);
  // Reached only when PutBlob did not throw, so a failed write moves neither the position nor the
  // modified flag.
  FPosition += Count;
  FModified = true;
  return Count;
}

int64_t TZELTIMBlobStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case TSeekOrigin::soBeginning:
      FPosition = Offset;
      break;
    case TSeekOrigin::soCurrent:
      FPosition = AddPositions(FPosition, Offset);
      break;
    case TSeekOrigin::soEnd:
      // Offset is normally negative here: -10 on a 100-byte value gives position 90.
      FPosition = AddPositions(Offset, Size());
      break;
  }
  return FPosition;
}

int64_t TZELTIMBlobStream::Size() {
  if (!FOpened || FDataSet->Handle() == nullptr) return 0;
  int32_t size = 0;
  TBlobValues(*FDataSet->Handle()).GetBlobSize(uint16_t(FFieldNo), FBuffer, size, false);
  return size;
}

void TZELTIMBlobStream::SetSize(int64_t NewSize) {
  if (!FOpened) return;
  CheckRange(0, NewSize);
  const int64_t current = Size();
  // An unchanged size does not mark the stream modified. FPosition is never adjusted: after a cut
  // from 100 to 40, a position of 80 stays 80.
  if (NewSize == current) return;
  TBlobValues values(*FDataSet->Handle());
  if (NewSize > current) {
    // Writing nothing at the new size extends the value to it.
    const uint8_t nothing = 0;
    values.PutBlob(uint16_t(FFieldNo), FBuffer, int32_t(NewSize), &nothing, 0, false);
  } else {
    values.TruncateBlob(uint16_t(FFieldNo), FBuffer, int32_t(NewSize), false);
  }
  FModified = true;
}

void TZELTIMBlobStream::Truncate() {
  if (!FOpened) return;
  // The position is passed as the length, so a negative one raises the length error, not the
  // offset error.
  CheckRange(0, FPosition);
  TBlobValues(*FDataSet->Handle())
      .TruncateBlob(uint16_t(FFieldNo), FBuffer, int32_t(FPosition), false);
  FModified = true;
}

}  // namespace zeltim
