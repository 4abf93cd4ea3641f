// The table's link to a master dataset: the range of records whose key fields equal the
// master's current values, applied at open, after index changes and whenever the master's
// record changes; the master's values in a new record's key fields; the circular check.
#include <cstring>

#include "components/table/zeltim_table.h"
#include "platform/db/components/database_error.h"
#include "platform/db/dataset/data_source.h"

namespace zeltim {

using namespace zplat;

void TZELTIMTable::SetMasterSource(TDataSource* Value) {
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError("Circular data links are not allowed");
  FMasterLink->SetDataSource(Value);
}

void TZELTIMTable::LoadLinkRange(const std::vector<TField*>& MasterFields) {
  const TDataSetState saved = SetTempState(TDataSetState::dsSetKey);
  try {
    FKeyBuffer = KeyBuffer(kbRangeStart);
    ClearKeyBuffer(FKeyBuffer);
    SetKeyBufferModified(FKeyBuffer, true);
    for (size_t i = 0; i < MasterFields.size(); ++i) GetIndexField(int(i))->Assign(MasterFields[i]);
    SetKeyBufferFieldCount(FKeyBuffer, int32_t(MasterFields.size()));
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  // A range from the master's values to the same values.
  std::memcpy(KeyBuffer(kbRangeEnd), KeyBuffer(kbRangeStart),
              size_t(RecordSize()) + KEY_BUFFER_INFO_SIZE);
}

void TZELTIMTable::AttachIndexAndLinks() {
  if (FMasterLink->Active() && !FMasterLink->Fields().empty()) {
    LoadLinkRange(FMasterLink->Fields());
    ApplyKeyRange();
  }
}

void TZELTIMTable::MasterChanged() {
  CheckBrowseMode();
  LoadLinkRange(FMasterLink->Fields());
  ApplyRange();
}

void TZELTIMTable::MasterDisabled() { CancelRange(); }

void TZELTIMTable::FireOnNewRecord() {
  if (FMasterLink->Active() && !FMasterLink->Fields().empty()) {
    const std::vector<TField*>& fields = FMasterLink->Fields();
    for (size_t i = 0; i < fields.size(); ++i) GetIndexField(int(i))->Assign(fields[i]);
  }
  TZELTIMDBDataSet::FireOnNewRecord();
}

void TZELTIMTable::GetDetailLinkFields(std::vector<TField*>& MasterFields,
                                       std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  TDataSource* source = MasterSource();
  if (source == nullptr || source->DataSet() == nullptr || this->MasterFields().empty()) return;
  source->DataSet()->GetFieldList(MasterFields, this->MasterFields());
  FIndexDefs->Update();
  TZELTIMIndexDef* index = nullptr;
  if (!IndexName().empty()) {
    // The link's own refusal, without the definitions' component.
    const int at = FIndexDefs->IndexOf(IndexName());
    if (at < 0) DatabaseErrorFmt("Index '%s' not found", {IndexName()});
    index = FIndexDefs->Items(at);
  } else if (!IndexFieldNames().empty()) {
    index = FIndexDefs->FindIndexForFields(IndexFieldNames());
  } else {
    for (int i = 0; i < FIndexDefs->Count() && index == nullptr; ++i)
      if (FIndexDefs->Items(i)->Options() & ixPrimary) index = FIndexDefs->Items(i);
  }
  if (index != nullptr) GetFieldList(DetailFields, index->Fields());
}

}  // namespace zeltim
