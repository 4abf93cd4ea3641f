#include "platform/ui/grid/data_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/db/dataset/data_source.h"
#include "platform/db/dataset/dataset.h"
#include "platform/db/fields/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/grid/grid_editor_delegate.h"
#include "platform/ui/language/ui_texts.h"
#include "platform/ui/user_edit/user_edit.h"

namespace zplat {
namespace {

// Room a cell needs beside its text.
constexpr int kCellPadding = 6;

// Holds a counter up while the grid moves its own current cell, so the move is not taken as
// the user's.
class TCounterGuard {
 public:
  explicit TCounterGuard(int& Counter) : FCounter(Counter) { ++FCounter; }
  ~TCounterGuard() { --FCounter; }
  TCounterGuard(const TCounterGuard&) = delete;
  TCounterGuard& operator=(const TCounterGuard&) = delete;

 private:
  int& FCounter;
};

}  // namespace

TDataGrid::TDataGrid(QWidget* Parent)
    : QTableView(Parent), FDelegate(new TGridEditorDelegate(this)) {
  setModel(&FModel);
  setItemDelegate(FDelegate);
  FModel.OnRowsChanged = [this] { RowsChanged(); };
  FModel.OnUpdateData = [this] { CommitOpenEditor(); };
  FModel.OnOpened = [this] { ShowFirstColumn(); };
  FDelegate->OnEditorChanged = [this] { EditorChanged(); };
  FDelegate->CommitRefused = [this] { return FModel.WriteRefused(); };
  FDelegate->TextLimit = [this](const QModelIndex& Index) {
    return FieldTextLimit(FModel.ColumnField(Index.column()));
  };
  setVerticalScrollMode(ScrollPerItem);
  setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed | SelectedClicked);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  setWordWrap(true);
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int Action) { RunGuarded([&] { ScrollBarAction(Action); }); });
  ApplyOptions();
}

TDataGrid::~TDataGrid() {
  FModel.OnRowsChanged = nullptr;
  FModel.OnUpdateData = nullptr;
  FModel.OnOpened = nullptr;
  FModel.Link().SetDataSource(nullptr);
}

void TDataGrid::SetDataSource(TDataSource* Value) {
  FModel.Link().SetDataSource(Value);
  FModel.Link().SetBufferCount(VisibleRows());
  FModel.Refresh();
}

void TDataGrid::SetOptions(const TDataGridOptions& Value) {
  FOptions = Value;
  ApplyOptions();
}

void TDataGrid::ApplyOptions() {
  FModel.SetReadOnly(!FOptions.Editing || FOptions.RowSelect);
  setSelectionBehavior(FOptions.RowSelect ? SelectRows : SelectItems);
  setSelectionMode(SingleSelection);
  const Qt::ScrollBarPolicy Policy =
      FOptions.ScrollBars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  setVerticalScrollBarPolicy(FOptions.ScrollBars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Policy);
  setAlternatingRowColors(FOptions.AlternatingRows);
  FModel.SetCellHints(FOptions.CellHints);
  const int Height = fontMetrics().height() * FOptions.RowHeightPercent / 100 + 2;
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(Height);
  FixMarkerWidth();
  FModel.Link().SetBufferCount(VisibleRows());
  FModel.Refresh();
}

void TDataGrid::FixMarkerWidth() {
  // The header would size itself to the mark it shows, and the cells beside it would move
  // whenever the row goes into edit or insert and back.
  QHeaderView* Marker = verticalHeader();
  QFont Font = Marker->font();
  Font.setBold(true);
  QStyleOptionHeader Option;
  Option.initFrom(Marker);
  Option.orientation = Qt::Vertical;
  Option.fontMetrics = QFontMetrics(Font);
  int Widest = 0;
  for (const QString& Mark : TGridModel::RowMarks()) {
    Option.text = Mark;
    Widest = std::max(
        Widest,
        Marker->style()->sizeFromContents(QStyle::CT_HeaderSection, &Option, {}, Marker).width());
  }
  Marker->setFixedWidth(Widest);
}

