// Choosing a filter by the file name's extension and writing its file.
#include <QFileInfo>

#include "platform/ui/display/report_file.h"
#include "platform/ui/files/replacing_file.h"
#include "platform/ui/report_filters/report_filters.h"

namespace zplat {
namespace {

// Written beside the target and renamed over it when whole: a failure leaves an older file
// as it was and no temporary.
void WriteWholeFile(const std::string& FileName, const std::string& Bytes) {
  ReplaceFileContents(FileName, Bytes);
}

}  // namespace

// Only the part after the last dot counts, in lower case: "a.b.PDF" is a PDF. A name without an
// extension gives no format.
std::optional<TReportFormat> FormatOfFileName(const std::string& FileName) {
  const QString Suffix = QFileInfo(QString::fromStdString(FileName)).suffix().toLower();
  if (Suffix == QLatin1String("qrp")) return TReportFormat::rfNative;
  if (Suffix == QLatin1String("pdf")) return TReportFormat::rfPdf;
  if (Suffix == QLatin1String("xlsx")) return TReportFormat::rfXlsx;
  if (Suffix == QLatin1String("rtf")) return TReportFormat::rfRtf;
  if (Suffix == QLatin1String("htm") || Suffix == QLatin1String("html"))
    return TReportFormat::rfHtml;
  if (Suffix == QLatin1String("svg")) return TReportFormat::rfSvg;
  return std::nullopt;
}

std::string NumberedFileName(const std::string& FileName, int PageNo) {
  const size_t Slash = FileName.find_last_of('/');
  const size_t Dot = FileName.find_last_of('.');
  // A dot before the last slash belongs to a folder, so "a.b/Rapor" becomes "a.b/Rapor1"; without
  // a usable dot the number goes at the end.
  const size_t Cut = Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash)
                         ? Dot
                         : FileName.size();
  return FileName.substr(0, Cut) + std::to_string(PageNo) + FileName.substr(Cut);
}

// The filter makes all of a file's bytes before writing starts, so a filter that throws leaves
// that file untouched.
void ExportReport(const TDisplayDocument& Document, TReportFormat Format,
                  const std::string& FileName) {
  switch (Format) {
    case TReportFormat::rfNative:
      return WriteWholeFile(FileName, EncodeReportFile(Document));
    case TReportFormat::rfPdf:
      return WriteWholeFile(FileName, PdfBytes(Document));
    case TReportFormat::rfXlsx:
      return WriteWholeFile(FileName, XlsxBytes(Document));
    case TReportFormat::rfRtf:
      return WriteWholeFile(FileName, RtfBytes(Document));
    case TReportFormat::rfHtml:
      return WriteWholeFile(FileName, HtmlBytes(Document));
    case TReportFormat::rfSvg:
      // Pages count from 0 and file names from 1. Each page is replaced on its own, so a failure
      // on page 3 leaves the new files of pages 1 and 2 in place. FileName itself is not written,
      // and a document without pages writes nothing.
      for (size_t P = 0; P < Document.Pages.size(); ++P)
        WriteWholeFile(NumberedFileName(FileName, int(P + 1)),
                       SvgBytes(Document.Pages[P], Document.Title));
      return;
  }
}

}  // namespace zplat
