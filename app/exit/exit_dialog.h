// The exit dialog "Çıkış": asks whether the program closes, and holds the switch for the
// automatic backup at exit and, in a row that folds out, the folder those backups go to. The
// switch is stored whenever the dialog closes, whatever the answer.
#pragma once

#include <QDialog>

#include "platform/ui/shell/press_to_move.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace korvadin {

class Tcikis_formu : public QDialog {
 public:
  explicit Tcikis_formu(QWidget* Parent = nullptr);
  ~Tcikis_formu() override;

  QLabel* Label1;             // the question
  QPushButton* Button1;       // "Evet"
  QPushButton* Button2;       // "Hayır"
  QCheckBox* CheckBox1;       // automatic backup at exit
  QToolButton* SpeedButton1;  // folds the folder row out and in
  QWidget* FolderRow;
  QLabel* Label2;          // "Otomatik yedekleme konumunu belirleyin :"
  QLineEdit* Edit12;       // auto_backup_folder, read-only
  QPushButton* RzButton3;  // "...": picks the folder
  // 1 while the folder row is folded in, 2 while it shows.
  int SpeedButton1Tag = 1;

  // Shows the dialog modally; true only when it was closed with "Evet".
  bool ShowModal();

  void SpeedButton1Click();
  void RzButton3Click();

  static constexpr int WIDTH = 380;
  static constexpr int COLLAPSED_HEIGHT = 142;
  static constexpr int OPEN_HEIGHT = 198;

 protected:
  void done(int Result) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FormShow();
  void FormClose();
  // A press on the client area or the question: the window moves once the pointer drags it.
  void FormMouseDown(const QObject* Receiver, const QMouseEvent& Event);
  zplat::TPressToMove FPressToMove;
  void SetFolded(bool Folded);
};

// The program's one exit dialog while it exists.
extern Tcikis_formu* cikis_formu;

}  // namespace korvadin
