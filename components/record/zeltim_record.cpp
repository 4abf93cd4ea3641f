/*
 * Hands its work to the one-record dataset it owns, so the record object keeps no field values
 * itself. Buffers are attached first, then an edit is begun, fields are set through the dataset,
 * and the edit is closed by EndEdit, or by DropEdit when the engine's buffers may no longer exist.
 */
#include "components/record/zeltim_record.h"

#include "platform/rtl/stream.h"
#include "platform/rtl/string_list.h"

namespace zeltim {

using namespace zplat;

TZELTIMRecord::TZELTIMRecord() : FRecordDataSet(std::make_unique<TZELTIMRecordDataSet>()) {}

TZELTIMRecord::~TZELTIMRecord() = default;

TVariant TZELTIMRecord::GetFieldValue(std::string_view FieldName) const {
  return FRecordDataSet->FieldValues(FieldName);
}

void TZELTIMRecord::SetFieldValue(std::string_view FieldName, const TVariant& Value) {
  FRecordDataSet->SetFieldValues(FieldName, Value);
}

TField* TZELTIMRecord::FieldByName(std::string_view FieldName) const {
  return FRecordDataSet->FieldByName(FieldName);
}

TField* TZELTIMRecord::FindField(std::string_view FieldName) const {
  return FRecordDataSet->FindField(FieldName);
}

void TZELTIMRecord::GetFieldNames(TStringList& List) const { FRecordDataSet->GetFieldNames(List); }

std::unique_ptr<TStream> TZELTIMRecord::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  return FRecordDataSet->CreateBlobStream(Field, Mode);
}

int TZELTIMRecord::GetBlobFieldData(int FieldNo, TBytes& Buffer) {
  return FRecordDataSet->GetBlobFieldData(FieldNo, Buffer);
}

void TZELTIMRecord::AttachRecord(TDataCursor* Cursor, int32_t RecordNumber, bool PhysicalFields,
                                 uint8_t* RecordBuffer, uint8_t* OldRecordBuffer) {
  FRecordDataSet->Attach(Cursor, RecordNumber, PhysicalFields, RecordBuffer, OldRecordBuffer);
}

void TZELTIMRecord::BeginEdit() { FRecordDataSet->Edit(); }

void TZELTIMRecord::EndEdit() {
  // Without an open edit this does nothing, so ending an edit twice is harmless.
  if (!IsEditing()) return;
  if (FRecordDataSet->Modified()) {
    FRecordDataSet->Post();
  } else {
    FRecordDataSet->Cancel();
  }
}

bool TZELTIMRecord::IsEditing() const { return FRecordDataSet->State() == TDataSetState::dsEdit; }

void TZELTIMRecord::DropEdit() {
  // Cleared before the state check, so a pending retry is forgotten even when no edit is open.
  FRetryPending = false;
  if (!IsEditing()) return;
  // The order matters: Cancel must find no pointers into memory the engine may have released.
  FRecordDataSet->ForgetBuffers();
  FRecordDataSet->Cancel();
}

}  // namespace zeltim
