/*
 * Builds a complete HTML page in memory, with a heading row of labels and one table row per
 * record. Labels and values both pass through HtmlCellText, which escapes them and turns line
 * breaks into tags.
 */
#include "platform/ui/export/export_text.h"
#include "platform/ui/export/export_writers.h"

namespace zplat {
namespace {

// Line breaks of a value shown as breaks: a CR LF, a lone CR or a lone LF each make one.
std::string HtmlCellText(const std::string& Value) {
  std::string Out;
  for (size_t I = 0; I < Value.size(); ++I) {
    if (Value[I] == '\r' || Value[I] == '\n') {
      // Skips the LF of a CR LF pair, so "a\r\nb" gets one break and "a\n\nb" gets two.
      if (Value[I] == '\r' && I + 1 < Value.size() && Value[I + 1] == '\n') ++I;
      Out += "<br>";
    } else {
      // Line breaks are handled above, so EscapeMarkup never sees a CR here and writes no
      // character reference for it.
      Out += EscapeMarkup(std::string_view(&Value[I], 1));
    }
  }
  return Out;
}

}  // namespace

std::string WriteHtmlExport(const TExportTable& Table) {
  std::string Out =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Export</title>\n"
      "<style>table{border-collapse:collapse;font-family:Arial;font-size:10pt}"
      "th,td{border:1px solid #999;padding:2px 4px;vertical-align:top}"
      "td.n{text-align:right}</style>\n</head>\n<body>\n<table>\n<tr>";
  for (const TExportColumn& Column : Table.Columns)
    Out += "<th>" + HtmlCellText(Column.Label) + "</th>";
  Out += "</tr>\n";
  for (const auto& Row : Table.Rows) {
    Out += "<tr>";
    // Each cell looks up its column by index, so a row must not hold more cells than there are
    // columns; ReadExportTable builds them equal.
    for (size_t C = 0; C < Row.size(); ++C)
      Out += std::string(Table.Columns[C].IsNumber() ? "<td class=\"n\">" : "<td>") +
             HtmlCellText(Row[C].Text) + "</td>";
    Out += "</tr>\n";
  }
  Out += "</table>\n</body>\n</html>\n";
  return Out;
}

}  // namespace zplat
