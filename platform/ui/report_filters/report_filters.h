// The report filters: a report's display lists written as PDF, Excel workbook, RTF, HTML or
// SVG pictures. Each filter makes the file's bytes; ExportReport picks the filter for a file
// name's extension and writes the file (SVG: one numbered file per page).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/ui/display/display_list.h"

namespace zplat {

enum class TReportFormat { rfNative, rfPdf, rfXlsx, rfRtf, rfHtml, rfSvg };

// A filter that could not make its file.
class EReportExportError : public Exception {
 public:
  using Exception::Exception;
};

// PDF with the fonts embedded and their Unicode maps, so its text can be read back.
std::string PdfBytes(const TDisplayDocument& Document);
// Excel workbook: a row for every line of texts, in page order; each left edge where texts
// start is a column, left to right.
std::string XlsxBytes(const TDisplayDocument& Document);
// RTF: each text line in a frame at its position on the page, pages separated by \page.
std::string RtfBytes(const TDisplayDocument& Document);
// One HTML file: the pages in turn, texts, frames and lines at their positions; no links.
std::string HtmlBytes(const TDisplayDocument& Document);
// One SVG picture of a page, text kept as text.
std::string SvgBytes(const TDisplayPage& Page, const std::string& Title);

// The format a file name's extension asks for (case ignored), none for an unknown one.
std::optional<TReportFormat> FormatOfFileName(const std::string& FileName);
// The name of page PageNo's SVG file: "Rapor.svg" gives "Rapor1.svg", "Rapor2.svg", ...
std::string NumberedFileName(const std::string& FileName, int PageNo);
// Writes Document to FileName in Format; every file goes through a temporary renamed over it.
void ExportReport(const TDisplayDocument& Document, TReportFormat Format,
                  const std::string& FileName);

}  // namespace zplat
