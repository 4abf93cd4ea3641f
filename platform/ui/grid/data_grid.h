// The data-aware grid: a table view over a dataset through a data source. It shows as many
// records as fit, moves the dataset as the user moves (posting edits on leaving a row), edits
// through the dataset from the user's first change to a cell, and keeps its columns' layout
// in an INI file.
#pragma once

#include <QTableView>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/grid/grid_layout.h"
#include "platform/ui/grid/grid_model.h"

namespace zplat {

class TDataSource;
class TDataSet;
class TField;
class TGridEditorDelegate;

struct TDataGridOptions {
  bool Editing = true;     // in-place editing
  bool RowSelect = false;  // the whole row is selected, cells are not edited
  bool ScrollBars = true;
  bool InsertDeleteKeys = true;  // Insert starts a record, Ctrl+Delete deletes one
  int RowHeightPercent = 120;    // of the font's line height
  bool AlternatingRows = true;
  bool CellHints = true;  // a cell's text as its tooltip, for texts wider than the column
};

class TDataGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TDataGrid(QWidget* Parent = nullptr);
  ~TDataGrid() override;

  TDataSource* DataSource() const { return FModel.Link().DataSource(); }
  void SetDataSource(TDataSource* Value);
  TDataSet* DataSet() const { return FModel.Link().DataSet(); }

  const TDataGridOptions& Options() const { return FOptions; }
  void SetOptions(const TDataGridOptions& Value);

  // The designed columns; the shown ones start as these.
  void SetDesignedColumns(std::vector<TGridColumn> Columns);
  // The shown columns with their current widths.
  std::vector<TGridColumn> Columns() const;
  void SetColumns(std::vector<TGridColumn> Columns);
  // Shows the designed columns again, as a grid without a saved layout starts.
  void RestoreDesignedColumns();

  // The field of the current column; setting it moves the current cell to that column.
  std::string SelectedField() const;
  void SetSelectedField(const std::string& FieldName);

  // The layout kept in Section of File: the shown columns with their widths.
  void SaveLayout(TIniFile& File, const std::string& Section) const;
  // The columns Section lists, the designed ones when it lists none.
  void LoadLayout(const TIniFile& File, const std::string& Section);

  // A click on a link cell, after its row became current.
  std::function<void(TDataGrid* Sender, TField* Field)> OnURLOpen;
  std::function<void(TDataGrid* Sender)> OnDblClick;

  // Records the grid shows at its present height.
  int VisibleRows() const;
  // Pixels of a column of Chars characters, and back.
  int PixelsForChars(int Chars) const;
  int CharsForPixels(int Pixels) const;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void scrollContentsBy(int Dx, int Dy) override;
  void updateGeometries() override;
  void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
  QModelIndex moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) override;
  void closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) override;
  bool focusNextPrevChild(bool Next) override;
  void dataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                   const QList<int>& Roles = QList<int>()) override;

 public Q_SLOTS:
  void reset() override;

 private:
  void ApplyOptions();
  // The row marker's column as wide as its widest mark.
  void FixMarkerWidth();
  // A dataset just opened shows from its first column.
  void ShowFirstColumn();
  void ApplyWidths(const std::vector<TGridColumn>& Columns);
  int CharWidth() const;
  void RowsChanged();
  // Puts the current cell on the dataset's active record.
  void SyncCurrentRow();
  void UpdateScrollBar();
  void ScrollBarAction(int Action);
  void MoveToNextColumn();
  void CommitOpenEditor();
  // The user's first change to the open editor: starts the dataset's edit.
  void EditorChanged();
  bool OwnsFocusWidget() const;
  // The open cell editor, or none.
  QWidget* OpenEditor() const;
  // Whether a refresh leaves the open editor alone: the user typed into it, and only the
  // active record's state or another of its fields changed.
  bool KeepsTypedText() const;

  TGridModel FModel;
  TGridEditorDelegate* FDelegate;
  TDataGridOptions FOptions;
  std::vector<TGridColumn> FDesigned;
  int FSyncing = 0;
  // The current cell's last column, which a reset forgets.
  int FColumn = 0;
};

}  // namespace zplat
