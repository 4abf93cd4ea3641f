// The password-change dialog: the selected period's old password, a new one and the
// protection tick. The tick keeps its state between showings; the password boxes start empty.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zplat {
class TDataSet;
}

namespace korvadin {

class Tsifre_degis : public QDialog {
 public:
  explicit Tsifre_degis(QWidget* Parent = nullptr);
  ~Tsifre_degis() override;

  QLineEdit* Edit1;      // the old password
  QLineEdit* Edit2;      // the new password, at most 20 characters
  QCheckBox* CheckBox1;  // "Dönem Şifre Korumalı"
  QPushButton* RzButton1;
  QPushButton* RzButton2;

  // Shows the dialog modally for the current row of Periods (the table "Donem").
  void ShowModal(zplat::TDataSet& Periods);

 private:
  void FormShow();
  void RzButton1Click();

  zplat::TDataSet* FPeriods = nullptr;
};

// The program's one password-change dialog while it exists.
extern Tsifre_degis* sifre_degis;

}  // namespace korvadin
