// The table maintenance window: lists every table data file below the data root and verifies,
// repairs or optimises each of them in one run, through a table component on a session of its
// own, ending with the report or the optimiser's message.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "app/maintenance/maintenance_report.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace zeltim {
class TZELTIMSession;
class TZELTIMTable;
}  // namespace zeltim

namespace korvadin {

// The folder the window scans when shown; the main window sets it to the data root.
extern std::string data_folder;
// 1 while a run is going on, else 0. A run stopped by an engine failure leaves it at 1, so
// the start button does nothing until the window is shown again.
extern int islem_suruyor;

// The operations of SECENEK, in its order.
enum TMaintenanceOperation { moVerify = 0, moRepair = 1, moOptimize = 2 };

class Tzeltim_bakimformu : public QDialog {
 public:
  explicit Tzeltim_bakimformu(QWidget* Parent = nullptr);
  ~Tzeltim_bakimformu() override;

  // Adds every file below Folder matching Mask to List, in scan order.
  void collect_data_files(const std::string& Folder, const std::string& Mask, QListWidget& List);
  // The run over every listed file with the chosen operation; an engine failure passes on.
  void lblstartClick();

  // The operation chosen in SECENEK.
  TMaintenanceOperation Operation() const;
  void SetOperation(TMaintenanceOperation Value);

  // The session "bses" and the table the run works through; the table goes first.
  std::unique_ptr<zeltim::TZELTIMSession> ZELTIMSession1;
  std::unique_ptr<zeltim::TZELTIMTable> TBAKIM;

  QLabel* lbldrm;
  QListWidget* DATLIST;
  QGroupBox* SECENEK;
  QPushButton* lblstart;

 protected:
  void showEvent(QShowEvent* Event) override;
  // Every way the window closes (its button, Escape, the program) passes here.
  void done(int Result) override;

 private:
  void FormShow();
  void FormClose();

  QButtonGroup* FOperations;
  // The report of the run going on or last ended.
  TMaintenanceReport FReport;
};

}  // namespace korvadin
