// Tsorgu, the search dialog: narrows the shown register of the main window to the records
// whose chosen column contains, begins with or ends with the typed text, while it is typed.
// It works through the register's filter, which stays in force after the dialog closes.
#pragma once

#include <QDialog>
#include <string>

#include "platform/ui/shell/press_to_move.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zeltim {
class TZELTIMTable;
}  // namespace zeltim

namespace korvadin {

class Tsorgu : public QDialog {
 public:
  explicit Tsorgu(QWidget* Parent = nullptr);
  ~Tsorgu() override;

  QLabel* Label1;        // "Sorgulma Tipi  :"
  QComboBox* ComboBox1;  // the match mode
  QGroupBox* RadioGroup1;
  QButtonGroup* RadioGroup1Items;  // the column, entries 0 to 5
  QLineEdit* Edit1;                // the search text
  QPushButton* Button1;            // "T&amam"
  QPushButton* Button2;            // "Filtre Kaldır"

  // The chosen column's entry, and renaming one entry (the main window names the first one
  // after the shown register).
  int RadioItemIndex() const;
  void SetRadioItemIndex(int Index);
  void SetRadioItem(int Index, const std::string& Caption);

  void ShowModal();

  void Edit1Change();
  void Edit1KeyDown(int Key);
  void Button1Click();
  void Button2Click();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  void FormShow();
  // A press on the client area, until the pointer drags it.
  zplat::TPressToMove FPressToMove;
};

// The register the search acts on: the one whose toggle is down on the main window.
zeltim::TZELTIMTable& SearchedRegister();

// The filter text for a search: the column LIKE the pattern of the match mode (0 contains,
// 1 begins with, 2 ends with) in single quotes with inner quotes doubled, letters matched by
// Turkish case rules: "i" with "İ", "ı" with "I", every other letter in either case. "%" and
// "_" typed in the text stay wildcards.
std::string SearchFilter(const std::string& Column, int Mode, const std::string& Text);

// The program's one search dialog while it exists.
extern Tsorgu* sorgu;

}  // namespace korvadin
