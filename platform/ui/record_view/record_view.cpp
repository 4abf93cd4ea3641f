#include "platform/ui/record_view/record_view.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/db/dataset/data_source.h"
#include "platform/db/dataset/dataset.h"
#include "platform/db/fields/field.h"
#include "platform/ui/date_edit/date_edit.h"
#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/language/ui_texts.h"
#include "platform/ui/user_edit/user_edit.h"

namespace zplat {
namespace {

bool IsDateField(const TField* Field) {
  return Field != nullptr && Field->DataType() == TFieldType::ftDate;
}

bool IsEditing(const TDataSet* Data) {
  return Data != nullptr &&
         (Data->State() == TDataSetState::dsEdit || Data->State() == TDataSetState::dsInsert);
}

struct TButtonText {
  const char* Caption;
  const char* Hint;
};
// In English; the words go through the platform's texts, the arrows stay.
constexpr TButtonText kButtonTexts[] = {
    {"|<", "First record"}, {"<", "Prior record"}, {">", "Next record"}, {">|", "Last record"},
    {"Edit", "Edit"},       {"Save", "Save"},      {"Cancel", "Cancel"}, {"Refresh", "Refresh"},
    {"<<", "Prior page"},   {">>", "Next page"}};

}  // namespace

void TRecordViewLink::ActiveChanged() { FView.LoadEditors(); }
void TRecordViewLink::DataSetChanged() { FView.LoadEditors(); }
void TRecordViewLink::EditingChanged() { FView.UpdateButtons(); }
void TRecordViewLink::RecordChanged(TField*) { FView.LoadEditors(); }
void TRecordViewLink::UpdateData() { FView.StoreEditors(); }

TRecordView::TRecordView(TDataSource* Source, std::vector<TRecordViewField> Fields, QWidget* Parent)
    : QDialog(Parent), FLink(*this), FFields(std::move(Fields)) {
  setWindowTitle(QStringLiteral("Kayıt Gezgini"));
  setModal(true);
  auto* Layout = new QVBoxLayout(this);
  auto* Navigator = new QHBoxLayout;
  for (int I = nbFirst; I <= nbNextPage; ++I) {
    auto* Button = new QToolButton(this);
    Button->setText(UiQText(kButtonTexts[I].Caption));
    Button->setToolTip(UiQText(kButtonTexts[I].Hint));
    Button->setFocusPolicy(Qt::NoFocus);
    connect(Button, &QToolButton::clicked, this,
            [this, I] { RunGuarded([&] { Navigate(TNavigateButton(I)); }); });
    Navigator->addWidget(Button);
    FButtons.push_back(Button);
  }
  Navigator->addStretch();
  Layout->addLayout(Navigator);

  FLink.SetDataSource(Source);
  auto* Form = new QFormLayout;
  for (const TRecordViewField& Entry : FFields) {
    TField* Field = DataSet() != nullptr ? DataSet()->FindField(Entry.FieldName) : nullptr;
    // A date is typed as the grid's date cell takes it, and goes into the field as that
    // cell's text does; the box adds the calendar and the arrow keys.
    auto* Line = IsDateField(Field) ? new TDateEdit(this) : new QLineEdit(this);
    if (const int Limit = FieldTextLimit(Field); Limit > 0) Line->setMaxLength(Limit);
    // textEdited comes from the user only (typing, a day picked, an arrow key), never from
    // the record being shown.
    connect(Line, &QLineEdit::textEdited, this, [this, Line] { EditorChanged(Line); });
    QWidget* Editor = Line;
    Editor->setEnabled(Field != nullptr && !Field->ReadOnly());
    Editor->installEventFilter(this);
    auto* Title = new QLabel(QString::fromStdString(Entry.Title), this);
    Title->setTextFormat(Qt::PlainText);
    Title->setBuddy(Editor);
    Form->addRow(Title, Editor);
    FEditors[Entry.FieldName] = Editor;
  }
  Layout->addLayout(Form);
  setMinimumWidth(520);
  LoadEditors();
}

TRecordView::~TRecordView() { FLink.SetDataSource(nullptr); }

QWidget* TRecordView::Editor(const std::string& FieldName) const {
  const auto Found = FEditors.find(FieldName);
  return Found == FEditors.end() ? nullptr : Found->second;
}

void TRecordView::LoadEditors() {
  // The edit the user's typing starts must not put the old values back over the typing.
  if (FStartingEdit != 0) {
    UpdateButtons();
    return;
  }
  ++FLoading;
  FChanged.clear();
  TDataSet* Data = DataSet();
  const bool HasRecord = FLink.Active() && Data != nullptr && !Data->IsEmpty();
  for (const TRecordViewField& Entry : FFields) {
    QWidget* Widget = FEditors[Entry.FieldName];
    if (Widget == nullptr) continue;
    TField* Field = FLink.Active() ? Data->FindField(Entry.FieldName) : nullptr;
    if (auto* Line = qobject_cast<QLineEdit*>(Widget)) {
      Line->setText(HasRecord && Field != nullptr ? QString::fromStdString(Field->AsString())
                                                  : QString());
      Line->setCursorPosition(0);
    }
  }
  --FLoading;
  UpdateButtons();
}

void TRecordView::StoreEditors() {
  TDataSet* Data = DataSet();
  for (const TRecordViewField& Entry : FFields) {
    QWidget* Widget = FEditors[Entry.FieldName];
    if (std::find(FChanged.begin(), FChanged.end(), Widget) == FChanged.end()) continue;
    TField* Field = Data->FindField(Entry.FieldName);
    if (Field == nullptr) continue;
    // A text the field refuses (a date that is none) stops the save with the field's
    // message, the text left in its box for correction.
    if (auto* Line = qobject_cast<QLineEdit*>(Widget)) {
      Field->SetAsString(Line->text().toStdString());
    }
  }
  FChanged.clear();
}

void TRecordView::EditorChanged(QWidget* Editor) {
  if (FLoading != 0) return;
  RunGuarded([&] {
    if (!IsEditing(DataSet())) {
      // The typed text stays while the edit starts; a refused start puts the record's values
      // back, and then the stored version's once the refusal has read it.
      ++FStartingEdit;
      bool Editing = false;
      const std::exception_ptr Refusal = TryStartEdit(FLink, Editing);
      --FStartingEdit;
      if (!Editing) {
        LoadEditors();
        ShowRefusedEdit(DataSet(), Refusal);
        // The box holds the stored version's text now; a new edit goes on after it, not in
        // front of it.
        if (auto* Line = qobject_cast<QLineEdit*>(Editor)) Line->end(false);
        return;
      }
    }
    if (std::find(FChanged.begin(), FChanged.end(), Editor) == FChanged.end())
      FChanged.push_back(Editor);
    UpdateButtons();
  });
}

void TRecordView::UpdateButtons() {
  TDataSet* Data = DataSet();
  const bool Active = FLink.Active() && Data != nullptr;
  const bool Editing = Active && (IsEditing(Data) || !FChanged.empty());
  const bool Browsing = Active && !Editing;
  for (int I = nbFirst; I <= nbNextPage; ++I) {
    bool Enabled = Browsing;
    if (I == nbFirst || I == nbPrior || I == nbPriorPage) Enabled = Browsing && !Data->Bof();
    if (I == nbNext || I == nbLast || I == nbNextPage) Enabled = Browsing && !Data->Eof();
    if (I == nbEdit) Enabled = Browsing && !Data->IsEmpty() && Data->CanModify();
    if (I == nbPost || I == nbCancel) Enabled = Editing;
    FButtons[size_t(I)]->setEnabled(Enabled);
  }
}

bool TRecordView::ConfirmCancel() {
  if (!IsEditing(DataSet()) && FChanged.empty()) return true;
  if (Dialogs().MessageDlg(UiText("Cancel changes?"), TMsgDlgType::mtConfirmation,
                           TMsgDlgButtons::mbYesNo) != mrYes)
    return false;
  FChanged.clear();
  if (IsEditing(DataSet())) DataSet()->Cancel();
  LoadEditors();
  return true;
}

bool TRecordView::Navigate(TNavigateButton Button) {
  TDataSet* Data = DataSet();
  if (Data == nullptr || !FLink.Active()) return false;
  switch (Button) {
    case nbFirst:
      Data->First();
      break;
    case nbPrior:
      Data->Prior();
      break;
    case nbNext:
      Data->Next();
      break;
    case nbLast:
      Data->Last();
      break;
    case nbPriorPage:
      Data->MoveBy(-kPageSize);
      break;
    case nbNextPage:
      Data->MoveBy(kPageSize);
      break;
    case nbEdit:
      try {
        Data->Edit();
      } catch (...) {
        ShowRefusedEdit(Data, std::current_exception());
        return false;
      }
      break;
    case nbPost:
      Data->Post();
      break;
    case nbCancel:
      return ConfirmCancel();
    case nbRefresh:
      Data->CheckBrowseMode();
      Data->Refresh();
      break;
  }
  UpdateButtons();
  return true;
}

bool TRecordView::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const auto* Key = static_cast<QKeyEvent*>(Event);
    if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) {
      focusNextChild();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TRecordView::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    focusNextChild();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void TRecordView::reject() {
  // Escape and the close box both come here. Closing is cancelling: unsaved changes are dropped
  // only when the user agrees.
  bool Close = false;
  RunGuarded([&] { Close = ConfirmCancel(); });
  if (Close) QDialog::reject();
}

}  // namespace zplat
