// TQRStandardPreview, the program's report preview: the platform's standard preview with the
// design's start settings and the "E-Posta Gönder" button that hands the report as a PDF to
// the companion mail program through "Mail.ini" in the program's folder.
#pragma once

#include <memory>
#include <string>

#include "app/reports/register_reports.h"
#include "platform/ui/preview/report_preview.h"

class QAction;

namespace korvadin {

class TQRStandardPreview : public zplat::TReportPreview {
 public:
  TQRStandardPreview(zplat::TReport& Report, QWidget* Owner);

  // The window for Report with the design's zoom and window state, not yet shown.
  static std::unique_ptr<TQRStandardPreview> CreatePreview(QWidget* Owner, zplat::TReport& Report,
                                                           const TPreviewSettings& Settings);

  // Takes the mail values another program left in "tmp_auto" and empties them there, or hides
  // the e-mail button when there is no "Mail.ini".
  void FormCreate();
  // Writes the report to the hand-over file, fills section "auto" and starts the mail program.
  void SendReportClick();

  QAction* SendReport = nullptr;
  std::string tmp_file1, tmp_file2, tmp_to, tmp_subject, tmp_message;
};

// The companion mail program: "mirenvol.exe" beside the program's executable.
std::string MailProgramPath();

}  // namespace korvadin