void TDataGrid::ShowFirstColumn() {
  FColumn = 0;
  if (currentIndex().isValid() && currentIndex().column() != 0) {
    TCounterGuard Guard(FSyncing);
    setCurrentIndex(FModel.index(currentIndex().row(), 0));
  }
  horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

void TDataGrid::SetDesignedColumns(std::vector<TGridColumn> Columns) {
  FDesigned = Columns;
  SetColumns(std::move(Columns));
}

void TDataGrid::SetColumns(std::vector<TGridColumn> Columns) {
  FModel.SetColumns(Columns);
  ApplyWidths(Columns);
}

void TDataGrid::RestoreDesignedColumns() { SetColumns(FDesigned); }

void TDataGrid::ApplyWidths(const std::vector<TGridColumn>& Columns) {
  for (size_t I = 0; I < Columns.size(); ++I)
    setColumnWidth(int(I), PixelsForChars(Columns[I].DisplayWidth));
}

std::vector<TGridColumn> TDataGrid::Columns() const {
  std::vector<TGridColumn> Result = FModel.Columns();
  for (size_t I = 0; I < Result.size(); ++I)
    Result[I].DisplayWidth = CharsForPixels(columnWidth(int(I)));
  return Result;
}

int TDataGrid::CharWidth() const {
  // A character is a digit's width: a column as wide as a number or a date has characters
  // shows it whole, which the average width of the font's letters does not.
  return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

int TDataGrid::PixelsForChars(int Chars) const { return Chars * CharWidth() + kCellPadding; }

int TDataGrid::CharsForPixels(int Pixels) const {
  const int Char = CharWidth();
  return std::max(1, (Pixels - kCellPadding + Char / 2) / Char);
}

std::string TDataGrid::SelectedField() const {
  const int Column = currentIndex().isValid() ? currentIndex().column() : 0;
  if (Column < 0 || Column >= int(FModel.Columns().size())) return {};
  return FModel.Columns()[size_t(Column)].FieldName;
}

void TDataGrid::SetSelectedField(const std::string& FieldName) {
  const std::vector<TGridColumn>& Columns = FModel.Columns();
  for (size_t I = 0; I < Columns.size(); ++I) {
    if (Columns[I].FieldName != FieldName) continue;
    const int Row = FModel.Link().Active() ? FModel.Link().ActiveRecord() : 0;
    TCounterGuard Guard(FSyncing);
    setCurrentIndex(FModel.index(Row, int(I)));
    return;
  }
}

void TDataGrid::SaveLayout(TIniFile& File, const std::string& Section) const {
  SaveGridLayout(File, Section, Columns());
}

void TDataGrid::LoadLayout(const TIniFile& File, const std::string& Section) {
  TDataSet* Data = DataSet();
  SetColumns(LoadGridLayout(File, Section, FDesigned, [&](const std::string& Field) {
    if (Data != nullptr && Data->FieldCount() > 0) return Data->FindField(Field) != nullptr;
    return std::any_of(FDesigned.begin(), FDesigned.end(),
                       [&](const TGridColumn& Column) { return Column.FieldName == Field; });
  }));
}

int TDataGrid::VisibleRows() const {
  const int Row = std::max(1, verticalHeader()->defaultSectionSize());
  return std::max(1, viewport()->height() / Row);
}

void TDataGrid::RowsChanged() {
  SyncCurrentRow();
  UpdateScrollBar();
  viewport()->update();
}

void TDataGrid::SyncCurrentRow() {
  if (!FModel.Link().Active() || FModel.rowCount() == 0) return;
  const int Row = FModel.Link().ActiveRecord();
  // After a reset there is no current cell: the row's cell in the column last current.
  const int Column = currentIndex().isValid() ? currentIndex().column()
                                              : std::min(FColumn, FModel.columnCount() - 1);
  if (currentIndex().row() == Row) return;
  TCounterGuard Guard(FSyncing);
  setCurrentIndex(FModel.index(Row, std::max(0, Column)));
}

void TDataGrid::UpdateScrollBar() {
  QScrollBar* Bar = verticalScrollBar();
  const QSignalBlocker Blocker(Bar);
  TDataSet* Data = DataSet();
  // Nothing to move to: no handle, whether or not the dataset knows record numbers.
  if (Data == nullptr || !FModel.Link().Active() || Data->IsEmpty()) {
    Bar->setRange(0, 0);
    return;
  }
  // A sequenced dataset places the thumb at its record number; others only at the ends or
  // in the middle.
  const int Count = Data->IsSequenced() ? Data->RecordCount() : -1;
  const int RecNo = Data->IsSequenced() ? Data->RecNo() : -1;
  if (Count > 0 && RecNo > 0) {
    Bar->setRange(0, Count - 1);
    Bar->setPageStep(VisibleRows());
    Bar->setValue(RecNo - 1);
  } else {
    Bar->setRange(0, 2);
    Bar->setPageStep(1);
    Bar->setValue(Data->Bof() ? 0 : Data->Eof() ? 2 : 1);
  }
}

void TDataGrid::ScrollBarAction(int Action) {
  TDataSet* Data = DataSet();
  if (Data == nullptr || !FModel.Link().Active()) return;
  switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd:
      Data->Next();
      break;
    case QAbstractSlider::SliderSingleStepSub:
      Data->Prior();
      break;
    case QAbstractSlider::SliderPageStepAdd:
      Data->MoveBy(VisibleRows());
      break;
    case QAbstractSlider::SliderPageStepSub:
      Data->MoveBy(-VisibleRows());
      break;
    case QAbstractSlider::SliderToMinimum:
      Data->First();
      break;
    case QAbstractSlider::SliderToMaximum:
      Data->Last();
      break;
    case QAbstractSlider::SliderMove: {
      const int Position = verticalScrollBar()->sliderPosition();
      if (Data->IsSequenced() && Data->RecordCount() > 0) {
        Data->CheckBrowseMode();
        Data->SetRecNo(Position + 1);
      } else if (Position == 0) {
        Data->First();
      } else if (Position == 2) {
        Data->Last();
      }
      break;
    }
    default:
      break;
  }
  UpdateScrollBar();
}

void TDataGrid::scrollContentsBy(int Dx, int) {
  // Rows never scroll inside the view: the dataset's window moves instead.
  QTableView::scrollContentsBy(Dx, 0);
}

void TDataGrid::updateGeometries() {
  QTableView::updateGeometries();
  UpdateScrollBar();
}

void TDataGrid::resizeEvent(QResizeEvent* Event) {
  QTableView::resizeEvent(Event);
  RunGuarded([&] {
    if (FModel.Link().BufferCount() == VisibleRows()) return;
    // Rows come and go and the active one may move within them: typed text goes into the
    // record first, while the editor's row is still the record's (the edit started with the
    // first key, so it is only the text that remains to be written).
    auto* Editor = qobject_cast<QLineEdit*>(OpenEditor());
    if (Editor != nullptr && Editor->isModified()) commitData(Editor);
    FModel.Link().SetBufferCount(VisibleRows());
    FModel.Refresh();
  });
}

void TDataGrid::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  QTableView::currentChanged(Current, Previous);
  if (Current.isValid()) FColumn = Current.column();
  if (FSyncing != 0 || !Current.isValid() || !FModel.Link().Active()) return;
  if (Current.row() == FModel.Link().ActiveRecord()) return;
  // Leaving the row posts its changes; when that fails the row stays current.
  RunGuarded([&] { FModel.Link().MoveBy(Current.row() - FModel.Link().ActiveRecord()); });
  SyncCurrentRow();
}

