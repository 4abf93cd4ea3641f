/*
 * Shows a single engine record as a dataset of one row, reading and writing the engine's own
 * buffers in place. Attach supplies the cursor and the buffers, then opens the dataset or moves an
 * open one to the new record. Opening builds the field definitions and index facts from the
 * cursor, and FetchRecord only moves a position around the one row. Field and BLOB access picks
 * the current or the old buffer by the dataset's state, and the physical or the cursor's own field
 * numbering by FPhysicalFields. ForgetBuffers drops the buffers, after which reads find no data.
 */
#include "components/record/record_dataset.h"

#include "components/dataset/blob_stream.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/index/index_definition.h"
#include "platform/db/fields/blob_fields.h"

namespace zeltim {

using namespace zplat;

TZELTIMRecordDataSet::~TZELTIMRecordDataSet() {
  Destroying();
  // The engine's buffers belong to the engine: closing touches none of them.
  ForgetBuffers();
  Close();
}

// Keeps the pointers without copying, so the cursor and both buffers must stay valid until the
// next Attach or ForgetBuffers.
void TZELTIMRecordDataSet::Attach(TDataCursor* Cursor, int32_t RecordNumber, bool PhysicalFields,
                                  uint8_t* RecordBuffer, uint8_t* OldRecordBuffer) {
  FHandle = Cursor;
  FRecordNumber = RecordNumber;
  FPhysicalFields = PhysicalFields;
  FRecordBuffer = RecordBuffer;
  FOldRecordBuffer = OldRecordBuffer;
  if (Active()) {
    // The record window still names the previous buffers: make it again on the new ones.
    DetachBlobStreams(nullptr);
    SetBufferListSize(0);
    SetBufferListSize(BufferCount() + 1);
    // Position 1 is the record itself, so a gmCurrent fetch succeeds at once. The Open path starts
    // at 0 instead, and its first gmNext arrives at the record.
    FPosition = 1;
    Refresh();
  } else {
    Open();
  }
}

void TZELTIMRecordDataSet::ForgetBuffers() {
  DetachBlobStreams(nullptr);
  FRecordBuffer = nullptr;
  FOldRecordBuffer = nullptr;
}

int TZELTIMRecordDataSet::RecordSize() const { return FHandle ? FHandle->RecordSize() : 0; }

int32_t TZELTIMRecordDataSet::RecordID() {
  CheckActive();
  // Gives 0 when no buffer is attached, as after ForgetBuffers.
  return FRecordBuffer ? TDataCursor::GetRecordID(FRecordBuffer) : 0;
}

std::string TZELTIMRecordDataSet::RecordHash() {
  CheckActive();
  if (FRecordBuffer == nullptr) return {};
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : TDataCursor::GetRecordHash(FRecordBuffer).Bytes) {
    // Each byte becomes two digits, high half first: 0x3F gives 3 and 15, written as "3F".
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

void TZELTIMRecordDataSet::ClearFieldDefs() { FieldDefs().Clear(); }

// Either buffer may be null, so callers test the result before they use it.
uint8_t* TZELTIMRecordDataSet::StateRecordBuffer() {
  return State() == TDataSetState::dsOldValue ? FOldRecordBuffer : FRecordBuffer;
}

void TZELTIMRecordDataSet::LoadFieldDefsFromCursor() {
  ClearFieldDefs();
  if (FHandle == nullptr) return;
  const uint16_t count = FPhysicalFields ? FHandle->PhysicalFieldCount() : FHandle->FieldCount();
  // Engine field numbers start at 1, and the two numberings can differ in count, so the count and
  // the lookup must both follow FPhysicalFields.
  for (uint16_t i = 1; i <= count; ++i) {
    const TFieldDefinition* def =
        FPhysicalFields ? FHandle->GetPhysicalFieldDefinition(i) : FHandle->GetFieldDefinition(i);
    if (def == nullptr || def->Hidden) continue;
    AddFieldDefFromEngine(UnpackFieldDefinition(*def));
  }
}

void TZELTIMRecordDataSet::OpenRecordSource() {
  if (FHandle == nullptr) return;
  // Marked out of date first, because Attach may have brought another cursor or another field
  // numbering since the last opening.
  FieldDefs().SetUpdated(false);
  UpdateFieldDefs();
  GetIndexInfo();
  // Default fields have to exist before BindFields can bind them; CloseRecordSource undoes the two
  // steps in the opposite order.
  if (DefaultFields()) CreateFields();
  BindFields(true);
  FPosition = 0;
}

void TZELTIMRecordDataSet::CloseRecordSource() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FCaseInsIndex = false;
  FIndexFieldCount = 0;
  FIndexFieldMap.fill(0);
  FKeySize = 0;
}

// Everything is cleared first, so a missing cursor or index definition leaves no key facts of an
// earlier record behind.
void TZELTIMRecordDataSet::GetIndexInfo() {
  FCaseInsIndex = false;
  FIndexFieldCount = 0;
  FIndexFieldMap.fill(0);
  FKeySize = 0;
  if (FHandle == nullptr) return;
  // In physical navigation the primary index's definition is used in place of the one at the
  // cursor's index position.
  const uint8_t position =
      FHandle->IsPhysicalNavigation() ? PRIMARY_INDEX_POS : FHandle->IndexPos();
  const TIndexDefinition* index = FHandle->GetIndexDefinition(position);
  if (index == nullptr) return;
  FCaseInsIndex = index->KeyCaseInsensitive;
  FIndexFieldCount = index->KeyFieldCount;
  FIndexFieldMap = index->KeyFields;
  FKeySize = index->KeySize;
}

// Position 0 is before the record, 1 on it and 2 after it. From 0, gmNext gives 1 and grOK, then 2
// and grEOF; gmPrior from there gives 1 and grOK, then 0 and grBOF. The buffer argument is not
// filled, as field access goes straight to the attached buffers.
TGetResult TZELTIMRecordDataSet::FetchRecord(TRecordBuffer, TGetMode GetMode, bool) {
  if (FHandle == nullptr) return TGetResult::grError;
  switch (GetMode) {
    case TGetMode::gmCurrent:
      return FPosition == 1  ? TGetResult::grOK
             : FPosition < 1 ? TGetResult::grBOF
                             : TGetResult::grEOF;
    case TGetMode::gmNext:
      ++FPosition;
      return FPosition > 1 ? TGetResult::grEOF : TGetResult::grOK;
    case TGetMode::gmPrior:
      --FPosition;
      return FPosition < 1 ? TGetResult::grBOF : TGetResult::grOK;
  }
  return TGetResult::grError;
}

bool TZELTIMRecordDataSet::GetFieldData(int FieldNo, void* Buffer) {
  uint8_t* record = FHandle == nullptr ? nullptr : StateRecordBuffer();
  if (record == nullptr) return false;
  // The result is the reverse of this flag: false means that the field is blank or that there is
  // no record to read.
  bool blank = true;
  if (FPhysicalFields) {
    FHandle->GetPhysicalField(uint16_t(FieldNo), record, Buffer, blank);
  } else {
    FHandle->GetField(uint16_t(FieldNo), record, Buffer, blank);
  }
  return !blank;
}

bool TZELTIMRecordDataSet::GetFieldData(TField* Field, void* Buffer) {
  return Field->FieldNo() > 0 && GetFieldData(Field->FieldNo(), Buffer);
}

void TZELTIMRecordDataSet::StoreFieldData(TField* Field, const void* Buffer) {
  const TDataSetState state = State();
  // Outside edit, insert and key entry the value is dropped without an error and no change event
  // is sent.
  if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert &&
      state != TDataSetState::dsSetKey)
    return;
  uint8_t* record = StateRecordBuffer();
  if (Field->FieldNo() > 0 && FHandle != nullptr && record != nullptr) {
    if (FPhysicalFields) {
      FHandle->PutPhysicalField(uint16_t(Field->FieldNo()), record, Buffer, false);
    } else {
      FHandle->PutField(uint16_t(Field->FieldNo()), record, Buffer, false, false);
    }
  }
  // Sent even when nothing was stored, for instance for a field without a positive number.
  DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(Field));
}

