#include "app/maintenance/maintenance_window.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/data/data_layout.h"
#include "app/maintenance/data_file_scan.h"
#include "app/maintenance/maintenance_report.h"
#include "components/session/zeltim_session.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/shell/shell.h"

namespace korvadin {

std::string data_folder;
int islem_suruyor = 0;

namespace {

constexpr const char* kSessionName = "bses";
constexpr const char* kOperationNames[] = {"Tablo Doğrula", "Tablo Düzelt", "Optimize"};

bool DataFileExists(const std::string& Path) {
  std::error_code error;
  return std::filesystem::is_regular_file(Path, error);
}

}  // namespace

Tzeltim_bakimformu::Tzeltim_bakimformu(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      ZELTIMSession1(std::make_unique<zeltim::TZELTIMSession>(nullptr)),
      TBAKIM(std::make_unique<zeltim::TZELTIMTable>()),
      lbldrm(new QLabel(this)),
      DATLIST(new QListWidget(this)),
      SECENEK(new QGroupBox(this)),
      lblstart(new QPushButton(this)),
      FOperations(new QButtonGroup(this)) {
  ZELTIMSession1->SetSessionName(kSessionName);
  TBAKIM->SetSessionName(kSessionName);
  TBAKIM->SetAutoDisplayLabels(false);

  DATLIST->setMinimumSize(560, 300);
  lblstart->setMinimumSize(150, 40);
  auto* operations = new QVBoxLayout(SECENEK);
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(SECENEK);
    operations->addWidget(button);
    FOperations->addButton(button, i);
  }
  SetOperation(moVerify);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(SECENEK, 1);
  bottom->addWidget(lblstart, 0, Qt::AlignBottom);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbldrm);
  layout->addWidget(DATLIST);
  layout->addLayout(bottom);
  // A dialog border: the window keeps the size its contents give it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  zplat::ConnectGuarded(lblstart, &QPushButton::clicked, this, [this](bool) { lblstartClick(); });
}

Tzeltim_bakimformu::~Tzeltim_bakimformu() = default;

TMaintenanceOperation Tzeltim_bakimformu::Operation() const {
  return TMaintenanceOperation(FOperations->checkedId());
}

void Tzeltim_bakimformu::SetOperation(TMaintenanceOperation Value) {
  FOperations->button(int(Value))->setChecked(true);
}

void Tzeltim_bakimformu::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // A window shown again by the system (after being minimised) is not shown anew.
  if (!Event->spontaneous()) zplat::RunGuarded([this] { FormShow(); });
}

void Tzeltim_bakimformu::done(int Result) {
  zplat::RunGuarded([this] { FormClose(); });
  QDialog::done(Result);
}

void Tzeltim_bakimformu::FormShow() {
  ZELTIMSession1->Open();
  islem_suruyor = 0;
  setWindowTitle(QStringLiteral(".: Veri Tabanı Bakım Formu :."));
  lbldrm->setText(QStringLiteral("İşleme tabi tutulacak dosya listesi"));
  lblstart->setText(QStringLiteral("İŞLEME BAŞLA"));
  SECENEK->setTitle(QStringLiteral("İşlem Türü"));
  for (int i = 0; i < 3; ++i)
    FOperations->button(i)->setText(QString::fromUtf8(kOperationNames[i]));
  DATLIST->clear();
  if (!data_folder.empty()) collect_data_files(data_folder, "*.dat", *DATLIST);
}

void Tzeltim_bakimformu::FormClose() {
  if (ZELTIMSession1->Active()) ZELTIMSession1->RemoveAllPasswords();
  // The report lives only as long as the window; a text program may still show what it read.
  DeleteMaintenanceReport();
}

void Tzeltim_bakimformu::collect_data_files(const std::string& Folder, const std::string& Mask,
                                            QListWidget& List) {
  std::vector<std::string> files;
  CollectDataFiles(Folder, Mask, files);
  for (const std::string& file : files) List.addItem(QString::fromStdString(file));
}

void Tzeltim_bakimformu::lblstartClick() {
  if (DATLIST->count() == 0 || islem_suruyor == 1) return;
  const TMaintenanceOperation operation = Operation();
  islem_suruyor = 1;
  FReport = TMaintenanceReport();
  for (int i = 0; i < DATLIST->count(); ++i) {
    // Painted at once: no user input is handled during the run, so nothing re-enters it.
    DATLIST->setCurrentRow(i);
    DATLIST->repaint();
    TBAKIM->Close();
    const std::string entry = DATLIST->item(i)->text().toStdString();
    if (!DataFileExists(entry)) continue;
    const size_t name_start = entry.rfind('/') + 1;
    TBAKIM->SetDatabaseName(entry.substr(0, name_start));
    TBAKIM->SetTableName(entry.substr(name_start));
    switch (operation) {
      case moVerify:
        FReport.AddVerdict(TBAKIM->VerifyTable() ? REPORT_SOUND : REPORT_DAMAGED, entry);
        break;
      case moRepair:
        FReport.AddVerdict(TBAKIM->RepairTable(false) ? REPORT_SOUND : REPORT_REPAIRED, entry);
        break;
      case moOptimize:
        // The engine keeps the table's former files beside it as backups.
        TBAKIM->OptimizeTable("", false);
        break;
    }
  }
  if (operation == moOptimize) {
    zplat::MessageDlg(OPTIMIZE_DONE, zplat::TMsgDlgType::mtInformation,
                      zplat::TMsgDlgButtons::mbOK);
  } else {
    FReport.Write();
    // When the desktop has no program to show the file, the report is shown in the program's
    // own text window, from its text: the file goes with this window, which may be gone by
    // the time the opener gives up.
    zplat::ShellOpen(MaintenanceReportFile(), [text = FReport.Text()] {
      zplat::Dialogs().ShowText(MaintenanceReportFile(), text);
    });
  }
  islem_suruyor = 0;
  DATLIST->setCurrentRow(0);
}

}  // namespace korvadin
