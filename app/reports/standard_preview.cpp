#include "app/reports/standard_preview.h"

#include <QAction>
#include <QCoreApplication>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "app/settings/program_values.h"
#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/ini/ini_file.h"
#include "platform/ui/report_filters/report_filters.h"
#include "platform/ui/shell/shell.h"

namespace korvadin {
namespace {

const char* const MAIL_INI = "Mail.ini";
const char* const MAIL_KEYS[5] = {"file1", "file2", "to", "subject", "message"};

std::string MailIniPath() { return program_folder + MAIL_INI; }

}  // namespace

std::string MailProgramPath() {
  return QCoreApplication::applicationDirPath().toStdString() + "/mirenvol.exe";
}

TQRStandardPreview::TQRStandardPreview(zplat::TReport& Report, QWidget* Owner)
    : zplat::TReportPreview(Report, Owner) {
  SendReport = new QAction(style()->standardIcon(QStyle::SP_DialogYesButton),
                           QStringLiteral("E-Posta Gönder"), this);
  SendReport->setToolTip(QStringLiteral("E-Posta Gönder"));
  SendReport->setStatusTip(QStringLiteral("E-Posta Gönder"));
  // Its place is after "Rapor Kaydet", before the stop button.
  ToolBar()->insertAction(StopAction(), SendReport);
  qobject_cast<QToolButton*>(ToolBar()->widgetForAction(SendReport))
      ->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  zplat::ConnectGuarded(SendReport, &QAction::triggered, this,
                        [this](auto&&...) { SendReportClick(); });
  FormCreate();
}

std::unique_ptr<TQRStandardPreview> TQRStandardPreview::CreatePreview(
    QWidget* Owner, zplat::TReport& Report, const TPreviewSettings& Settings) {
  auto Window = std::make_unique<TQRStandardPreview>(Report, Owner);
  if (Settings.ZoomToFit) {
    Window->ZoomToFitClick();
  } else {
    Window->ZoomTo100Click();
  }
  if (Settings.WindowState == TPreviewWindowState::wsMaximized)
    Window->setWindowState(Window->windowState() | Qt::WindowMaximized);
  return Window;
}

void TQRStandardPreview::FormCreate() {
  for (std::string* Value : {&tmp_file1, &tmp_file2, &tmp_to, &tmp_subject, &tmp_message})
    Value->clear();
  std::error_code Ignored;
  if (!std::filesystem::is_regular_file(MailIniPath(), Ignored)) {
    SendReport->setVisible(false);
    return;
  }
  SendReport->setVisible(true);
  zplat::TIniFile Ini(MailIniPath());
  std::string* Fields[5] = {&tmp_file1, &tmp_file2, &tmp_to, &tmp_subject, &tmp_message};
  std::vector<std::pair<std::string, std::string>> Emptied;
  for (int I = 0; I < 5; ++I) {
    *Fields[I] = Ini.ReadString("tmp_auto", MAIL_KEYS[I], "");
    Emptied.emplace_back(MAIL_KEYS[I], "");
  }
  // The values belong to this preview alone: the next one finds them empty.
  Ini.WriteStrings("tmp_auto", Emptied);
}

void TQRStandardPreview::SendReportClick() {
  std::string Target = tmp_file1.empty() ? program_folder + "Rapor.PDF" : tmp_file1;
  std::replace(Target.begin(), Target.end(), '\\', '/');
  std::error_code Error;
  const auto Status = std::filesystem::symlink_status(Target, Error);
  if (std::filesystem::exists(Status) &&
      (std::filesystem::is_directory(Status) || !std::filesystem::remove(Target, Error))) {
    zplat::ShowMessage("Geçici dosya diskten silinemedi: " + Target);
    return;
  }
  // The PDF is written beside the target and renamed over it when whole, so a failure leaves
  // no partial file for the mail program, and stops here before anything is handed over.
  zplat::ExportReport(Document(), zplat::TReportFormat::rfPdf, Target);
  if (tmp_subject.empty()) tmp_subject = "Rapor";
  zplat::TIniFile(MailIniPath())
      .WriteStrings("auto", {{"file1", Target},
                             {"file2", tmp_file2},
                             {"to", tmp_to},
                             {"subject", tmp_subject},
                             {"message", tmp_message}});
  // The mail program finds "Mail.ini" in its working folder. On this system it is rarely
  // installed, and a send that does nothing would read as sent.
  const std::string Program = MailProgramPath();
  if (!zplat::StartProgram(Program, {}, program_folder))
    zplat::MessageDlg("E-posta programı bulunamadı: " + Program, zplat::TMsgDlgType::mtWarning,
                      zplat::TMsgDlgButtons::mbOK);
}

}  // namespace korvadin
