// The main window's report actions: the register books over the chosen records, the export
// of the same records, and the reports page's buttons.
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/dates/program_dates.h"
#include "app/main_window/krv_window.h"
#include "app/reports/register_reports.h"
#include "app/reports/reports_page.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/export/export_dialog.h"
#include "platform/ui/toolbar/tool_buttons.h"

namespace korvadin {
namespace {

const char* const NOT_FOUND = "KAYIT BULUNAMADI.";

// A range box's number: 0 for anything but a whole number.
int32_t RangeNumber(const QLineEdit* Edit) {
  bool Ok = false;
  const int32_t Value = Edit->text().toInt(&Ok);
  return Ok ? Value : 0;
}

std::string SqlDate(const QDate& Date) {
  return SqlDateLiteral(zplat::EncodeDate(Date.year(), Date.month(), Date.day()));
}

// Today from the program's clock, for the date pickers.
QDate TodayDate() {
  int32_t Year = 0, Month = 0, Day = 0;
  zplat::DecodeDate(ProgramToday(), Year, Month, Day);
  return QDate(Year, Month, Day);
}

}  // namespace

void TKRV::SetupReports() {
  QRAP = std::make_unique<TRegisterReport>(TRegisterKind::rkIncoming, TGELEN.get());
  QRAP2 = std::make_unique<TRegisterReport>(TRegisterKind::rkOutgoing, TGIDEN.get());
  // The export's settings are the platform's fixed ones: "," and "." in numbers, dates as
  // 17.09.2026, ";" between delimited values.
  EXPORTx = std::make_unique<zplat::TExportDialog>();
  RaporlarContent = new TReportsPage(RaporlarPage);
  (new QVBoxLayout(RaporlarPage))->addWidget(RaporlarContent);
  TReportsPage* Page = RaporlarContent;
  for (QPushButton* Button : {Page->NoReport, Page->NoExport})
    zplat::ConnectGuarded(Button, &QPushButton::clicked, this,
                          [this, Button](bool) { SpeedButton2Click(TagOf(Button)); });
  for (QPushButton* Button : {Page->DateReport, Page->DateExport})
    zplat::ConnectGuarded(Button, &QPushButton::clicked, this,
                          [this, Button](bool) { SpeedButton3Click(TagOf(Button)); });
  zplat::ConnectGuarded(Page->SpeedButton1, &QPushButton::clicked, this,
                        [this](bool) { SpeedButton1Click(); });
  zplat::ConnectGuarded(Page->SpeedButton5, &QPushButton::clicked, this,
                        [this](bool) { SpeedButton5Click(); });
  RAPORX->AddItem("Ekrandaki Kayıtları Raporla", 1);
  RAPORX->AddItem("Ekrandaki Kayıtları Exportet", 2);
  RAPORX->AddSeparator();
  RAPORX->AddItem("Diğer Raporlama Seçenekleri", 0);
  RAPORX->OnItem = [this](int Tag) {
    Tag == 0 ? DierRaporlamaSeenekleri1Click() : Ekra1Click(Tag);
  };
  Page->BA_TA->setDate(TodayDate());
  Page->BI_TA->setDate(TodayDate());
}

void TKRV::SpeedButton1Click() {
  RaporlarContent->BA_NO->clear();
  RaporlarContent->BI_NO->clear();
}

void TKRV::SpeedButton5Click() {
  RaporlarContent->BA_TA->setDate(TodayDate());
  RaporlarContent->BI_TA->setDate(TodayDate());
  RaporlarContent->BA_TA->setFocus();
}

void TKRV::DierRaporlamaSeenekleri1Click() {
  enable_record_buttons(false);
  RegisterPages->setCurrentWidget(RaporlarPage);
}

void TKRV::Ekra1Click(int Tag) {
  QWidget* Shown = RegisterPages->currentWidget();
  if (Shown != GelenPage && Shown != GidenPage) return;
  // The register as the user sees it, with any filter the search left on it.
  ReportOrExport(GELENX->isChecked() ? TRegisterKind::rkIncoming : TRegisterKind::rkOutgoing, Tag);
}

void TKRV::SpeedButton2Click(int Tag) {
  const int32_t From = RangeNumber(RaporlarContent->BA_NO);
  const int32_t To = RangeNumber(RaporlarContent->BI_NO);
  ReportRange("[SN]>=" + std::to_string(From) + " AND [SN]<=" + std::to_string(To), Tag);
}

void TKRV::SpeedButton3Click(int Tag) {
  // Only the dates count: the pickers hold no time of day.
  const QDate From = RaporlarContent->BA_TA->date(), To = RaporlarContent->BI_TA->date();
  if (From > To) {
    zplat::MessageDlg("\r\nRapor Başlangıç Tarihi Bitiş Tarihinden Büyük Olamaz.",
                      zplat::TMsgDlgType::mtWarning, zplat::TMsgDlgButtons::mbOK);
    return;
  }
  ReportRange("TARIH >= " + SqlDate(From) + " AND TARIH <= " + SqlDate(To), Tag);
}

void TKRV::ReportRange(const std::string& Filter, int Tag) {
  // Both registers lose their filters, the outgoing one by switching it off and the incoming
  // one by emptying its text, as the program always did.
  TGIDEN->SetFiltered(false);
  TGELEN->SetFilter("");
  std::string PeriodName;
  if (RaporlarContent->CheckBox1->isChecked())
    PeriodName = TDONEM->FieldByName("DONEM_ADI")->AsString();
  QRAP->PeriodLabel().Caption = PeriodName;
  QRAP2->PeriodLabel().Caption = PeriodName;

  const bool Incoming = RaporlarContent->RGELEN->isChecked();
  zeltim::TZELTIMTable& Register = Incoming ? *TGELEN : *TGIDEN;
  if (!RaporlarContent->CheckBox2->isChecked()) {
    Register.SetFilter(Filter);
    Register.SetFiltered(true);
  }
  ReportOrExport(Incoming ? TRegisterKind::rkIncoming : TRegisterKind::rkOutgoing, Tag);
}

void TKRV::ReportOrExport(TRegisterKind Kind, int Tag) {
  const bool Incoming = Kind == TRegisterKind::rkIncoming;
  zeltim::TZELTIMTable& Register = Incoming ? *TGELEN : *TGIDEN;
  if (Register.IsEmpty()) {
    zplat::MessageDlg(NOT_FOUND, zplat::TMsgDlgType::mtInformation, zplat::TMsgDlgButtons::mbOK);
    return;
  }
  if (Tag == 2) {
    EXPORTx->SetDataSet(&Register);
    EXPORTx->Execute(this);
    return;
  }
  TRegisterReport& Book = Incoming ? *QRAP : *QRAP2;
  if (Incoming) Book.SetTexts(Kind, &Register);
  Book.Report.Preview();
}

}  // namespace korvadin
