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

namespace zplat {
class TExportDialog;
}  // namespace zplat

namespace korvadin {

class TRegisterReport;
class TReportsPage;
enum class TRegisterKind;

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

  // Makes "Gelen", "Giden" and "ggFiles" in Folder (without "/" at its end) when missing,
  // then tells the user the period is made.
  void create_period_tables(const std::string& Folder);
  // Deletes a period's folder with everything in it. Only EXE_YOL followed by a positive
  // number is accepted: anything else is refused with an error, nothing deleted.
  void delete_folder_tree(const std::string& Folder);

  // Whether the window may be resized now: never while the start page shows.
  bool FormCanResize() const;

  // --- reports: the page "RAPORLAR", the register books, the export dialog
  TReportsPage* RaporlarContent = nullptr;
  std::unique_ptr<TRegisterReport> QRAP;   // the incoming register's book
  std::unique_ptr<TRegisterReport> QRAP2;  // the outgoing register's book
  std::unique_ptr<zplat::TExportDialog> EXPORTx;
  // Tag 1 reports, tag 2 exports.
  void SpeedButton2Click(int Tag);  // the serial-number range
  void SpeedButton3Click(int Tag);  // the date range
  void SpeedButton1Click();         // "YENİ" of the serial-number range
  void SpeedButton5Click();         // "YENİ" of the date range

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

  // --- reports
  void SetupReports();
  // The register chosen on the reports page, filtered by Filter unless every record is asked
  // for, reported or exported.
  void ReportRange(const std::string& Filter, int Tag);
  // Previews Kind's book or exports its register, unless the register is empty.
  void ReportOrExport(TRegisterKind Kind, int Tag);
};

// The program's main window while it exists.
extern TKRV* KRV;

}  // namespace korvadin
