// The data source: the component through which data-aware objects reach a dataset. It passes
// the dataset's notifications to its data links, reports state and data changes through its
// events, and starts an edit for its controls when AutoEdit is on.
#pragma once

#include <functional>
#include <vector>

#include "platform/db/components/component.h"
#include "platform/db/types/dataset_state.h"

namespace zplat {

class TDataSet;
class TDataLink;
class TDataSource;
class TField;

using TDataSourceNotifyEvent = std::function<void(TDataSource* Sender)>;
using TDataChangeEvent = std::function<void(TDataSource* Sender, TField* Field)>;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* AOwner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  // "Circular data links are not allowed" when DataSet follows (through masters) this source.
  void SetDataSet(TDataSet* Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool Value) { FAutoEdit = Value; }
  TDataSetState State() const { return FState; }
  // With AutoEdit, a dataset in browse state goes into edit.
  void Edit();
  // Whether DataSet's masters lead back to this source.
  bool IsLinkedTo(TDataSet* DataSet) const;

  int DataLinkCount() const { return int(FDataLinks.size()); }
  TDataLink* DataLinks(int Index) const { return FDataLinks.at(size_t(Index)); }

  TDataSourceNotifyEvent OnStateChange;
  // After each change of data or position (Field: the changed field, or none).
  TDataChangeEvent OnDataChange;
  TDataSourceNotifyEvent OnUpdateData;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;

  void DataEvent(TDataEvent Event, intptr_t Info);
  void UpdateState();
  void SetState(TDataSetState Value);
  void AddDataLink(TDataLink* Link);
  void RemoveDataLink(TDataLink* Link);
  void NotifyDataLinks(TDataEvent Event, intptr_t Info);

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FDataLinks;
  bool FEnabled = true;
  bool FAutoEdit = true;
  TDataSetState FState = TDataSetState::dsInactive;
};

}  // namespace zplat
