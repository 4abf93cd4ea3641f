// The record buffers of an engine dataset: their layout (record image, calculated fields,
// record information, bookmark), allocation, new records, the record information's fields
// and the window's reads with the cursor's read size raised to the window.
#include <algorithm>
#include <cstring>

#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

using namespace zplat;

void TZELTIMDataSet::CalcRecordBufferLayout(bool ReadSizes) {
  // Every buffer is made again in the new layout: no stream may keep one.
  DetachBlobStreams(nullptr);
  if (ReadSizes) {
    FRecordSize = FHandle->RecordSize();
    SetBookmarkSize(FHandle->BookmarkSize());
  }
  FRecInfoOfs = FRecordSize + CalcFieldsSize();
  FBookmarkOfs = FRecInfoOfs + RECORD_INFO_SIZE;
  FRecBufSize = FBookmarkOfs + BookmarkSize();
}

TRecordBuffer TZELTIMDataSet::NewRecordBuffer() { return new uint8_t[size_t(FRecBufSize)](); }

void TZELTIMDataSet::DisposeRecordBuffer(TRecordBuffer& Buffer) {
  DetachBlobStreams(Buffer);
  delete[] Buffer;
  Buffer = nullptr;
}

void TZELTIMDataSet::ClearRecordBuffer(TRecordBuffer Buffer) { FHandle->InitRecord(Buffer); }

void TZELTIMDataSet::ResetCalcFields(TRecordBuffer Buffer) {
  std::memset(Buffer + FRecordSize, 0, size_t(CalcFieldsSize()));
}

void TZELTIMDataSet::PrepareNewRecord(TRecordBuffer Buffer) {
  TZELTIMBaseDataSet::PrepareNewRecord(Buffer);
  SetBufferRecordNumber(Buffer, 0);
}

int32_t TZELTIMDataSet::BufferRecordNumber(const uint8_t* Buffer) const {
  return GetNativeValue<int32_t>(Buffer + FRecInfoOfs);
}

void TZELTIMDataSet::SetBufferRecordNumber(uint8_t* Buffer, int32_t Value) const {
  PutNativeValue<int32_t>(Buffer + FRecInfoOfs, Value);
}

TBookmarkFlag TZELTIMDataSet::ReadBookmarkFlag(TRecordBuffer Buffer) {
  return TBookmarkFlag(Buffer[FRecInfoOfs + RECORD_INFO_FLAG_OFFSET]);
}

void TZELTIMDataSet::WriteBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  Buffer[FRecInfoOfs + RECORD_INFO_FLAG_OFFSET] = uint8_t(Value);
}

void TZELTIMDataSet::ReadBookmarkData(TRecordBuffer Buffer, TBookmark& Data) {
  Data.assign(reinterpret_cast<const char*>(Buffer + FBookmarkOfs), size_t(BookmarkSize()));
}

void TZELTIMDataSet::WriteBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
  // A bookmark of another size is no bookmark of this order: the slot is left empty.
  uint8_t* slot = Buffer + FBookmarkOfs;
  std::memset(slot, 0, size_t(BookmarkSize()));
  if (Data.size() == size_t(BookmarkSize())) std::memcpy(slot, Data.data(), Data.size());
}

namespace {

// Raises the cursor's read size to the window for the time of a fill, and puts it back.
class TReadSizeRaise {
 public:
  TReadSizeRaise(TDataCursor* Cursor, int Count)
      : FCursor(Cursor), FSaved(Cursor ? Cursor->RecordsToRead() : 0) {
    if (FCursor && FSaved < Count) FCursor->SetRecordsToRead(Count);
  }
  ~TReadSizeRaise() {
    if (FCursor) FCursor->SetRecordsToRead(FSaved);
  }
  TReadSizeRaise(const TReadSizeRaise&) = delete;
  TReadSizeRaise& operator=(const TReadSizeRaise&) = delete;

 private:
  TDataCursor* FCursor;
  int32_t FSaved;
};

}  // namespace

int TZELTIMDataSet::GetNextRecords() {
  TReadSizeRaise raise(FHandle, BufferCount());
  return TZELTIMBaseDataSet::GetNextRecords();
}

int TZELTIMDataSet::GetPriorRecords() {
  TReadSizeRaise raise(FHandle, BufferCount());
  return TZELTIMBaseDataSet::GetPriorRecords();
}

}  // namespace zeltim
