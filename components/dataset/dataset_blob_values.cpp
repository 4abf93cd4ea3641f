// BLOB values of an engine dataset: a field's whole value read at once, the streams handed
// out over a field, and the release of a value a stream changed once the record is posted,
// cancelled or deleted.
#include "components/dataset/blob_stream.h"
#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "platform/db/fields/blob_fields.h"

namespace zeltim {

using namespace zplat;

int TZELTIMDataSet::GetBlobFieldData(int FieldNo, TBytes& Buffer) {
  uint8_t* record = FHandle == nullptr ? nullptr : StateRecordBuffer();
  if (record == nullptr) return 0;
  TBlobValues values(*FHandle);
  int32_t size = 0;
  values.OpenBlob(uint16_t(FieldNo), record, BLOB_OPEN_READ, false, false, size);
  try {
    if (size > 0) {
      if (Buffer.size() < size_t(size)) Buffer.resize(size_t(size));
      int32_t actual = 0;
      values.GetBlob(uint16_t(FieldNo), record, 0, Buffer.data(), size, actual, false);
    }
  } catch (...) {
    values.FreeBlob(uint16_t(FieldNo), record, false, false);
    throw;
  }
  values.FreeBlob(uint16_t(FieldNo), record, false, false);
  return size;
}

void TZELTIMDataSet::ReleaseBlobField(TField* Field) {
  uint8_t* record = FHandle == nullptr ? nullptr : StateRecordBuffer();
  if (record == nullptr || Field->FieldNo() <= 0) return;
  TBlobValues values(*FHandle);
  // A post writes and closes every open value itself; the buffer then names none.
  if (values.ValidBlobHandle(uint16_t(Field->FieldNo()), record, false))
    values.FreeBlob(uint16_t(Field->FieldNo()), record, false, false);
}

std::unique_ptr<TStream> TZELTIMDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  auto* blob = dynamic_cast<TBlobField*>(Field);
  if (blob == nullptr) return TZELTIMBaseDataSet::CreateBlobStream(Field, Mode);
  return std::make_unique<TZELTIMBlobStream>(blob, Mode);
}

}  // namespace zeltim