QModelIndex TDataGrid::moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) {
  // Tab past the last column goes on to the first column of the next record, Shift+Tab before
  // the first one back to the last column of the prior record. The view holds only the rows
  // the grid shows, so the dataset moves, and its window with it at the grid's edges.
  const QModelIndex Current = currentIndex();
  const int Last = FModel.columnCount() - 1;
  const bool Next = Action == MoveNext && Current.isValid() && Current.column() >= Last;
  const bool Prior = Action == MovePrevious && Current.isValid() && Current.column() <= 0;
  TDataSet* Data = DataSet();
  if ((!Next && !Prior) || Data == nullptr || !FModel.Link().Active())
    return QTableView::moveCursor(Action, Modifiers);
  // Leaving the row posts its changes; when that fails the cell stays current.
  if (!RunGuarded([&] { Next ? Data->Next() : Data->Prior(); })) return Current;
  return FModel.index(FModel.Link().ActiveRecord(), Next ? 0 : Last);
}

void TDataGrid::MoveToNextColumn() {
  const QModelIndex Current = currentIndex();
  const int Column = Current.isValid() ? Current.column() : -1;
  if (Column + 1 < FModel.columnCount()) {
    setCurrentIndex(FModel.index(std::max(0, Current.row()), Column + 1));
    return;
  }
  // Past the last column: the first column of the next record.
  TDataSet* Data = DataSet();
  if (Data == nullptr || !FModel.Link().Active()) return;
  Data->Next();
  TCounterGuard Guard(FSyncing);
  setCurrentIndex(FModel.index(FModel.Link().ActiveRecord(), 0));
}

