/*
 * Holds the table of export formats and sends an export table to the writer of the chosen one. The
 * XLSX and PDF writers take the file name and write the file themselves, the text writers return
 * bytes that go through ReplaceFileContents, and the clipboard takes tabbed text.
 */
#include "platform/ui/export/export_format.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/ui/export/export_writers.h"
#include "platform/ui/files/replacing_file.h"

namespace zplat {

// Built on the first call and kept until the program ends, so references to its entries stay
// valid.
const std::vector<TExportFormatInfo>& ExportFormats() {
  static const std::vector<TExportFormatInfo> Formats = {
      {TExportFormat::Xlsx, "Excel workbook (XLSX)", ".xlsx"},
      {TExportFormat::Rtf, "Rich text (RTF)", ".rtf"},
      {TExportFormat::Text, "Text (TXT)", ".txt"},
      {TExportFormat::Csv, "Delimited text (CSV)", ".csv"},
      {TExportFormat::Html, "Web page (HTML)", ".html"},
      {TExportFormat::Xml, "XML document (XML)", ".xml"},
      {TExportFormat::Pdf, "PDF document (PDF)", ".pdf"},
      {TExportFormat::Sql, "SQL script (SQL)", ".sql"},
      {TExportFormat::Clipboard, "Clipboard", ""},
  };
  return Formats;
}

const TExportFormatInfo& ExportFormatInfo(TExportFormat Format) {
  for (const TExportFormatInfo& Info : ExportFormats())
    if (Info.Format == Format) return Info;
  // A format without an entry falls back to the first one, XLSX, so the function always has
  // something to refer to.
  return ExportFormats().front();
}

void ExportTable(const TExportTable& Table, TExportFormat Format, const std::string& FileName) {
  switch (Format) {
    case TExportFormat::Xlsx:
      return WriteXlsxExport(Table, FileName);
    case TExportFormat::Pdf:
      return WritePdfExport(Table, FileName);
    case TExportFormat::Rtf:
      // The writer runs to its end before ReplaceFileContents is entered, so an exception while
      // the text is built leaves the target file untouched; the same holds for the other text
      // formats.
      return ReplaceFileContents(FileName, WriteRtfExport(Table));
    case TExportFormat::Text:
      return ReplaceFileContents(FileName, WriteTextExport(Table));
    case TExportFormat::Csv:
      return ReplaceFileContents(FileName, WriteCsvExport(Table));
    case TExportFormat::Html:
      return ReplaceFileContents(FileName, WriteHtmlExport(Table));
    case TExportFormat::Xml:
      return ReplaceFileContents(FileName, WriteXmlExport(Table));
    case TExportFormat::Sql:
      return ReplaceFileContents(FileName, WriteSqlExport(Table));
    case TExportFormat::Clipboard: {
      // FileName is ignored here. The clipboard belongs to QGuiApplication, so the application
      // object must exist.
      const std::string Text = WriteTabbedExport(Table);
      QGuiApplication::clipboard()->setText(QString::fromUtf8(Text.data(), qsizetype(Text.size())));
      return;
    }
  }
}

}  // namespace zplat
