// The table model behind a data grid: it reads a dataset through its own data link whose
// window is the rows the grid shows, so only those records are read, and it writes edits
// through the dataset. Row N of the model is record N of the link's window.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <vector>

#include "platform/db/dataset/data_link.h"
#include "platform/ui/grid/grid_layout.h"

namespace zplat {

class TField;
class TGridModel;

class TGridDataLink : public TDataLink {
 public:
  explicit TGridDataLink(TGridModel& Model) : FModel(Model) {}

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int Distance) override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* Field) override;
  void UpdateData() override;

 private:
  TGridModel& FModel;
};

class TGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TGridModel();

  TGridDataLink& Link() { return FLink; }
  const TGridDataLink& Link() const { return FLink; }
  void SetColumns(std::vector<TGridColumn> Columns);
  const std::vector<TGridColumn>& Columns() const { return FColumns; }
  // The column's field in the open dataset, or none.
  TField* ColumnField(int Column) const;
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool ReadOnly() const { return FReadOnly; }
  // Whether a cell answers its text as its tooltip.
  void SetCellHints(bool Value) { FCellHints = Value; }

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;

  // Whether the last value written from an editor was refused (its error was shown).
  bool WriteRefused() const { return FWriteRefused; }

  // Reads the link's window again: its size or its records may have changed.
  void Refresh();
  // Refresh after the active record's state or one of its fields (nullptr: any) changed,
  // the record itself staying the same.
  void RefreshRecord(TField* Field);
  // Set while a refresh is one of the active record's own changes, with the field changed.
  bool RecordKept() const { return FRecordKept; }
  TField* ChangedField() const { return FChangedField; }

  // Called by the link: the rows changed (Reset: their number or the dataset itself).
  std::function<void()> OnRowsChanged;
  // Called by the link before the dataset posts: typed text still in an editor goes in.
  std::function<void()> OnUpdateData;
  // Called by the link after the dataset opened and the rows were read.
  std::function<void()> OnOpened;

  // The marks of the row indicator: the current record, one being edited, a new one.
  static const std::vector<QString>& RowMarks();

 private:
  friend class TGridDataLink;

  TGridDataLink FLink;
  std::vector<TGridColumn> FColumns;
  bool FReadOnly = false;
  bool FCellHints = true;
  int FRowCount = 0;
  // Set while an edit is written, when the editor's text is already on its way in.
  int FWriting = 0;
  bool FWriteRefused = false;
  bool FRecordKept = false;
  TField* FChangedField = nullptr;
};

}  // namespace zplat
