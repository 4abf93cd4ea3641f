/*
 * Passes a dataset's events to the data links and to the application's handlers, and mirrors the
 * dataset's state in FState. A state event goes through UpdateState, which reads a disabled or
 * unconnected source as inactive; other events go to the links first and then to a handler. Links
 * and source hold each other, and both sides change together in AddDataLink and RemoveDataLink.
 */
#include "platform/db/dataset/data_source.h"

#include <algorithm>

#include "platform/db/components/database_error.h"
#include "platform/db/dataset/data_link.h"
#include "platform/db/dataset/dataset.h"

namespace zplat {

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  Destroying();
  // Cleared before the dataset is let go, so the detaching below reaches no application handler
  // for state or data.
  OnStateChange = nullptr;
  OnDataChange = nullptr;
  SetDataSet(nullptr);
  while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  // Checked before the present dataset is released, so a refused one changes nothing.
  if (Value && IsLinkedTo(Value)) DatabaseError("Circular data links are not allowed", this);
  if (FDataSet) {
    FDataSet->RemoveFreeNotification(this);
    FDataSet->RemoveDataSource(this);
  }
  if (Value) {
    FDataSet = Value;
    Value->FreeNotification(this);
    Value->AddDataSource(this);
  }
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && FDataSet && AComponent == FDataSet) SetDataSet(nullptr);
}

void TDataSource::SetEnabled(bool Value) {
  FEnabled = Value;
  UpdateState();
}

void TDataSource::Edit() {
  if (FAutoEdit && FState == TDataSetState::dsBrowse && FDataSet) FDataSet->Edit();
}

// Climbs from DataSet through GetDataSource; a dataset that already depends on this source,
// directly or through others, gives true, and one without a source ends the climb.
bool TDataSource::IsLinkedTo(TDataSet* DataSet) const {
  while (DataSet) {
    TDataSource* source = DataSet->GetDataSource();
    if (!source) break;
    if (source == this) return true;
    DataSet = source->DataSet();
  }
  return false;
}

void TDataSource::UpdateState() {
  SetState(FEnabled && FDataSet ? FDataSet->State() : TDataSetState::dsInactive);
}

void TDataSource::SetState(TDataSetState Value) {
  if (FState == Value) return;
  TDataSetState prior = FState;
  FState = Value;
  NotifyDataLinks(TDataEvent::deUpdateState, 0);
  if (IsDestroying()) return;
  if (OnStateChange) OnStateChange(this);
  // Leaving the inactive state brings data into view, so the handler gets a change with no
  // particular field.
  if (prior == TDataSetState::dsInactive && OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::NotifyDataLinks(TDataEvent Event, intptr_t Info) {
  // A link may leave while it is told; walk a copy and skip those gone.
  std::vector<TDataLink*> links = FDataLinks;
  for (TDataLink* link : links) {
    if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end())
      link->DataEvent(Event, Info);
  }
}

void TDataSource::DataEvent(TDataEvent Event, intptr_t Info) {
  if (Event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  // An inactive source stays silent, except that the links must still hear the event that can
  // switch them off.
  if (FState == TDataSetState::dsInactive && Event != TDataEvent::deDisabledStateChange) return;
  NotifyDataLinks(Event, Info);
  switch (Event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      if (OnDataChange)
        OnDataChange(
            this, Event == TDataEvent::deFieldChange ? reinterpret_cast<TField*>(Info) : nullptr);
      break;
    case TDataEvent::deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

void TDataSource::AddDataLink(TDataLink* Link) {
  FDataLinks.push_back(Link);
  Link->FDataSource = this;
  // The buffers are counted with the new link included before it turns active and fits its window.
  if (FDataSet) FDataSet->UpdateBufferCount();
  Link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* Link) {
  auto it = std::find(FDataLinks.begin(), FDataLinks.end(), Link);
  if (it == FDataLinks.end()) return;
  FDataLinks.erase(it);
  Link->FDataSource = nullptr;
  Link->UpdateState();
  if (FDataSet) FDataSet->UpdateBufferCount();
}

}  // namespace zplat
