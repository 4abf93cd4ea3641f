/*
 * Opens and closes the dataset, makes and binds its field objects, keeps its state and carries its
 * notifications to the data sources. SetActive drives the cycle: ActivateCursor opens the record
 * source and sizes the buffers, and DeactivateCursor undoes that, also after an open that failed.
 * State changes that the sources should hear of go through SetState. SetTempState and RestoreState
 * change the state quietly by raising the same counter as DisableControls. While that counter is
 * above zero DataEvent holds events back or rewrites them, so both pairs of calls must be
 * balanced.
 */
#include "platform/db/dataset/dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/db/components/database_error.h"
#include "platform/db/components/exception_hook.h"
#include "platform/db/components/name_list.h"
#include "platform/db/dataset/data_link.h"
#include "platform/db/dataset/data_source.h"
#include "platform/db/fields/blob_fields.h"
#include "platform/db/fields/string_field.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/string_list.h"

namespace zplat {
namespace {

// Types whose length is taken from the field definition; for the others CreateFields and
// BindFields leave the field's size alone.
bool SizedType(TFieldType Type) {
  switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    case ftBytes:
    case ftVarBytes:
    case ftBCD:
      return true;
    default:
      return false;
  }
}

}  // namespace

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), FFieldDefs(std::make_unique<TFieldDefs>(this)) {
  // The callback captures this; FFieldDefs is owned by the dataset and does not outlive it.
  FFieldDefs->SetUpdateStep([this] { UpdateFieldDefs(); });
}

TDataSet::~TDataSet() {
  Destroying();
  // The steps of an open dataset are gone by now: concrete datasets close in their own
  // destructors.
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  DestroyFields();
  // Fields still listed here have another owner and may live on, so they are only unbound and made
  // to forget the dataset.
  for (TField* field : FFields.List()) {
    field->Unbind();
    field->DropDataSet();
  }
  FFields.Clear();
}

// --- opening and closing

bool TDataSet::Active() const {
  // An opening dataset still counts as closed, so CheckInactive lets it through.
  return FState != TDataSetState::dsInactive && FState != TDataSetState::dsOpening;
}

void TDataSet::SetActive(bool Value) {
  if (IsLoading()) {
    FStreamedActive = Value;
    return;
  }
  if (Active() == Value) return;
  if (Value) {
    Fire(BeforeOpen);
    // The state stays dsInactive until the cursor is ready, so AttachField, which refuses an open
    // dataset, still works while the source opens.
    try {
      ActivateCursor();
    } catch (...) {
      OpenFailed();
      throw;
    }
    SetState(TDataSetState::dsBrowse);
    Fire(AfterOpen);
    if (!IsEmpty()) Fire(AfterScroll);
  } else {
    if (!IsDestroying()) FireBeforeClose();
    // The sources hear of the closing while the buffers still exist, but Active already answers
    // false to them.
    SetState(TDataSetState::dsInactive);
    DeactivateCursor();
    if (!IsDestroying()) Fire(AfterClose);
  }
}

void TDataSet::OpenFailed() {
  // Set directly and not through SetState: the sources were never told of an open, so they get no
  // notice of its end.
  FState = TDataSetState::dsInactive;
  try {
    DeactivateCursor();
  } catch (...) {
    // The open's own failure is the one to report.
  }
}

void TDataSet::ActivateCursor() {
  // Decided before OpenRecordSource, which may add fields. Only a dataset that had none beforehand
  // drops its own fields again on closing.
  FDefaultFields = FFields.Count() == 0;
  OpenRecordSource();
  // UpdateBufferCount returns at once until this is set, so it must come before the call below,
  // which makes the buffers and reads the first records.
  FInternalOpenComplete = true;
  UpdateBufferCount();
  // Reading the first record clears FBOF, yet a dataset just opened stands at its beginning.
  FBOF = true;
}

void TDataSet::DeactivateCursor() {
  // Cleared first, so that a data source coming or going during the teardown cannot make buffers
  // again.
  FInternalOpenComplete = false;
  FreeFieldBuffers();
  ClearBuffers();
  SetBufListSize(0);
  FBufferCount = 0;
  CloseRecordSource();
  BindFields(false);
  if (FDefaultFields) DestroyFields();
  FDefaultFields = false;
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  // Relies on the inherited Loaded having ended the loading state; otherwise SetActive would only
  // store the value again.
  if (FStreamedActive) {
    FStreamedActive = false;
    SetActive(true);
  }
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset", this);
}

