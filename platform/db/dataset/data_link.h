// The data link: one data-aware object's view of a dataset through a data source. A link sees
// its own window of BufferCount records within the dataset's buffers (the dataset keeps as
// many buffers as its largest link needs), with ActiveRecord the active record's place in
// that window, and hears the dataset's notifications through its virtual steps.
#pragma once

#include <cstdint>

#include "platform/db/types/dataset_state.h"

namespace zplat {

class TDataSet;
class TDataSource;
class TField;

class TDataLink {
 public:
  TDataLink() = default;
  // Leaves its data source.
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* Value);
  TDataSet* DataSet() const;
  // The source is enabled and its dataset open.
  bool Active() const { return FActive; }
  // The dataset is in edit, insert or key-editing state and the link is not read-only.
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);

  int BufferCount() const { return FBufferCount; }
  // Resizes the dataset's buffers when the link is active.
  void SetBufferCount(int Value);
  // Records in the link's window: the dataset's buffered records, at most BufferCount.
  int RecordCount() const;
  // The active record's place in the window; setting it makes another buffered record the
  // dataset's active one (to read its values), which callers restore afterwards.
  int ActiveRecord() const;
  void SetActiveRecord(int Value);

  // Starts an edit through the data source (AutoEdit); the answer is Editing.
  bool Edit();
  // Runs UpdateData, during which field changes are not reported back to this link.
  void UpdateRecord();
  int MoveBy(int Distance);

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*Distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField*) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  friend class TDataSet;

  void DataEvent(TDataEvent Event, intptr_t Info);
  void UpdateState();
  void SetActive(bool Value);
  void SetEditing(bool Value);
  // Keeps the window within the dataset's records and around its active record.
  void UpdateRange();

  TDataSource* FDataSource = nullptr;
  int FBufferCount = 1;
  int FFirstRecord = 0;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};

}  // namespace zplat
