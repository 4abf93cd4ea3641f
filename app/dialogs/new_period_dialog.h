// The new-period dialog: a period's name, password and protection tick. Made once at start-up
// and reused, so what was typed stays for the next showing; the main window reads the three
// controls after a confirmed showing.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace korvadin {

class Tyeni_donem_ : public QDialog {
 public:
  explicit Tyeni_donem_(QWidget* Parent = nullptr);
  ~Tyeni_donem_() override;

  QLineEdit* Edit1;      // name, at most 25 characters
  QLineEdit* Edit2;      // password, at most 20, shown as typed
  QCheckBox* CheckBox1;  // "Dönem Şifre Korumalı"
  QPushButton* RzButton1;
  QPushButton* RzButton2;
  // True when the user confirmed with a name.
  bool drm = false;

  // Shows the dialog modally: drm false, the name focused, the controls as last left.
  void ShowModal();

 private:
  void FormShow();
  void RzButton1Click();
};

// The program's one new-period dialog while it exists.
extern Tyeni_donem_* yeni_donem_;

}  // namespace korvadin