void TDataSet::CheckCanModify() {
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
}

// Each real change of state starts unmodified. Setting the state it already has changes nothing,
// so FModified survives that.
void TDataSet::SetState(TDataSetState Value) {
  if (FState == Value) return;
  FState = Value;
  FModified = false;
  DataEvent(TDataEvent::deUpdateState, 0);
}

// Calls may nest, because each one pushes its own Modified. The caller keeps the returned state
// and must hand it to RestoreState on the exception path too, or the notifications stay held back.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  TDataSetState saved = FState;
  FState = Value;
  ++FDisableCount;
  // Writes in the temporary state report their own Modified; the edit around it keeps its.
  FSavedModified.push_back(FModified);
  FModified = false;
  return saved;
}

void TDataSet::RestoreState(TDataSetState Value) {
  FState = Value;
  // Counted down by hand and not through EnableControls, which would send the sources a catch-up
  // event.
  if (FDisableCount > 0) --FDisableCount;
  if (!FSavedModified.empty()) {
    FModified = FSavedModified.back();
    FSavedModified.pop_back();
  }
}

void TDataSet::FireBeforeClose() { Fire(BeforeClose); }
void TDataSet::FireBeforeDelete() { Fire(BeforeDelete); }
void TDataSet::FireOnNewRecord() { Fire(OnNewRecord); }
void TDataSet::ReportException() { HandleException(this); }

// --- fields

void TDataSet::UpdateFieldDefs() {
  if (FFieldDefs->Updated()) return;
  LoadFieldDefsFromCursor();
  // Set only after the load succeeded, so a load that raises is tried again at the next call. A
  // dePropertyChange event clears it.
  FFieldDefs->SetUpdated(true);
}

TFieldClass TDataSet::GetFieldClass(TFieldType FieldType) const {
  return DefaultFieldClass(FieldType);
}

TField* TDataSet::FindField(std::string_view FieldName) const {
  return FFields.FindField(FieldName);
}

TField* TDataSet::FieldByName(std::string_view FieldName) const {
  TField* field = FindField(FieldName);
  if (!field) DatabaseErrorFmt("Field '%s' not found", {FieldName}, this);
  return field;
}

void TDataSet::GetFieldList(std::vector<TField*>& List, std::string_view FieldNames) const {
  // A name that is not found raises midway and leaves the fields found before it in List.
  List.clear();
  for (std::string_view name : SplitNameList(FieldNames)) List.push_back(FieldByName(name));
}

void TDataSet::GetFieldNames(TStringList& List) const {
  List.BeginUpdate();
  List.Clear();
  for (TField* field : FFields.List()) List.Add(field->FieldName());
  List.EndUpdate();
}

TVariant TDataSet::FieldValues(std::string_view FieldNames) const {
  // "ID" gives the plain value, "ID;Name" an array of two values in the order of the names.
  if (FieldNames.find(';') == std::string_view::npos) return FieldByName(FieldNames)->Value();
  std::vector<TField*> fields;
  GetFieldList(fields, FieldNames);
  std::vector<TVariant> values;
  for (TField* field : fields) values.push_back(field->Value());
  return TVariant(std::move(values));
}

void TDataSet::SetFieldValues(std::string_view FieldNames, const TVariant& Value) {
  if (FieldNames.find(';') == std::string_view::npos) {
    FieldByName(FieldNames)->SetValue(Value);
    return;
  }
  std::vector<TField*> fields;
  GetFieldList(fields, FieldNames);
  // Values go to the names by position. If one write raises, the fields before it keep their new
  // values.
  for (size_t i = 0; i < fields.size(); ++i) fields[i]->SetValue(Value[int(i)]);
}

void TDataSet::CreateFields() {
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    TFieldDef* def = FFieldDefs->Items(i);
    if (def->DataType() == ftUnknown || (def->Attributes() & faHiddenCol)) continue;
    TFieldClass fieldClass = GetFieldClass(def->DataType());
    if (!fieldClass) DatabaseErrorFmt("Field '%s' is of an unknown type", {def->Name()});
    TField* field = fieldClass(this);
    // A field that fails halfway is freed here. Those made before it stay in the list, and
    // DeactivateCursor frees them if they are default fields.
    try {
      field->SetFieldName(def->Name());
      if (SizedType(def->DataType())) field->SetSize(def->Size());
      field->SetRequired(def->Required());
      field->SetReadOnly(def->Attributes() & faReadonly);
      if (auto* text = dynamic_cast<TStringField*>(field))
        text->SetFixedChar(def->DataType() == ftFixedChar || (def->Attributes() & faFixed));
      // Joins the dataset last, once its name, size and flags are set.
      field->SetDataSet(this);
    } catch (...) {
      delete field;
      throw;
    }
  }
}