void TZELTIMRecordDataSet::WriteStateFieldValue(TDataSetState State, TField* Field,
                                                const TVariant& Value) {
  // Old values cannot be changed: a write aimed at them is ignored, not reported.
  if (State == TDataSetState::dsOldValue) return;
  TZELTIMBaseDataSet::WriteStateFieldValue(State, Field, Value);
}

// Opens the BLOB, copies it whole and frees it again. The returned size is the length that counts,
// because Buffer is enlarged when too small but never cut: a 40-byte BLOB read into a 100-byte
// buffer returns 40 and leaves the buffer at 100.
int TZELTIMRecordDataSet::GetBlobFieldData(int FieldNo, TBytes& Buffer) {
  uint8_t* record = FHandle == nullptr ? nullptr : StateRecordBuffer();
  if (record == nullptr) return 0;
  TBlobValues values(*FHandle);
  int32_t size = 0;
  values.OpenBlob(uint16_t(FieldNo), record, BLOB_OPEN_READ, FPhysicalFields, false, size);
  try {
    if (size > 0) {
      if (Buffer.size() < size_t(size)) Buffer.resize(size_t(size));
      int32_t actual = 0;
      values.GetBlob(uint16_t(FieldNo), record, 0, Buffer.data(), size, actual, FPhysicalFields);
    }
  } catch (...) {
    // The BLOB was opened above, so it is freed here before the error goes on, just as after a
    // successful or empty read.
    values.FreeBlob(uint16_t(FieldNo), record, FPhysicalFields, false);
    throw;
  }
  values.FreeBlob(uint16_t(FieldNo), record, FPhysicalFields, false);
  return size;
}

std::unique_ptr<TStream> TZELTIMRecordDataSet::CreateBlobStream(TField* Field,
                                                                TBlobStreamMode Mode) {
  auto* blob = dynamic_cast<TBlobField*>(Field);
  // Only a TBlobField can carry the engine's BLOB stream; other fields, and null, go to the
  // inherited method.
  if (blob == nullptr) return TZELTIMBaseDataSet::CreateBlobStream(Field, Mode);
  return std::make_unique<TZELTIMBlobStream>(blob, Mode);
}

void TZELTIMRecordDataSet::ReleaseBlobField(TField* Field) {
  uint8_t* record = FHandle == nullptr ? nullptr : StateRecordBuffer();
  if (record == nullptr || Field->FieldNo() <= 0) return;
  TBlobValues values(*FHandle);
  // Frees only where the record holds a valid handle, so a field whose BLOB was not opened is left
  // alone.
  if (values.ValidBlobHandle(uint16_t(Field->FieldNo()), record, FPhysicalFields))
    values.FreeBlob(uint16_t(Field->FieldNo()), record, FPhysicalFields, false);
}

bool TZELTIMRecordDataSet::FieldIsIndexed(TField* Field) {
  if (Field->FieldNo() <= 0) return false;
  // The loop is bounded by the map's size as well as by the key's field count, so it cannot read
  // past the array.
  for (int i = 0; i < FIndexFieldCount && i < int(FIndexFieldMap.size()); ++i)
    if (FIndexFieldMap[size_t(i)] == Field->FieldNo()) return true;
  return false;
}

}  // namespace zeltim