void TDataGrid::closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) {
  if (Hint != QAbstractItemDelegate::SubmitModelCache) {
    QTableView::closeEditor(Editor, Hint);
    return;
  }
  // Enter in an editor ends the edit and goes on to the next column. The editor may be gone
  // already: the request comes queued, after a move of the current cell closed it.
  const bool Open = state() == EditingState;
  QTableView::closeEditor(Editor, QAbstractItemDelegate::NoHint);
  if (Open) RunGuarded([&] { MoveToNextColumn(); });
}

QWidget* TDataGrid::OpenEditor() const {
  return state() == EditingState ? FDelegate->Editor() : nullptr;
}

void TDataGrid::CommitOpenEditor() {
  // The open editor, also when the focus went to a control that takes none (a toolbar's
  // button that posts). Its value is in the record then, so the editor closes: left open, it
  // would stay over the saved row and be hidden by the next refresh.
  QWidget* Editor = OpenEditor();
  if (Editor == nullptr) return;
  commitData(Editor);
  // A refused value stops the post silently (its box was shown) and stays for correction.
  if (FModel.WriteRefused()) throw EAbort("Operation aborted");
  TCounterGuard Guard(FSyncing);
  QTableView::closeEditor(Editor, QAbstractItemDelegate::NoHint);
}

void TDataGrid::EditorChanged() {
  TDataSet* Data = DataSet();
  if (Data == nullptr || !FModel.Link().Active() || FModel.Link().Editing()) return;
  // The edit starts, and the record's lock is taken, at the user's first change to the cell,
  // so that a colleague on the same record is refused while this one types. When the start
  // fails the editor goes first, with its text, so that the box that says why cannot make the
  // editor commit and fail once more; the row then shows the record as it is stored.
  bool Editing = false;
  const std::exception_ptr Refusal = TryStartEdit(FModel.Link(), Editing);
  if (Editing) return;
  if (QWidget* Editor = OpenEditor()) {
    TCounterGuard Guard(FSyncing);
    QTableView::closeEditor(Editor, QAbstractItemDelegate::RevertModelCache);
  }
  ShowRefusedEdit(Data, Refusal);
}

void TDataGrid::reset() {
  // A reset hides the open editor; the moves that follow are the grid's own, not the user's.
  TCounterGuard Guard(FSyncing);
  QTableView::reset();
}

bool TDataGrid::focusNextPrevChild(bool Next) {
  // Qt moves the focus on, by a Tab of its own, when an editor that has it is hidden by a
  // refresh; that Tab must neither move the current cell nor the dataset. The grid keeps the
  // focus instead.
  if (FSyncing != 0) {
    setFocus();
    return true;
  }
  return QTableView::focusNextPrevChild(Next);
}

bool TDataGrid::KeepsTypedText() const {
  auto* Editor = qobject_cast<QLineEdit*>(OpenEditor());
  if (Editor == nullptr || !Editor->isModified() || !FModel.RecordKept()) return false;
  const TField* Changed = FModel.ChangedField();
  return Changed == nullptr || Changed != FModel.ColumnField(currentIndex().column());
}

