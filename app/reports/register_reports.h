// The register books: QRAP over the incoming register and QRAP2 over the outgoing one, each an
// A4 report with a page header (period name, heading, page number, record count, group box,
// the eight column headings) and a bordered row per record.
#pragma once

#include <cstddef>
#include <string>

#include "platform/ui/report/report.h"

namespace zplat {
class TDataSet;
}  // namespace zplat

namespace korvadin {

enum class TRegisterKind { rkIncoming, rkOutgoing };

// What the preview of a design starts with.
enum class TPreviewWindowState { wsNormal, wsMaximized };
struct TPreviewSettings {
  TPreviewWindowState WindowState = TPreviewWindowState::wsNormal;
  bool ShowThumbs = false;
  bool ShowSearch = false;
  bool ZoomToFit = true;  // else ZoomPercent
  int ZoomPercent = 100;
};

// One register book with the header texts a report run sets.
class TRegisterReport {
 public:
  TRegisterReport(TRegisterKind Kind, zplat::TDataSet* Records);
  TRegisterReport(const TRegisterReport&) = delete;
  TRegisterReport& operator=(const TRegisterReport&) = delete;

  zplat::TReport Report;
  TPreviewSettings PreviewSettings;

  // LBLD1 or LBLD2: the period's name at the top left of each page, empty at first.
  zplat::TReportItem& PeriodLabel() { return Report.PageHeader.Items[FPeriodLabel]; }
  // G1X, G2X, G3X: the heading, the group box's text and the place column's heading.
  zplat::TReportItem& Heading() { return Report.PageHeader.Items[FHeading]; }
  zplat::TReportItem& Group() { return Report.PageHeader.Items[FGroup]; }
  zplat::TReportItem& Place() { return Report.PageHeader.Items[FPlace]; }

  // Heading, group and place texts, the records and the title of Kind's book.
  void SetTexts(TRegisterKind Kind, zplat::TDataSet* Records);

 private:
  size_t FPeriodLabel = 0, FHeading = 0, FGroup = 0, FPlace = 0;
};

}  // namespace korvadin