void TDataSet::DestroyFields() {
  // Collected first because Remove changes the list being walked. Fields with another owner are
  // left in place.
  std::vector<TField*> owned;
  for (TField* field : FFields.List())
    if (field->Owner() == this) owned.push_back(field);
  for (TField* field : owned) {
    FFields.Remove(field);
    field->DropDataSet();
    delete field;
  }
}

void TDataSet::BindFields(bool Binding) {
  FCalcFieldsSize = 0;
  for (TField* field : FFields.List()) {
    if (!Binding) {
      field->Unbind();
      continue;
    }
    if (field->Calculated()) {
      // Each slot takes a flag byte and the value. Two calculated fields of 4 and 8 bytes get
      // offsets 0 and 5, and FCalcFieldsSize ends at 14.
      field->Bind(-1, FCalcFieldsSize);
      FCalcFieldsSize += field->DataSize() + 1;
      continue;
    }
    TFieldDef* def = FFieldDefs->Find(field->FieldName());
    if (!FieldTypesCompatible(field->DataType(), def->DataType()))
      DatabaseErrorFmt(
          "Type mismatch for field '%s', expecting: %s actual: %s",
          {field->DisplayName(), FieldTypeName(field->DataType()), FieldTypeName(def->DataType())});
    // The definition's size replaces the one the field had, so that the field matches the record's
    // layout.
    if (SizedType(def->DataType())) field->SetSize(def->Size());
    field->Bind(def->FieldNo(), 0);
  }
}

bool TDataSet::ReadCalcSlot(const TField* Field, const uint8_t* CalcArea, void* Value) {
  const uint8_t* slot = CalcArea + Field->Offset();
  // A zero flag byte means NULL and leaves Value untouched. Passing a null Value only asks whether
  // there is one.
  if (slot[0] == 0) return false;
  if (Value) std::memcpy(Value, slot + 1, size_t(Field->DataSize()));
  return true;
}

void TDataSet::WriteCalcSlot(const TField* Field, uint8_t* CalcArea, const void* Value) {
  uint8_t* slot = CalcArea + Field->Offset();
  slot[0] = Value ? 1 : 0;
  if (Value) {
    std::memcpy(slot + 1, Value, size_t(Field->DataSize()));
  } else {
    // Cleared so that no bytes of the former value stay behind a NULL.
    std::memset(slot + 1, 0, size_t(Field->DataSize()));
  }
}

// Handlers write into FCalcBuffer's record, which need not be the active one. The former buffer is
// put back afterwards, also when a handler raises, so calls may nest.
void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
  if (FCalcFieldsSize == 0) return;
  TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
  TRecordBuffer savedBuffer = FCalcBuffer;
  FCalcBuffer = Buffer;
  try {
    ResetCalcFields(Buffer);
    Fire(OnCalcFields);
  } catch (...) {
    FCalcBuffer = savedBuffer;
    RestoreState(saved);
    throw;
  }
  FCalcBuffer = savedBuffer;
  RestoreState(saved);
}

// Key filling has no record to calculate for, and an empty window has no valid active buffer.
void TDataSet::UpdateCalcFields() {
  if (FState != TDataSetState::dsSetKey && FCalcFieldsSize > 0 && FRecordCount > 0)
    GetCalcFields(ActiveBuffer());
}

void TDataSet::FreeFieldBuffers() {
  for (TField* field : FFields.List()) {
    auto* blob = dynamic_cast<TBlobField*>(field);
    if (blob && blob->Modified()) {
      ReleaseBlobField(blob);
      blob->SetModified(false);
    }
  }
}

TVariant TDataSet::ReadStateFieldValue(TDataSetState State, TField* Field) {
  TDataSetState saved = FState;
  // Only the state is swapped: reading neither marks the record modified nor sends events, so
  // SetTempState is not needed.
  FState = State;
  TVariant value;
  try {
    value = Field->Value();
  } catch (...) {
    FState = saved;
    throw;
  }
  FState = saved;
  return value;
}

