// Field values of an engine dataset: the record buffer of each dataset state, data fields read
// and written through the cursor, calculated fields in their slots, and the framework's field
// definitions, display labels and origins from the cursor's engine field descriptors.
#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "platform/db/components/database_error.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

namespace {

// Field access here hangs on the dataset state, which picks the record buffer a read or write goes
// to. Within that buffer a positive field number is handled by the cursor inside the record image,
// while other fields use calculated slots that begin FRecordSize bytes in. A write is checked
// against the state before it touches the buffer, and most states then announce the change. The
// remaining methods walk the cursor's field descriptors, numbered from 1, to fill definitions,
// labels and origins.
bool ShowsEngineField(const TField* Field) {
  return Field->FieldKind() == TFieldKind::fkData ||
         Field->FieldKind() == TFieldKind::fkInternalCalc ||
         Field->FieldKind() == TFieldKind::fkAggregate;
}

}  // namespace

// A null result means the state has no record to offer: reads then report no value, and
// StoreFieldData raises an error. Edit and insert skip the IsEmpty test, so values can be entered
// while the dataset has no records yet.
uint8_t* TZELTIMDataSet::StateRecordBuffer() {
  switch (State()) {
    case TDataSetState::dsInactive:
    case TDataSetState::dsBrowse:
    case TDataSetState::dsBlockRead:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsNewValue:
      return ActiveBuffer();
    case TDataSetState::dsSetKey:
      // The record image follows the key buffer's own header, which must be skipped before the
      // cursor can treat the memory as a record.
      return FKeyBuffer == nullptr ? nullptr : FKeyBuffer + KEY_BUFFER_INFO_SIZE;
    case TDataSetState::dsCalcFields:
      return CalcBuffer();
    case TDataSetState::dsFilter:
      return FFilterBuffer;
    case TDataSetState::dsOldValue:
      return FOldRecordBuffer.get();
    default:
      return nullptr;
  }
}

bool TZELTIMDataSet::GetFieldData(int FieldNo, void* Buffer) {
  uint8_t* record = FHandle == nullptr ? nullptr : StateRecordBuffer();
  if (record == nullptr) return false;
  // Starts as true, so only a GetField that clears it counts as a value. The caller gets the same
  // false for a blank field and for no record.
  bool blank = true;
  FHandle->GetField(uint16_t(FieldNo), record, Buffer, blank);
  return !blank;
}

bool TZELTIMDataSet::GetFieldData(TField* Field, void* Buffer) {
  if (Field->FieldNo() > 0) return GetFieldData(Field->FieldNo(), Buffer);
  // In other states a calculated field reads as no value instead of raising. In dsSetKey the
  // buffer ends with the record image, so adding FRecordSize would point past it.
  switch (State()) {
    case TDataSetState::dsBrowse:
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsBlockRead:
    // A lookup reads the record it found with its calculated values.
    case TDataSetState::dsFilter:
      break;
    default:
      return false;
  }
  uint8_t* record = StateRecordBuffer();
  if (record == nullptr) return false;
  return ReadCalcSlot(Field, record + FRecordSize, Buffer);
}

