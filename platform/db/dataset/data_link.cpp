/*
 * Keeps a window onto a dataset's buffered records and turns the dataset's events into the link's
 * virtual steps. Events arrive through the data source at DataEvent; state changes go through
 * UpdateState, which derives activity and editing afresh, and record events reach only an active
 * link. FFirstRecord is the window's offset in the buffers, so places given out are relative to
 * it, and UpdateRange refits it when records, size or activation change.
 */
#include "platform/db/dataset/data_link.h"

#include <algorithm>

#include "platform/db/dataset/data_source.h"
#include "platform/db/dataset/dataset.h"

namespace zplat {

TDataLink::~TDataLink() {
  // By now the derived part is gone, so the state change this causes reaches the empty base steps
  // and no override.
  if (FDataSource) FDataSource->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* Value) {
  if (Value == FDataSource) return;
  if (FDataSource) FDataSource->RemoveDataLink(this);
  if (Value) Value->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  UpdateState();
}

void TDataLink::SetBufferCount(int Value) {
  Value = std::max(Value, 1);
  if (FBufferCount == Value) return;
  FBufferCount = Value;
  if (FActive) {
    // The first pass fits the window to its new size, the second to whatever the dataset holds
    // after resizing.
    UpdateRange();
    DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

int TDataLink::RecordCount() const {
  if (!FActive) return 0;
  return std::min(DataSet()->FRecordCount, FBufferCount);
}

int TDataLink::ActiveRecord() const {
  if (!FActive) return 0;
  return DataSet()->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(int Value) {
  if (!FActive || Value < 0 || Value >= RecordCount()) return;
  DataSet()->FActiveRecord = Value + FFirstRecord;
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource) FDataSource->Edit();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    // Without this reset a failing UpdateData would leave the link deaf to field changes.
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

int TDataLink::MoveBy(int Distance) { return DataSet() ? DataSet()->MoveBy(Distance) : 0; }

void TDataLink::UpdateState() {
  SetActive(FDataSource && FDataSource->State() != TDataSetState::dsInactive);
  TDataSetState state = FDataSource ? FDataSource->State() : TDataSetState::dsInactive;
  SetEditing(!FReadOnly && (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert ||
                            state == TDataSetState::dsSetKey));
}

void TDataLink::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  if (Value) {
    UpdateRange();
  } else {
    FFirstRecord = 0;
  }
  ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
  if (FEditing == Value) return;
  FEditing = Value;
  EditingChanged();
}

void TDataLink::UpdateRange() {
  TDataSet* dataSet = DataSet();
  if (!dataSet) return;
  int active = dataSet->FActiveRecord;
  int lowest = std::max(0, active - FBufferCount + 1);
  int highest = std::min(active, std::max(0, dataSet->FRecordCount - FBufferCount));
  // With active record 7, ten records and a window of 5, lowest is 3 and highest 5, so an offset
  // of 0 becomes 3. The inner max keeps the bounds in order, as std::clamp requires.
  FFirstRecord = std::clamp(FFirstRecord, lowest, std::max(lowest, highest));
}

void TDataLink::DataEvent(TDataEvent Event, intptr_t Info) {
  if (Event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (Event == TDataEvent::deDisabledStateChange) {
    if (!Info) SetActive(false);
    return;
  }
  if (!FActive) return;
  switch (Event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange: {
      int first = FFirstRecord;
      if (Event == TDataEvent::deDataSetScroll) FFirstRecord += int(Info);
      UpdateRange();
      if (Event == TDataEvent::deDataSetScroll) {
        // The distance is what the window really moved: if Info is -1 but UpdateRange puts the
        // offset back, it is 0.
        DataSetScrolled(FFirstRecord - first);
      } else if (Event == TDataEvent::deLayoutChange) {
        LayoutChanged();
      } else {
        DataSetChanged();
      }
      break;
    }
    case TDataEvent::deUpdateRecord:
      UpdateRecord();
      break;
    case TDataEvent::deCheckBrowseMode:
      CheckBrowseMode();
      break;
    default:
      break;
  }
}

}  // namespace zplat
