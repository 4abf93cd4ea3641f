// The record-view dialog "Kayıt Gezgini": one titled editor per field of the current record
// (date boxes for dates), a navigator, Enter moving to the next field. Changes go through
// the dataset; dropping them, by the Cancel button or by closing, asks first.
#pragma once

#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "platform/db/dataset/data_link.h"

class QToolButton;
class QWidget;

namespace zplat {

class TDataSource;
class TDataSet;
class TRecordView;

struct TRecordViewField {
  std::string FieldName;
  std::string Title;
};

class TRecordViewLink : public TDataLink {
 public:
  explicit TRecordViewLink(TRecordView& View) : FView(View) {}

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void EditingChanged() override;
  void RecordChanged(TField* Field) override;
  void UpdateData() override;

 private:
  TRecordView& FView;
};

class TRecordView : public QDialog {
  Q_OBJECT
 public:
  enum TNavigateButton {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh,
    nbPriorPage,
    nbNextPage
  };
  static constexpr int kPageSize = 10;

  TRecordView(TDataSource* Source, std::vector<TRecordViewField> Fields, QWidget* Parent = nullptr);
  ~TRecordView() override;

  // What a navigator button does; false when it was refused (a cancel the user declined, an
  // edit the record refused, shown in a box over the record as stored).
  bool Navigate(TNavigateButton Button);
  QToolButton* NavigatorButton(TNavigateButton Button) const { return FButtons.at(Button); }
  // The editor of a field: a QLineEdit, for a date field a TDateEdit.
  QWidget* Editor(const std::string& FieldName) const;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void reject() override;

 private:
  friend class TRecordViewLink;
  TDataSet* DataSet() const { return FLink.DataSet(); }
  // Shows the current record's values in the editors.
  void LoadEditors();
  // Puts the values the user changed into the record's fields.
  void StoreEditors();
  void UpdateButtons();
  void EditorChanged(QWidget* Editor);
  // False when the user keeps the changes.
  bool ConfirmCancel();

  TRecordViewLink FLink;
  std::vector<TRecordViewField> FFields;
  std::map<std::string, QWidget*> FEditors;
  std::vector<QWidget*> FChanged;
  std::vector<QToolButton*> FButtons;
  int FLoading = 0;
  int FStartingEdit = 0;
};

}  // namespace zplat