void TDataGrid::dataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                            const QList<int>& Roles) {
  // The view would put the record's value back into the open editor. While the record only
  // goes into edit mode (a toolbar's save does that before it posts) or another field
  // changes, the typed text stays: it goes into the record when the edit is committed.
  if (KeepsTypedText()) {
    viewport()->update();
    return;
  }
  QTableView::dataChanged(TopLeft, BottomRight, Roles);
}

bool TDataGrid::OwnsFocusWidget() const {
  QWidget* Focus = QApplication::focusWidget();
  return Focus != nullptr && (Focus == this || isAncestorOf(Focus));
}

void TDataGrid::keyPressEvent(QKeyEvent* Event) {
  // Enter in an open editor reaches the grid too; the editor's own close moves on.
  if (state() == EditingState &&
      (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)) {
    Event->accept();
    return;
  }
  TDataSet* Data = DataSet();
  const bool Active = Data != nullptr && FModel.Link().Active();
  const bool Control = Event->modifiers() & Qt::ControlModifier;
  bool Handled = true;
  RunGuarded([&] {
    if (!Active) {
      Handled = false;
      return;
    }
    switch (Event->key()) {
      case Qt::Key_Up:
        Data->Prior();
        break;
      case Qt::Key_Down:
        Data->Next();
        break;
      case Qt::Key_PageUp:
        Data->MoveBy(-VisibleRows());
        break;
      case Qt::Key_PageDown:
        Data->MoveBy(VisibleRows());
        break;
      case Qt::Key_Home:
      case Qt::Key_End:
        if (!Control) {
          Handled = false;
        } else if (Event->key() == Qt::Key_Home) {
          Data->First();
        } else {
          Data->Last();
        }
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        MoveToNextColumn();
        break;
      case Qt::Key_Escape:
        // Escape cancels an edit; otherwise it is left to the window (a dialog closes).
        if (Data->State() == TDataSetState::dsEdit || Data->State() == TDataSetState::dsInsert) {
          Data->Cancel();
        } else {
          Handled = false;
        }
        break;
      case Qt::Key_Insert:
        if (FOptions.InsertDeleteKeys && !FModel.ReadOnly()) Data->Insert();
        break;
      case Qt::Key_Delete:
        if (!Control || !FOptions.InsertDeleteKeys || FModel.ReadOnly() || Data->IsEmpty()) {
          Handled = false;
        } else if (Dialogs().MessageDlg(UiText("Delete record?"), TMsgDlgType::mtConfirmation,
                                        TMsgDlgButtons::mbOKCancel) == mrOk) {
          DeleteRecord(*Data);
        }
        break;
      default:
        Handled = false;
    }
  });
  if (Handled) {
    SyncCurrentRow();
    UpdateScrollBar();
    return;
  }
  QTableView::keyPressEvent(Event);
}

void TDataGrid::focusOutEvent(QFocusEvent* Event) {
  QTableView::focusOutEvent(Event);
  // An unchanged new record is dropped when the user leaves the grid.
  RunGuarded([&] {
    TDataSet* Data = DataSet();
    if (Data == nullptr || !FModel.Link().Active() || OwnsFocusWidget()) return;
    if (Data->State() == TDataSetState::dsInsert && !Data->Modified()) Data->Cancel();
  });
}

void TDataGrid::mouseReleaseEvent(QMouseEvent* Event) {
  QTableView::mouseReleaseEvent(Event);
  const QModelIndex Index = indexAt(Event->position().toPoint());
  if (!Index.isValid() || Event->button() != Qt::LeftButton) return;
  if (!FModel.Columns()[size_t(Index.column())].Link) return;
  RunGuarded([&] {
    if (Index.row() != FModel.Link().ActiveRecord())
      FModel.Link().MoveBy(Index.row() - FModel.Link().ActiveRecord());
    SyncCurrentRow();
    if (OnURLOpen && Index.row() == FModel.Link().ActiveRecord())
      OnURLOpen(this, FModel.ColumnField(Index.column()));
  });
}

void TDataGrid::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (OnDblClick) {
    RunGuarded([&] { OnDblClick(this); });
    return;
  }
  QTableView::mouseDoubleClickEvent(Event);
}

}  // namespace zplat
