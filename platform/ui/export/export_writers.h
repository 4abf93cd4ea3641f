// One writer per export format, each from the same export table. The text formats give their
// file's bytes; the spreadsheet and PDF writers write the whole file through a replacing file.
#pragma once

#include <string>

#include "platform/ui/export/export_table.h"

namespace zplat {

// ";" between values, CR LF after each row, a value quoted when it holds ";", a quote or a
// line break, quotes doubled (RFC 4180); UTF-8 with its byte-order mark, labels first.
std::string WriteCsvExport(const TExportTable& Table);
// One UTF-8 document with one table, labels as its heading cells; line breaks as <br>.
std::string WriteHtmlExport(const TExportTable& Table);
// UTF-8 XML: <data><record><field name="label">text</field>...</record>...</data>.
std::string WriteXmlExport(const TExportTable& Table);
// An RTF table in Arial 10, labels in bold in its first row.
std::string WriteRtfExport(const TExportTable& Table);
// Plain text in aligned columns (numbers to the right) under the labels and a rule.
std::string WriteTextExport(const TExportTable& Table);
// CREATE TABLE "EXPORT_TABLE" and one INSERT per record, values as SQL literals.
std::string WriteSqlExport(const TExportTable& Table,
                           const std::string& TableName = "EXPORT_TABLE");
// Tab-separated lines for the clipboard, labels first; tabs and line breaks in values become
// blanks.
std::string WriteTabbedExport(const TExportTable& Table);

// A workbook with the sheet "Sheet 1" in Calibri 11, labels in bold, numbers and dates as typed
// cells, the page footer "Page &P of &N".
void WriteXlsxExport(const TExportTable& Table, const std::string& FileName);
// A4 pages in Arial 10 with the labels at the top of every page; texts wrap in their columns.
void WritePdfExport(const TExportTable& Table, const std::string& FileName);

}  // namespace zplat