void TDataSet::WriteStateFieldValue(TDataSetState State, TField* Field, const TVariant& Value) {
  // A write does report a change, so it runs in a temporary state that keeps the sources quiet and
  // the outer Modified intact.
  TDataSetState saved = SetTempState(State);
  try {
    Field->SetValue(Value);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode) {
  DatabaseErrorFmt("Field '%s' is not a BLOB field of this dataset", {Field->DisplayName()});
}

void TDataSet::AttachField(TField* Field) {
  CheckInactive();
  FFields.Add(Field);
}

void TDataSet::DetachField(TField* Field, bool FieldDestroyed) {
  if (!FieldDestroyed) {
    CheckInactive();
    FFields.Remove(Field);
    return;
  }
  // A field being freed leaves first, so that closing neither reads nor frees it again.
  FFields.Remove(Field);
  // The remaining fields are bound to an open record source that has just lost one of them, so the
  // dataset closes.
  if (Active()) Close();
}

// --- searching

bool TDataSet::Locate(const std::string&, const TVariant&, TLocateOptions) { return false; }

TVariant TDataSet::Lookup(const std::string&, const TVariant&, const std::string&) {
  return TVariant::Null();
}

bool TDataSet::GetCurrentRecord(TRecordBuffer) { return false; }

// --- notifications

void TDataSet::DataEvent(TDataEvent Event, intptr_t Info) {
  // Worked out before the switch; a state change below can still override it.
  bool notify = !(ControlsDisabled() || FState == TDataSetState::dsBlockRead);
  switch (Event) {
    case TDataEvent::deFieldChange: {
      auto* field = reinterpret_cast<TField*>(Info);
      if (field->FieldKind() == TFieldKind::fkData ||
          field->FieldKind() == TFieldKind::fkInternalCalc) {
        // Calculated and lookup fields do not come here, so filling them does not make the record
        // modified. The calculated fields are refreshed before the sources are told, so these read
        // current values.
        FModified = true;
        field->Change();
        UpdateCalcFields();
      }
      break;
    }
    case TDataEvent::dePropertyChange:
      FFieldDefs->SetUpdated(false);
      break;
    case TDataEvent::deLayoutChange:
      // Remembered for EnableControls, where it takes the place of the plain deDataSetChange.
      if (ControlsDisabled()) FEnableEvent = TDataEvent::deLayoutChange;
      break;
    case TDataEvent::deUpdateState:
      if (ControlsDisabled()) {
        // A state change gets through even with controls disabled, in a form whose Info is 1 for
        // an open dataset and 0 for a closed one. The links may be out of date afterwards, so a
        // layout change is queued.
        Event = TDataEvent::deDisabledStateChange;
        Info = FState != TDataSetState::dsInactive;
        notify = true;
        FEnableEvent = TDataEvent::deLayoutChange;
      }
      break;
    default:
      break;
  }
  if (!notify) return;
  // A source may leave the list while it is told (a handler closing a form).
  std::vector<TDataSource*> sources = FDataSources;
  for (TDataSource* source : sources) {
    if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
      source->DataEvent(Event, Info);
  }
}

void TDataSet::DisableControls() {
  // Only the outermost call notes the state; nested calls just count.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = TDataEvent::deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount > 0) return;
  // The counter is zero by now, so this goes out as an ordinary deUpdateState. A dataset that was
  // closed at either end of the disabled stretch gets no data event after it.
  if (FDisableState != FState) DataEvent(TDataEvent::deUpdateState, 0);
  if (FDisableState != TDataSetState::dsInactive && FState != TDataSetState::dsInactive)
    DataEvent(FEnableEvent, 0);
}

bool TDataSet::IsLinkedTo(TDataSource* DataSource) const {
  // Climbs from source to dataset to that dataset's master source, until it meets this dataset or
  // a link is missing.
  while (DataSource) {
    TDataSet* dataSet = DataSource->DataSet();
    if (!dataSet) break;
    if (dataSet == this) return true;
    DataSource = dataSet->GetDataSource();
  }
  return false;
}

void TDataSet::AddDataSource(TDataSource* Source) {
  FDataSources.push_back(Source);
  // The window grows to fit the new source's links before the source takes on the dataset's state.
  UpdateBufferCount();
  Source->UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource* Source) {
  auto it = std::find(FDataSources.begin(), FDataSources.end(), Source);
  if (it == FDataSources.end()) return;
  FDataSources.erase(it);
  // Cleared before UpdateState so that the source sees itself without a dataset. The window is
  // resized last, when its links no longer count.
  Source->FDataSet = nullptr;
  Source->UpdateState();
  UpdateBufferCount();
}

}  // namespace zplat