void TZELTIMDataSet::StoreFieldData(TField* Field, const void* Buffer) {
  const TDataSetState state = State();
  switch (state) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsSetKey:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsFilter:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsInternalCalc:
      break;
    default:
      DatabaseError("Dataset is not in edit or insert mode");
  }
  // A key buffer holds the record image alone: no calculated slot follows it.
  if (state == TDataSetState::dsSetKey &&
      (Field->FieldNo() <= 0 || (FIndexFieldCount > 0 && !FieldIsIndexed(Field))))
    DatabaseErrorFmt("Field '%s' is not in the current index", {Field->DisplayName()});
  uint8_t* record = StateRecordBuffer();
  if (record == nullptr) DatabaseError("Dataset is not in edit or insert mode");
  if (Field->FieldNo() <= 0) {
    WriteCalcSlot(Field, record + FRecordSize, Buffer);
  } else {
    // While calculated fields are being worked out, only their slots may be written; the engine's
    // own fields stay as they were read.
    if (state == TDataSetState::dsCalcFields)
      DatabaseError("Dataset is not in edit or insert mode");
    // Read-only fields still accept values in the key and filter states, because a search must be
    // able to fill them.
    if (Field->ReadOnly() && state != TDataSetState::dsSetKey && state != TDataSetState::dsFilter)
      DatabaseErrorFmt("Field '%s' cannot be modified", {Field->DisplayName()});
    // Runs before PutField, so a value refused by an exception leaves the record image untouched.
    Field->Validate(Buffer);
    if (Field->FieldKind() != TFieldKind::fkInternalCalc)
      FHandle->PutField(uint16_t(Field->FieldNo()), record, Buffer, false, false);
  }
  // These states work on passing buffers, so no change event goes out. Key editing does send one.
  if (state == TDataSetState::dsCalcFields || state == TDataSetState::dsFilter ||
      state == TDataSetState::dsNewValue)
    return;
  DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(Field));
  // The cursor recomputed its computed fields: their controls show the new values too.
  if (Field->FieldKind() == TFieldKind::fkData && FHandle->HasExpressionFields()) {
    // If field 1 is edited and field 3 is an expression field, events go out for 1 and then for 3.
    for (TField* other : Fields().List()) {
      if (!ShowsEngineField(other) || other->FieldNo() <= 0) continue;
      const TFieldDefinition* def = FHandle->GetFieldDefinition(uint16_t(other->FieldNo()));
      if (def != nullptr && def->ExpressionField)
        DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(other));
    }
  }
}

void TZELTIMDataSet::WriteStateFieldValue(TDataSetState State, TField* Field,
                                          const TVariant& Value) {
  if (State == TDataSetState::dsOldValue)
    DatabaseErrorFmt("Field '%s' cannot be modified", {Field->DisplayName()});
  TZELTIMBaseDataSet::WriteStateFieldValue(State, Field, Value);
}

bool TZELTIMDataSet::FieldIsIndexed(TField* Field) {
  if (Field->FieldNo() <= 0) return false;
  // Bounded by the count and by the map's size: with a count of 3 and two map entries, only
  // entries 0 and 1 are read.
  for (int i = 0; i < FIndexFieldCount && i < int(FIndexFieldMap.size()); ++i)
    if (FIndexFieldMap[size_t(i)] == Field->FieldNo()) return true;
  return false;
}

void TZELTIMDataSet::ClearFieldDefs() { FieldDefs().Clear(); }

void TZELTIMDataSet::LoadFieldDefsFromCursor() {
  // Comes before the handle test, so definitions from an earlier cursor do not outlive it.
  ClearFieldDefs();
  if (FHandle == nullptr) return;
  for (uint16_t i = 1; i <= FHandle->FieldCount(); ++i) {
    const TFieldDefinition* def = FHandle->GetFieldDefinition(i);
    if (def == nullptr || def->Hidden) continue;
    AddFieldDefFromEngine(UnpackFieldDefinition(*def));
  }
}

void TZELTIMDataSet::ApplyDisplayLabels() {
  if (FHandle == nullptr || !FAutoDisplayLabels) return;
  for (TField* field : Fields().List()) {
    if (!ShowsEngineField(field) || field->FieldNo() <= 0) continue;
    const TFieldDefinition* def = FHandle->GetFieldDefinition(uint16_t(field->FieldNo()));
    // An empty description leaves the field's present label alone. Engine text is in the ANSI code
    // page and is converted before it reaches the field.
    if (def != nullptr && !def->Description.empty())
      field->SetDisplayLabel(AnsiToUtf8(def->Description));
  }
}

void TZELTIMDataSet::ApplyFieldOrigins() {
  if (FHandle == nullptr) return;
  for (TField* field : Fields().List()) {
    if (!ShowsEngineField(field) || field->FieldNo() <= 0) continue;
    const TFieldDefinition* def = FHandle->GetFieldDefinition(uint16_t(field->FieldNo()));
    // Unlike a label, an empty origin is written too and replaces what the field had.
    if (def != nullptr) field->SetOrigin(AnsiToUtf8(def->FieldOrigin));
  }
}

}  // namespace zeltim
