/*
 * Presents the records in a data link's window as table rows and writes cell edits back to the
 * dataset. Dataset events reach the link, which has the model refresh; the model then signals its
 * views and calls OnRowsChanged. Cell text is read on demand by pointing the link at the wanted
 * record for a moment. Edits go through setData, whose write counter keeps a commit from starting
 * inside another.
 */
#include "platform/ui/grid/grid_model.h"

#include <QBrush>
#include <QFont>

#include "platform/db/dataset/dataset.h"
#include "platform/db/fields/field.h"
#include "platform/ui/events/guarded_handler.h"

namespace zplat {

void TGridDataLink::ActiveChanged() {
  FModel.Refresh();
  if (Active() && FModel.OnOpened) FModel.OnOpened();
}
void TGridDataLink::DataSetChanged() { FModel.Refresh(); }
void TGridDataLink::DataSetScrolled(int) { FModel.Refresh(); }
// The state changed rather than one field's value, so no field is named.
void TGridDataLink::EditingChanged() { FModel.RefreshRecord(nullptr); }
void TGridDataLink::LayoutChanged() { FModel.Refresh(); }
void TGridDataLink::RecordChanged(TField* Field) { FModel.RefreshRecord(Field); }
void TGridDataLink::UpdateData() {
  // While setData is writing, asking for the editor's text again would commit the same value
  // twice.
  if (FModel.FWriting == 0 && FModel.OnUpdateData) FModel.OnUpdateData();
}

TGridModel::TGridModel() : FLink(*this) {}

const std::vector<QString>& TGridModel::RowMarks() {
  static const std::vector<QString> Marks = {QStringLiteral("\u25B6"), QStringLiteral("I"),
                                             QStringLiteral("*")};
  return Marks;
}

// A reset even when the row count stays the same, since the columns behind the existing indexes
// change.
void TGridModel::SetColumns(std::vector<TGridColumn> Columns) {
  beginResetModel();
  FColumns = std::move(Columns);
  FRowCount = FLink.Active() ? FLink.RecordCount() : 0;
  endResetModel();
  if (OnRowsChanged) OnRowsChanged();
}

// With 10 rows before and after, views only repaint through dataChanged and keep their current
// cell; going from 10 to 9 resets them, which drops the current cell and any open editor. A closed
// dataset counts as 0 rows.
void TGridModel::Refresh() {
  const int Rows = FLink.Active() ? FLink.RecordCount() : 0;
  if (Rows != FRowCount) {
    beginResetModel();
    FRowCount = Rows;
    endResetModel();
  } else if (Rows > 0 && !FColumns.empty()) {
    emit dataChanged(index(0, 0), index(Rows - 1, int(FColumns.size()) - 1));
  }
  // dataChanged does not cover headers, and the row mark may have moved even when the row count
  // did not.
  emit headerDataChanged(Qt::Vertical, 0, Rows > 0 ? Rows - 1 : 0);
  if (OnRowsChanged) OnRowsChanged();
}

void TGridModel::RefreshRecord(TField* Field) {
  // Restored afterwards, also when the refresh leads to another one.
  struct TKept {
    TGridModel& Model;
    bool RecordKept;
    TField* ChangedField;
    // The destructor puts back the outer call's values rather than clearing them, so a nested
    // RefreshRecord does not end the outer one's state.
    ~TKept() {
      Model.FRecordKept = RecordKept;
      Model.FChangedField = ChangedField;
    }
  } Kept{*this, FRecordKept, FChangedField};
  FRecordKept = true;
  FChangedField = Field;
  Refresh();
}

// Looked up by name on each call, so no field pointer outlives the dataset's fields here. Callers
// must handle nullptr: dataset closed, column out of range, or no such field.
TField* TGridModel::ColumnField(int Column) const {
  if (!FLink.Active() || Column < 0 || Column >= int(FColumns.size())) return nullptr;
  return FLink.DataSet()->FindField(FColumns[size_t(Column)].FieldName);
}

int TGridModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : FRowCount;
}

int TGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= FRowCount) return {};
  const TGridColumn& Column = FColumns[size_t(Index.column())];
  if (Column.Link) {
    if (Role == Qt::ForegroundRole) return QBrush(Qt::blue);
    if (Role == Qt::FontRole) {
      QFont Font;
      Font.setUnderline(true);
      return Font;
    }
  }
  if (Role != Qt::DisplayRole && Role != Qt::EditRole && (Role != Qt::ToolTipRole || !FCellHints))
    return {};
  TField* Field = ColumnField(Index.column());
  if (Field == nullptr) return {};
  // The link's window is the dataset's buffers: making a row active reads nothing new.
  auto& Link = const_cast<TGridDataLink&>(FLink);
  // The link's active record is borrowed to read another row and must be put back before
  // returning, as headerData and setData take it for the current row. A read that throws a
  // std::exception leaves the text empty and still reaches the restore.
  const int Active = Link.ActiveRecord();
  QString Text;
  try {
    Link.SetActiveRecord(Index.row());
    Text = QString::fromStdString(Field->AsString());
  } catch (const std::exception&) {
  }
  Link.SetActiveRecord(Active);
  return Text;
}

QVariant TGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole) return {};
  if (Orientation == Qt::Horizontal) {
    if (Section < 0 || Section >= int(FColumns.size())) return {};
    return QString::fromStdString(FColumns[size_t(Section)].Title);
  }
  // The row indicator: the current record, marked while it is edited or new.
  if (!FLink.Active() || Section != FLink.ActiveRecord()) return QString();
  // The indexes follow the order of RowMarks: 0 current, 1 edited, 2 new.
  switch (FLink.DataSet()->State()) {
    case TDataSetState::dsEdit:
      return RowMarks()[1];
    case TDataSetState::dsInsert:
      return RowMarks()[2];
    default:
      return RowMarks()[0];
  }
}

// A cell is editable only if the model, the column, the field and the link all allow it; link and
// calculated cells never are. setData checks the same flags, so a write cannot bypass them.
Qt::ItemFlags TGridModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const TGridColumn& Column = FColumns[size_t(Index.column())];
  TField* Field = ColumnField(Index.column());
  if (!FReadOnly && !Column.ReadOnly && !Column.Link && Field != nullptr && !Field->ReadOnly() &&
      !Field->Calculated() && !FLink.ReadOnly())
    Flags |= Qt::ItemIsEditable;
  return Flags;
}

bool TGridModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role != Qt::EditRole || !Index.isValid() || !(flags(Index) & Qt::ItemIsEditable))
    return false;
  // A commit while one is being written comes from its error box taking the focus: the same
  // value again, refused again, with a second box.
  if (FWriting != 0) return false;
  TField* Field = ColumnField(Index.column());
  const std::string Text = Value.toString().toStdString();
  ++FWriting;
  const bool Written = RunGuarded([&] {
    // The editor belongs to the current row; other rows are never edited in place.
    if (Index.row() != FLink.ActiveRecord()) return;
    // Committing unchanged text while browsing does not put the record into edit state. Once it is
    // being edited or inserted, equal text is still assigned.
    if (Field->AsString() == Text && FLink.DataSet()->State() == TDataSetState::dsBrowse) return;
    if (!FLink.Edit()) return;
    Field->SetAsString(Text);
  });
  --FWriting;
  // Kept for the editor's side, which asks after the commit whether to stay open; the early
  // returns above raise no error of their own.
  FWriteRefused = !Written;
  return Written;
}

}  // namespace zplat
