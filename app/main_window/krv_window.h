// TKRV, the program's main window: the start page "GİRİŞ" with the list of periods and the
// period and housekeeping buttons, and the register page "KAYITLAR" of the open period. At
// most one period is open; its folder holds the registers the "korvadin" database reaches.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zplat {
class TDataGrid;
class TDataSource;
}  // namespace zplat

namespace zeltim {
class TZELTIMDatabase;
class TZELTIMQuery;
class TZELTIMTable;
}  // namespace zeltim

namespace korvadin {

class TKRV : public QMainWindow {
 public:
  explicit TKRV(QWidget* Parent = nullptr);
  ~TKRV() override;

  // --- state, read by the program's other windows
  // program_folder: the data root with "/" at its end.
  std::string EXE_YOL;
  // The open period's number; -1 while the start page shows.
  int32_t aktif_kullanici = -1;
  // The open period's folder with "/" at its end.
  std::string fullPath_;

  // --- data components
  std::unique_ptr<zeltim::TZELTIMDatabase> dbnm;  // "korvadin", the open period's folder
  std::unique_ptr<zeltim::TZELTIMTable> TDONEM;   // "Donem" in the data root
  std::unique_ptr<zplat::TDataSource> DDONEM;
  std::unique_ptr<zeltim::TZELTIMQuery> OLUSTUR;  // runs the creation scripts
  std::unique_ptr<zeltim::TZELTIMQuery> DBtx;     // the file-number migration on "korvadin"
  std::unique_ptr<zeltim::TZELTIMTable> TGELEN;   // the incoming register
  std::unique_ptr<zeltim::TZELTIMTable> TGIDEN;   // the outgoing register

  // --- reminders: the records due on the reminder day, listed at period entry
  std::unique_ptr<zeltim::TZELTIMQuery> SQL_Gelen;
  std::unique_ptr<zeltim::TZELTIMQuery> SQL_Giden;
  std::unique_ptr<zplat::TDataSource> dSQL_Gelen;
  std::unique_ptr<zplat::TDataSource> dSQL_Giden;

  // --- pages and start-page controls
  QStackedWidget* Notebook1;
  QWidget* GirisPage;     // "GİRİŞ"
  QWidget* KayitlarPage;  // "KAYITLAR"
  zplat::TDataGrid* wwDBGrid1;
  QPushButton* RzButton1;          // "Yeni Dönem"
  QPushButton* RzButton2;          // "Dönem Girişi"
  QPushButton* RzButton3;          // "Aktif DönemSil"
  QPushButton* RzButton6;          // "Veri Tabanı Bakımı"
  QPushButton* RzButton7;          // "Veri Yedekle"
  QPushButton* RzButton9;          // "Şifre Değiştir"
  QPushButton* RzButton4;          // "Genel Ayarlar"
  QPushButton* RzButton5;          // the makers' web site
  QLabel* Label1;                  // the red notice
  QToolButton* RzToolbarButton10;  // back to the start page

  // --- the page actions
  void RzButton1Click();          // make a period
  void RzButton2Click();          // enter the selected period
  void RzButton3Click();          // delete the selected period
  void RzToolbarButton10Click();  // leave the open period
  void RzButton6Click();          // table maintenance
  void RzButton9Click();          // password change
  void RzButton5Click();          // the makers' web site
  void RzButton4Click();          // general settings
  void Label1Click();             // the information window

  // Makes "Gelen", "Giden" and "ggFiles" in Folder (without "/" at its end) when missing,
  // then tells the user the period is made.
  void create_period_tables(const std::string& Folder);
  // Deletes a period's folder with everything in it. Only EXE_YOL followed by a positive
  // number is accepted: anything else is refused with an error, nothing deleted.
  void delete_folder_tree(const std::string& Folder);

  // Whether the window may be resized now: never while the start page shows.
  bool FormCanResize() const;

 protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildStartPage();
  void BuildRegisterPage();
  // The first showing: the periods' table made when missing and opened.
  void FormShow();
  // The page shown, with the window's size fixed on the start page.
  void ShowPage(QWidget* Page);
  // Sets the window's size whatever page shows (kept fixed on the start page).
  void SetWindowSize(int Width, int Height);
  void CentreOnScreen();
  // The selected period's number, refusing a row that is not posted.
  int32_t SelectedPeriod() const;
  std::string SelectedPeriodFolder() const;
  // The steps of entering after the password, undone when one fails.
  void OpenPeriod(int32_t Period);
  // Asks whether the row of a period whose folder is missing goes; only Yes removes it.
  void OfferRemovingRow(const char* Question);

  bool FShown = false;
};

// The program's main window while it exists.
extern TKRV* KRV;

}  // namespace korvadin
