// TKRV, the program's main window: the start page "GİRİŞ" with the list of periods and the
// period and housekeeping buttons, and the register page "KAYITLAR" of the open period. At
// most one period is open; its folder holds the registers the "korvadin" database reaches.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/shell/press_to_move.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zplat {
class TDataGrid;
class TDataSet;
class TDataSource;
class TMenuButton;
class TStatusBar;
class TToggleGroup;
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
  std::unique_ptr<zplat::TDataSource> DGELEN;     // TGELEN for the grid and the record view
  std::unique_ptr<zplat::TDataSource> DGIDEN;
  std::unique_ptr<zeltim::TZELTIMQuery> SQL_NEW_REC;  // the highest serial number, MAXN
  std::unique_ptr<zeltim::TZELTIMQuery> SQL_GGFILES;  // a record's attachment rows
  std::unique_ptr<zeltim::TZELTIMQuery> SQL_INSREC;   // changes to the attachment rows

  // --- attachments: the attachment list SQL_GGFILES for the attachments window's grid
  std::unique_ptr<zplat::TDataSource> dSQL_GGFILES;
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

  // --- the register page
  zplat::TToggleGroup* RegisterToggles;
  QToolButton* GELENX;             // "Gelen Evrak [F5]"
  QToolButton* GIDENX;             // "Giden Evrak [F6]"
  zplat::TMenuButton* RAPORX;      // "Raporlar", its menu filled by the reports page
  QToolButton* RzToolbarButton1;   // "Yeni"
  QToolButton* RzToolbarButton2;   // "Kaydet"
  QToolButton* BtnAttachFiles;     // "Evrak Dosyaları"
  QToolButton* RzToolbarButton4;   // "İptal"
  QToolButton* RzToolbarButton9;   // "Sil"
  QToolButton* RzToolbarButton5;   // first record
  QToolButton* RzToolbarButton6;   // prior record
  QToolButton* RzToolbarButton7;   // next record
  QToolButton* RzToolbarButton8;   // last record
  QToolButton* RzToolbarButton11;  // "Bul"
  QToolButton* RzToolbarButton3;   // "Tam Görünüm"
  QToolButton* RzToolbarButton10;  // back to the start page
  QStackedWidget* RegisterPages;   // the register area's pages
  QWidget* GelenPage;              // "GELEN"
  QWidget* GidenPage;              // "GİDEN"
  QWidget* RaporlarPage;           // "RAPORLAR", the report choices
  QWidget* RapPage;                // "RAP", holds the report designs, never shown
  zplat::TDataGrid* WWGELEN;
  zplat::TDataGrid* WWGIDEN;
  zplat::TStatusBar* dcx;  // panel 0 the record count, panel 1 a fixed help text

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

  // Whether a left-button press that reached Receiver, at At in its coordinates, moves the
  // window: one on the bare page area, the register page's top panel or its status bar.
  bool PressMovesWindow(QObject* Receiver, const QPointF& At) const;

  // Whether the window may be resized now: never while the start page shows.
  bool FormCanResize() const;

  // --- the register page's actions, each on the register whose toggle is down
  void GELENXClick();
  void GIDENXClick();
  void RzToolbarButton1Click();   // "Yeni"
  void RzToolbarButton2Click();   // "Kaydet"
  void RzToolbarButton4Click();   // "İptal"
  void RzToolbarButton5Click();   // first
  void RzToolbarButton6Click();   // prior
  void RzToolbarButton7Click();   // next
  void RzToolbarButton8Click();   // last
  void RzToolbarButton9Click();   // "Sil": the record with its attachments
  void RzToolbarButton3Click();   // "Tam Görünüm": the record view
  // The doors to the search and attachment windows.
  void RzToolbarButton11Click();  // "Bul"
  void BtnAttachFilesClick();     // "Evrak Dosyaları"
  void WWGELENURLOpen();          // the "Ekler" link of a record
  void WWGIDENURLOpen();
  // Saves an entry either register has being typed or changed, as "Kaydet" does, before the
  // exit or the leaving of the period; throws, after its one box, when the save is refused.
  void SaveEntriesBeingTyped();
  // Enables or disables the ten record buttons; the toggles, "Raporlar", "Evrak Dosyaları"
  // and the leave button stay enabled.
  void enable_record_buttons(bool Enabled);
  // The highest serial number of Table plus one; a maximum a FLOAT no longer holds exactly
  // fails with EConvertError.
  int64_t next_serial_number(const std::string& Table);
  // Panel 0's record count of the register whose page shows; other pages leave it.
  void kayit_kontrol(zplat::TDataSet* DataSet);
  void TGELENBeforePost(zplat::TDataSet* DataSet);
  void TGIDENBeforePost(zplat::TDataSet* DataSet);
  void TGELENAfterPost(zplat::TDataSet* DataSet);
  void TGIDENAfterPost(zplat::TDataSet* DataSet);
  void TGELENCalcFields(zplat::TDataSet* DataSet);
  void TGIDENCalcFields(zplat::TDataSet* DataSet);
  // F1, F3, F5 and F6 while the register page shows; true when the key was used.
  bool FormKeyDown(int Key);
  // The shown register: TGELEN while GELENX is down, else TGIDEN.
  zeltim::TZELTIMTable& ActiveRegister() const;
  zplat::TDataGrid& ActiveGrid() const;
  // The grids' column layouts in "gelen.ini" and "giden.ini".
  void LoadGridLayouts();
  void SaveGridLayouts();

  // --- backups and the exit (app/backup, app/exit)
  void RzButton7Click();  // "Veri Yedekle": the selected period
  // Zips the open period, else the selected one, into its next backup slot.
  void backup_period();
  void ZipMaster1StartZip(const std::string& FileName);  // shows the busy window
  void ZipMaster1ZipComplete();                          // closes it
  // The exit dialog, then the closing steps in order; false when the user stays.
  bool FormClose();
  void CloseReminderWindow();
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
  // The records on screen, reported or exported, while a register's page shows.
  void Ekra1Click(int Tag);
  // The reports page, with the record buttons disabled.
  void DierRaporlamaSeenekleri1Click();

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;  // the exit
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildStartPage();
  // The attachment list's data source, once SQL_GGFILES is made.
  void CreateAttachmentSource();
  void BuildRegisterPage();
  void BuildRegisterToolbar(QWidget* Page);
  void BuildRegisterGrids();
  // The registers' persistent fields, events and data sources.
  void SetUpRegisters();
  // The steps both registers share.
  void ShowRegister(QWidget* Page, zeltim::TZELTIMTable& Register);
  void GiveSerialNumber(zeltim::TZELTIMTable& Register, std::optional<double>& Given);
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
  // Moves the period list to the period named Name but for Turkish letter case ("i" with "İ",
  // "ı" with "I"); false, and the list where it was, when there is none.
  bool LocatePeriodName(const std::string& Name);
  // Asks whether the row of a period whose folder is missing goes; only Yes removes it.
  void OfferRemovingRow(const char* Question);

  bool FShown = false;
  // A press on the bare page, the top panel or the status bar, until the pointer drags it.
  zplat::TPressToMove FPressToMove;
  // The serial number the before-post step gave each register's record, until it posts or
  // is cancelled: a post that failed on it takes a fresh one next time.
  std::optional<double> FGivenGelen, FGivenGiden;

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
