// Tuyari_sistemi, the reminder window: the incoming and outgoing records due on the reminder
// day, listed once at period entry by the main window's queries SQL_Gelen and SQL_Giden. It
// stays above the main window as its tool window, below the program's dialogs, shown modeless,
// and opens a listed record's attachments.
#pragma once

#include <QWidget>

class QPushButton;
class QTabWidget;

namespace zplat {
class TDataGrid;
}

namespace korvadin {

class TKRV;

class Tuyari_sistemi : public QWidget {
 public:
  // Its grids show the reminder queries of the main window, which must exist already.
  explicit Tuyari_sistemi(QWidget* Parent = nullptr);
  ~Tuyari_sistemi() override;

  QTabWidget* PageControl1;
  QWidget* TabSheet1;           // "Gelen Evraklar"
  QWidget* TabSheet2;           // "Giden Evraklar"
  zplat::TDataGrid* wwDBGrid1;  // on dSQL_Gelen
  zplat::TDataGrid* wwDBGrid2;  // on dSQL_Giden
  QPushButton* Button1;         // "Tamam"
  QPushButton* Button2;         // "Dosya eklerini Göster"

  // Closes the window.
  void Button1Click();
  // The attachments of the current row of the tab shown, when its record still exists.
  void Button2Click();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  // Ties the window to the main window before the window manager first sees it.
  void showEvent(QShowEvent* Event) override;
  // Escape closes the window as "Tamam" does, wherever the focus is in it.
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  // Closes both reminder queries: the lists live only while the window shows.
  void FormClose();

  TKRV& FMain;
};

// The program's one reminder window while it exists.
extern Tuyari_sistemi* uyari_sistemi;

}  // namespace korvadin
